/*
 * Reads the operation log through the shared DbSession. rows hands the grid a SqlGridRowSource
 * that turns each record into cells with logRowCells. previousDate and nextDate find the nearest
 * logged date outside a period with a single MAX or MIN. settings and changeSettings read and
 * rewrite the viewer's settings kept in memo1 of the auxiliary-definition row.
 */
#include "core/admin/OperationLogQueries.h"

#include "core/data/SettingsRows.h"
#include "core/data/SqlGridRowSource.h"
#include "platform/db/DbSession.h"

namespace quenlar {

std::shared_ptr<GridRowSource> OperationLogQueries::rows(int from, int to)
{
    // Every column in the order: rows logged in the same second keep one
    // place from block to block. A row without a time comes first on both
    // engines (they differ on where NULL goes).
    return std::make_shared<SqlGridRowSource>(
        m_session,
        QStringLiteral("SELECT id, namae, s1, hizuke, gikoku, s2, s3 FROM log_t WHERE hizuke >= ? AND hizuke <= ?"),
        QStringLiteral("hizuke, gikoku NULLS FIRST, id, namae, s1, s2, s3"), QVariantList{from, to},
        [](const QSqlRecord &r, int n) {
            // n is the row number the source supplies and becomes column 0. Record fields 0 to 6
            // map to id, name, s1, date, time, computer and operation, matching the SELECT order.
            return logRowCells(n, r.value(0).toLongLong(), r.value(1).toString(), r.value(2).toString(),
                               r.value(3).toInt(), r.value(4).toLongLong(), r.value(5).toString(),
                               r.value(6).toString());
        });
}

int OperationLogQueries::previousDate(int from)
{
    // When no earlier row exists the MAX is empty and comes back as 0. The window reads 0 (or
    // less) as "no more".
    return m_session.scalar(QStringLiteral("SELECT MAX(hizuke) FROM log_t WHERE hizuke < ?"), {from}).toInt();
}

int OperationLogQueries::nextDate(int to)
{
    return m_session.scalar(QStringLiteral("SELECT MIN(hizuke) FROM log_t WHERE hizuke > ?"), {to}).toInt();
}

LogViewSettings OperationLogQueries::settings()
{
    return parseLogViewSettings(SettingsRows(m_session).firstText(settingkey::AuxDefinition, QStringLiteral("memo1")));
}

LogViewSettings OperationLogQueries::changeSettings(const std::function<void(LogViewSettings &)> &change)
{
    // The change works on the text passed in at the moment of storing, not on the caller's copy. A
    // key set elsewhere since the last read is therefore parsed and written back unchanged.
    const auto stored = SettingsRows(m_session).changeFirstText(
        settingkey::AuxDefinition, QStringLiteral("memo1"),
        [&](const QString &text) {
            LogViewSettings settings = parseLogViewSettings(text);
            change(settings);
            return logViewSettingsText(settings);
        },
        true);
    // Without a stored text the empty string parses to the defaults, with every key read as 1 and
    // seconds on.
    return parseLogViewSettings(stored.value_or(QString()));
}

} // namespace quenlar
