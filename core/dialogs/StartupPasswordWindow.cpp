/*
 * Runs the start-up password dialog: StartupPasswordLogic decides what each Enter means, and the
 * dialog turns its answers into messages, questions and layout changes. With no current password,
 * one edit takes the new one. With a current password, Edit1 must first match it, which reveals
 * Edit2 for the new password and a release button. Every accepted change goes through
 * StartupPasswordLogic::store, which hashes and saves at once, and the window then closes.
 */
#include "core/dialogs/StartupPasswordWindow.h"

#include "core/helpers/SpokenWords.h"

#include "core/speech/Speech.h"
#include "core/data/ComputerSettings.h"
#include "core/widgets/SpokenGrid.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/Crypto.h"
#include "platform/KeyCodes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quenlar {

const QString kLoginPasswordCharacters = QStringLiteral(
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz:*@.^\\_<>{}()[]=-+/|~0123456789");

const QString kUntypablePasswordMessage = QStringLiteral(
    "起動時に入力できない文字が含まれています。英字、数字と記号 :*@.^\\_<>{}()[]=-+/|~ で設定してください。");

// Checks the password character by character against the login list; an empty password passes,
// since there is nothing to refuse.
bool IsTypableAtLogin(const QString &password)
{
    for (const QChar ch : password) {
        if (!kLoginPasswordCharacters.contains(ch))
            return false;
    }
    return true;
}

// Only U+0020 is trimmed: "  ab " gives "ab", while tabs and full-width blanks stay.
QString TrimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

StartupPasswordLogic::StartupPasswordLogic(const QString &currentStored)
    : m_current(currentStored)
{
}

QString StartupPasswordLogic::edit1Caption() const
{
    return hasCurrent() ? QStringLiteral("更新") + QStringLiteral("パスワード") : QStringLiteral("新規パスワード");
}

StartupPasswordLogic::Result StartupPasswordLogic::enterEdit1(const QString &typed)
{
    const QString text = TrimBlanks(typed);
    // Once verified, Enter in Edit1 does nothing, so the current password cannot be checked again.
    if (text.isEmpty() || m_verified)
        return Result::Nothing;
    if (!hasCurrent())
        return IsTypableAtLogin(text) ? Result::AskNew : Result::Untypable;
    // A mismatch leaves m_verified false, so Edit1 can be tried again.
    if (!verifyPasswordNoCase(text, m_current))
        return Result::Wrong;
    m_verified = true;
    return Result::Verified;
}

StartupPasswordLogic::Result StartupPasswordLogic::enterEdit2(const QString &typed)
{
    const QString text = TrimBlanks(typed);
    // Edit2 answers only after Edit1 has verified the current password.
    if (text.isEmpty() || !m_verified)
        return Result::Nothing;
    return IsTypableAtLogin(text) ? Result::AskChange : Result::Untypable;
}

void StartupPasswordLogic::store(const WindowContext &context, const QString &password)
{
    // An empty password clears the setting instead of storing a hash of nothing; this is how
    // Button1 releases the password.
    context.settings.startupPassword = password.isEmpty() ? QString() : hashPasswordNoCase(password);
    SaveClientSettings(context);
}

using namespace quenlar;

namespace {

// The caller passes the stored form, else this computer's setting counts.
QString storedPasswordFrom(const QString &passed, const TKihon &settings)
{
    return passed.isEmpty() ? settings.startupPassword : passed;
}

QLineEdit *makePasswordEdit(QWidget *parent, const QString &name, int tag, int top)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setProperty("tag", tag);
    edit->setEchoMode(QLineEdit::Password);
    // Input methods are off, so typing goes in as plain keys rather than composed text the login
    // could not accept.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setGeometry(150, top, 200, 30);
    PaintSchemeColours(edit);
    return edit;
}

} // namespace

TPasswordF::TPasswordF(const WindowContext &context, const StartupPasswordRequest &request, QWidget *parent)
    : SpokenDialog(QStringLiteral("PasswordF"), QStringLiteral("パスワード"), parent)
    , m_context(context)
    , m_logic(storedPasswordFrom(request.storedPassword, context.settings))
{
    // Nothing of the stored form stays behind in the call.
    forgetCallRequest();
    setWindowTitle(QStringLiteral("起動パスワード設定"));
    paintColours(this);

    Panel1 = new QLabel(m_logic.edit1Caption(), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(10, 10, 130, 30);
    Edit1 = makePasswordEdit(this, QStringLiteral("Edit1"), 1, 10);
    Panel2 = new QLabel(QStringLiteral("メインパスワード"), this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(10, 50, 130, 30);
    Edit2 = makePasswordEdit(this, QStringLiteral("Edit2"), 2, 50);
    Button1 = new QPushButton(QStringLiteral("パスワードの解除"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setGeometry(150, 90, 200, 40);
    for (QWidget *w : {static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Panel2)})
        paintColours(w);
    Button1->hide();
    Panel2->hide();
    Edit2->hide();
    Edit1->clear();
    Edit2->clear();
    // At first only the Edit1 row shows: height 10 + 100 = 110.
    resize(370, Edit1->y() + 100);

    connect(Button1, &QPushButton::clicked, this, &TPasswordF::Button1Click);
    // The filter lets the dialog speak each control's caption when it takes focus.
    for (QWidget *w : {static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2), static_cast<QWidget *>(Button1)})
        w->installEventFilter(this);
    Edit1->setFocus();
}

void TPasswordF::FormActivate()
{
    // Runs once: later activations neither repeat the caption nor move focus.
    if (m_activated)
        return;
    m_activated = true;
    StopSpeech();
    // What the edit holds is a password and is never said.
    say(Panel1->text() + QStringLiteral("の　文字入力 "));
    Edit1->setFocus();
}

void TPasswordF::enterKey(QWidget *receiver)
{
    using Result = StartupPasswordLogic::Result;
    if (receiver == Edit1) {
        switch (m_logic.enterEdit1(Edit1->text())) {
        case Result::Untypable:
            StopSpeech();
            tell(kUntypablePasswordMessage);
            return;
        case Result::Wrong:
            StopSpeech();
            tell(QStringLiteral("パスワードが違います"));
            // A wrong password is cleared for a fresh try; untypable text stays for correction.
            Edit1->clear();
            return;
        case Result::Verified:
            Panel2->setText(QStringLiteral("新規パスワード"));
            Panel2->show();
            Edit2->show();
            Button1->show();
            Edit2->setFocus();
            // Edit1 is disabled so focus cannot return to it. The window grows to Button1's top
            // plus 100 to show the second row and the button.
            Edit1->setEnabled(false);
            resize(width(), Button1->y() + 100);
            return;
        case Result::AskNew:
            StopSpeech();
            // Declining leaves the window open with the text in place.
            if (ask(QStringLiteral("新規パスワードを設定しますか"))) {
                StartupPasswordLogic::store(m_context, TrimBlanks(Edit1->text()));
                close();
            }
            return;
        default:
            return;
        }
    }
    if (receiver == Edit2) {
        switch (m_logic.enterEdit2(Edit2->text())) {
        case Result::Untypable:
            StopSpeech();
            tell(kUntypablePasswordMessage);
            return;
        case Result::AskChange:
            StopSpeech();
            if (ask(QStringLiteral("パスワードを変更しますか"))) {
                StartupPasswordLogic::store(m_context, TrimBlanks(Edit2->text()));
                close();
            }
            return;
        default:
            return;
        }
    }
}

void TPasswordF::Button1Click()
{
    StopSpeech();
    // Cancel keeps the window open; Yes clears the password and closes; No closes with nothing
    // saved.
    switch (AppContext::instance().dialogs().question(QStringLiteral("パスワードを解除しますか"), words::Confirm, true)) {
    case DialogAnswer::Cancel:
        return;
    case DialogAnswer::Yes:
        StartupPasswordLogic::store(m_context, QString());
        close();
        return;
    case DialogAnswer::No:
        close();
        return;
    }
}

bool TPasswordF::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    // Close and help keys are taken first. Enter is handled only in the two edits and is otherwise
    // left to default handling.
    if (closeAndHelpKeys(event))
        return true;
    switch (windowsVirtualKey(*event)) {
    case VK_RETURN:
        if (receiver == Edit1 || receiver == Edit2) {
            enterKey(receiver);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TPasswordF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

bool TPasswordF::eventFilter(QObject *watched, QEvent *event)
{
    // Until FormActivate has run, focus changes are silent, so the constructor's setFocus says
    // nothing.
    if (event->type() == QEvent::FocusIn && m_activated) {
        if (watched == Edit1 || watched == Edit2) {
            StopSpeech();
            say((watched == Edit1 ? Panel1 : Panel2)->text() + QStringLiteral("の　文字入力"));
        } else if (watched == Button1) {
            StopSpeech();
            say(Button1->text() + QStringLiteral("の　確認"));
        }
    }
    // Always passes the event on, so focus still reaches the control.
    return QDialog::eventFilter(watched, event);
}

} // namespace quenlar
