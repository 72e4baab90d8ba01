#pragma once
// The input checks and edit commands applied to real controls: the exit
// check of date, time and birthday edits, and cut, copy, paste and select
// all for edits, memos and combo boxes. The decisions are InputChecks'.

#include <QString>

class QLineEdit;
class QWidget;

namespace quenlar {

// Exit check by the edit's object name (see checkControlExit). Messages go
// to a box captioned "確認", the read date is spoken.
bool ValidateInputControl(QLineEdit *edit, int &date);
bool ValidateDateTimeInput(QLineEdit *edit, const QString &kind, int &date);

// Enables of the edit commands for the control; the outputs stay as they
// were for any other control.
void GetEditCommandState(QWidget *control, bool &cut, bool &copy, bool &paste, bool &selectAll);
// 5 cut, 6 copy, 7 paste, 8 select all. A combo box's paste appends the
// clipboard text to its text.
void RunEditCommand(QWidget *control, int command);

} // namespace quenlar
