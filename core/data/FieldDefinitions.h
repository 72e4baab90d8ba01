#pragma once
// Field definitions: per record kind and window the title, the table, the
// key field and the fields with their display names and attributes, read
// from the definition text kept per computer in MEMO1 of its SET_T row
// KEY '定義設定'.
//
// Definition text (a parameter text, lines separated by CR LF):
//   [1] … [6]      one block per window, one field line each, then "[END]"
//   field line     name=規定=…,名称=…,表示=1,IME=0,入力=1,抽出=1,カスタム=0,
//                  ｺﾋﾟｰ=0,co=E,ｽｸﾛｰﾙ=なし,並び=左,単位=   (keys in any order)
//   [formtitol]    "1=" … "5=" + the titles of windows 1 to 5, then "[END]"
//   [定義修正]      "済=完了" once the older positional lines were converted
//
// A field name from the text is used only when it is a plain identifier and
// a real column of the window's table; other lines are skipped, so nothing
// read from a definition text can change what a statement does.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace quenlar {

class DbSession;

// One field definition.
struct mmc {
    QString displayName;   // 名称: the practice's name; empty means the standard name
    QString fieldName;     // database column
    QString controlCode;   // co: E, N, C, M or H
    QString text4;         // not filled from the definition text
    QString standardName;  // 規定
    QString text6;         // not filled from the definition text
    QString scrollBars;    // ｽｸﾛｰﾙ: なし, 垂直 or 両方
    QString unit;          // 単位
    int alignment = 0;     // 並び: 1 left, 2 centre, 3 right, 0 otherwise
    bool imeOn = false;    // IME
    bool input = false;    // 入力: shown in the record input form
    bool shown = false;    // 表示: shown in the data grid
    bool extraction = false; // 抽出
    bool custom = false;   // カスタム
    bool copy = false;     // ｺﾋﾟｰ: offered for adding with cell copy
};

// One list-coded field (its values are selection-list ids).
struct selectteigitype {
    QString fieldName;
    QString displayName;   // display name, or the standard name when that is empty
    QString text3;         // not used
};

// The definitions of one window.
struct Gdat {
    QList<mmc> fields;
    QList<selectteigitype> listFields;
    int number1 = 0;       // not used by the loader
    QString windowTitle;
    QString tableName;
    QString keyField;
    int number2 = 0;       // not used by the loader
};

// Window numbers of the definition table: 1 to 5 the record kinds, 6 the
// login-user fields, 7 unused.
constexpr int kDefinitionWindowCount = 7;

// The definition table of the run; entries 1 to 7 (entry 0 is not used).
extern Gdat TeigiGdat[kDefinitionWindowCount + 1];

// The display name of a field: its display name, else its standard name.
QString FieldTitle(const mmc &field);

// The fields a list grid shows of a record kind: those marked 表示 whose
// column the table has, named in lower case, with their titles. onceEach
// leaves out a field without a name or named a second time. copyField:
// some field, shown or not, carries the ｺﾋﾟｰ flag.
struct ShownFields {
    QList<mmc> columns;
    QStringList names;
    QStringList titles;
    bool copyField = false;
};
ShownFields ShownFieldsOf(DbSession &session, const QString &table, const Gdat &definitions, bool onceEach);

// True when the field's values are selection-list ids: the name contains
// "slist", "clist" or "mlist", or is exactly "tanto".
bool IsListCodedField(const QString &fieldName);

// The table whose columns window w's fields must be: the record tables for
// 1 to 5, hojo_t for 6, none for 7 and anything else.
QString DefinitionTableOfWindow(int window);

// Reads one field line (name "=" key=value items). The field name is the
// part before the first "="; missing keys read as empty.
mmc ParseFieldLine(const QString &line);

// The titles of windows 1 to 5 from the block "[formtitol]": line n gives
// title n (the part after its first "="), whatever number stands before
// the "="; missing lines give empty titles.
QStringList FormTitlesFromText(const QString &text);

// Decides whether a field name read for window w may be used.
using FieldAcceptor = std::function<bool(int window, const QString &fieldName)>;
// Accepts plain identifiers that are columns of the window's table in the
// schema definition.
bool SchemaFieldAcceptor(int window, const QString &fieldName);

// Loads the definition text into the definition table: the titles, tables
// and key fields of entries 1 to 5, then for every window whose digit occurs
// in blocks its list-coded fields and, when its block has at least one
// accepted field, its fields. Needs no database.
void LoadDefinitionsFromText(const QString &blocks, const QString &text,
                             const FieldAcceptor &accept = SchemaFieldAcceptor);

// Reads the definition text from the given column of the first SET_T row
// meeting the condition (a WHERE condition of our own code, without ORDER BY,
// with "?" placeholders and their values; rows are taken by IDNO), runs the one-time migration when blocks is "12345", and loads it.
// Fields must be columns of the database's own tables. The column must be a
// real column of SET_T. Always true; database errors throw.
bool TeigiDataSet(const QString &blocks, const QString &condition, const QString &column,
                  const QVariantList &values = {});
// The usual call: this computer's definition text (MEMO1 of its '定義設定' row).
bool LoadOwnDefinitions(const QString &blocks = QStringLiteral("12345"));

// True when the text records that its migration has run ([定義修正] 済).
bool DefinitionTextMigrated(const QString &text);
// The text with older positional field lines converted to the key=value
// format and the block "[定義修正]" added; the text itself when it was
// already migrated or is empty.
QString MigrateDefinitionText(const QString &text);
// The one-time migration: converts the text in place and stores it as MEMO1
// of this computer's '定義設定' row. Nothing happens when it already ran.
// A write error rolls back and throws "ロールバックしました:" + message.
void TeigiDatasyusei(QString &text);

// The display name of the first field of window (1 to 7) with exactly that
// field name; empty when there is none.
QString teiginamesyutoku(const QString &fieldName, int window);

} // namespace quenlar
