/*
 * A dialog that edits one sender. The constructor builds a name edit and eight field edits, then
 * load fills them from m_opened and the database. Every text change calls edited, which enables
 * the buttons. Button1 runs save, which stores the edits through SaveSender, answers the caller
 * and closes. Button2 runs cancelEdits, which simply loads again. Focus moving to any line edit of
 * this window is spoken.
 */
#include "printing/designer/SenderEditorWindow.h"

#include "printing/designer/EditorButtons.h"

#include "core/data/ComputerSettings.h"
#include "core/data/SettingsRows.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

TInsatu_sasidasiSetF::TInsatu_sasidasiSetF(int idno, const QString &caption, const WindowContext &context,
                                           QWidget *parent)
    : SpokenDialog(QStringLiteral("Insatu_sasidasiSetF"), QStringLiteral("印刷設定"), parent)
    , m_context(context)
    , m_opened(SenderAddress::forMenuItem(idno, caption))
{
    setWindowTitle(QStringLiteral("差出人住所設定"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Edit0"));
    m_name->setAccessibleName(QStringLiteral("名前"));
    form->addRow(QStringLiteral("名前"), m_name);
    for (int i = 0; i < 8; ++i) {
        const QString &key = SenderAddress::keys().at(i);
        m_fields[i] = new QLineEdit(this);
        // The edits are numbered Edit1 to Edit8 from their index, after Edit0 for the name, so
        // field(i) matches keys().at(i).
        m_fields[i]->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        m_fields[i]->setAccessibleName(key);
        // Postcode and telephone numbers are typed without the input method.
        if (i == 0 || i >= 6)
            m_fields[i]->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
        form->addRow(key, m_fields[i]);
    }
    QHBoxLayout *buttons = AddEditorButtons(this, Button1, Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { save(); });
    connect(Button2, &QPushButton::clicked, this, [this] { cancelEdits(); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { edited(); });
    for (QLineEdit *e : m_fields)
        connect(e, &QLineEdit::textChanged, this, [this] { edited(); });
    // focusChanged is application-wide; speakFocus drops widgets that belong to other windows.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { speakFocus(now); });

    StopSpeech();
    load();
}

void TInsatu_sasidasiSetF::load()
{
    // While filling, the textChanged signals from setText must not enable the buttons; the
    // rollback restores the flag on every exit, including an exception.
    const QScopedValueRollback<bool> filling(m_filling, true);
    // Starting again from m_opened means a cancel drops both the edits and anything loaded before.
    m_sender = m_opened;
    // Without a connection the fields stay empty and the name is the menu caption from
    // forMenuItem.
    if (m_context.session.connected()) {
        try {
            SettingsRows rows(m_context.session);
            LoadSender(rows, m_sender);
        } catch (const DatabaseError &error) {
            tell(error.message());
        }
    }
    // idno 0 labels the button "登録", any other idno "更新"; the question in save is built from this
    // label.
    Button1->setText(m_sender.idno == 0 ? QStringLiteral("登録") : QStringLiteral("更新"));
    Button1->setAccessibleName(Button1->text());
    m_name->setText(m_sender.name);
    m_name->setReadOnly(m_sender.nameLocked);
    for (int i = 0; i < 8; ++i)
        m_fields[i]->setText(m_sender.fields.at(i));
    // After a load nothing is edited yet, so neither storing nor cancelling is offered.
    Button1->setEnabled(false);
    Button2->setEnabled(false);
}

void TInsatu_sasidasiSetF::edited()
{
    if (m_filling)
        return;
    // Storing needs a name that is not blank; cancelling only needs some edit.
    const bool named = !m_name->text().trimmed().isEmpty();
    Button1->setEnabled(named);
    Button2->setEnabled(true);
}

void TInsatu_sasidasiSetF::cancelEdits() { load(); }

bool TInsatu_sasidasiSetF::save()
{
    // A disabled button (no name, or nothing edited) or a closed session refuses the save before
    // anything is asked.
    if (!Button1->isEnabled() || !m_context.session.isOpen())
        return false;
    if (!ask(Button1->text() + QStringLiteral("しますか")))
        return false;
    // A copy is stored so that a failed save leaves m_sender untouched; only the name is trimmed,
    // the fields are taken as typed.
    SenderAddress sender = m_sender;
    sender.name = m_name->text().trimmed();
    for (int i = 0; i < 8; ++i)
        sender.fields[i] = m_fields[i]->text();
    bool stored = false;
    try {
        SettingsRows rows(m_context.session);
        stored = SaveSender(rows, sender);
    } catch (const DatabaseError &) {
        // A database error is handled like a missing row: the same "失敗" message, and the window
        // stays open.
        stored = false;
    }
    // Deleted on another computer meanwhile: nothing was stored, and the
    // window says so and stays open with the edits.
    if (!stored) {
        tell(QStringLiteral("失敗"));
        return false;
    }
    // SaveSender has given the copy its idno and its stored texts, so the window's sender now
    // matches the row.
    m_sender = sender;
    answerCaller(WriteAnswer::Stored);
    // Disabled with the focus, the buttons would hand it on (and be said) as the window closes.
    if (QWidget *focus = focusWidget(); focus == Button1 || focus == Button2)
        focus->clearFocus();
    Button1->setEnabled(false);
    Button2->setEnabled(false);
    close();
    return true;
}

void TInsatu_sasidasiSetF::speakFocus(QWidget *now)
{
    auto *edit = qobject_cast<QLineEdit *>(now);
    if (!edit || edit->window() != this)
        return;
    // Speaks the field's label and then its text; the window caption goes in front only the first
    // time.
    QString text = edit->accessibleName() + QStringLiteral("の　文字入力 ") + edit->text();
    if (!m_spokeCaption) {
        m_spokeCaption = true;
        text = windowTitle() + u' ' + text;
    }
    VoiceQueue::current().Voice(text);
}

} // namespace quenlar
