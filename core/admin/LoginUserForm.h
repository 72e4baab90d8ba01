#pragma once
// The login users' fields (definition window 6 over hojo_t) and what the
// add window "サーバーユーザー設定" does with them, without widgets: the
// default block of the definitions, the fields the window offers, the date
// fields read at Enter or at 登録, the keys the edits take and what is said
// when a control gets the focus. A password is never said: only whether one
// is set.

#include "core/data/FieldDefinitions.h"

#include <QList>
#include <QString>

namespace quenlar {

class SettingsRows;

// The characters a login password may hold (the login dialog types no other).
extern const QString kLoginUserPasswordKeys;

// The default "[6]" block: one field line per login-user field, CR LF joined.
QString defaultLoginUserBlock();
// Writes the default block into this computer's definition text when the
// text has no block "[6]" or an empty one; true when it wrote.
bool ensureLoginUserBlock(SettingsRows &rows);

// One field of the add window, in definition order.
struct LoginUserField {
    QString fieldName;
    QString controlCode;   // E, N, M, H; any other: a label without a control
    QString title;
    bool imeOn = false;
    QString text;          // edits and memos
    bool checked = true;   // check boxes start checked
    int date = 0;          // date fields: yyyymmdd once read
};

// The fields of window 6 whose input flag is set.
QList<LoginUserField> loginUserInputFields(const Gdat &window);

bool isDateField(const QString &fieldName);
bool isCheckField(const QString &fieldName);
bool isPasswordField(const QString &fieldName);
bool hasControl(const LoginUserField &field);

// Enter in a date field: the text read as a date ("401" is 1 April of this
// year); the field takes the date and shows it as "年月日". False (the date
// kept) when the text is no date.
bool confirmLoginUserDate(LoginUserField &field);
// Before 登録: a date typed without Enter is read now, an emptied one is
// none. The index of the first date field whose text is no date, or -1.
int resolveLoginUserDates(QList<LoginUserField> &fields);

// Whether a typed character passes the edit of the field: "N" fields take
// digits, the password the login's characters, others everything.
bool loginUserKeyAllowed(const LoginUserField &field, QChar character);

// What is said when the field's control gets the focus.
QString loginUserFocusText(const LoginUserField &field);

} // namespace quenlar
