/*
 * Builds and runs the appointment book's SQL through a DbSession. fetchedFields checks the shown
 * field names against the yotei_t schema. listSql turns them into one SELECT joined to user_t.
 * appointments() runs that SELECT and maps each result row back onto the shown fields, putting the
 * patient's current name and phone values over the appointment's own copies. The other methods are
 * single scalar or row queries, plus one update in a transaction.
 */
#include "appointments/AppointmentQueries.h"

#include "core/data/DataModule.h"
#include "core/listwindows/ContactLookup.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

namespace {

// The patient columns that an appointment also keeps its own copy of. Their order fixes where each
// user_t column sits after the fixed columns in listSql, and appointments() and contactFields()
// read them by that index.
const QStringList &patientCopies()
{
    static const QStringList names = {QStringLiteral("furigana1"), QStringLiteral("namae1"),
                                      QStringLiteral("tel1"), QStringLiteral("tel2"), QStringLiteral("tel3")};
    return names;
}

// The text of a fetched value: flags as "True"/"False", null as empty.
QString valueText(const QVariant &value, ColumnKind kind)
{
    // Null is tested before the flag kind, so an unset flag shows empty rather than "False".
    if (value.isNull())
        return QString();
    if (kind == ColumnKind::Flag)
        return toBoolTolerant(value) ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

} // namespace

QStringList AppointmentQueries::fetchedFields(const QStringList &shownFields)
{
    const TableDef *table = schema::findTable(QStringLiteral("yotei_t"));
    QStringList fetched;
    for (const QString &field : shownFields) {
        // A name must be a plain identifier and an existing yotei_t column before it enters the
        // statement text. Example: ["Namae1", "x y"] gives ["namae1", "", "timeline", "gikoku1"].
        const QString name = field.toLower();
        if (isPlainIdentifier(name) && table && table->hasColumn(name))
            fetched << name;
        else
            fetched << QString();   // keeps the column; shown empty
    }
    bool hasTimeline = false;
    bool hasStart = false;
    // contains() matches substrings, so a fetched name that only contains "timeline" or "gikoku1"
    // also stops that column from being appended.
    for (const QString &f : fetched) {
        hasTimeline = hasTimeline || f.contains(QLatin1String("timeline"));
        hasStart = hasStart || f.contains(QLatin1String("gikoku1"));
    }
    if (!hasTimeline)
        fetched << QStringLiteral("timeline");
    if (!hasStart)
        fetched << QStringLiteral("gikoku1");
    return fetched;
}

QString AppointmentQueries::listSql(const QStringList &fetched, bool onlyPatient)
{
    QStringList columns;
    // An empty entry becomes a literal NULL, so field i stays at result column i.
    for (const QString &f : fetched)
        columns << (f.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("yotei_t.") + f);
    // After the fetched fields come five fixed columns and then the patient copies. appointments()
    // reads them at base to base+4 and at base+5+copy, with base = fetched.size(), so this order
    // must stay in step with those offsets.
    columns << QStringLiteral("yotei_t.yoteiid") << QStringLiteral("yotei_t.kkid")
            << QStringLiteral("yotei_t.timeline") << QStringLiteral("yotei_t.sejyutukiroku")
            << QStringLiteral("user_t.kkid");
    for (const QString &n : patientCopies())
        columns << QStringLiteral("user_t.") + n;
    // The LEFT JOIN keeps appointments whose patient is missing; their user_t columns come back
    // null.
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "))
                  + QStringLiteral(" FROM yotei_t LEFT JOIN user_t ON yotei_t.kkid = user_t.kkid"
                                   " WHERE yotei_t.timeline >= ? AND yotei_t.timeline <= ?");
    if (onlyPatient)
        sql += QStringLiteral(" AND yotei_t.kkid = ?");
    // COALESCE sorts a null start time as -1, before every set start time of the same day; yoteiid
    // breaks the remaining ties.
    sql += QStringLiteral(" ORDER BY yotei_t.timeline, COALESCE(yotei_t.gikoku1, -1), yotei_t.yoteiid");
    return sql;
}

QList<AppointmentRow> AppointmentQueries::appointments(const AppointmentListRequest &request)
{
    const QStringList fetched = fetchedFields(request.fields);
    // The bound values follow the placeholders: from, to, then the patient id only when its
    // condition was added.
    QVariantList values{request.from, request.to};
    if (request.onlyPatient)
        values << request.patientId;
    QSqlQuery query = m_session.exec(listSql(fetched, request.onlyPatient), values);
    const TableDef *table = schema::findTable(QStringLiteral("yotei_t"));
    // Only the shown fields go into values. The timeline and gikoku1 that fetchedFields may append
    // are fetched but not copied into values.
    const int shown = request.fields.size();
    const int base = fetched.size();
    // Each column's kind and patient copy looked up once, not per row.
    QList<ColumnKind> kinds;
    QList<int> copies;
    for (int i = 0; i < shown; ++i) {
        const QString &name = fetched.at(i);
        kinds << (name.isEmpty() ? ColumnKind::Text : table->kindOf(name));
        // -1 marks a field that is not a patient copy. Otherwise it is the index into
        // patientCopies(); for example tel1 gives 2, so with a patient it is read from column
        // base+7.
        copies << int(patientCopies().indexOf(name));
    }
    QList<AppointmentRow> rows;
    // QSqlQuery::size() is -1 when the driver cannot report a count, so the reserve only happens
    // when the count is known.
    if (query.size() > 0)
        rows.reserve(query.size());
    while (query.next()) {
        AppointmentRow row;
        row.yoteiid = query.value(base).toInt();
        row.kkid = query.value(base + 1).toInt();
        row.timeline = query.value(base + 2).toInt();
        row.sejyutukiroku = query.value(base + 3).toString();
        // The patient counts as found only when the appointment names one and the join matched
        // (user_t.kkid not null). Otherwise the appointment's own copies are shown.
        const bool patientFound = row.kkid != 0 && !query.value(base + 4).isNull();
        row.values.reserve(shown);
        for (int i = 0; i < shown; ++i) {
            const int copy = copies.at(i);
            if (copy >= 0 && patientFound)
                row.values << query.value(base + 5 + copy).toString();
            else
                row.values << (fetched.at(i).isEmpty() ? QString() : valueText(query.value(i), kinds.at(i)));
        }
        rows << row;
    }
    return rows;
}

QString AppointmentQueries::closedDayRemark(int date)
{
    // Only a day whose chk is true gives its remark; an open day and a date without a row both
    // give empty.
    const QVariant remark =
        m_session.scalar(QStringLiteral("SELECT str FROM hizuke_t WHERE hizuke = ? AND chk = ?"), {date, true});
    return remark.isNull() ? QString() : remark.toString();
}

int AppointmentQueries::adjacentDate(bool down, int from, int to, int patientId)
{
    // Down searches after the end of the shown period, and up searches before its start while
    // skipping timeline 0 and below. MIN and MAX give null when no row matches, which becomes 0.
    QString sql = down ? QStringLiteral("SELECT MIN(timeline) FROM yotei_t WHERE timeline > ?")
                       : QStringLiteral("SELECT MAX(timeline) FROM yotei_t WHERE timeline < ? AND timeline > 0");
    QVariantList values{down ? to : from};
    if (patientId > 0) {
        sql += QStringLiteral(" AND kkid = ?");
        values << patientId;
    }
    const QVariant found = m_session.scalar(sql, values);
    return found.isNull() ? 0 : found.toInt();
}

WriteAnswer AppointmentQueries::setPatient(int yoteiid, int kkid)
{
    int changed = 0;
    // The count is taken inside the transaction; 0 changed rows means the yoteiid no longer
    // exists.
    m_session.runInTransaction([&] {
        changed = changedRows(m_session, QStringLiteral("UPDATE yotei_t SET kkid = ? WHERE yoteiid = ?"), {kkid, yoteiid});
    });
    return changed > 0 ? WriteAnswer::Stored : WriteAnswer::NothingStored;
}

int AppointmentQueries::latestChiefComplaint(int kkid)
{
    const QVariant id = m_session.scalar(QStringLiteral("SELECT MAX(karteid) FROM karte_t WHERE kkid = ?"), {kkid});
    return id.isNull() ? 0 : id.toInt();
}

QList<std::pair<QString, QString>> AppointmentQueries::contactFields(int window, int id)
{
    // Window 1 uses the shared patient lookup. Any other window reads the appointment's own copies
    // from yotei_t by yoteiid.
    if (window == 1)
        return PatientContactFields(m_session, id);
    const QStringList &names = patientCopies();
    const auto record = m_session.firstRow(QStringLiteral("SELECT ") + names.join(QStringLiteral(", "))
                                               + QStringLiteral(" FROM yotei_t WHERE yoteiid = ?"),
                                           {id});
    QList<std::pair<QString, QString>> fields;
    if (!record)
        return fields;
    for (int i = 0; i < names.size(); ++i)
        fields << std::pair{names.at(i), record->value(i).toString()};
    return fields;
}

int AppointmentQueries::appointmentDate(int yoteiid)
{
    // A missing appointment gives a null scalar, whose toInt() is 0.
    return m_session.scalar(QStringLiteral("SELECT timeline FROM yotei_t WHERE yoteiid = ?"), {yoteiid}).toInt();
}

} // namespace quenlar
