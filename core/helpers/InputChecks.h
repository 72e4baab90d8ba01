#pragma once
// Input checks and edit commands of the input windows, without widgets: what
// leaving a date, time or birthday control does to its text, what is spoken
// or shown, and which edit commands a control allows. The window side
// (InputCheckControls.h) applies the result to the real control.

#include <QString>

namespace quenlar {

// The outcome of leaving a checked control.
struct InputCheckResult {
    bool ok = false;          // false: the operator stays in the control
    bool checked = false;     // the control is one of the checked kinds
    int date = 0;             // yyyymmdd of a date or birthday (unchanged otherwise)
    bool textChanged = false; // newText replaces the control's text
    QString newText;
    QString spoken;           // said after the check (empty: nothing)
    QString message;          // shown in a box captioned "確認" (empty: none)
    bool refocus = false;     // the focus goes back to the control
};

inline const QString kDateKind = QStringLiteral("日付");
inline const QString kTimeKind = QStringLiteral("時刻");
inline const QString kDateInputError = QStringLiteral("日付入力エラー");
inline const QString kBirthdayInputError = QStringLiteral("誕生日入力エラー");
inline const QString kTimeInputError = QStringLiteral("時間は0時0分から23時59分までにして下さい");

// The check of a date ("日付") or time (any other kind) text. An empty text
// passes in silence; date keeps its value unless a date was read.
InputCheckResult checkDateTimeText(const QString &text, const QString &kind, int date = 0);

// The exit check chosen by the control's name: "hizuke…" and "timeline" as
// dates, "gikoku…" as times, "birthday1" (only when modified) as an era
// birthday; any other name fails unchecked.
InputCheckResult checkControlExit(const QString &controlName, const QString &text, bool modified, int date = 0);

// What an edit menu may offer for the focused control.
enum class EditControlKind { LineEdit, Memo, ComboBox, Other };

struct EditControlState {
    EditControlKind kind = EditControlKind::Other;
    QString name;
    bool hasSelection = false;
    bool allSelected = false;
    bool clipboardHasText = false;
};

struct EditCommandState {
    bool cut = false;
    bool copy = false;
    bool paste = false;
    bool selectAll = false;
};

// Edits, memos and combo boxes whose name contains "slists" get new enables;
// any other control leaves state as it was (false returned).
bool editCommandStateFor(const EditControlState &control, EditCommandState &state);

// Edit command numbers of the menus.
enum EditCommand : int { EditCut = 5, EditCopy = 6, EditPaste = 7, EditSelectAll = 8 };

} // namespace quenlar
