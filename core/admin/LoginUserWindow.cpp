/*
 * Adds one login user. The window lays out one labelled control for each input field of definition
 * window 6, with m_fields and m_controls as parallel lists by index and a null control for a field
 * that has none. The first edit enables 登録, focus on a control speaks its field, and keyDown
 * filters characters and reads dates on Enter. On 登録 the control values are collected into
 * m_fields, dates are resolved, and the row is inserted through LoginUserQueries; the window then
 * answers the new idno and closes. Closing while 登録 is still enabled asks before discarding.
 */
#include "core/admin/LoginUserWindow.h"

#include "core/admin/LoginUserQueries.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/InputChecks.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace quenlar {

// 登録 is disabled only after controlAdd, so building the controls never counts as a change. Every
// focus change onto one of this window's controls speaks that field.
TASever_userF::TASever_userF(const LoginUserRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("ASever_userF"), QStringLiteral("サーバーユーザー設定"), parent)
    , m_context(context)
    , m_sortno(request.sortno)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("クライアントユーザー追加"));

    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    m_register = file->addAction(QStringLiteral("登録"));
    m_register->setShortcut(QKeySequence(Qt::Key_F5));
    m_register->setData(1);
    QAction *exit = file->addAction(QStringLiteral("閉じる(&X)"));
    exit->setData(10);
    // Each action carries its tag in data, which Fileclick reads: 1 registers and 10 closes.
    connect(file, &QMenu::triggered, this, [this](QAction *a) { Fileclick(a->data().toInt()); });

    controlAdd();
    m_register->setEnabled(false);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && fieldOf(now) >= 0)
            ControlEnter(now);
    });
}

TASever_userF::~TASever_userF() = default;

// Rows are 28 pixels apart starting at y 10, and a memo is 84 tall and adds 56 extra. For edit,
// edit, memo, the rows sit at 10, 38 and 66, and the next row starts at 150.
void TASever_userF::controlAdd()
{
    auto *area = new QScrollArea(this);
    auto *page = new QWidget(area);
    m_fields = loginUserInputFields(TeigiGdat[6]);
    int y = 10;
    QFont font = page->font();
    font.setPointSize(14);
    for (int k = 0; k < m_fields.size(); ++k) {
        const LoginUserField &field = m_fields.at(k);
        auto *label = new QLabel(field.title, page);
        label->setFont(font);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(10, y, 180, 28);
        m_labels << label;
        QWidget *control = nullptr;
        if (field.controlCode == u"E" || field.controlCode == u"N") {
            auto *edit = new QLineEdit(page);
            edit->setGeometry(200, y, 180, 28);
            if (isPasswordField(field.fieldName))
                edit->setEchoMode(QLineEdit::Password);
            connect(edit, &QLineEdit::textEdited, this, [this] { ControlChange(); });
            control = edit;
        } else if (field.controlCode == u"M") {
            auto *memo = new QPlainTextEdit(page);
            memo->setGeometry(200, y, 400, 84);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setTabChangesFocus(true);
            connect(memo, &QPlainTextEdit::textChanged, this, [this] { ControlChange(); });
            control = memo;
            y += 56;
        } else if (field.controlCode == u"H") {
            auto *box = new QCheckBox(page);
            box->setGeometry(200, y, 50, 28);
            box->setChecked(true);
            connect(box, &QCheckBox::clicked, this, [this, box] {
                ControlChange();
                ControlEnter(box);
            });
            control = box;
        }
        if (control) {
            control->setFont(font);
            control->setAccessibleName(field.title);
            control->setProperty("tag", k + 1);
            paintColours(control);
        }
        // A field without a control still gets its label, and a null entry in m_controls, so that
        // indices stay aligned with m_fields.
        label->setBuddy(control);
        m_controls << control;
        y += 28;
    }
    page->resize(620, y + 20);
    area->setWidget(page);
    setCentralWidget(area);
    for (QWidget *control : m_controls) {
        if (control) {
            control->setFocus();
            break;
        }
    }
}

QWidget *TASever_userF::controlOf(const QString &fieldName) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).fieldName == fieldName)
            return m_controls.at(i);
    return nullptr;
}

bool TASever_userF::registerEnabled() const
{
    return m_register->isEnabled();
}

// A widget inside a control, such as part of a memo, maps to that control's field through
// isAncestorOf; any other widget gives -1.
int TASever_userF::fieldOf(const QWidget *control) const
{
    for (int i = 0; i < m_controls.size(); ++i)
        if (m_controls.at(i) && (m_controls.at(i) == control || m_controls.at(i)->isAncestorOf(control)))
            return i;
    return -1;
}

void TASever_userF::collect()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        QWidget *control = m_controls.at(i);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            m_fields[i].text = edit->text();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
            m_fields[i].text = memo->toPlainText();
        else if (auto *box = qobject_cast<QCheckBox *>(control))
            m_fields[i].checked = box->isChecked();
    }
}

// collect runs first so that the spoken check state and text are current. Only the first spoken
// field is preceded by the window title, joined with a full-width space.
void TASever_userF::ControlEnter(QWidget *control)
{
    const int i = fieldOf(control);
    if (i < 0)
        return;
    m_focusField = i;
    collect();
    StopSpeech();
    // The first field's words would take the window's own place: the
    // window is named with them once.
    QString text = loginUserFocusText(m_fields.at(i));
    if (!m_captionSaid) {
        m_captionSaid = true;
        text = windowTitle() + QStringLiteral("　") + text;
    }
    VoiceQueue::current().Voice(text);
}

// While m_filling is set, changes made by the window itself do not enable 登録.
void TASever_userF::ControlChange()
{
    if (!m_filling)
        m_register->setEnabled(true);
}

bool TASever_userF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    const int i = fieldOf(receiver);
    // Enter in a date edit is always consumed. A readable date replaces the text with its 年月日 form
    // under m_filling and is spoken; an unreadable one shows the date error. A single printable
    // character refused for the field is dropped.
    if (i >= 0 && qobject_cast<QLineEdit *>(m_controls.at(i))) {
        auto *edit = static_cast<QLineEdit *>(m_controls.at(i));
        LoginUserField &field = m_fields[i];
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isDateField(field.fieldName)) {
            field.text = edit->text();
            if (confirmLoginUserDate(field)) {
                m_filling = true;
                edit->setText(field.text);
                m_filling = false;
                VoiceQueue::current().Voice(field.text);
            } else {
                AppContext::instance().dialogs().message(kDateInputError, words::Confirm);
            }
            return true;
        }
        const QString typed = event->text();
        if (typed.size() == 1 && typed.at(0).isPrint() && !loginUserKeyAllowed(field, typed.at(0)))
            return true;
    }
    // Any key not handled above goes to the shared close and help keys.
    return closeAndHelpKeys(event);
}

void TASever_userF::Fileclick(int tag)
{
    if (tag == 10) {
        close();
        return;
    }
    // Storing needs 登録 enabled and a Yes answer. A bad date shows the error and moves focus to
    // that field's control, and nothing is inserted.
    if (tag != 1 || !m_register->isEnabled())
        return;
    if (AppContext::instance().dialogs().question(QStringLiteral("登録しますか"), words::Confirm) != DialogAnswer::Yes)
        return;
    collect();
    const int bad = resolveLoginUserDates(m_fields);
    if (bad >= 0) {
        AppContext::instance().dialogs().message(kDateInputError, words::Confirm);
        if (m_controls.at(bad))
            m_controls.at(bad)->setFocus();
        return;
    }
    const qint64 id = LoginUserQueries(m_context.session).insert(m_fields, m_sortno);
    // 登録 is disabled before close, so closeEvent does not ask the discard question after a
    // successful insert.
    m_register->setEnabled(false);
    answerCaller(id);
    close();
}

void TASever_userF::closeEvent(QCloseEvent *event)
{
    // Only Yes closes while 登録 is enabled; any other answer ignores the close and keeps the window
    // open.
    if (m_register->isEnabled()
        && AppContext::instance().dialogs().question(QStringLiteral("変更がありますが破棄して閉じますか"), words::Confirm)
            != DialogAnswer::Yes) {
        event->ignore();
        return;
    }
    SpokenMainWindow::closeEvent(event);
}

// Registers a factory so that a LoginUserRequest opens this window with its sortno.
void registerLoginUserWindow()
{
    FormDispatcher::instance().registerRequest<LoginUserRequest>(
        [](const LoginUserRequest &request, const WindowContext &context) {
            return new TASever_userF(request, context);
        });
}

} // namespace quenlar
