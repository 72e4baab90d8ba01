#pragma once
// The small dialog in which the server settings take a new password for a
// cell of their lists. The characters are never shown or said: the edit
// echoes nothing and the dialog says only its caption. Enter answers with
// the text typed, Esc with nothing.

#include "core/widgets/SpokenWindow.h"

#include <QString>

class QLineEdit;

namespace quenlar {

class NewPasswordDialog : public SpokenDialog
{
public:
    explicit NewPasswordDialog(const QString &title, QWidget *parent = nullptr);
    // Shows the dialog modally; the password typed, empty when cancelled.
    static QString ask(const QString &title);
    QLineEdit *edit() const { return m_edit; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    QLineEdit *m_edit = nullptr;
    QString m_title;
};

} // namespace quenlar
