#include "core/data/SqlGridRowSource.h"

#include <QSqlQuery>

namespace quenlar {

SqlGridRowSource::SqlGridRowSource(DbSession &session, const QString &selectSql, const QString &orderBy,
                                   const QVariantList &values, Formatter formatter)
    : m_session(session)
    , m_sql(selectSql)
    , m_orderBy(orderBy)
    , m_values(values)
    , m_formatter(formatter ? std::move(formatter) : Formatter(&SqlGridRowSource::plainRow))
{
}

int SqlGridRowSource::rowCount()
{
    return int(m_session
                   .scalar(QStringLiteral("SELECT COUNT(*) FROM (") + m_sql + QStringLiteral(") AS listed_rows"),
                           m_values)
                   .toLongLong());
}

QList<QStringList> SqlGridRowSource::rows(int first, int count)
{
    QVariantList values = m_values;
    values << count << first;
    QSqlQuery query =
        m_session.exec(m_sql + QStringLiteral(" ORDER BY ") + m_orderBy + QStringLiteral(" LIMIT ? OFFSET ?"), values);
    QList<QStringList> result;
    result.reserve(count);
    int number = first;
    while (query.next())
        result << m_formatter(query.record(), ++number);
    return result;
}

QStringList SqlGridRowSource::plainRow(const QSqlRecord &record, int rowNumber)
{
    QStringList cells;
    cells.reserve(record.count() + 1);
    cells << QString::number(rowNumber);
    for (int i = 0; i < record.count(); ++i)
        cells << record.value(i).toString();
    return cells;
}

} // namespace quenlar
