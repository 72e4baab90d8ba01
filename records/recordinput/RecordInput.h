#pragma once
// The record input form's logic without widgets (TMDatainputF): its
// parameters, the control each field gets, what each field writes and how
// it is bound, the menu state per mode and per focused field, and what a
// focus change says.

#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QList>
#include <QPair>

#include <optional>

namespace quenlar::recordinput {

inline const QString kAdd = QStringLiteral("追加");
inline const QString kCorrect = QStringLiteral("訂正");
inline const QString kView = QStringLiteral("閲覧");

inline const QString kPatientTransfer = QStringLiteral("患者転記");
inline const QString kSpecificPatient = QStringLiteral("特定患者");
inline const QString kFamilyAdd = QStringLiteral("同居家族追加");

// The keys a record is found and written by; the form takes them from its
// request and hands them on to its write whole.
struct RecordKeys {
    int gindex = 0;     // the record kind (RecordKind)
    int idno = 0;       // correction and view: the record itself
    int kkid = 0;       // addition: the patient the record belongs to
    int krid = 0;       // addition: the chief complaint
    int yoteiid = 0;    // addition of a posted treatment
};
RecordKeys recordKeysOf(const RecordRequest &request);

// The "[設定]" keys the callers hand over.
struct Params : RecordKeys {
    QString command;
    QString gikanstr;
    int hizuke = 0;
    int date = 0;           // the day a new record's date starts at (0: today)
    QString kind;           // 種別
    bool cellCopy = false;  // セルコピー=する
    // Pre-fill values taken from 転記情報 for the 種別.
    QHash<QString, QString> prefill;

    bool isAdd() const { return command != kCorrect && command != kView; }
    bool isCorrect() const { return command == kCorrect; }
    bool isView() const { return command == kView; }
    // The record is read at creation: view, correct, or an add with cell copy.
    bool loadsRecord() const { return isView() || isCorrect() || cellCopy; }
};

Params paramsOf(const RecordRequest &request);
Params parseParams(const QString &parameterText);

// Kinds whose records name a person (patients, appointments, phone-book
// entries): a new one is checked for the same person registered before.
bool namesPerson(int gindex);
// Kinds whose records are dated (chief complaints, treatments,
// appointments): a closed fiscal year locks them by their stored date.
bool isDatedKind(int gindex);

// ---- registering ----------------------------------------------------------
// The fields registration reads by name.
inline const QString kReadingField = QStringLiteral("furigana1");
inline const QString kNameField = QStringLiteral("namae1");
inline const QString kBirthdayField = QStringLiteral("birthday1");

// A registration asks about the same person registered before: an addition
// of a kind that names a person, unless it copies another record's cells.
bool checksDuplicatePerson(const Params &params);
// The date and the two times are read again as registration starts, typed
// or not, so a value left in its edit is checked before anything is written.
bool readAgainOnRegister(const QString &field);

// Hiragana, katakana and the long-vowel mark: a reading the input method
// has not converted yet.
bool isKanaReading(const QString &text);

// The fields that a 種別 pre-fills from 転記情報.
QStringList prefillFieldsOf(const QString &kind);

// ---- controls -------------------------------------------------------------
enum class ControlKind { Edit, Combo, Memo, Check, LabelOnly };

struct FieldPlan {
    QString field;
    QString label;
    QString code;          // E, N, C, M, H (slists fields always C)
    QString scroll;
    ControlKind control = ControlKind::LabelOnly;
    bool readOnly = false;     // key and id-list edits, every control in view mode
    bool editableCombo = false; // slists: free text with suggestions
    int maxLength = 0;         // 0: no limit
    QString allowedChars;      // characters an edit takes (empty: any)
    bool imeOpen = false;
    QString unit;              // snum and sstr fields
    bool timePopup = false;    // gikoku1
    bool checkedAtStart = false;
};

// Edits that are never typed into: the keys and the check-list ids (their
// pickers fill them).
bool isFixedField(const QString &field);

// One plan per field with 入力 on, in definition order.
QList<FieldPlan> buildPlan(const QList<mmc> &fields, bool view);
FieldPlan planFor(const mmc &field, bool view);

// The control's width without the enlarged input: dates and timeline 250,
// gikoku, num and str fields 150, else what is left of the form.
int plainControlWidth(const QString &field, int formWidth, int labelWidth);

// The characters a field's edit takes, from typing and pasting alike.
QString allowedCharsOf(const QString &field);
// The text with every character the field does not take removed; full-width
// digits count as their ASCII forms.
bool textAllowed(const QString &field, const QString &text);

// ---- values ---------------------------------------------------------------
enum class ValueKind {
    Key,            // not written from the controls
    Text,           // names, addresses, memos, koumoku, email, slists
    IdList,         // clist: comma list of ids
    PlainText,      // tel1-4, postcode1, hoken, sstr
    Birthday,       // the kept yyyymmdd value
    Date,           // timeline, hizuke…
    NullableNumber, // gikoku, snum: null when empty
    Furigana,       // normalised reading
    Flag,           // chk
    Number,         // num: 0 when empty
    ListId,         // slistn, tanto, mlist: the selected item's id
    Unknown,
};
ValueKind valueKindOf(const QString &field);

// What a control holds at registration.
struct FieldInput {
    QString text;          // edit, memo or combo text
    bool checked = false;
    int selectedId = 0;    // id of the selected combo item (0 for 登録なし)
    QString listValue;     // clist: the ids
    int dateValue = 0;     // birthday1: the value of the last valid entry
};

// The value bound for the field, or nothing when the text cannot be that
// kind of value (a number field holding letters).
std::optional<QVariant> boundValue(const QString &field, const FieldInput &input);

// Field → bound value, in control order.
using FieldValues = QList<QPair<QString, QVariant>>;
// The values of every field that is written from the controls; nothing
// (and *refused names the field) when one of them cannot be bound.
std::optional<FieldValues> collectValues(const QList<QPair<QString, FieldInput>> &inputs,
                                         QString *refused = nullptr);

// What a correction writes: the values that differ from those the form held
// right after the record was loaded (`shown`; a field without one is
// written). A changed text keeps the line ends its stored text used
// (`storedTexts`), since a memo control gives LF alone.
FieldValues changedValues(const FieldValues &current, const QHash<QString, QVariant> &shown,
                          const QHash<QString, QString> &storedTexts);
// The edited text with its line breaks written as the stored text wrote
// them: CR LF, or a lone CR; unchanged when the stored text has neither.
QString withLineEndsOf(const QString &stored, const QString &edited);

// ---- menus and speech -----------------------------------------------------
struct ModeMenuState {
    bool correctVisible = false;
    bool deleteEnabled = false;
    bool registerEnabled = false;
    bool duplicateEnabled = false;
    bool cutPasteVisible = true;
    bool readOnly = false;
};
ModeMenuState modeMenuState(const QString &command, int gindex);

struct FocusMenuState {
    bool editEnabled = true;
    bool openItemVisible = false;
    QString openItemCaption;
};
// windowTitle3 / windowTitle4: the titles of the treatment and appointment windows.
FocusMenuState focusMenuState(const QString &field, ControlKind control, const QString &windowTitle3,
                              const QString &windowTitle4);

// The value part of what a focus change says.
QString focusValueText(ControlKind control, const QString &field, bool view, const QString &text,
                       const QString &unit, bool checked);

// "休診日　" + date + "は " + remark + "に設定されています。"
QString closedDayWarning(int date, const QString &remark);
// The duplicate question of a registration and the duplicate check's message.
QString duplicateQuestion(const QString &furigana, const QString &name);
QString duplicateMessage(const QString &furigana, const QString &name);
// The deletion question.
QString deleteQuestion(bool hasAppointments);

// The time ranges of the [時間設定] text: caption from + "～" + to, and the two times.
struct TimeRange {
    QString caption;
    QString from;
    QString to;
};
QList<TimeRange> timeRanges(const QString &timeSettingsText);

} // namespace quenlar::recordinput
