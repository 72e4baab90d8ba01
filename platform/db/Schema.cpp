/*
 * Builds the single in-code description of the main database's lasting tables and of the postal
 * dictionary, and turns it into CREATE TABLE and CREATE INDEX statements for SQLite or PostgreSQL.
 * makeTable and recordTableDef assemble each table, giving every column a kind from its name
 * through kindForFieldName. lastingTables builds that list once, with the extra indexes merged in.
 * The upgrade routines then compare the description with a live DbSession: ensureColumns adds
 * missing columns, ensureIndexes adds missing indexes and first merges or renumbers rows for the
 * unique ones, and migrateToStrict rebuilds older SQLite tables as STRICT while counting the
 * values that did not fit.
 */
#include "platform/db/Schema.h"

#include "platform/Paths.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>

namespace quenlar {

// Lower-cases the argument and compares it with the stored names. This depends on the definitions
// holding lower-case names, which every builder below passes. The scan is linear, and an empty
// column list gives false.
bool TableDef::hasColumn(const QString &column) const
{
    const QString lower = column.toLower();
    for (const ColumnDef &c : columns)
        if (c.name == lower)
            return true;
    return false;
}

// Uses the same lookup as hasColumn, but an unknown column falls back to Text instead of failing.
// A caller that must tell an unknown column from a text column has to ask hasColumn first, as
// rebuildStrict does.
ColumnKind TableDef::kindOf(const QString &column) const
{
    const QString lower = column.toLower();
    for (const ColumnDef &c : columns)
        if (c.name == lower)
            return c.kind;
    return ColumnKind::Text;
}

namespace schema {

namespace {

// Gives the stem followed by each integer from `from` to `to` inclusive. For example ("memo", 1,
// 3) gives memo1, memo2, memo3. The list is empty when from is greater than to.
QStringList numbered(const QString &stem, int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << stem + QString::number(i);
    return names;
}

// Columns every record table carries besides its own: the free field
// families that the practice's field definitions may name, the extraction
// mark and the change and registration dates.
QStringList commonRecordColumns()
{
    QStringList names;
    // Some of these names are also listed by a table itself (user_t names slistn1 and clist1).
    // makeTable keeps only the first occurrence, so the table's own position for such a column
    // wins.
    names << numbered(QStringLiteral("koumoku"), 1, 20) << numbered(QStringLiteral("memo"), 1, 5)
          << numbered(QStringLiteral("slists"), 1, 5) << numbered(QStringLiteral("slistn"), 1, 10)
          << numbered(QStringLiteral("sstr"), 1, 5) << numbered(QStringLiteral("snum"), 1, 5)
          << numbered(QStringLiteral("num"), 1, 5) << numbered(QStringLiteral("hizuke"), 1, 5)
          << numbered(QStringLiteral("gikoku"), 1, 2) << numbered(QStringLiteral("clist"), 1, 3)
          << numbered(QStringLiteral("chk"), 1, 5)
          << QStringLiteral("tyusyutuchk") << QStringLiteral("kosinbi") << QStringLiteral("torokubi");
    return names;
}

// Puts the key column first with kind Key, then adds each named column once, in first-seen order,
// with the kind kindForFieldName gives. A repeat, including a repeat of the key name, is dropped
// through the seen set. Names are compared exactly, so letter case matters here. An empty key
// gives a table with no Key column, which means no primary key in the CREATE statement and no
// sequence to carry over in rebuildStrict.
TableDef makeTable(const QString &name, const QString &key, const QStringList &columnNames,
                   const QList<IndexDef> &indexes = {})
{
    TableDef table;
    table.name = name;
    table.key = key;
    QSet<QString> seen;
    if (!key.isEmpty()) {
        table.columns << ColumnDef{key, ColumnKind::Key};
        seen.insert(key);
    }
    for (const QString &column : columnNames) {
        if (seen.contains(column))
            continue;
        seen.insert(column);
        table.columns << ColumnDef{column, kindForFieldName(column)};
    }
    table.indexes = indexes;
    return table;
}

TableDef recordTableDef(const QString &name, const QString &key, const QStringList &own,
                        const QList<IndexDef> &indexes)
{
    // The table's own columns come before the common ones, so they keep their place at the front
    // of the CREATE statement.
    return makeTable(name, key, own + commonRecordColumns(), indexes);
}

// Indexes for the lists and searches of a grown practice: receipt numbers,
// visits by date, and the phone numbers the contact lookup searches. They
// come with new tables and are added to existing databases by ensureIndexes.
QList<std::pair<QString, IndexDef>> addedIndexes()
{
    // Makes a single-column, non-unique index named after its table and column. For example
    // index("user_t", "tel1") gives user_t_tel1 on (tel1).
    auto index = [](const char *table, const char *column) {
        const QString t = QString::fromLatin1(table);
        const QString c = QString::fromLatin1(column);
        return std::pair<QString, IndexDef>{t, IndexDef{t + u'_' + c, {c}}};
    };
    return {index("sejyutu_t", "ryosyu"), index("karte_t", "timeline"), index("user_t", "tel1"),
            index("user_t", "tel2"),      index("yotei_t", "tel1"),     index("yotei_t", "tel2"),
            index("tel_t", "tel1"),       index("tel_t", "tel2")};
}

// Appends each added index to the table of that name, after the table's own indexes, so it is
// created last. An entry whose table is not in the list is dropped without notice.
QList<TableDef> withAddedIndexes(QList<TableDef> tables)
{
    for (const auto &[tableName, index] : addedIndexes()) {
        for (TableDef &table : tables)
            if (table.name == tableName)
                table.indexes << index;
    }
    return tables;
}

// The order of this list is the creation order. The unique indexes here are etc_t_list_id and
// mlistb_t_list_id (a list column plus id) and hizuke_t_day; these are the shapes ensureIndexes
// knows how to prepare. log_t, hizuke_t and the postal tables have no key column.
QList<TableDef> buildLastingTables()
{
    const QStringList tel3 = {QStringLiteral("tel1"), QStringLiteral("tel2"), QStringLiteral("tel3")};
    const QStringList address = {QStringLiteral("postcode1"), QStringLiteral("jyusyo1"),
                                 QStringLiteral("jyusyo2"), QStringLiteral("jyusyo3"),
                                 QStringLiteral("email1")};
    QList<TableDef> tables;
    // furigana1, namae0 and namae1 become Text, birthday1 becomes Date and kadouchk becomes Flag.
    // The common columns follow, minus the three this list already names.
    tables << recordTableDef(
        QStringLiteral("user_t"), QStringLiteral("kkid"),
        QStringList{QStringLiteral("furigana1"), QStringLiteral("namae0"), QStringLiteral("namae1")}
            + tel3 + QStringList{QStringLiteral("tel4")} + address
            + QStringList{QStringLiteral("birthday1"), QStringLiteral("hoken"), QStringLiteral("kadouchk"),
                          QStringLiteral("slistn1"), QStringLiteral("slistn6"), QStringLiteral("clist1")},
        {{QStringLiteral("user_t_furigana1"), {QStringLiteral("furigana1")}}});
    tables << recordTableDef(QStringLiteral("karte_t"), QStringLiteral("karteid"),
                             {QStringLiteral("kkid"), QStringLiteral("timeline")},
                             {{QStringLiteral("karte_t_kkid"), {QStringLiteral("kkid")}}});
    tables << recordTableDef(
        QStringLiteral("sejyutu_t"), QStringLiteral("sejyutuid"),
        {QStringLiteral("kkid"), QStringLiteral("karteid"), QStringLiteral("timeline"),
         QStringLiteral("gikoku1"), QStringLiteral("gikoku2"), QStringLiteral("clist1"),
         QStringLiteral("num1"), QStringLiteral("num2"), QStringLiteral("num3"), QStringLiteral("mlista"),
         QStringLiteral("mlistb"), QStringLiteral("tanto"), QStringLiteral("ryosyu"),
         QStringLiteral("seikyuchk"), QStringLiteral("syojyo"), QStringLiteral("yotilinkid")},
        {{QStringLiteral("sejyutu_t_kkid"), {QStringLiteral("kkid")}},
         {QStringLiteral("sejyutu_t_karteid"), {QStringLiteral("karteid")}},
         {QStringLiteral("sejyutu_t_timeline"), {QStringLiteral("timeline")}}});
    tables << recordTableDef(
        QStringLiteral("yotei_t"), QStringLiteral("yoteiid"),
        QStringList{QStringLiteral("kkid"), QStringLiteral("timeline"), QStringLiteral("gikoku1"),
                    QStringLiteral("gikoku2"), QStringLiteral("furigana1"), QStringLiteral("namae1")}
            + tel3
            + QStringList{QStringLiteral("tanto"), QStringLiteral("clist2"), QStringLiteral("sejyutukiroku")},
        {{QStringLiteral("yotei_t_timeline"), {QStringLiteral("timeline")}},
         {QStringLiteral("yotei_t_kkid"), {QStringLiteral("kkid")}}});
    tables << recordTableDef(QStringLiteral("tel_t"), QStringLiteral("telid"),
                             QStringList{QStringLiteral("furigana1"), QStringLiteral("namae0"),
                                         QStringLiteral("namae1")}
                                 + tel3 + address,
                             {{QStringLiteral("tel_t_furigana1"), {QStringLiteral("furigana1")}}});
    // set_t uses plain makeTable, so it has none of the common record columns. key, s and s1 to s3
    // fall through to Text, n and n1 are Number by exact name, and chk and chk1 are Flag.
    tables << makeTable(QStringLiteral("set_t"), QStringLiteral("idno"),
                        {QStringLiteral("key"), QStringLiteral("s"), QStringLiteral("s1"), QStringLiteral("s2"),
                         QStringLiteral("s3"), QStringLiteral("n"), QStringLiteral("n1"), QStringLiteral("chk"),
                         QStringLiteral("chk1"), QStringLiteral("memo1"), QStringLiteral("memo2"),
                         QStringLiteral("memo3")},
                        {{QStringLiteral("set_t_key_s"), {QStringLiteral("key"), QStringLiteral("s")}}});
    // The unique index on (fi, id) lets no id repeat within one fi value. ensureIndexes adds it to
    // an older database through ensureUniqueListIds with fi as the list column.
    tables << makeTable(QStringLiteral("etc_t"), QStringLiteral("idno"),
                        {QStringLiteral("fi"), QStringLiteral("id"), QStringLiteral("str"), QStringLiteral("furi"),
                         QStringLiteral("key"), QStringLiteral("chk"), QStringLiteral("sortno")},
                        {{QStringLiteral("etc_t_list_id"), {QStringLiteral("fi"), QStringLiteral("id")}, true}});
    tables << makeTable(QStringLiteral("mlistb_t"), QStringLiteral("idno"),
                        {QStringLiteral("aid"), QStringLiteral("id"), QStringLiteral("str"),
                         QStringLiteral("kingaku"), QStringLiteral("key"), QStringLiteral("chk"),
                         QStringLiteral("sortno")},
                        {{QStringLiteral("mlistb_t_aid"), {QStringLiteral("aid")}},
                         {QStringLiteral("mlistb_t_list_id"), {QStringLiteral("aid"), QStringLiteral("id")}, true}});
    // koumoku1 is listed before the numbered koumoku2 to koumoku5, so the columns stay in number
    // order after syu.
    tables << makeTable(QStringLiteral("hojo_t"), QStringLiteral("idno"),
                        QStringList{QStringLiteral("syu"), QStringLiteral("koumoku1"), QStringLiteral("pass"),
                                    QStringLiteral("hizuke1"), QStringLiteral("hizuke2"), QStringLiteral("chk1")}
                            + numbered(QStringLiteral("koumoku"), 2, 5)
                            + QStringList{QStringLiteral("memo1"), QStringLiteral("sortno")});
    // With no key, hizuke becomes Date, gikoku becomes Time, id becomes Number and the rest become
    // Text.
    tables << makeTable(QStringLiteral("log_t"), QString(),
                        {QStringLiteral("id"), QStringLiteral("namae"), QStringLiteral("hizuke"),
                         QStringLiteral("gikoku"), QStringLiteral("s1"), QStringLiteral("s2"),
                         QStringLiteral("s3")},
                        {{QStringLiteral("log_t_hizuke"), {QStringLiteral("hizuke"), QStringLiteral("gikoku")}}});
    // The unique index on hizuke allows one row per date. On an existing database, ensureIndexes
    // routes it to ensureClosedDayUniqueDate, which merges any duplicates first.
    tables << makeTable(QStringLiteral("hizuke_t"), QString(),
                        {QStringLiteral("hizuke"), QStringLiteral("str"), QStringLiteral("chk")},
                        {{QStringLiteral("hizuke_t_day"), {QStringLiteral("hizuke")}, true}});
    return tables;
}

// Both postal tables are keyless. Their indexes cover the code and name columns, and every column
// is either Number (kenno, kuno) or Text.
QList<TableDef> buildPostalTables()
{
    TableDef sigun = makeTable(QStringLiteral("sigun_t"), QString(),
                               {QStringLiteral("kenno"), QStringLiteral("kuno"), QStringLiteral("kufurigana"),
                                QStringLiteral("kumei")},
                               {{QStringLiteral("sigun_t_kuno"), {QStringLiteral("kuno")}},
                                {QStringLiteral("sigun_t_kenno"), {QStringLiteral("kenno"), QStringLiteral("kufurigana")}}});
    TableDef tiku = makeTable(QStringLiteral("tiku_t"), QString(),
                              {QStringLiteral("kenno"), QStringLiteral("kuno"), QStringLiteral("tikufurigana"),
                               QStringLiteral("youbin"), QStringLiteral("tikumei")},
                              {{QStringLiteral("tiku_t_youbin"), {QStringLiteral("youbin")}},
                               {QStringLiteral("tiku_t_kuno"), {QStringLiteral("kuno"), QStringLiteral("tikufurigana")}},
                               {QStringLiteral("tiku_t_tikumei"), {QStringLiteral("tikumei")}}});
    return {sigun, tiku};
}

// Maps a column kind to its column clause. On PostgreSQL, GENERATED BY DEFAULT still accepts an
// explicitly supplied id. On SQLite, AUTOINCREMENT keeps a counter in sqlite_sequence, which
// rebuildStrict carries over.
QString columnSql(const ColumnDef &column, DbEngine engine)
{
    const bool pg = engine == DbEngine::PostgreSQL;
    switch (column.kind) {
    case ColumnKind::Key:
        return column.name
               + (pg ? QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                     : QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT"));
    case ColumnKind::Flag:
        // SQLite has no Boolean type (and a STRICT table takes none): an
        // integer whose check keeps everything but 0 and 1 out, so
        // "chk = TRUE" finds every true flag.
        return pg ? column.name + QStringLiteral(" BOOLEAN NOT NULL DEFAULT FALSE")
                  : column.name + QStringLiteral(" INTEGER NOT NULL DEFAULT 0 CHECK (") + column.name
                        + QStringLiteral(" IN (0, 1))");
    // Both kinds are NOT NULL with default 0, so an unset date reads as 0 rather than null.
    case ColumnKind::Date:
    case ColumnKind::Number:
        return column.name + QStringLiteral(" INTEGER NOT NULL DEFAULT 0");
    // These kinds are nullable with no default, so an empty time or snum value is stored as null.
    case ColumnKind::Time:
    case ColumnKind::NullableNumber:
        return column.name + QStringLiteral(" INTEGER NULL");
    case ColumnKind::Text:
        return column.name + QStringLiteral(" TEXT NOT NULL DEFAULT ''");
    }
    // Reached only when kind holds a value outside the enum; it gives an unconstrained TEXT
    // column.
    return column.name + QStringLiteral(" TEXT");
}

} // namespace

// The order of the tests matters because many checks look for a substring. For example, snum2 also
// contains "num", so it must be tested as snum first to become NullableNumber instead of Number.
// Any name containing chk (tyusyutuchk, seikyuchk, kadouchk) becomes Flag, hizuke1 becomes Date by
// its prefix, and a name no test matches, such as str, becomes Text.
ColumnKind kindForFieldName(const QString &name)
{
    const QString n = name.toLower();
    auto has = [&n](const char *part) { return n.contains(QLatin1String(part)); };
    static const QStringList integerNames = {
        QStringLiteral("kkid"), QStringLiteral("karteid"), QStringLiteral("sejyutuid"),
        QStringLiteral("yoteiid"), QStringLiteral("telid"), QStringLiteral("idno"), QStringLiteral("id"),
        QStringLiteral("aid"), QStringLiteral("ryosyu"), QStringLiteral("yotilinkid"), QStringLiteral("sortno"),
        QStringLiteral("kingaku"), QStringLiteral("syu"), QStringLiteral("n"), QStringLiteral("n1"),
        QStringLiteral("kenno"), QStringLiteral("kuno")};
    if (has("koumoku") || has("namae") || has("jyusyo") || has("memo") || n == u"email1" || has("slists"))
        return ColumnKind::Text;
    if (n == u"tel1" || n == u"tel2" || n == u"tel3" || n == u"tel4" || n == u"postcode1" || n == u"hoken"
        || has("sstr"))
        return ColumnKind::Text;
    if (n == u"furigana1")
        return ColumnKind::Text;
    // Only names beginning with hizuke count here, along with the four exact date names. A name
    // such as kosinbi is a Date only because it is listed exactly.
    if (n == u"birthday1" || n == u"timeline" || n.startsWith(QLatin1String("hizuke")) || n == u"kosinbi"
        || n == u"torokubi")
        return ColumnKind::Date;
    if (has("gikoku"))
        return ColumnKind::Time;
    if (has("snum"))
        return ColumnKind::NullableNumber;
    if (has("num"))
        return ColumnKind::Number;
    // slistn columns hold single numbers, while slists columns were already caught as Text above.
    if (has("slistn") || n == u"tanto" || has("mlist"))
        return ColumnKind::Number;
    if (has("clist") || n == u"sejyutukiroku")
        return ColumnKind::Text;
    if (has("chk"))
        return ColumnKind::Flag;
    // These are exact matches, since no test looks for a substring "id". So kkid, yotilinkid and
    // the other id-like names each have to be listed.
    if (integerNames.contains(n))
        return ColumnKind::Number;
    return ColumnKind::Text;
}

const QList<TableDef> &lastingTables()
{
    // The static is built on the first call only. The reference it returns, and the pointers
    // findTable hands out into it, stay valid for the rest of the program.
    static const QList<TableDef> tables = withAddedIndexes(buildLastingTables());
    return tables;
}

// Searches only the lasting tables, so a postal table name gives nullptr.
const TableDef *findTable(const QString &name)
{
    const QString lower = name.toLower();
    for (const TableDef &table : lastingTables())
        if (table.name == lower)
            return &table;
    return nullptr;
}

// Record kinds 1 to 5 map to user_t, karte_t, sejyutu_t, yotei_t and tel_t. For example 3 gives
// sejyutu_t. Zero, a negative number or anything above 5 gives an empty string.
QString recordTable(int kind)
{
    static const QStringList names = {QStringLiteral("user_t"), QStringLiteral("karte_t"),
                                      QStringLiteral("sejyutu_t"), QStringLiteral("yotei_t"),
                                      QStringLiteral("tel_t")};
    return kind >= 1 && kind <= 5 ? names.at(kind - 1) : QString();
}

// Runs parallel to recordTable: the same kind gives that table's key column, so 3 gives sejyutuid.
QString recordKey(int kind)
{
    static const QStringList names = {QStringLiteral("kkid"), QStringLiteral("karteid"),
                                      QStringLiteral("sejyutuid"), QStringLiteral("yoteiid"),
                                      QStringLiteral("telid")};
    return kind >= 1 && kind <= 5 ? names.at(kind - 1) : QString();
}

// The first element is always the CREATE TABLE statement and the rest are its indexes.
// rebuildStrict relies on this split through constFirst and mid(1). IF NOT EXISTS leaves an
// existing table untouched, columns included.
QStringList createStatements(const TableDef &table, DbEngine engine)
{
    QStringList columns;
    for (const ColumnDef &column : table.columns)
        columns << columnSql(column, engine);
    QStringList statements;
    // STRICT: SQLite refuses a value of the wrong kind as PostgreSQL does.
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table.name + QStringLiteral(" (")
                      + columns.join(QStringLiteral(", ")) + u')'
                      + (engine == DbEngine::SQLite ? QStringLiteral(" STRICT") : QString());
    for (const IndexDef &index : table.indexes)
        statements << (index.unique ? QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ")
                                    : QStringLiteral("CREATE INDEX IF NOT EXISTS "))
                          + index.name + QStringLiteral(" ON ") + table.name + QStringLiteral(" (") + index.columns.join(QStringLiteral(", ")) + u')';
    return statements;
}

// Goes table by table in creation order, so each index statement comes after the CREATE TABLE of
// its own table.
QStringList createAllStatements(DbEngine engine)
{
    QStringList statements;
    for (const TableDef &table : lastingTables())
        statements << createStatements(table, engine);
    return statements;
}

// Uses the session's own engine. Tables already present are left as they are; any missing columns
// are ensureColumns' job.
void createLastingTables(DbSession &session)
{
    session.runInTransaction([&] {
        for (const QString &sql : createAllStatements(session.engine()))
            session.exec(sql);
    });
}

// Reads the existing index names in lower case and compares them with the defined names. Missing
// indexes are created only on tables that exist. A unique index cannot be built over duplicate
// rows, so each one goes through the helper that removes duplicates first; a unique index of any
// other shape is not created here. A failed creation is skipped, and only successful ones are
// counted.
int ensureIndexes(DbSession &session)
{
    const QString existingSql =
        session.isPostgres()
            ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'");
    QSet<QString> existing;
    QSqlQuery query = session.exec(existingSql);
    while (query.next())
        existing.insert(query.value(0).toString().toLower());
    int created = 0;
    for (const TableDef &table : lastingTables()) {
        for (const IndexDef &index : table.indexes) {
            // A database without the table gets it, together with its indexes, from
            // createLastingTables instead.
            if (existing.contains(index.name) || !session.hasTable(table.name))
                continue;
            if (index.unique) {
                try {
                    // hizuke_t_day goes to the date-merging helper. A two-column index ending in
                    // id goes to the list helper, with the first column as the list column; for
                    // example mlistb_t_list_id on (aid, id) passes aid. When a helper returns
                    // false because the index already exists, nothing is counted.
                    if (table.name == u"hizuke_t" && ensureClosedDayUniqueDate(session))
                        ++created;
                    else if (index.columns.size() == 2 && index.columns.last() == u"id"
                             && ensureUniqueListIds(session, table.name, index.columns.first(), index.name))
                        ++created;
                } catch (const DatabaseError &) {
                }
                // Moves on in every case, so a unique index never reaches the plain CREATE INDEX
                // below.
                continue;
            }
            try {
                session.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index.name + QStringLiteral(" ON ")
                             + table.name + QStringLiteral(" (") + index.columns.join(QStringLiteral(", ")) + u')');
                ++created;
            } catch (const DatabaseError &) {
                // A login without the right to create indexes works on without them.
            }
        }
    }
    return created;
}

// Compares session.columns with the definition and adds each defined column that is missing, using
// columnSql. Its NOT NULL columns therefore carry their default, which existing rows take on. Key
// columns are never added this way. Errors from exec are not caught here, unlike in ensureIndexes.
int ensureColumns(DbSession &session)
{
    int added = 0;
    for (const TableDef &table : lastingTables()) {
        if (!session.hasTable(table.name))
            continue;
        const QStringList existing = session.columns(table.name);
        for (const ColumnDef &column : table.columns) {
            if (column.kind == ColumnKind::Key || existing.contains(column.name))
                continue;
            session.exec(QStringLiteral("ALTER TABLE ") + table.name + QStringLiteral(" ADD COLUMN ")
                         + columnSql(column, session.engine()));
            ++added;
        }
    }
    return added;
}

// Bool follows Flag's storage on each engine, and all integer widths share INTEGER. Any type not
// listed, such as QString or QDate, is kept as TEXT.
QString columnTypeForMetaType(int metaTypeId, DbEngine engine)
{
    switch (metaTypeId) {
    case QMetaType::Bool:
        return engine == DbEngine::PostgreSQL ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("INTEGER");
    case QMetaType::Double:
    case QMetaType::Float:
        return engine == DbEngine::PostgreSQL ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
    case QMetaType::QByteArray:
        return engine == DbEngine::PostgreSQL ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

namespace {

// The STRICT type of a column an old table declared with any SQLite type
// name, by SQLite's own affinity rules.
QString strictTypeOfDeclared(const QString &declared)
{
    // The tests follow the precedence of SQLite's affinity rules. For example "VARCHAR(20)" gives
    // TEXT, "BOOLEAN" gives INTEGER, an empty declaration gives BLOB, "DOUBLE" gives REAL and
    // "DECIMAL" falls through to INTEGER.
    const QString d = declared.toUpper();
    if (d.contains(QLatin1String("INT")) || d.contains(QLatin1String("BOOL")))
        return QStringLiteral("INTEGER");
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("CLOB")) || d.contains(QLatin1String("TEXT")))
        return QStringLiteral("TEXT");
    if (d.contains(QLatin1String("BLOB")) || d.isEmpty())
        return QStringLiteral("BLOB");
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB")))
        return QStringLiteral("REAL");
    return QStringLiteral("INTEGER");  // numeric affinity
}

bool isStrictTable(DbSession &session, const QString &table)
{
    const QVariant strict = session.scalar(
        QStringLiteral("SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = ?"), {table});
    return strict.toInt() != 0;
}

// The value a column keeps in the rebuilt table, and the test of a value
// that does not fit and becomes the column's empty value.
struct Conversion {
    // An SQL expression over the old column that yields the value to insert into the rebuilt
    // table.
    QString value;
    // An SQL condition that is true for the rows whose value the expression replaces. "0" means no
    // value is ever replaced.
    QString misfit;
};

// Builds the SQL that copies one column into its STRICT type. For INTEGER, a value fits when
// typeof is integer; a known Flag must also be 0 or 1; and a nullable column also accepts NULL. So
// chk = 2 becomes 0 and counts once, and '' in gikoku1 becomes NULL. TEXT and BLOB casts never
// misfit, while REAL keeps integers and reals and turns anything else into NULL.
Conversion conversionFor(const QString &column, const QString &strictType, ColumnKind kind, bool known)
{
    const QString c = column;
    const QString isInt = QStringLiteral("typeof(") + c + QStringLiteral(") = 'integer'");
    if (strictType == u"INTEGER") {
        // An unknown column is added to the fresh table without NOT NULL, so it can take null as
        // its empty value.
        const bool nullable = !known || kind == ColumnKind::Time || kind == ColumnKind::NullableNumber;
        const QString empty = nullable ? QStringLiteral("NULL") : QStringLiteral("0");
        QString fits = isInt;
        if (known && kind == ColumnKind::Flag)
            fits += QStringLiteral(" AND ") + c + QStringLiteral(" IN (0, 1)");
        if (nullable)
            fits = c + QStringLiteral(" IS NULL OR (") + fits + u')';
        // For a known NOT NULL integer column, a stored NULL also fails the fit test. It becomes 0
        // and is counted among the emptied values.
        return {QStringLiteral("CASE WHEN ") + fits + QStringLiteral(" THEN ") + c + QStringLiteral(" ELSE ") + empty
                    + QStringLiteral(" END"),
                QStringLiteral("NOT (") + fits + u')'};
    }
    if (strictType == u"TEXT") {
        // Known text columns are NOT NULL DEFAULT '', so a NULL becomes '' and a number such as 12
        // becomes '12'.
        if (known)  // NOT NULL DEFAULT ''
            return {QStringLiteral("COALESCE(CAST(") + c + QStringLiteral(" AS TEXT), '')"), QStringLiteral("0")};
        return {QStringLiteral("CAST(") + c + QStringLiteral(" AS TEXT)"), QStringLiteral("0")};
    }
    if (strictType == u"REAL") {
        const QString fits = c + QStringLiteral(" IS NULL OR typeof(") + c + QStringLiteral(") IN ('integer', 'real')");
        return {QStringLiteral("CASE WHEN ") + fits + QStringLiteral(" THEN ") + c + QStringLiteral(" ELSE NULL END"),
                QStringLiteral("NOT (") + fits + u')'};
    }
    return {QStringLiteral("CAST(") + c + QStringLiteral(" AS BLOB)"), QStringLiteral("0")};
}

// Rebuilds one table as STRICT with every column it has; returns how many
// values did not fit their column.
int rebuildStrict(DbSession &session, const TableDef &table)
{
    struct OldColumn {
        QString name;
        QString declared;
    };
    QList<OldColumn> old;
    // Old columns are read with their declared type names, and the names are lower-cased to match
    // the definition.
    QSqlQuery info = session.exec(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table.name});
    while (info.next())
        old << OldColumn{info.value(0).toString().toLower(), info.value(1).toString()};

    // The table is dropped first because IF NOT EXISTS would otherwise keep whatever table already
    // had this name. That would leave the copy going into a table of the wrong shape.
    const QString fresh = table.name + QStringLiteral("_strict_new");
    TableDef freshDef = table;
    freshDef.name = fresh;
    // SQLite index names are unique across the whole schema and the old table still holds these
    // names. They are recreated only after the rename.
    freshDef.indexes.clear();
    session.exec(QStringLiteral("DROP TABLE IF EXISTS ") + fresh);
    session.exec(createStatements(freshDef, DbEngine::SQLite).constFirst());

    QStringList columns;
    QStringList values;
    QStringList misfits;
    // Only columns the old table has are copied. A defined column the old table lacks keeps its
    // default in every row of the rebuilt table.
    for (const OldColumn &column : old) {
        // Such a column's name would be spliced into SQL, so it is left out of the copy into the
        // rebuilt table.
        if (!isPlainIdentifier(column.name))
            continue;
        const bool known = table.hasColumn(column.name);
        QString strictType;
        if (known) {
            const ColumnKind kind = table.kindOf(column.name);
            // Every non-Text kind is an INTEGER clause in columnSql, so known columns need just
            // these two strict types.
            strictType = kind == ColumnKind::Text ? QStringLiteral("TEXT") : QStringLiteral("INTEGER");
        } else {
            strictType = strictTypeOfDeclared(column.declared);
            // An unknown column is added with only its strict type, with no NOT NULL and no
            // default, so the rebuilt table keeps every old column.
            session.exec(QStringLiteral("ALTER TABLE ") + fresh + QStringLiteral(" ADD COLUMN ") + column.name + u' '
                         + strictType);
        }
        const Conversion conversion = conversionFor(column.name, strictType, table.kindOf(column.name), known);
        columns << column.name;
        values << conversion.value;
        // One SUM per column, counting the rows where that column's value will be replaced.
        misfits << QStringLiteral("SUM(CASE WHEN ") + conversion.misfit + QStringLiteral(" THEN 1 ELSE 0 END)");
    }
    int misfitCount = 0;
    // A single pass adds up all the per-column sums. COALESCE turns the NULL result of an empty
    // table into 0. For example, 3 misfits in one column and 1 in another give 4.
    if (!misfits.isEmpty())
        misfitCount = int(session.scalar(QStringLiteral("SELECT COALESCE(") + misfits.join(u'+')
                                         + QStringLiteral(", 0) FROM ") + table.name)
                              .toLongLong());
    // Copies every row in one INSERT … SELECT, running each value through its conversion.
    session.exec(QStringLiteral("INSERT INTO ") + fresh + QStringLiteral(" (") + columns.join(u',')
                 + QStringLiteral(") SELECT ") + values.join(u',') + QStringLiteral(" FROM ") + table.name);
    QVariant sequence;
    // The AUTOINCREMENT counter is read before the drop, since dropping a table also removes its
    // sqlite_sequence row.
    if (!table.key.isEmpty())
        sequence = session.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {table.name});
    session.exec(QStringLiteral("DROP TABLE ") + table.name);
    session.exec(QStringLiteral("ALTER TABLE ") + fresh + QStringLiteral(" RENAME TO ") + table.name);
    for (const QString &sql : createStatements(table, DbEngine::SQLite).mid(1))
        session.exec(sql);
    // MAX keeps the higher of the copied rows' counter and the old one. For example, an old
    // counter of 120 with a highest remaining key of 100 stays at 120, so the next id is 121 and
    // not 101.
    if (!sequence.isNull())
        session.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"),
                     {sequence.toLongLong(), table.name});
    return misfitCount;
}

} // namespace

// PostgreSQL returns the zero result straight away. On SQLite every lasting table that exists and
// is not yet STRICT is rebuilt in one transaction, and the misfits of all rebuilt tables are added
// up. The postal tables are never touched.
StrictMigration migrateToStrict(DbSession &session)
{
    StrictMigration result;
    if (session.isPostgres())
        return result;
    session.runInTransaction([&] {
        for (const TableDef &table : lastingTables()) {
            if (!session.hasTable(table.name) || isStrictTable(session, table.name))
                continue;
            result.valuesEmptied += rebuildStrict(session, table);
            ++result.tablesRebuilt;
        }
    });
    return result;
}

bool ensureClosedDayUniqueDate(DbSession &session)
{
    const QString indexSql =
        session.isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
    // The index is looked up by name. When it is already there, nothing runs and the function
    // returns false.
    if (session.scalar(indexSql, {QStringLiteral("hizuke_t_day")}).toInt() > 0)
        return false;
    session.runInTransaction([&] {
        // The duplicated dates are collected in full before any row changes, so this query is not
        // read while rows are deleted and inserted.
        QSqlQuery dup = session.exec(QStringLiteral("SELECT hizuke FROM hizuke_t GROUP BY hizuke HAVING COUNT(*) > 1"));
        QList<int> dates;
        while (dup.next())
            dates << dup.value(0).toInt();
        for (const int date : dates) {
            QSqlQuery rows = session.exec(QStringLiteral("SELECT str, chk FROM hizuke_t WHERE hizuke = ?"), {date});
            QString remark;
            bool closed = false;
            // Keeps the longest remark, and the first one among remarks of equal length, since the
            // comparison is strict. The day is closed if any row's flag is true. For example,
            // ("ab", 0) and ("abc", 1) become one row ("abc", closed).
            while (rows.next()) {
                const QString str = rows.value(0).toString();
                if (str.size() > remark.size())
                    remark = str;
                closed = closed || toBoolTolerant(rows.value(1));
            }
            session.exec(QStringLiteral("DELETE FROM hizuke_t WHERE hizuke = ?"), {date});
            session.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str, chk) VALUES (?, ?, ?)"),
                         {date, remark, closed});
        }
        session.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS hizuke_t_day ON hizuke_t (hizuke)"));
    });
    // Returns true even when no date was duplicated, because the index was still created.
    return true;
}

bool ensureUniqueListIds(DbSession &session, const QString &table, const QString &listColumn,
                         const QString &indexName)
{
    const QString indexSql =
        session.isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
    if (session.scalar(indexSql, {indexName}).toInt() > 0)
        return false;
    // The table and column names pass through the session's checks before they are spliced into
    // the SQL below.
    const QString t = session.checkedTable(table);
    const QString list = session.checkedColumn(t, listColumn);
    session.runInTransaction([&] {
        // The write lock keeps other writers from adding duplicates between this scan and the
        // index creation.
        session.lockTableForWrite(t);
        // Entries sharing an id within one list: the first stored keeps it
        // (lookups found that one already), the others get new ids.
        QSqlQuery dup = session.exec(QStringLiteral("SELECT a.idno, a.") + list + QStringLiteral(" FROM ") + t
                                     + QStringLiteral(" a WHERE EXISTS (SELECT 1 FROM ") + t + QStringLiteral(" b WHERE b.")
                                     + list + QStringLiteral(" = a.") + list
                                     + QStringLiteral(" AND b.id = a.id AND b.idno < a.idno) ORDER BY a.idno"));
        QList<std::pair<qint64, QVariant>> moved;
        while (dup.next())
            moved.append({dup.value(0).toLongLong(), dup.value(1)});
        for (const auto &[idno, listValue] : moved) {
            // The new id is the one nextNumber gives for id among the rows of that same list. For
            // example, three rows of one list with ids 5, 5, 5 keep 5 in the first row and give
            // the other two new ids.
            const qint64 next = session.nextNumber(t, QStringLiteral("id"), list + QStringLiteral(" = ?"), {listValue});
            session.exec(QStringLiteral("UPDATE ") + t + QStringLiteral(" SET id = ? WHERE idno = ?"), {next, idno});
        }
        session.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + indexName + QStringLiteral(" ON ") + t
                     + QStringLiteral(" (") + list + QStringLiteral(", id)"));
    });
    return true;
}

QString localDatabasePath(const QString &dataFolder)
{
    // Only joins the folder and the file name; it does not check that the file exists.
    return QDir(dataFolder).filePath(QStringLiteral("quenlar.db"));
}

QString extractionTableName(int setIdno)
{
    // For example, IDNO 7 gives tyusyutu_7.
    return QStringLiteral("tyusyutu_") + QString::number(setIdno);
}

QStringList createWorkTableAsStatements(const QString &workTable, const QString &selectSql)
{
    // The name is spliced into SQL, so anything that is not a plain identifier gives an empty list
    // and the caller runs nothing. selectSql is inserted exactly as given.
    if (!isPlainIdentifier(workTable))
        return {};
    const QString name = workTable.toLower();
    return {QStringLiteral("DROP TABLE IF EXISTS ") + name,
            QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" AS ") + selectSql};
}

const QList<TableDef> &postalTables()
{
    // Cached like lastingTables but kept apart from it, so ensureColumns, ensureIndexes and
    // migrateToStrict never touch the dictionary.
    static const QList<TableDef> tables = buildPostalTables();
    return tables;
}

QString postalFolder(const QString &programFolder)
{
    // Copied from a Windows installation the folder may carry any letter case.
    return findFileNoCase(programFolder, QStringLiteral("youbindic"));
}

QString postalDatabasePath(const QString &programFolder)
{
    // Looks for youbin.db, in any letter case, inside the folder that postalFolder found.
    return findFileNoCase(postalFolder(programFolder), QStringLiteral("youbin.db"));
}

void createPostalTables(DbSession &session)
{
    // Always uses SQLite statements, whatever engine the session runs, in one transaction.
    session.runInTransaction([&] {
        for (const TableDef &table : postalTables())
            for (const QString &sql : createStatements(table, DbEngine::SQLite))
                session.exec(sql);
    });
}

} // namespace schema

} // namespace quenlar
