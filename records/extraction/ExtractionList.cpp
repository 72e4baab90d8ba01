// The result list's reads, cell texts and CSV text.

#include "records/extraction/ExtractionList.h"

#include "records/extraction/ExtractionRun.h"

#include "core/data/FormRequests.h"
#include "core/data/SelectionLists.h"
#include "core/listwindows/CsvLines.h"
#include "core/helpers/Dates.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "platform/db/WorkDatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

namespace {

const QString kMark = QStringLiteral("tyusyutuchk");

QString qualified(DbSession &session, const QString &table, const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields)
        out << table + u'.' + session.checkedColumn(table, f);
    return out.join(QStringLiteral(", "));
}

} // namespace

ExtractionList::ExtractionList(DbSession &session, const QString &workTable)
    : m_session(session)
    , m_workTable(workTable.toLower())
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    if (!plain.match(m_workTable).hasMatch() || schema::findTable(m_workTable))
        throw DatabaseError(QStringLiteral("抽出用の作業表の名前が正しくありません:") + workTable);
    // Read from its own file where it has one.
    AttachedWorkTable(m_session, m_workTable);
}

QStringList ExtractionList::knownFields(DbSession &session, int kind, const QStringList &fields)
{
    const QString table = schema::recordTable(kind);
    QStringList known;
    for (const QString &field : fields)
        if (session.hasColumn(table, field) && !known.contains(field.toLower()))
            known << field.toLower();
    return known;
}

QList<ExtractionListRow> ExtractionList::read(const QString &sql, const QVariantList &values, const QStringList &fields,
                                              int skipFront)
{
    QList<ExtractionListRow> rows;
    QSqlQuery q = m_session.exec(sql, values);
    while (q.next()) {
        ExtractionListRow row;
        row.id = q.value(0);
        // The patient follows the key when the statement reads it.
        row.kkid = skipFront > 0 ? q.value(1) : row.id;
        for (int i = 0; i < fields.size(); ++i)
            row.cells << ExtractionCellText(fields.at(i), q.value(1 + skipFront + i));
        rows << row;
    }
    return rows;
}

QVariant ExtractionListing::kkidAt(int i) const
{
    if (!lazy)
        return kkids.isEmpty() || i < 0 || i >= kkids.size() ? QVariant() : QVariant(kkids.at(i));
    const int key = lazy->keyAt(i);
    return key > 0 && patientOfKey ? patientOfKey(key) : QVariant();
}

ExtractionListing ExtractionList::listing(const QString &keyColumn, bool withPatient, const QString &kkidColumn,
                                          const QString &from, const QStringList &orderColumns,
                                          const QString &cellColumns, const QStringList &cellFields, bool kkidCell,
                                          bool patientsOfHits, const QString &keysFrom)
{
    const QString key = keyColumn.mid(keyColumn.indexOf(u'.') + 1);
    ExtractionListing out;
    if (keysFrom.isEmpty() && key != u"kkid")
        lookedUpByKey(key);
    LazyKeyedGridRowSource::Statement statement;
    // The key, the patient, then the row's columns.
    statement.select = keyColumn + QStringLiteral(", ") + kkidColumn
        + (cellColumns.isEmpty() ? QString() : QStringLiteral(", ") + cellColumns);
    // A hit is looked up by key in the work table (indexed by the run), so
    // the engine can walk the list's order and stop after the first block.
    if (keysFrom.isEmpty()) {
        statement.from = from + QStringLiteral(" WHERE EXISTS (SELECT 1 FROM ") + m_workTable + QStringLiteral(" WHERE ")
            + m_workTable + u'.' + key + QStringLiteral(" = ") + keyColumn + QStringLiteral(" AND ") + m_workTable
            + u'.' + kMark + QStringLiteral(" = ?)");
        statement.values = {true};
    } else {
        // The keys are the hits: their rows are read by key alone.
        statement.from = from;
        statement.keysFrom = keysFrom;
        statement.keysValues = {true};
        statement.rowKey = keyColumn;
    }
    statement.order = orderColumns;
    // The run marked each hit once in the work table: its count is the
    // list's without looking every hit up in the record tables (seconds for
    // a few million). The patients of hits, a few per thousand hits, are
    // counted as they are listed. Both were kept by the run where it could
    // (counting a few million marks again reads them all from the disk);
    // its hits count only for a list of the key it marked them by.
    const std::optional<ExtractionCounts> kept = KeptExtractionCounts(m_session, m_workTable);
    if (kept && patientsOfHits && kept->patients == kExtractionPatientsUncounted) {
        // Counted once here, then kept for the lists opened after this one.
        statement.knownCount =
            m_session.scalar(QStringLiteral("SELECT COUNT(*)") + statement.from, statement.values).toInt();
        KeepExtractionPatients(m_session, m_workTable, statement.knownCount);
    } else if (kept && patientsOfHits) {
        statement.knownCount = kept->patients;
    } else if (kept && kept->keyField == key) {
        statement.knownCount = kept->hits;
    } else if (!patientsOfHits) {
        statement.count = QStringLiteral("SELECT COUNT(*) FROM ") + m_workTable + QStringLiteral(" WHERE ") + kMark
            + QStringLiteral(" = ?");
        statement.countValues = {true};
    }
    const int width = 1 + (kkidCell ? 1 : 0) + int(cellFields.size());
    out.lazy = std::make_shared<LazyKeyedGridRowSource>(
        m_session, statement, width, [cellFields, kkidCell](const QVariantList &values, int rowNumber) {
            QStringList row;
            row.reserve(1 + int(kkidCell) + int(cellFields.size()));
            row << QString::number(rowNumber);
            if (kkidCell)
                row << values.value(1).toString();
            for (int i = 0; i < cellFields.size(); ++i)
                row << ExtractionCellText(cellFields.at(i), values.value(2 + i));
            return row;
        });
    out.source = out.lazy;
    if (withPatient && kkidColumn == keyColumn) {
        out.patientOfKey = [](int id) { return QVariant(id); };
    } else if (withPatient) {
        // Read when the operator acts on a row, not for every hit on open.
        DbSession *session = &m_session;
        const QString sql = QStringLiteral("SELECT ") + kkidColumn + from + QStringLiteral(" WHERE ") + keyColumn
            + QStringLiteral(" = ?");
        out.patientOfKey = [session, sql](int id) {
            const QVariant kkid = session->scalar(sql, {id});
            return kkid.isNull() ? QVariant() : QVariant(kkid.toInt());
        };
    }
    return out;
}

ExtractionListing ExtractionList::hits(int kind, const QStringList &fields)
{
    const QString table = m_session.checkedTable(schema::recordTable(kind));
    const QString key = table + u'.' + schema::recordKey(kind);
    QStringList order;
    if (kind == RecordKind::Patient || kind == RecordKind::Appointment || kind == RecordKind::PhoneEntry)
        order << table + QStringLiteral(".furigana1");
    order << key;
    // Phone-book entries have no patient: their key stands in the unused
    // column. A patient is its own.
    const bool withPatient = kind >= 1 && kind <= 4;
    const QString kkid = kind >= 2 && kind <= 4 ? table + QStringLiteral(".kkid") : key;
    return listing(key, withPatient, kkid, QStringLiteral(" FROM ") + table, order,
                   fields.isEmpty() ? QString() : qualified(m_session, table, fields), fields, false, false);
}

ExtractionListing ExtractionList::patientsWithHits(int kind, const QStringList &fields)
{
    lookedUpByPatient(schema::recordKey(kind));
    // The work table marks the hits' patients by their kkid.
    return listing(QStringLiteral("user_t.kkid"), true, QStringLiteral("user_t.kkid"), QStringLiteral(" FROM user_t"),
                   {QStringLiteral("user_t.furigana1"), QStringLiteral("user_t.kkid")},
                   fields.isEmpty() ? QString() : qualified(m_session, QStringLiteral("user_t"), fields), fields, false,
                   true);
}

QList<ExtractionListRow> ExtractionList::hitsOfPatient(int kind, const QStringList &fields, const QVariant &kkid)
{
    const QString table = m_session.checkedTable(schema::recordTable(kind));
    const QString key = schema::recordKey(kind);
    const QString time = kind == RecordKind::Treatment
        ? QStringLiteral(", ") + table + QStringLiteral(".gikoku1 NULLS FIRST")
        : QString();
    const QString select = QStringLiteral("SELECT ") + table + u'.' + key + QStringLiteral(", ") + table
        + QStringLiteral(".kkid") + (fields.isEmpty() ? QString() : QStringLiteral(", ") + qualified(m_session, table, fields));
    // Each of the patient's records looked up in the work table by key: an
    // IN list would gather every hit of the extraction first. Where the
    // copy holds the patient, among that patient's hits in the run's
    // patient index, as the list of patients found them: the key index is
    // not needed.
    QString ofPatient;
    QVariantList values{kkid, true};
    if (m_session.hasColumn(m_workTable, QStringLiteral("kkid"))) {
        lookedUpByPatient(key);
        ofPatient = QStringLiteral(" AND ") + m_workTable + QStringLiteral(".kkid = ?");
        values << kkid;
    } else {
        lookedUpByKey(key);
    }
    return read(select + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + table
                    + QStringLiteral(".kkid = ? AND EXISTS (SELECT 1 FROM ") + m_workTable + QStringLiteral(" WHERE ")
                    + m_workTable + u'.' + key + QStringLiteral(" = ") + table + u'.' + key + QStringLiteral(" AND ")
                    + m_workTable + u'.' + kMark + QStringLiteral(" = ?") + ofPatient + QStringLiteral(") ORDER BY ")
                    + table + QStringLiteral(".timeline") + time + QStringLiteral(", ") + table + u'.' + key,
                values, fields, 1);
}

ExtractionListing ExtractionList::hitsWithPatient(int kind, const QStringList &fields)
{
    const QString table = m_session.checkedTable(schema::recordTable(kind));
    const QString key = table + u'.' + schema::recordKey(kind);
    QStringList order{QStringLiteral("user_t.furigana1"), table + QStringLiteral(".timeline")};
    // A treatment without a time comes first on its day (times are never negative).
    if (kind == RecordKind::Treatment)
        order << QStringLiteral("COALESCE(") + table + QStringLiteral(".gikoku1, -1)");
    order << key;
    QStringList all{QStringLiteral("furigana1"), QStringLiteral("namae1")};
    all += fields;
    const QString columns = QStringLiteral("user_t.furigana1, user_t.namae1")
        + (fields.isEmpty() ? QString() : QStringLiteral(", ") + qualified(m_session, table, fields));
    const QString keyField = schema::recordKey(kind);
    const QString w = m_workTable;
    const QString records = QStringLiteral(" FROM ") + table + QStringLiteral(" INNER JOIN user_t ON ") + table
        + QStringLiteral(".kkid = user_t.kkid");
    if (workTableOrders(kind, {QStringLiteral("kkid"), QStringLiteral("timeline"), keyField})) {
        // Ordered by the run's copy of the hits: the first screen's keys come
        // from the work table's patient index and the patients' readings
        // alone; the records themselves, scattered over the disk, are read
        // for the rows shown, by key.
        QStringList byCopy{QStringLiteral("user_t.furigana1"), w + QStringLiteral(".timeline")};
        if (kind == RecordKind::Treatment)
            byCopy << QStringLiteral("COALESCE(") + w + QStringLiteral(".gikoku1, -1)");
        byCopy << w + u'.' + keyField;
        return listing(key, true, table + QStringLiteral(".kkid"), records, byCopy, columns, all, true, false,
                       QStringLiteral(" FROM ") + w + QStringLiteral(" INNER JOIN user_t ON ") + w
                           + QStringLiteral(".kkid = user_t.kkid WHERE ") + w + u'.' + kMark + QStringLiteral(" = ?"));
    }
    return listing(key, true, table + QStringLiteral(".kkid"), records, order, columns, all, true, false);
}

void ExtractionList::lookedUpByKey(const QString &key)
{
    if (m_keyIndexed)
        return;
    m_keyIndexed = true;
    IndexExtractionHitsByKey(m_session, m_workTable, key);
}

void ExtractionList::lookedUpByPatient(const QString &key)
{
    if (m_patientIndexed)
        return;
    m_patientIndexed = true;
    IndexExtractionHitsByPatient(m_session, m_workTable, key);
}

bool ExtractionList::workTableOrders(int kind, const QStringList &columns)
{
    if (!m_session.hasTable(m_workTable) || !m_session.hasColumn(m_workTable, kMark))
        return false;
    for (const QString &column : columns)
        if (!m_session.hasColumn(m_workTable, column))
            return false;
    return kind != RecordKind::Treatment || m_session.hasColumn(m_workTable, QStringLiteral("gikoku1"));
}

void ExtractionList::refreshHit(int kind, int id)
{
    const QString table = m_session.checkedTable(schema::recordTable(kind));
    const QString key = schema::recordKey(kind);
    if (m_session.firstRow(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" WHERE ") + key
                               + QStringLiteral(" = ?"),
                           {id})) {
        if ((kind == RecordKind::Complaint || kind == RecordKind::Treatment)
            && workTableOrders(kind, {QStringLiteral("timeline"), key})) {
            QStringList copied{QStringLiteral("timeline")};
            if (kind == RecordKind::Treatment)
                copied << QStringLiteral("gikoku1");
            QStringList sets;
            for (const QString &c : copied)
                sets << c + QStringLiteral(" = (SELECT ") + table + u'.' + c + QStringLiteral(" FROM ") + table
                        + QStringLiteral(" WHERE ") + table + u'.' + key + QStringLiteral(" = ?)");
            m_session.exec(QStringLiteral("UPDATE ") + m_workTable + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                               + QStringLiteral(" WHERE ") + key + QStringLiteral(" = ?"),
                           QVariantList(copied.size() + 1, id));
        }
        return;
    }
    // A patient takes the hits of its records with it.
    const QString column = kind == RecordKind::Patient ? QStringLiteral("kkid") : key;
    if (!m_session.hasColumn(m_workTable, column))
        return;
    m_session.runInTransaction([&] {
        m_session.exec(QStringLiteral("UPDATE ") + m_workTable + QStringLiteral(" SET ") + kMark
                           + QStringLiteral(" = ? WHERE ") + column + QStringLiteral(" = ?"),
                       {false, id});
        ForgetExtractionCounts(m_session, m_workTable);
    });
}

QString ExtractionCellText(const QString &field, const QVariant &value)
{
    if (value.isNull())
        return {};
    const QString f = field.toLower();
    if (f == u"birthday1")
        return BirthdayText(value.toInt());
    if (f == u"timeline" || f.startsWith(QLatin1String("hizuke"))) {
        const int ymd = value.toInt();
        if (ymd <= 0)
            return {};
        const QDate d = YmdToDate(ymd);
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString::number(ymd);
    }
    if (f.contains(QStringLiteral("clist")))
        return GetListTextsForIds(value.toString());
    if (schema::kindForFieldName(f) == ColumnKind::Flag) {
        const QString t = value.toString().toLower();
        return (t == u"true" || t == u"1" || t == u"t") ? QStringLiteral("●") : QString();
    }
    if (f.contains(QStringLiteral("slistn")) || f == u"tanto" || f.contains(QStringLiteral("mlist")))
        return GetEtcListText(f, value.toInt());
    return value.toString();
}

QString ExtractionListCaption(const QString &target, int count)
{
    return QStringLiteral("詳細抽出　") + target + u' ' + QString::number(count) + QStringLiteral("件");
}

QStringList ExtractionCsvLines(const ExtractionCsvGrid &grid)
{
    QStringList lines{grid.titles.join(u',')};
    for (const QStringList &row : grid.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << (grid.numeric.value(i) ? row.at(i) : CsvQuoted(row.at(i)));
        lines << cells.join(u',');
    }
    return lines;
}

QStringList ExtractionCsvBlock(const QStringList &patientTitles, const QStringList &patientRow,
                               const ExtractionCsvGrid &hits)
{
    QStringList cells;
    for (const QString &cell : patientRow)
        cells << CsvQuoted(cell);
    return QStringList{patientTitles.join(u','), cells.join(u',')} + ExtractionCsvLines(hits);
}

QString ExtractionCsvFileName(const QString &name)
{
    return QFileInfo(name).fileName().contains(u'.') ? name : name + QStringLiteral(".csv");
}

} // namespace quenlar
