/*
 * Runs direct etc_t reads that bypass the caches. The list name is bound as a value, and each row
 * is copied into a plain struct in the order the query returns.
 */
#include "core/data/SelectionListQueries.h"

#include "platform/db/DbSession.h"

#include <QSqlQuery>

namespace quenlar {

QList<EtcEntry> LoadEtcEntries(DbSession &session, const QString &listName, EtcEntryOrder order)
{
    QList<EtcEntry> entries;
    // The ORDER BY text is always one of two fixed literals, so only the bound list name comes
    // from the caller. idno breaks ties between equal furi or sortno values.
    const QString orderBy = order == EtcEntryOrder::Reading ? QStringLiteral("furi, idno") : QStringLiteral("sortno, idno");
    QSqlQuery query = session.exec(
        QStringLiteral("SELECT id, str, furi, key, chk FROM etc_t WHERE fi = ? ORDER BY ") + orderBy, {listName});
    while (query.next()) {
        EtcEntry e;
        e.id = query.value(0).toInt();
        e.str = query.value(1).toString();
        e.furi = query.value(2).toString();
        e.key = query.value(3).toString();
        // chk goes through toBoolTolerant, so the flag is read the same way as in the cached
        // lists.
        e.chk = toBoolTolerant(query.value(4));
        entries << e;
    }
    return entries;
}

QList<ShownTreatmentItem> ShownMlistaItems(DbSession &session)
{
    QSqlQuery rows = session.exec(
        QStringLiteral("SELECT id, str FROM etc_t WHERE fi=? AND chk=? ORDER BY sortno, idno"),
        {QStringLiteral("mlista"), true});
    QList<ShownTreatmentItem> items;
    while (rows.next())
        items << ShownTreatmentItem{rows.value(0).toInt(), rows.value(1).toString()};
    return items;
}

} // namespace quenlar
