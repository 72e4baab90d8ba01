/*
 * Gives the login-user add window its non-widget rules. It builds the default definition block
 * "[6]" from a fixed table and writes that block into this computer's memo1 text when the block is
 * missing or empty. The window builds its controls from loginUserInputFields. It then calls
 * loginUserKeyAllowed for each typed character, confirmLoginUserDate on Enter and
 * resolveLoginUserDates before the insert, and speaks loginUserFocusText when a control gains
 * focus.
 */
#include "core/admin/LoginUserForm.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

#include <QStringList>

namespace quenlar {

const QString kLoginUserPasswordKeys = QStringLiteral("abcdefghijklmnopqrstuvwxyz:*@.^\\_<>{}()[]=-+/|~0123456789");

QString defaultLoginUserBlock()
{
    // shown, ime and input become the 表示, IME and 入力 values, and code becomes co, the control
    // code.
    struct Line {
        const char *field;
        const char *title;
        int shown, ime, input;
        const char *alignment;
        const char *code;
    };
    static const Line lines[] = {
        {"syu", "種別", 1, 0, 0, "左", "N"},          {"koumoku1", "名前", 1, 0, 1, "左", "E"},
        {"pass", "ﾊﾟｽﾜｰﾄﾞ", 1, 0, 1, "左", "E"},      {"hizuke1", "日付1", 1, 0, 1, "左", "E"},
        {"hizuke2", "日付2", 1, 0, 1, "左", "E"},     {"chk1", "稼動", 1, 0, 1, "中", "H"},
        {"koumoku2", "備考2", 0, 1, 1, "左", "E"},    {"koumoku3", "備考3", 0, 1, 1, "左", "E"},
        {"koumoku4", "備考4", 0, 1, 1, "左", "E"},    {"koumoku5", "備考5", 0, 1, 1, "左", "E"},
        {"memo1", "メモ", 1, 1, 1, "左", "M"},
    };
    QStringList text;
    // The first entry gives "syu=規定=種別,名称=,表示=1,IME=0,入力=0,抽出=0,並び=左,co=N"; 名称 is always empty and
    // 抽出 is always 0.
    for (const Line &l : lines)
        text << QStringLiteral("%1=規定=%2,名称=,表示=%3,IME=%4,入力=%5,抽出=0,並び=%6,co=%7")
                    .arg(QString::fromUtf8(l.field), QString::fromUtf8(l.title))
                    .arg(l.shown)
                    .arg(l.ime)
                    .arg(l.input)
                    .arg(QString::fromUtf8(l.alignment), QString::fromUtf8(l.code));
    return text.join(QStringLiteral("\r\n"));
}

bool ensureLoginUserBlock(SettingsRows &rows)
{
    bool added = false;
    // The lambda receives the stored text and returns the text written back. added becomes true
    // when section "6" is empty, and only then is the default block put in; otherwise the text is
    // returned unchanged.
    rows.changeOwnText(QStringLiteral("memo1"), [&added](const QString &stored) {
        QString text = stored;
        added = GetSectionBlock(text, QStringLiteral("6"), QStringLiteral("[]")).isEmpty();
        if (added)
            SetSectionBlock(text, QStringLiteral("6"), QStringLiteral("[]"), defaultLoginUserBlock());
        return text;
    });
    return added;
}

QList<LoginUserField> loginUserInputFields(const Gdat &window)
{
    QList<LoginUserField> fields;
    // Only fields with the input flag set are kept, in definition order; with the default block,
    // syu (入力=0) is left out and ten fields remain.
    for (const mmc &f : window.fields) {
        if (!f.input)
            continue;
        LoginUserField field;
        field.fieldName = f.fieldName;
        field.controlCode = f.controlCode;
        field.title = FieldTitle(f);
        field.imeOn = f.imeOn;
        fields << field;
    }
    return fields;
}

// These are substring tests, so any name containing "hizuke" is a date field and any name
// containing "chk" is a check field, while only the exact name "pass" is the password.
bool isDateField(const QString &fieldName) { return fieldName.contains(QStringLiteral("hizuke")); }
bool isCheckField(const QString &fieldName) { return fieldName.contains(QStringLiteral("chk")); }
bool isPasswordField(const QString &fieldName) { return fieldName == u"pass"; }

// Only the codes E, N, M and H get a control; date resolution and the insert skip every other
// field.
bool hasControl(const LoginUserField &field)
{
    return field.controlCode == u"E" || field.controlCode == u"N" || field.controlCode == u"M"
        || field.controlCode == u"H";
}

bool confirmLoginUserDate(LoginUserField &field)
{
    // A result below 1 means the text is no date, and field.date and field.text are then left as
    // they were.
    const int d = DateInputToYmd(field.text);
    if (d < 1)
        return false;
    field.date = d;
    field.text = FormatYmd(d, QStringLiteral("年月日"));
    return true;
}

// An emptied date field clears its date to 0. Text that equals the formatted stored date is
// skipped. Otherwise the text is read, and the first failure returns its index; earlier fields are
// already updated and later ones are left untouched.
int resolveLoginUserDates(QList<LoginUserField> &fields)
{
    for (int i = 0; i < fields.size(); ++i) {
        LoginUserField &field = fields[i];
        if (!isDateField(field.fieldName) || !hasControl(field))
            continue;
        if (field.text.isEmpty()) {
            field.date = 0;
            continue;
        }
        // Text shown for the date already read: nothing to do.
        if (field.date > 0 && field.text == FormatYmd(field.date, QStringLiteral("年月日")))
            continue;
        if (!confirmLoginUserDate(field))
            return i;
    }
    return -1;
}

// The N rule comes first, so an N field takes only digits whatever its name. Upper-case letters
// are absent from the password list and are refused there.
bool loginUserKeyAllowed(const LoginUserField &field, QChar character)
{
    if (field.controlCode == u"N")
        return QStringLiteral("0123456789").contains(character);
    if (isPasswordField(field.fieldName))
        return kLoginUserPasswordKeys.contains(character);
    return true;
}

// A check box speaks its title and check word. The password field speaks only whether text is set,
// never the text itself.
QString loginUserFocusText(const LoginUserField &field)
{
    if (field.controlCode == u"H")
        return field.title + u' ' + SpokenCheckText(field.checked);
    if (isPasswordField(field.fieldName))
        return field.title + QStringLiteral("の文字入力 ")
            + (field.text.isEmpty() ? QStringLiteral("設定なし") : QStringLiteral("設定あり"));
    return field.title + QStringLiteral("の文字入力 ") + field.text;
}

} // namespace quenlar
