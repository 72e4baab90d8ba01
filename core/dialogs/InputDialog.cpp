/*
 * Holds the logic and window of a one-field input dialog. FilterInputText and InputTextValidator
 * keep the single-line field to allowed characters, and InputNumberOf and InputTimeOf parse
 * numeric and time entries. InputEnterRule turns the text present at Enter into an
 * InputEnterOutcome according to the params' type. Password checks go through a PasswordVerifier
 * that a caller parks with SetNextPasswordVerifier before creating TCInputF; the constructor takes
 * it once and hands it to the rule. TCInputF builds either a QLineEdit or a memo with a decide
 * button, routes Return through WMKEYDOWN to EditEnter, and carries out the outcome: answer and
 * close, show a message and stay, or show a message and close.
 */
#include "core/dialogs/InputDialog.h"

#include "core/widgets/RuntimeControls.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/DataModule.h"
#include "core/data/LoginUsers.h"
#include "core/speech/Speech.h"
#include "core/data/ComputerSettings.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/speech/OperatorTalk.h"
#include "platform/AppContext.h"
#include "platform/Crypto.h"
#include "platform/KeyCodes.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quenlar {

const QString kPasswordAcceptedAnswer = QStringLiteral("照合済み");

namespace {

const QString &kCaption = words::Confirm;

// A function-local static, so the slot exists on first use without depending on initialisation
// order; it is one slot shared by the whole process, for whichever dialog is created next.
PasswordVerifier &pendingVerifier()
{
    static PasswordVerifier verifier;
    return verifier;
}

} // namespace

void SetNextPasswordVerifier(PasswordVerifier verifier)
{
    pendingVerifier() = std::move(verifier);
}

PasswordVerifier TakeNextPasswordVerifier()
{
    // Moving out of a std::function leaves it valid but unspecified, so the slot is reset
    // explicitly; a second Take then returns a verifier with neither check set.
    PasswordVerifier taken = std::move(pendingVerifier());
    pendingVerifier() = PasswordVerifier{};
    return taken;
}

PasswordVerifier VerifierForStoredPassword(const QString &stored)
{
    PasswordVerifier verifier;
    // Captures the stored form by value; an empty stored form matches nothing, so no typed text is
    // accepted against it.
    verifier.matches = [stored](const QString &typed) {
        return !stored.isEmpty() && verifyPasswordNoCase(typed, stored);
    };
    return verifier;
}

PasswordVerifier VerifierForStoredPasswords(const QStringList &stored)
{
    PasswordVerifier verifier;
    // Returns the 1-based position of the first non-empty stored form that matches, e.g. stored
    // {"", h1, h2} with the typed text matching h2 gives 3; 0 means no match, so no user ever has
    // key 0.
    verifier.userKey = [stored](const QString &typed) {
        for (int i = 0; i < stored.size(); ++i) {
            if (!stored.at(i).isEmpty() && verifyPasswordNoCase(typed, stored.at(i)))
                return i + 1;
        }
        return 0;
    };
    return verifier;
}

PasswordVerifier VerifierForLoginUsers()
{
    PasswordVerifier verifier;
    verifier.userKey = [](const QString &typed) {
        // The lookup happens each time Enter is pressed, not when the verifier is made; while AD4
        // is null every password gets key 0.
        if (!AD4)
            return 0;
        return LoginUsers(AD4->session()).keyOfPassword(typed);
    };
    return verifier;
}

QString FilterInputText(const QString &text, const QString &keypress)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar ch : text) {
        // Commas, carriage returns, line feeds and Esc are dropped even without a keypress list,
        // before the list is looked at.
        if (ch == u',' || ch == u'\r' || ch == u'\n' || ch == QChar(0x1b))
            continue;
        // A character outside the list is dropped, unless its ASCII form is in the list; then the
        // ASCII form is kept instead, e.g. a full-width 5 with keypress "0123456789" is kept as
        // "5".
        if (!keypress.isEmpty() && !keypress.contains(ch)) {
            // A full-width digit or sign from the input method counts as
            // the ASCII one the list allows.
            const QChar ascii = ToAsciiForms(QString(ch)).at(0);
            if (ascii != ch && keypress.contains(ascii))
                kept.append(ascii);
            continue;
        }
        kept.append(ch);
    }
    return kept;
}

InputTextValidator::InputTextValidator(const QString &keypress, QObject *parent)
    : QValidator(parent), m_keypress(keypress)
{
}

// Never reports Invalid: the input is rewritten in place to its filtered form, so pasting "1,2"
// with a digits-only keypress leaves "12".
QValidator::State InputTextValidator::validate(QString &input, int &pos) const
{
    const QString filtered = FilterInputText(input, m_keypress);
    if (filtered != input) {
        // The cursor keeps its place among the characters that stay.
        pos = int(FilterInputText(input.left(pos), m_keypress).size());
        input = filtered;
    }
    return Acceptable;
}

std::optional<qint64> InputNumberOf(const QString &text)
{
    QString kept;
    // Keeps digits and minus signs after ASCII conversion, so "1,200円" reads as 1200; a minus sign
    // is kept wherever it stands, so "1-2" fails toLongLong.
    for (const QChar ch : ToAsciiForms(text)) {
        if ((ch >= u'0' && ch <= u'9') || ch == u'-')
            kept.append(ch);
    }
    // Text with no digit or minus, including empty text, counts as 0 rather than as no number.
    if (kept.isEmpty())
        return 0;
    bool ok = false;
    const qint64 number = kept.toLongLong(&ok);
    // Overflow beyond qint64 and a misplaced sign end here.
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<QString> InputTimeOf(const QString &text)
{
    QString t;
    // Only full-width digits and the full-width colon are converted, and half-width spaces are
    // removed; any other character stays and makes the digit check fail later.
    for (const QChar ch : text) {
        if (ch.unicode() >= 0xFF10 && ch.unicode() <= 0xFF19)
            t.append(QChar(ch.unicode() - 0xFF10 + u'0'));
        else if (ch.unicode() == 0xFF1A)
            t.append(u':');
        else if (ch != u' ')
            t.append(ch);
    }
    // Empty or all-space text gives an empty string, which enter accepts as an empty time.
    if (t.isEmpty())
        return QString();
    int hours = 0;
    int minutes = 0;
    const auto allDigits = [](const QString &s) {
        if (s.isEmpty())
            return false;
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    const qsizetype colon = t.indexOf(u':');
    if (colon >= 0) {
        const QString h = t.left(colon);
        const QString m = t.mid(colon + 1);
        // With a colon the minutes must be exactly two digits and the hours at most two, so "9:30"
        // passes while "9:3" and "123:00" do not; a second colon ends up in m and fails the digit
        // check.
        if (!allDigits(h) || !allDigits(m) || h.size() > 2 || m.size() != 2)
            return std::nullopt;
        hours = h.toInt();
        minutes = m.toInt();
    } else {
        // Without a colon, up to four digits split as hhmm: "930" gives 9 and 30, "5" gives 0 and
        // 5.
        if (!allDigits(t) || t.size() > 4)
            return std::nullopt;
        const int number = t.toInt();
        hours = number / 100;
        minutes = number % 100;
    }
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // The result has no leading zeros: 09:05 becomes "905" and 00:00 becomes "0".
    return QString::number(hours * 100 + minutes);
}

InputEnterRule::InputEnterRule(const InputParams &params, PasswordVerifier verifier)
    : m_params(params), m_verifier(std::move(verifier))
{
    // A check supplied by the caller wins; only a missing one is built from data, which holds one
    // stored form for パスワード or a comma list for ユーザーパスワード.
    if (!m_verifier.matches && m_params.type == QStringLiteral("パスワード"))
        m_verifier.matches = VerifierForStoredPassword(m_params.data).matches;
    if (!m_verifier.userKey && m_params.type == QStringLiteral("ユーザーパスワード"))
        m_verifier.userKey = VerifierForStoredPasswords(m_params.data.split(u',')).userKey;
    // The stored forms live on in the verifier only.
    m_params.data.clear();
}

InputEnterOutcome InputEnterRule::plain(const QString &text, const QString &initialText) const
{
    InputEnterOutcome out;
    out.kind = InputEnterOutcome::Answer;
    out.answer = text;
    // ok is false when the text is unchanged, so Enter on the opening text closes the window
    // without answering.
    out.ok = text != initialText;
    return out;
}

InputEnterOutcome InputEnterRule::enter(const QString &text, const QString &initialText) const
{
    InputEnterOutcome out;
    const QString &type = m_params.type;
    if (type == QStringLiteral("パスワード")) {
        // An empty password keeps the default outcome Nothing: no message, and the window stays.
        if (text.isEmpty())
            return out;
        // The text is upper-cased before checking, and a missing matches function counts as a
        // wrong password.
        if (m_verifier.matches && m_verifier.matches(text.toUpper())) {
            out.kind = InputEnterOutcome::Answer;
            // The answer is the fixed marker, never the typed text.
            out.answer = kPasswordAcceptedAnswer;
            out.ok = true;
            return out;
        }
        out.kind = InputEnterOutcome::Stay;
        // A wrong entry clears the field so the next try starts empty.
        out.clearField = true;
        out.message = QStringLiteral("パスワードが違います");
        out.caption = kCaption;
        return out;
    }
    if (type == QStringLiteral("ユーザーパスワード")) {
        if (text.isEmpty())
            return out;
        // User keys are positive; 0 from the verifier, or a missing verifier, means the password
        // belongs to nobody.
        const int key = m_verifier.userKey ? m_verifier.userKey(text.toUpper()) : 0;
        if (key > 0) {
            out.kind = InputEnterOutcome::Answer;
            out.answer = QString::number(key);
            out.ok = true;
            return out;
        }
        out.kind = InputEnterOutcome::Stay;
        out.clearField = true;
        out.message = QStringLiteral("このﾊﾟｽﾜｰﾄﾞは登録がありません。");
        out.caption = kCaption;
        return out;
    }
    // An empty folder text falls through to plain, which answers "" only when the field did not
    // start empty.
    if (type == QStringLiteral("フォルダ設定") && !text.isEmpty()) {
        if (QFileInfo(text).isDir()) {
            out.kind = InputEnterOutcome::Answer;
            out.answer = text;
            out.ok = true;
        } else {
            // A folder that does not exist closes the window without an answer once the message is
            // shown.
            out.kind = InputEnterOutcome::Close;
            out.message = QStringLiteral("フォルダがありません。");
            out.caption = kCaption;
        }
        return out;
    }
    // The range applies only when max is at least 1; otherwise 数値 is handled as plain text. With
    // min 1 and max 10, "0" or "" (read as 0) stays with the message "1から10の範囲で入力してください。".
    if (type == QStringLiteral("数値") && m_params.max >= 1) {
        const std::optional<qint64> number = InputNumberOf(text);
        if (!number || *number > m_params.max || *number < m_params.min) {
            out.kind = InputEnterOutcome::Stay;
            out.message = QString::number(m_params.min) + QStringLiteral("から") + QString::number(m_params.max)
                + QStringLiteral("の範囲で入力してください。");
            out.caption = kCaption;
            return out;
        }
        out.kind = InputEnterOutcome::Answer;
        out.answer = ToAsciiForms(text); // read as a number wherever it goes
        out.ok = true;
        return out;
    }
    if (type == QStringLiteral("日付")) {
        // Stay is set first so both error branches keep the window open; an empty date only gets a
        // message and nothing is answered.
        out.kind = InputEnterOutcome::Stay;
        if (text.isEmpty()) {
            out.message = QStringLiteral("日付をクリアしますか");
            out.caption = kCaption;
            return out;
        }
        const int ymd = DateInputToYmd(text);
        // DateInputToYmd reports an unusable date with a value below 1; an accepted date is
        // answered as that number.
        if (ymd < 1) {
            out.message = QStringLiteral("日付入力エラー");
            out.caption = QStringLiteral("日付確認");
            return out;
        }
        out.kind = InputEnterOutcome::Answer;
        out.answer = QString::number(ymd);
        out.ok = true;
        return out;
    }
    if (type == QStringLiteral("時間")) {
        // An empty time passes through as an empty answer with ok true.
        const std::optional<QString> time = InputTimeOf(text);
        if (!time) {
            out.kind = InputEnterOutcome::Stay;
            out.message = QStringLiteral("時間入力エラー");
            out.caption = QStringLiteral("時間確認");
            return out;
        }
        out.kind = InputEnterOutcome::Answer;
        out.answer = *time;
        out.ok = true;
        return out;
    }
    // Any other type, and 数値 without a positive max, answers the text as typed.
    return plain(text, initialText);
}

using namespace quenlar;

TCInputF::TCInputF(const InputParams &params, QWidget *parent)
    : SpokenDialog(QStringLiteral("CInputF"), QStringLiteral("インプット"), parent)
    , m_params(params)
{
    // Taking the parked verifier leaves the slot empty for the next dialog; the rule gets params
    // before data is cleared here, because it builds its fallback checks from data.
    m_rule = std::make_unique<InputEnterRule>(m_params, TakeNextPasswordVerifier());
    m_params.data.clear(); // the stored forms live on in the rule's verifier only
    if (m_params.isPassword()) {
        // The call must not keep what the caller put into data.
        forgetCallRequest();
    }
    buildControls();
}

void TCInputF::buildControls()
{
    setWindowTitle(m_params.formCaption);
    paintColours(this);

    m_label = new QLabel(m_params.labelCaption, this);
    m_label->setObjectName(QStringLiteral("Label1"));
    // The label is sized to its text plus 4 pixels, and the single-line field starts 30 pixels to
    // its right.
    const int labelWidth = m_label->fontMetrics().horizontalAdvance(m_params.labelCaption) + 4;
    m_label->setGeometry(10, 10, labelWidth, m_label->sizeHint().height());

    QFont font = this->font();
    font.setPointSize(14);

    // A memo has a decide button instead of Enter, and no validator, so the keypress filter does
    // not apply to it.
    if (m_params.isMemo()) {
        m_memo = new QPlainTextEdit(this);
        m_memo->setObjectName(QStringLiteral("Memo1"));
        m_memo->setFont(font);
        m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setAttribute(Qt::WA_InputMethodEnabled, m_params.ime);
        m_memo->setPlainText(m_params.text);
        LetTabLeave(m_memo);
        m_memo->setGeometry(10, 10 + 20, m_params.controlW, 250);
        paintColours(m_memo);
        m_button = new QPushButton(QStringLiteral("決定"), this);
        m_button->setObjectName(QStringLiteral("Button1"));
        m_button->setAutoDefault(false);
        m_button->setGeometry(10, m_memo->geometry().bottom() + 1 + 10, 100, 60);
        // The button starts disabled and turns on at the first text change; it never turns off
        // again, even if the text is changed back.
        m_button->setEnabled(false);
        connect(m_memo, &QPlainTextEdit::textChanged, m_button, [this] { m_button->setEnabled(true); });
        connect(m_button, &QPushButton::clicked, this, &TCInputF::ButtonClick);
        m_memo->installEventFilter(this);
        m_initialText = m_params.text;
        // The window fits the wider of the memo and the label, with room below the button.
        resize(qMax(m_params.controlW + 20, labelWidth + 20), m_button->y() + 110);
        m_memo->setFocus();
        return;
    }

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setFont(font);
    // The validator is parented to the field, so it is deleted along with it.
    m_edit->setValidator(new InputTextValidator(m_params.keypress, m_edit));
    if (m_params.isPassword())
        m_edit->setEchoMode(QLineEdit::Password);
    // A password field never takes the input method, whatever ime says.
    m_edit->setAttribute(Qt::WA_InputMethodEnabled, m_params.ime && !m_params.isPassword());
    // The opening text passes the same filter, so m_initialText is what the field really shows and
    // the unchanged check in plain compares like with like.
    m_edit->setText(FilterInputText(m_params.text, m_params.keypress));
    m_initialText = m_edit->text();
    m_edit->setGeometry(labelWidth + 30, 10, m_params.controlW, m_edit->sizeHint().height());
    paintColours(m_edit);
    m_edit->installEventFilter(this);
    resize(labelWidth + m_params.controlW + 110, m_edit->height() + 60);
    m_edit->setFocus();
}

void TCInputF::FormActivate()
{
    // An answer typed before the window became active stands.
    if (m_activated || m_answered)
        return;
    // Later activations return early, so withdrawing, focusing and speaking happen once however
    // often the window comes back.
    m_activated = true;
    withdrawAnswer();
    if (m_edit)
        m_edit->setFocus();
    else if (m_memo)
        m_memo->setFocus();
    speakFocus();
}

void TCInputF::speakFocus()
{
    // A password field never says what it holds.
    QString text = m_params.labelCaption + QStringLiteral("の 文字入力 ");
    if (!m_params.isPassword())
        text += m_edit ? m_edit->text() : (m_memo ? m_memo->toPlainText() : QString());
    say(text);
}

void TCInputF::answer(const QString &text, bool ok)
{
    // Enter on an unchanged text closes without an answer.
    if (ok)
        answerCaller(text);
    else
        withdrawAnswer();
    // m_answered stops a later FormActivate from withdrawing the answer just given.
    m_answered = true;
    close();
}

void TCInputF::EditEnter()
{
    if (!m_edit)
        return;
    // The rule decides and the window only carries the outcome out, clearing the field first when
    // asked.
    const InputEnterOutcome out = m_rule->enter(m_edit->text(), m_initialText);
    if (out.clearField)
        m_edit->clear();
    switch (out.kind) {
    case InputEnterOutcome::Nothing:
        return;
    case InputEnterOutcome::Answer:
        answer(out.answer, out.ok);
        return;
    case InputEnterOutcome::Stay:
        // Speech stops before the message is shown, and focus then goes back to the field for
        // another try.
        StopSpeech();
        tell(out.message, out.caption);
        if (m_edit)
            m_edit->setFocus();
        return;
    case InputEnterOutcome::Close:
        StopSpeech();
        tell(out.message, out.caption);
        close();
        return;
    }
}

void TCInputF::ButtonClick()
{
    if (!m_memo)
        return;
    StopSpeech();
    // The memo answers only after a Yes to the confirmation, and it answers with ok true even when
    // the text is unchanged.
    if (AppContext::instance().dialogs().question(QStringLiteral("決定しますか"), words::Confirm)
        == DialogAnswer::Yes)
        answer(m_memo->toPlainText(), true);
}

bool TCInputF::WMKEYDOWN(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    // Runs on every key, so any key press cuts off the current announcement.
    StopSpeech();
    const int key = windowsVirtualKey(*event);
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (closeAndHelpKeys(event))
        return true;
    // Ctrl+A is handled here for either control and consumed; Ctrl+C, V and X are only announced
    // and then passed on, so the control still copies, pastes or cuts.
    if (ctrl && event->key() == Qt::Key_A) {
        say(QStringLiteral("全て選択"));
        if (m_edit)
            m_edit->selectAll();
        if (m_memo)
            m_memo->selectAll();
        return true;
    }
    if (ctrl && event->key() == Qt::Key_C)
        say(QStringLiteral("コピー"));
    else if (ctrl && event->key() == Qt::Key_V)
        say(QStringLiteral("貼り付け"));
    else if (ctrl && event->key() == Qt::Key_X)
        say(QStringLiteral("切り取り"));
    // Return is consumed only for the single-line field; in the memo it passes through and makes a
    // new line.
    if (key == VK_RETURN && m_edit) {
        EditEnter();
        return true;
    }
    return false;
}

bool TCInputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    return WMKEYDOWN(receiver, event);
}

bool TCInputF::eventFilter(QObject *watched, QEvent *event)
{
    // Focus coming back to a control is spoken only after the first activation, so the setFocus
    // calls made while building stay silent.
    if (event->type() == QEvent::FocusIn && m_activated && (watched == m_edit || watched == m_memo))
        speakFocus();
    return QDialog::eventFilter(watched, event);
}

} // namespace quenlar
