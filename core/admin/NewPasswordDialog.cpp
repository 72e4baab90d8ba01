/*
 * Builds the dialog that takes a new password for the server settings. The constructor lays out a
 * captioned password edit and says only the caption. keyDown lets Enter accept only when the edit
 * has text, lets Esc clear the edit and reject, and limits which characters can be typed. ask runs
 * the dialog modally and hands back a copy of the text, emptying the edit first.
 */
#include "core/admin/NewPasswordDialog.h"

#include "core/admin/ServerSettings.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quenlar {

NewPasswordDialog::NewPasswordDialog(const QString &title, QWidget *parent)
    : SpokenDialog(QStringLiteral("NewPasswordF"), QStringLiteral("サーバー設定"), parent)
    , m_title(title)
{
    setWindowTitle(title + QStringLiteral("編集"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(title, this);
    m_edit = new QLineEdit(this);
    // Password echo keeps the characters off screen, and the accessible name gives the edit only
    // the caption to announce.
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setAccessibleName(title);
    label->setBuddy(m_edit);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    paintColours(m_edit);
    // Stops whatever is being said, so the caption announcement is not queued behind it.
    StopSpeech();
    VoiceQueue::current().Voice(title + QStringLiteral("の新しい入力"));
}

bool NewPasswordDialog::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on an empty edit is swallowed, so the dialog never accepts with nothing typed; ask
        // would otherwise return the same empty string it returns for a cancel.
        if (m_edit->text().isEmpty())
            return true;
        accept();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // The edit is emptied before rejecting, so the typed text does not stay in the widget.
        m_edit->clear();
        reject();
        return true;
    }
    const QString typed = event->text();
    // A single printable character outside kPasswordKeys is consumed here and never reaches the
    // edit. Other keys, such as arrows and Backspace, fall through to the shared close and help
    // keys.
    if (receiver == m_edit && typed.size() == 1 && typed.at(0).isPrint()
        && !serversettings::kPasswordKeys.contains(typed.at(0)))
        return true;
    return closeAndHelpKeys(event);
}

QString NewPasswordDialog::ask(const QString &title)
{
    NewPasswordDialog dialog(title);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString typed = dialog.m_edit->text();
    // The text is copied out first and the edit is then cleared, before the dialog goes out of
    // scope.
    dialog.m_edit->clear();
    return typed;
}

} // namespace quenlar
