/*
 * Loads the field-definition table TeigiGdat from a definition text kept in the settings rows, and
 * converts older texts to the keyed line form. TeigiDataSet reads the text, migrates it through
 * TeigiDatasyusei when all five blocks are asked for, and gathers each window's table columns.
 * Unless its cached key shows nothing changed, it calls LoadDefinitionsFromText, which sets
 * titles, tables and key fields and lets loadWindow parse each requested "[n]" block with
 * ParseFieldLine, keeping only the fields the acceptor allows. Migration rewrites positional lines
 * with convertOldFieldLine and appends the "[定義修正]" mark so it runs once per text.
 */
#include "core/data/FieldDefinitions.h"

#include "core/data/SettingsRows.h"

#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/ParamText.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QHash>
#include <QSet>

namespace quenlar {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kEndLine = QStringLiteral("[END]");
const QString kMigrationSection = QStringLiteral("定義修正");
const QString kMigrationKey = QStringLiteral("済");
const QString kMigrationDone = QStringLiteral("完了");
// The "?" is bound to this computer's setting name in LoadOwnDefinitions.
const QString kOwnRowCondition = QStringLiteral("key='定義設定' AND s=?");

const QStringList &recordTables()
{
    // Position n-1 belongs to window n; recordKeys lists each table's key column in the same
    // order.
    static const QStringList tables = {QStringLiteral("user_t"), QStringLiteral("karte_t"),
                                       QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t"),
                                       QStringLiteral("tel_t")};
    return tables;
}

const QStringList &recordKeys()
{
    static const QStringList keys = {QStringLiteral("kkid"), QStringLiteral("karteid"),
                                     QStringLiteral("sejyutuid"), QStringLiteral("yoteiid"),
                                     QStringLiteral("telid")};
    return keys;
}

bool isTrueFlag(const QString &value)
{
    return value == u"1";
}

int alignmentOf(const QString &value)
{
    static const QStringList positions = {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")};
    // "左" gives 1, "中" 2, "右" 3; indexOf gives -1 for anything else.
    return int(positions.indexOf(value)) + 1; // 0 for anything else
}

bool isBlockHeader(const QString &line)
{
    // Any line starting with "[" counts, "[END]" and "[formtitol]" included.
    return line.startsWith(u'[');
}

bool sameLineNoCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Reads the field lines of block "[w]" into the window's entry.
void loadWindow(int window, const QStringList &lines, const FieldAcceptor &accept)
{
    Gdat &entry = TeigiGdat[window];
    // Only listFields is emptied up front; fields is replaced only when the block yields at least
    // one accepted field, so a missing or empty block leaves the earlier fields in place.
    entry.listFields.clear();

    const QString header = u'[' + QString::number(window) + u']';
    int start = -1;
    for (int i = 0; i < lines.size(); ++i) {
        // The header must match the whole line, ignoring case, so "[1] " with a trailing space is
        // not found.
        if (sameLineNoCase(lines.at(i), header)) {
            start = i + 1;
            break;
        }
    }
    if (start < 0)
        return;

    QList<mmc> fields;
    for (int i = start; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // A block without its "[END]" stops at the next block, so one
        // window never takes another's fields.
        if (sameLineNoCase(line, kEndLine) || isBlockHeader(line))
            break;
        const int eq = line.indexOf(u'=');
        // A line without "=" or with nothing after it carries no definition and is skipped.
        if (eq < 0 || line.mid(eq + 1).isEmpty())
            continue;
        const mmc field = ParseFieldLine(line);
        // A null acceptor rejects every field.
        if (!quenlar::isPlainIdentifier(field.fieldName) || !accept || !accept(window, field.fieldName))
            continue;
        fields << field;
        if (IsListCodedField(field.fieldName))
            entry.listFields << selectteigitype{field.fieldName, FieldTitle(field), QString()};
    }
    if (!fields.isEmpty())
        entry.fields = fields;
}

// One older positional line converted: item 1 "=" the keyed items.
QString convertOldFieldLine(const QString &line)
{
    // Everything after the first "=" is the comma list: item 1 is the field name, items 2 to 7 the
    // keyed values, item 8 the alignment letter and item 9 the control code.
    const QString items = line.mid(line.indexOf(u'=') + 1);
    static const QStringList keys = {QStringLiteral("規定"), QStringLiteral("名称"), QStringLiteral("表示"),
                                     QStringLiteral("IME"), QStringLiteral("入力"), QStringLiteral("抽出")};
    QStringList keyed;
    for (int n = 0; n < keys.size(); ++n)
        keyed << keys.at(n) + u'=' + GetCommaItem(items, n + 2);
    static const QStringList letters = {QStringLiteral("L"), QStringLiteral("C"), QStringLiteral("R")};
    static const QStringList positions = {QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")};
    const int position = int(letters.indexOf(GetCommaItem(items, 8)));
    // An alignment letter other than L, C or R gives an empty 並び, which alignmentOf reads as 0.
    keyed << QStringLiteral("並び=") + (position >= 0 ? positions.at(position) : QString());
    keyed << QStringLiteral("co=") + GetCommaItem(items, 9);
    // Example: "x=memo1,メモ,,1,1,1,1,L,M" gives "memo1=規定=メモ,名称=,表示=1,IME=1,入力=1,抽出=1,並び=左,co=M".
    return GetCommaItem(items, 1) + u'=' + keyed.join(u',');
}

// A line already in the key=value form ("name=規定=…") is left alone, so a
// text written by the editor without the migration mark is never mangled.
bool isKeyedFieldLine(const QString &line)
{
    const int eq = line.indexOf(u'=');
    // Example: "memo1=規定=メモ,…" has "規定=メモ" as its first item, which holds "=", while an older
    // "x=memo1,メモ,…" has "memo1" as its first item.
    return eq >= 0 && GetCommaItem(line.mid(eq + 1), 1).contains(u'=');
}

// The table as the last load left it. A list copied here shares its data
// with the table until either side changes it, so "unchanged" is cheap.
struct LoadedDefinitions {
    QString key;
    // Indexed from 1 like TeigiGdat; slot 0 is never used.
    Gdat entries[kDefinitionWindowCount + 1];

    void remember(const QString &loadKey)
    {
        key = loadKey;
        for (int n = 1; n <= kDefinitionWindowCount; ++n)
            entries[n] = TeigiGdat[n];
    }
    bool unchanged() const
    {
        for (int n = 1; n <= kDefinitionWindowCount; ++n) {
            const Gdat &now = TeigiGdat[n];
            const Gdat &then = entries[n];
            // isSharedWith holds only while both lists still point at the same data, so any change
            // made to the table's lists since remember makes this false.
            if (!now.fields.isSharedWith(then.fields) || !now.listFields.isSharedWith(then.listFields)
                || now.windowTitle != then.windowTitle || now.tableName != then.tableName
                || now.keyField != then.keyField)
                return false;
        }
        return true;
    }
};

} // namespace

QString FieldTitle(const mmc &field)
{
    // The display name wins when set; the default definitions leave it empty, so they show the
    // standard name.
    return field.displayName.isEmpty() ? field.standardName : field.displayName;
}

ShownFields ShownFieldsOf(DbSession &session, const QString &table, const Gdat &definitions, bool onceEach)
{
    ShownFields shown;
    for (const mmc &field : definitions.fields) {
        // copyField is set by any field carrying the copy flag, whether shown or not.
        if (field.copy)
            shown.copyField = true;
        if (!field.shown)
            continue;
        // Column names are compared in lower case, and the returned column carries the lowered
        // name.
        const QString name = field.fieldName.toLower();
        // A definition may name a column the table lacks; it is left out.
        if ((onceEach && name.isEmpty()) || !session.hasColumn(table, name)
            || (onceEach && shown.names.contains(name)))
            continue;
        mmc column = field;
        column.fieldName = name;
        shown.columns << column;
        shown.names << name;
        shown.titles << FieldTitle(field);
    }
    return shown;
}

bool IsListCodedField(const QString &fieldName)
{
    // These are substring tests, so "slistn1", "clist2" and "mlista" all count; "tanto" must match
    // exactly.
    return fieldName.contains(QStringLiteral("slist")) || fieldName.contains(QStringLiteral("clist"))
        || fieldName.contains(QStringLiteral("mlist")) || fieldName == u"tanto";
}

QString DefinitionTableOfWindow(int window)
{
    if (window >= 1 && window <= recordTables().size())
        return recordTables().at(window - 1);
    // Window 6 maps to a table but gets no title or key field from LoadDefinitionsFromText; any
    // other number gives an empty name, which SchemaFieldAcceptor turns into a refusal of every
    // field.
    if (window == 6)
        return QStringLiteral("hojo_t");
    return QString();
}

mmc ParseFieldLine(const QString &line)
{
    mmc field;
    const int eq = line.indexOf(u'=');
    // A line without "=" becomes the whole name with no values, so every flag of that field is
    // false.
    field.fieldName = eq < 0 ? line : line.left(eq);
    const QString values = eq < 0 ? QString() : line.mid(eq + 1);
    const auto value = [&](const QString &key) { return GetListValue(values, key, QString()); };

    field.standardName = value(QStringLiteral("規定"));
    field.displayName = value(QStringLiteral("名称"));
    field.shown = isTrueFlag(value(QStringLiteral("表示")));
    field.imeOn = isTrueFlag(value(QStringLiteral("IME")));
    field.input = isTrueFlag(value(QStringLiteral("入力")));
    field.extraction = isTrueFlag(value(QStringLiteral("抽出")));
    field.custom = isTrueFlag(value(QStringLiteral("カスタム")));
    field.copy = isTrueFlag(value(QStringLiteral("ｺﾋﾟｰ")));
    field.controlCode = value(QStringLiteral("co"));
    field.scrollBars = value(QStringLiteral("ｽｸﾛｰﾙ"));
    // A missing scroll value falls back by name: fields containing "memo" get "両方", all others
    // "なし".
    if (field.scrollBars.isEmpty())
        field.scrollBars = field.fieldName.contains(QStringLiteral("memo")) ? QStringLiteral("両方")
                                                                            : QStringLiteral("なし");
    field.alignment = alignmentOf(value(QStringLiteral("並び")));
    field.unit = value(QStringLiteral("単位"));
    return field;
}

QStringList FormTitlesFromText(const QString &text)
{
    // Titles are taken by position from the first five lines of the block; the number before "="
    // is not checked, so a line out of order gives its title to the wrong window.
    const QStringList lines = SplitLines(GetSectionBlock(text, QStringLiteral("formtitol"), QStringLiteral("[]")));
    QStringList titles;
    for (int n = 0; n < 5; ++n) {
        if (n < lines.size()) {
            const QString &line = lines.at(n);
            const int eq = line.indexOf(u'=');
            titles << (eq < 0 ? QString() : line.mid(eq + 1));
        } else {
            // Missing lines give empty titles, so the list always has five entries.
            titles << QString();
        }
    }
    return titles;
}

bool SchemaFieldAcceptor(int window, const QString &fieldName)
{
    const quenlar::TableDef *table = quenlar::schema::findTable(DefinitionTableOfWindow(window));
    return table && quenlar::isPlainIdentifier(fieldName) && table->hasColumn(fieldName);
}

void LoadDefinitionsFromText(const QString &blocks, const QString &text, const FieldAcceptor &accept)
{
    const QStringList titles = FormTitlesFromText(text);
    for (int n = 1; n <= 5; ++n) {
        // The titles, tables and key fields of windows 1 to 5 are set whatever blocks asks for;
        // only the field lists follow blocks.
        TeigiGdat[n].windowTitle = titles.at(n - 1);
        TeigiGdat[n].tableName = recordTables().at(n - 1);
        TeigiGdat[n].keyField = recordKeys().at(n - 1);
    }
    const QStringList lines = SplitLines(text);
    for (int window = 1; window <= kDefinitionWindowCount; ++window) {
        // blocks is a string of window digits, e.g. "135" loads windows 1, 3 and 5.
        if (blocks.contains(QString::number(window)))
            loadWindow(window, lines, accept);
    }
}

bool TeigiDataSet(const QString &blocks, const QString &condition, const QString &column,
                  const QVariantList &values)
{
    quenlar::DbSession &session = AD4->session();
    QString text = SettingsRows(session).firstTextWhere(condition, values, column);
    // Migration runs only when all five blocks are asked for.
    if (blocks == u"12345")
        TeigiDatasyusei(text);

    // The columns of the database's own tables decide which fields count.
    QHash<int, QSet<QString>> columnsOfWindow;
    // The cache key joins the requested blocks, the text and each loaded table's columns with a
    // unit separator, so a changed column list forces a new parse.
    QString key = blocks + u'\x1f' + text;
    for (int window = 1; window <= kDefinitionWindowCount; ++window) {
        const QString table = DefinitionTableOfWindow(window);
        // A window whose table is missing gets no column set, so the acceptor refuses all its
        // fields and loadWindow leaves its field list as it was.
        if (blocks.contains(QString::number(window)) && !table.isEmpty() && session.hasTable(table)) {
            const QStringList columns = session.columns(table);
            columnsOfWindow.insert(window, QSet<QString>(columns.begin(), columns.end()));
            key += u'\x1f' + columns.join(u',');
        }
    }
    // The same text over the same columns, with the table as that load left
    // it, gives the same table: the text is parsed only when it changed.
    static LoadedDefinitions lastLoad;
    // lastLoad is a function-local static, so it outlives each call and serves the next one.
    if (lastLoad.key == key && lastLoad.unchanged())
        return true;
    LoadDefinitionsFromText(blocks, text, [&](int window, const QString &fieldName) {
        // The field name is lowered before it is looked up among the table's column names.
        return columnsOfWindow.value(window).contains(fieldName.toLower());
    });
    lastLoad.remember(key);
    // Always reports success; an empty text still runs the load.
    return true;
}

bool LoadOwnDefinitions(const QString &blocks)
{
    return TeigiDataSet(blocks, kOwnRowCondition, QStringLiteral("memo1"), {DBSeti.computerSettingName});
}

bool DefinitionTextMigrated(const QString &text)
{
    // Any non-empty 済 value counts as migrated, not only 完了.
    return !GetSectionValue(text, kMigrationSection, kMigrationKey).isEmpty();
}

QString MigrateDefinitionText(const QString &text)
{
    if (text.isEmpty() || DefinitionTextMigrated(text))
        return text;

    QStringList lines = SplitLines(text);
    bool afterEnd = false;
    for (QString &line : lines) {
        // Lines from "[7]" or "[formtitol]" onward are left untouched.
        if (sameLineNoCase(line, QStringLiteral("[7]")) || sameLineNoCase(line, QStringLiteral("[formtitol]")))
            break;
        if (sameLineNoCase(line, kEndLine)) {
            afterEnd = true;
        } else if (line.isEmpty()) {
            // Older texts ended a block with an empty line.
            if (!afterEnd) {
                // Example: "[1]", an old field line and "" become "[1]", the converted line and
                // "[END]"; a second empty line after that stays empty.
                line = kEndLine;
                afterEnd = true;
            }
        } else if (isBlockHeader(line)) {
            afterEnd = false;
        } else if (!isKeyedFieldLine(line)) {
            line = convertOldFieldLine(line);
        }
    }
    // The mark follows one empty line; once it is present, a second call returns the text
    // unchanged.
    return lines.join(kCrLf) + kCrLf + kCrLf + u'[' + kMigrationSection + u']' + kCrLf + kMigrationKey + u'='
        + kMigrationDone;
}

void TeigiDatasyusei(QString &text)
{
    if (text.isEmpty() || DefinitionTextMigrated(text))
        return;
    // Migrated as stored now: another computer may have copied definitions here since.
    const std::optional<QString> stored =
        SettingsRows::current().changeOwnText(QStringLiteral("memo1"), [](const QString &current) {
            // Applied to the row as stored: an empty or already-migrated text is kept as it is.
            return current.isEmpty() || DefinitionTextMigrated(current) ? current : MigrateDefinitionText(current);
        });
    // The stored result is used when the row gave a non-empty one; otherwise the text passed in is
    // migrated locally.
    text = stored && !stored->isEmpty() ? *stored : MigrateDefinitionText(text);
}

QString teiginamesyutoku(const QString &fieldName, int window)
{
    // Outside 1 to the window count an empty title is returned.
    if (window < 1 || window > kDefinitionWindowCount)
        return QString();
    for (const mmc &field : TeigiGdat[window].fields) {
        // The match is exact and case-sensitive, and the first field with that name wins.
        if (field.fieldName == fieldName)
            return FieldTitle(field);
    }
    return QString();
}

} // namespace quenlar
