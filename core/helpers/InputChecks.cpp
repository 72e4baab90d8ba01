// Input checks and edit-command enables of the input windows.

#include "core/helpers/InputChecks.h"

#include "core/helpers/Dates.h"

namespace quenlar {

namespace {

// Digits, slashes and colons an input method typed in full width read as ASCII.
QString asciiForms(const QString &text)
{
    // Shifts each character of the full-width block U+FF01 to U+FF5E down to ASCII 0x21 to 0x7E,
    // e.g. a full-width "12" becomes plain "12", so the readers below see ordinary digits.
    QString folded = text;
    for (QChar &c : folded) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(c.unicode() - 0xFF01 + 0x21);
    }
    return folded;
}

} // namespace

InputCheckResult checkDateTimeText(const QString &typed, const QString &kind, int date)
{
    const QString text = asciiForms(typed);
    InputCheckResult result;
    result.checked = true;
    result.date = date;
    // Only the date kind reads a date; for any other kind a non-empty text must pass IsValidHhmm.
    if (!text.isEmpty() && kind == kDateKind) {
        const int ymd = DateInputToYmd(text);
        if (ymd < 1) {
            result.message = kDateInputError;
            result.refocus = true;
            return result;
        }
        result.date = ymd;
        // The accepted date replaces the typed text in its formatted form, and that same text is
        // spoken.
        result.newText = FormatYmd(ymd, QStringLiteral("年月日"));
        result.textChanged = true;
        result.spoken = result.newText;
        result.ok = true;
        return result;
    }
    if (!text.isEmpty() && !IsValidHhmm(text)) {
        result.message = kTimeInputError;
        result.refocus = true;
        return result;
    }
    if (!text.isEmpty())
        result.spoken = HhmmToText(text);
    result.ok = true;
    return result;
}

InputCheckResult checkControlExit(const QString &controlName, const QString &text, bool modified, int date)
{
    // Names are tested by containment in this order, so a name holding both "hizuke" and "gikoku"
    // is checked as a date; "birthday1" must match exactly.
    if (controlName.contains(QStringLiteral("hizuke")) || controlName == QStringLiteral("timeline"))
        return checkDateTimeText(text, kDateKind, date);
    if (controlName.contains(QStringLiteral("gikoku")))
        return checkDateTimeText(text, kTimeKind, date);
    InputCheckResult result;
    result.date = date;
    if (controlName != QStringLiteral("birthday1"))
        return result;
    result.checked = true;
    if (!modified) {
        // An untouched birthday keeps its text; nothing to read again.
        result.ok = true;
        return result;
    }
    const int ymd = EraDateToYmd(asciiForms(text));
    result.date = ymd;
    // A bad birthday shows its message but, unlike the date and time errors, does not set refocus.
    if (ymd < 1) {
        result.message = kBirthdayInputError;
        return result;
    }
    result.newText = BirthdayText(ymd);
    result.textChanged = true;
    result.ok = true;
    return result;
}

bool editCommandStateFor(const EditControlState &control, EditCommandState &state)
{
    // A combo box counts only when its name contains "slists"; select all is offered unless
    // everything is already selected.
    const bool applies = control.kind == EditControlKind::LineEdit || control.kind == EditControlKind::Memo
        || (control.kind == EditControlKind::ComboBox && control.name.contains(QStringLiteral("slists")));
    if (!applies)
        return false;
    state.cut = control.hasSelection;
    state.copy = control.hasSelection;
    state.selectAll = !control.allSelected;
    state.paste = control.clipboardHasText;
    return true;
}

} // namespace quenlar
