/*
 * Implements the data module: one database session for the run, plus the read, write, schema and
 * settings helpers every window calls on it. Reads go through the session's firstRow or scalar and
 * are turned into text, integers or flags by the local helpers, so a flag reads the same whether
 * the engine returns a boolean or a STRICT SQLite integer. Multi-statement writes run in
 * runInTransaction, and AllOrNothing adds a rule that each guarded statement must change a row.
 * Connect keeps the session's connected flag and kihon.connected in step, and runs the once-a-run
 * schema upgrades. The loss flag it shares with noteConnectionLost decides when the reconnection
 * handler fires.
 */
#include "core/data/DataModule.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/InitialDatabase.h"

#include "core/data/SettingsRows.h"

#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"

#include "core/data/ComputerSettings.h"
#include "core/data/PostalDictionaryFile.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/Archive.h"
#include "platform/Paths.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlField>

#include <cmath>

namespace quenlar {

namespace {

// A position in this 47-name list is a kenno, read by prefectureName through GetCommaItem.
// Reordering it changes the prefecture of every postal lookup.
const QString kPrefectures = QStringLiteral(
    "愛知県,青森県,秋田県,石川県,茨城県,岩手県,愛媛県,大分県,大阪府,岡山県,沖縄県,香川県,鹿児島県,"
    "神奈川県,岐阜県,京都府,熊本県,群馬県,高知県,埼玉県,佐賀県,滋賀県,静岡県,島根県,千葉県,東京都,"
    "徳島県,栃木県,鳥取県,富山県,長崎県,長野県,奈良県,新潟県,兵庫県,広島県,福井県,福岡県,福島県,"
    "北海道,三重県,宮城県,宮崎県,山形県,山口県,山梨県,和歌山県");

// A field counts as a flag when the engine reports a boolean. An integer counts too when the
// schema marks its column as Flag: by table when the record names one, else by field name alone. A
// known table without that column gives false.
bool isBoolField(const QSqlField &field)
{
    if (field.metaType().id() == QMetaType::Bool || field.value().typeId() == QMetaType::Bool)
        return true;
    // SQLite's STRICT tables keep flags as integers: the schema knows them.
    if (field.value().typeId() != QMetaType::LongLong && field.value().typeId() != QMetaType::Int)
        return false;
    const quenlar::TableDef *table = quenlar::schema::findTable(field.tableName());
    if (table)
        return table->hasColumn(field.name()) && table->kindOf(field.name()) == quenlar::ColumnKind::Flag;
    return field.tableName().isEmpty() && quenlar::schema::kindForFieldName(field.name()) == quenlar::ColumnKind::Flag;
}

// A field as text: flags read the same on both engines, as the field text
// of a flag everywhere else ("True"/"False", ValueToStrDef).
QString textOf(const QSqlField &field)
{
    // A null becomes the empty text. Flags become "True" or "False" whatever integer or boolean
    // the engine gave.
    const QVariant value = field.value();
    if (value.isNull())
        return QStringLiteral("");
    if (isBoolField(field))
        return quenlar::toBoolTolerant(value) ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

int intOf(const QSqlField &field)
{
    // Null gives 0 and flags give 0 or 1. Integers are taken directly; otherwise the value is read
    // as a real and truncated toward zero, so "3.7" gives 3 and "-2.5" gives -2. Text that is not
    // a number, and infinities, give 0.
    const QVariant value = field.value();
    if (value.isNull())
        return 0;
    if (isBoolField(field))
        return quenlar::toBoolTolerant(value) ? 1 : 0;
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return int(number);
    const double real = value.toDouble(&ok);
    return ok && std::isfinite(real) ? int(std::trunc(real)) : 0;
}

QSqlField fieldOf(const QSqlRecord &record, const QString &field)
{
    // A name the record lacks throws, instead of reading an invalid field as empty.
    const int index = record.indexOf(field);
    if (index < 0)
        throw DatabaseError(QStringLiteral("フィールドがありません: ") + field);
    return record.field(index);
}

} // namespace

TAD4::TAD4()
    : m_session(std::make_unique<DbSession>())
    , m_voice(std::make_unique<quenlar::VoiceQueue>())
    , m_polls(std::make_unique<quenlar::BackgroundPoll>())
{
    // A server that let a window's statement wait past the deadline is a
    // lost connection like any other: the polls wait for the reconnection,
    // which reaches the server off the GUI thread.
    m_session->setLinkLostHandler([this] { noteConnectionLost(); });
}

void TAD4::EtcFormOpen(const QString &kind, const QString &parameterText)
{
    quenlar::openForm(kind, parameterText);
}

bool TAD4::TeigiDataSet(const QString &blocks, const QString &condition, const QString &column,
                        const QVariantList &values)
{
    return quenlar::TeigiDataSet(blocks, condition, column, values);
}

void TAD4::setumeimemoopen(const QString &text, const QString &caption)
{
    quenlar::openMemo(text, caption);
}

TAD4::~TAD4()
{
    // Only clears the global when it points at this object, so destroying a second instance leaves
    // the live one in place.
    if (AD4 == this)
        AD4 = nullptr;
}

QString TAD4::programFolder() const
{
    return m_programFolder.isEmpty() ? GetProgramFolder() : m_programFolder;
}

void TAD4::readOwnMailbox(QObject *context, const QString &computer, quenlar::BackgroundPoll::Done done)
{
    polls().run(
        session(), context,
        [computer](quenlar::DbSession &session) {
            // The computer name is captured by value because the lambda runs later, off the GUI
            // thread, on the session it is handed.
            return QVariant(quenlar::SettingsRows(session, computer).ownText(QStringLiteral("s1")));
        },
        std::move(done));
}

bool TAD4::Connect()
{
    // A working connection to the same database is kept: each activation
    // of the main window costs one SELECT 1, not a new connection. After a
    // lost connection the session is opened anew.
    const bool keep = m_session->connected();
    // keep is read before the flag is cleared. The flags stay false until the open and the
    // upgrades below are done, so no window treats a half-opened session as connected.
    m_session->setConnected(false);
    kihon.connected = false;
    if (!(keep ? m_session->openOrKeep(m_params) : m_session->open(m_params)))
        return false;
    // The flag is set before the steps, and each step's DatabaseError is swallowed, so a failing
    // upgrade is tried only once per run and never stops the connection.
    if (!m_indexesChecked) {
        // Once a run: a local database of an older version becomes STRICT,
        // and any database gets the indexes it lacks.
        m_indexesChecked = true;
        if (!m_session->isPostgres())
            migrateLocalDatabase();
        // Columns a newer version reads (hojo_t.memo1 among them), before
        // the indexes that may name them.
        try {
            // Columns come first because the indexes made next may name them.
            quenlar::schema::ensureColumns(*m_session);
        } catch (const DatabaseError &) {
        }
        try {
            // Indexes made on a large practice take their time.
            quenlar::LongWorkScope longWork(*m_session);
            quenlar::schema::ensureIndexes(*m_session);
        } catch (const DatabaseError &) {
        }
        // A database made before the starting layouts existed gets them.
        try {
            quenlar::addStartingPrintRows(*m_session, quenlar::upgradeSeedTexts());
        } catch (const DatabaseError &) {
        }
    }
    m_session->setConnected(true);
    kihon.connected = true;
    // The reconnection handler fires only when this Connect ends a loss that noteConnectionLost
    // recorded. A routine reconnect, with no loss noted, calls nothing.
    const bool back = m_lossNoted;
    m_lossNoted = false;
    if (back && m_reconnected)
        m_reconnected();
    return true;
}

bool TAD4::noteConnectionLost()
{
    m_session->setConnected(false);
    kihon.connected = false;
    // Later notices of the same loss get false until Connect clears m_lossNoted.
    if (m_lossNoted)
        return false;
    m_lossNoted = true;
    return true;
}

void TAD4::migrateLocalDatabase()
{
    // A database of an older version keeps texts in integer columns; its
    // tables become STRICT once, and the operator hears what was emptied.
    const quenlar::schema::StrictMigration migration = quenlar::schema::migrateToStrict(*m_session);
    // The operator is told only when the migration actually emptied values; a clean migration is
    // silent.
    if (migration.valuesEmptied > 0)
        quenlar::AppContext::instance().dialogs().message(
            QStringLiteral("データベースを新しい形式に移しました。数値の欄に合わない値%1個を空にしました。")
                .arg(migration.valuesEmptied),
            words::Confirm);
}

int TAD4::SQLidSyutoku(const QString &table, const QString &field)
{
    // Names cannot be bound as parameters, so they are checked against the real tables and then
    // spliced into the text. MAX over no rows is null, which gives 0.
    const QString t = m_session->checkedTable(table);
    const QString f = m_session->checkedColumn(t, field);
    const QVariant value = m_session->scalar(QStringLiteral("SELECT MAX(") + f + QStringLiteral(") FROM ") + t);
    return value.isNull() ? 0 : int(value.toLongLong());
}

int TAD4::SQLidSyutoku2(const QString &table, const QString &field, const QString &condition,
                        const QVariantList &values)
{
    const QString t = m_session->checkedTable(table);
    const QString f = m_session->checkedColumn(t, field);
    QString sql = QStringLiteral("SELECT MAX(") + f + QStringLiteral(") FROM ") + t;
    // The condition text is appended as written; only its values are bound.
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    const QVariant value = m_session->scalar(sql, values);
    return value.isNull() ? 0 : int(value.toLongLong());
}

QString TAD4::SQLStrSyutoku2(const QString &statement, const QString &field, const QVariantList &values)
{
    const auto row = m_session->firstRow(statement, values);
    // With no row, the field name is never checked, so a wrong name only throws when a row exists.
    return row ? textOf(fieldOf(*row, field)) : QStringLiteral("");
}

int TAD4::SQLNumSyutoku2(const QString &statement, const QString &field, const QVariantList &values)
{
    const auto row = m_session->firstRow(statement, values);
    return row ? intOf(fieldOf(*row, field)) : 0;
}

bool TAD4::SQLchkSyutoku(const QString &statement, const QString &field, const QVariantList &values)
{
    const auto row = m_session->firstRow(statement, values);
    // Unlike textOf and intOf, the raw value goes straight to toBoolTolerant without the schema's
    // flag check.
    return row && quenlar::toBoolTolerant(fieldOf(*row, field).value());
}

void TAD4::Paramdatsyutoku(const QString &statement, const QString &fieldList, QStringList &outputs,
                           const QVariantList &values)
{
    const int count = CountCommaItems(fieldList);
    const auto row = m_session->firstRow(statement, values);
    if (!row)
        return;
    // Columns are taken by position, and the names in fieldList only count them. For fieldList
    // "a,b,c" and an outputs list of size 1, the list grows to 3 and all three are set; entries
    // past the count are left untouched.
    if (row->count() < count)
        throw DatabaseError(QStringLiteral("取得する列が足りません: ") + fieldList);
    while (outputs.size() < count)
        outputs << QString();
    for (int i = 0; i < count; ++i)
        outputs[i] = textOf(row->field(i));
}

bool TAD4::SQLExec(const QString &text)
{
    QList<SqlStatement> statements;
    for (const QString &line : SplitLines(text)) {
        bool blank = true;
        // Lines of only spaces or tabs, and empty lines, are dropped; each kept line runs with no
        // bound values.
        for (QChar c : line)
            if (c != u' ' && c != u'\t')
                blank = false;
        if (!blank)
            statements << SqlStatement{line, {}};
    }
    return SQLExec(statements);
}

bool TAD4::SQLExec(const QList<SqlStatement> &statements)
{
    // Any statement's error leaves runInTransaction, so the true below is returned only when every
    // statement ran.
    m_session->runInTransaction([&] {
        for (const SqlStatement &statement : statements)
            m_session->exec(statement);
    });
    return true;
}

int changedRows(DbSession &session, const QString &sql, const QVariantList &values)
{
    return session.exec(sql, values).numRowsAffected();
}

int AllOrNothing::mustChange(const QString &sql, const QVariantList &values)
{
    const int changed = changedRows(m_session, sql, values);
    // m_gone is set before throwing, so run can tell this throw from any other DatabaseError.
    if (changed == 0) {
        m_gone = true;
        throw DatabaseError(QStringLiteral("他のパソコンで削除されています"));
    }
    return changed;
}

WriteAnswer AllOrNothing::run(const std::function<void()> &work)
{
    // The flag is reset for each run, so a gone row from an earlier command does not turn a later
    // real error into NothingStored.
    m_gone = false;
    try {
        m_session.runInTransaction(work);
    } catch (const DatabaseError &) {
        if (!m_gone)
            throw;
        return WriteAnswer::NothingStored;
    }
    return WriteAnswer::Stored;
}

void TAD4::NonComitSQLExec(const QString &statement, const QVariantList &values)
{
    m_session->exec(statement, values);
}

int TAD4::SQLCOUNT(const QString &statement, const QVariantList &values)
{
    // The statement becomes a subquery, so it must be a single SELECT without a trailing
    // semicolon. The alias is there because PostgreSQL requires one on a subquery in FROM.
    const QVariant count = m_session->scalar(
        QStringLiteral("SELECT COUNT(*) FROM (") + statement + QStringLiteral(") AS counted_rows"), values);
    return int(count.toLongLong());
}

bool TAD4::SQLDataChk(const QString &statement, const QVariantList &values)
{
    return m_session->firstRow(statement, values).has_value();
}

bool TAD4::ParamdataSave(const QString &statement, const QString &paramNames, const QVariantList &values)
{
    QStringList names;
    const int count = CountCommaItems(paramNames);
    for (int n = 1; n <= count; ++n)
        names << GetCommaItem(paramNames, n);
    m_session->runInTransaction([&] {
        // A missing value is an error of the caller: '' would land in an
        // integer column as a text (or fail later on another engine).
        if (values.size() < names.size())
            throw DatabaseError(QStringLiteral("値がありません: ") + names.at(values.size()));
        m_session->execNamed(statement, names, values.mid(0, names.size()));
    });
    return true;
}

void TAD4::Setjyohosyutoku(const QString &key, const QString &s, const QString &s1, int &idno, QString &memo1)
{
    const auto row = SettingsRows(*m_session).idnoAndMemo(key, s, s1);
    // The outputs keep the caller's values when no row matches.
    if (!row)
        return;
    idno = row->first;
    memo1 = row->second;
}

QString TAD4::prefectureName(int kenno)
{
    return GetCommaItem(kPrefectures, kenno);
}

PostalLookup TAD4::YoubinjyusyoSyutoku(const QString &postcode, QString &address)
{
    const QString file = quenlar::usablePostalDictionary(programFolder());
    if (file.isEmpty())
        return PostalLookup::NoDictionary;
    DbSession dictionary;
    quenlar::DbParams params;
    params.sqlitePath = file;
    params.readOnly = true;
    // The dictionary is a second, read-only session, closed again before any dialog is shown.
    if (!dictionary.open(params))
        return PostalLookup::NoDictionary;
    // The postcode is bound as text, so codes starting with 0 match.
    const auto row = dictionary.firstRow(
        QStringLiteral("SELECT tiku_t.kenno, tiku_t.youbin, sigun_t.kumei || tiku_t.tikumei AS na "
                       "FROM tiku_t INNER JOIN sigun_t ON tiku_t.kuno = sigun_t.kuno "
                       "WHERE tiku_t.youbin = ? ORDER BY tiku_t.tikumei"),
        {postcode});
    dictionary.close();
    if (!row) {
        quenlar::AppContext::instance().dialogs().message(QStringLiteral("該当がありませんでした。"), QString());
        return PostalLookup::NoHit;
    }
    // When several districts share the code, ORDER BY picks the first district name. youbin
    // "1234567" with kenno 26 gives "123-4567,東京都" followed by the ward and district names.
    const QString youbin = row->value(1).toString();
    address = youbin.left(3) + u'-' + youbin.mid(3) + u',' + prefectureName(intOf(row->field(0)))
              + row->value(2).toString();
    return PostalLookup::Found;
}

bool TAD4::Tangohensyu(const QString &listName)
{
    // Names with a path separator, and "." or "..", are refused, so the list's path stays inside
    // the program folder.
    if (listName.isEmpty() || listName.contains(u'/') || listName.contains(u'\\') || listName == u"."
        || listName == u"..")
        return false;
    const QString path = quenlar::findFileNoCase(programFolder(), listName + QStringLiteral(".txt"));
    if (!QFileInfo(path).exists())
        SaveTextToFile(path, QString());
    return ShellOpenAndWait(path, {});
}

void TAD4::nendojikokuset()
{
    const QString memo2 = SettingsRows(*m_session).firstText(settingkey::Server, QStringLiteral("memo2"));
    kihon.timeSettingsText = GetSectionBlock(memo2, QStringLiteral("時間設定"), QStringLiteral("[]"));
    // The lock counts as on only for the exact value "する"; any other text leaves it off.
    kihon.fiscalLockOn = GetSectionValue(memo2, QStringLiteral("年度設定"), QStringLiteral("ロック")) == u"する";
    const int from = StrToIntSafe(GetSectionValue(memo2, QStringLiteral("年度設定"), QStringLiteral("年月日")));
    kihon.fiscalLockFrom = from;
    // With no start date, fiscalLockTo keeps whatever it held before.
    if (from > 0)
        kihon.fiscalLockTo = YmdAddMonthsLessDay(from, 12);
}

QString FiscalYearLock::refusal() const
{
    return QStringLiteral("年度設定の") + FormatYmd(from, QStringLiteral("年月日")) + u'～'
           + FormatYmd(to, QStringLiteral("年月日")) + QStringLiteral("過ぎていますので編集できません");
}

FiscalYearLock TAD4::fiscalYearLock() const
{
    // Outside client mode, with the lock off, or with no start date, the default lock comes back;
    // its from of 0 is inactive and allows every date.
    if (!(m_mode == 2 && kihon.fiscalLockOn && kihon.fiscalLockFrom > 100))
        return {};
    return {kihon.fiscalLockFrom, kihon.fiscalLockTo};
}

bool TAD4::nendojikokuchk(int date, bool skip)
{
    // skip bypasses the lock entirely; the message is shown only when a date is refused.
    const FiscalYearLock lock = skip ? FiscalYearLock{} : fiscalYearLock();
    if (lock.allows(date))
        return true;
    quenlar::AppContext::instance().dialogs().message(lock.refusal(), words::Confirm);
    return false;
}

QString TAD4::widthKeyOfField(const QString &field)
{
    static const QStringList families = {QStringLiteral("koumoku"), QStringLiteral("gikoku"),
                                         QStringLiteral("tel"), QStringLiteral("jyusyo")};
    // "num" is tested before the families, so "telnum" gives "num", while "jyusyo2" gives
    // "jyusyo". A name matching none keeps its own name as the key.
    if (field.contains(QStringLiteral("num")))
        return QStringLiteral("num");
    for (const QString &family : families)
        if (field.contains(family))
            return family;
    return field;
}

int TAD4::controlwidthsyutoku(const QString &field, const QString &widthText) const
{
    const QString list = GetSectionValue(widthText, QStringLiteral("入力幅"), widthKeyOfField(field));
    // The item at the enlargement level is taken from the field's comma list. For the list
    // "80,100,120" at level 2 the width is 100; a missing or zero item gives 60.
    const int width = StrToIntSafe(GetCommaItem(list, kihon.enlargementLevel));
    return width == 0 ? 60 : width;
}

bool TAD4::idnoChk(const QString &table, const QString &field, const QVariant &value)
{
    const QString t = m_session->checkedTable(table);
    const QString f = m_session->checkedColumn(t, field);
    // The answer is inverted: true means the value is still free in that field.
    return !m_session->firstRow(QStringLiteral("SELECT ") + f + QStringLiteral(" FROM ") + t + QStringLiteral(" WHERE ")
                                    + f + QStringLiteral(" = ?"),
                                {value})
                .has_value();
}

void TAD4::FieldAddSetCon(const QString &table, const QString &field, const QString &type)
{
    static const QRegularExpression typeWord(
        QStringLiteral("^(INTEGER|SMALLINT|BIGINT|REAL|TEXT|BOOLEAN|VARCHAR\\([0-9]{1,5}\\))$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = m_session->checkedTable(table);
    // The new field cannot be checked against existing columns, and the type goes into the SQL
    // text, so both must pass these patterns first.
    if (!quenlar::isPlainIdentifier(field))
        throw DatabaseError(QStringLiteral("不正な列名です: ") + field);
    if (!typeWord.match(type).hasMatch())
        throw DatabaseError(QStringLiteral("不正な型です: ") + type);
    // An existing column of that name leaves the table unchanged and the type unused.
    if (m_session->hasColumn(t, field))
        return;
    // A STRICT SQLite table takes only its own type names.
    QString sqlType = type.toUpper();
    if (!m_session->isPostgres()) {
        // On SQLite, VARCHAR(n) becomes TEXT, and SMALLINT, BIGINT, INTEGER and BOOLEAN become
        // INTEGER. REAL and TEXT stay as they are.
        if (sqlType.startsWith(QLatin1String("VARCHAR")))
            sqlType = QStringLiteral("TEXT");
        else if (sqlType != u"REAL" && sqlType != u"TEXT")
            sqlType = QStringLiteral("INTEGER");
    }
    m_session->exec(QStringLiteral("ALTER TABLE ") + t + QStringLiteral(" ADD ") + field.toLower() + u' ' + sqlType);
}

QString TAD4::fieldlist(const QString &table)
{
    return m_session->columns(table).join(u',');
}

bool TAD4::fieldchk(const QString &table, const QString &field)
{
    return m_session->hasColumn(table, field);
}

QString TAD4::fieldtype(const QString &table, const QString &field)
{
    if (!m_session->hasColumn(table, field))
        return QString();
    // The record is read with lower-cased names, while the schema checks below use the names as
    // given.
    const QSqlField f = m_session->database().record(table.toLower()).field(field.toLower());
    const quenlar::TableDef *def = quenlar::schema::findTable(table);
    // The table's key column is reported as AutoInc before any other test, so a key never reads as
    // Integer.
    if (def && def->key == field.toLower())
        return QStringLiteral("AutoInc");
    if (def && def->hasColumn(field) && def->kindOf(field) == quenlar::ColumnKind::Flag)
        return QStringLiteral("Boolean");  // SQLite keeps flags as integers
    switch (f.metaType().id()) {
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::Short:
        return QStringLiteral("SmallInt");
    case QMetaType::UShort:
        return QStringLiteral("Word");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("Integer");
    case QMetaType::Double:
    case QMetaType::Float:
        return QStringLiteral("Float");
    case QMetaType::QDate:
        return QStringLiteral("Date");
    case QMetaType::QTime:
        return QStringLiteral("Time");
    case QMetaType::QDateTime:
        return QStringLiteral("DateTime");
    case QMetaType::QByteArray:
        return QStringLiteral("BLOB");
    // Field "memo1" gives "Memo"; a text field without "memo" in its name gives "String".
    case QMetaType::QString:
        // Memo columns are the long texts; other texts are plain strings.
        return field.contains(QStringLiteral("memo"), Qt::CaseInsensitive) ? QStringLiteral("Memo")
                                                                          : QStringLiteral("String");
    default:
        return QString();
    }
}

bool TAD4::TableVerify(const QString &table)
{
    // An unknown table makes checkedTable throw, which is reported as false like any engine error.
    try {
        const QString t = m_session->checkedTable(table);
        if (m_session->isPostgres())
            m_session->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t);
        else
            m_session->scalar(QStringLiteral("PRAGMA integrity_check(") + t + u')');
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

bool TAD4::TableRepair(const QString &table)
{
    try {
        const QString t = m_session->checkedTable(table);
        // One rebuild of the indexes is the whole repair; a second run
        // would change nothing.
        m_session->exec((m_session->isPostgres() ? QStringLiteral("REINDEX TABLE ") : QStringLiteral("REINDEX "))
                        + t);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

bool TAD4::AllsqlSave(const QStringList &statements)
{
    // Statements run as written, with nothing bound.
    m_session->runInTransaction([&] {
        for (const QString &statement : statements)
            m_session->exec(statement);
    });
    return true;
}

bool TAD4::CAbExtra(const QString &archiveFile, const QString &targetFolder)
{
    return quenlar::extractArchiveSafely(archiveFile, targetFolder);
}

} // namespace quenlar
