#pragma once
// The conditions of the detailed extraction, built from what the operator
// entered per field, without widgets: SQL conditions with bound values for
// ranges, list entries and check states, and text patterns that the
// extraction run tests row by row.
//
// Field names are checked against the table's real columns. Values are typed
// by the column: dates (hizuke*, timeline, birthday1) as yyyymmdd integers,
// times and numbers as integers, check fields as booleans, texts as texts.

#include "records/extraction/ExtractionRun.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class DbSession;

// What one condition control holds.
struct ConditionEntry {
    QString field;
    // E, N, M (edits), C (list combo box) or H (check combo box).
    QString kind;
    QString from;      // the edit, or the lower end of a range
    QString to;        // the upper end of a range
    // Combo boxes: the chosen item (0 = "抽出なし"), the entry's id and text.
    int choice = 0;
    int listId = 0;
    QString listText;

    bool hasEntry() const;
};

// Items of a check combo box.
enum CheckChoice { NoCheckCondition = 0, Checked = 1, Unchecked = 2 };

struct ExtractionConditions {
    SqlCondition condition;
    QStringList patternFields;
    QStringList patternTexts;

    bool isEmpty() const { return condition.isEmpty() && patternFields.isEmpty(); }
};

// True for the fields whose control is a range of two edits.
bool IsRangeField(const QString &field);

// What entering a condition control says: label + phrase + value. The
// phrase follows the control's name (ComboBox1 and ComboBox2 are the record
// kind and the method; a name ending in "_2" is the upper end of a range).
QString ConditionControlSpeech(const QString &label, const QString &controlName, bool isCombo,
                               const QString &value);

// Builds the conditions on table; allMustMatch joins them with AND, else OR.
// Entries that give no condition (an unreadable date, "抽出なし") are left out.
// A field that is no column of the table throws DatabaseError.
ExtractionConditions BuildExtractionConditions(DbSession &session, const QString &table,
                                               const QList<ConditionEntry> &entries, bool allMustMatch);

} // namespace quenlar
