/*
 * Gives the treatments whose receipts were printed one shared receipt number. It first turns the
 * comma list into clean ids, then writes the same number into each id's sejyutu_t row inside one
 * AllOrNothing run.
 */
#include "printing/compose/ReceiptNumbering.h"

#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "platform/db/DbSession.h"

namespace quenlar {

bool IsReceiptKind(const QString &kind)
{
    return kind == QStringLiteral("領収設定") || kind == QStringLiteral("明細付領収設定");
}

// Keeps the first copy of each positive integer and drops everything else, so "3,3,x,-1,0,7" gives
// [3, 7].
QList<qint64> ReceiptIds(const QString &commaList)
{
    QList<qint64> ids;
    for (const QString &item : commaList.split(u',')) {
        bool ok = false;
        const qint64 id = item.toLongLong(&ok);
        // A duplicate would get the same number twice in the loop below, and mustChange on the
        // second update could see no change.
        if (ok && id > 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}

qint64 GiveReceiptNumber(DbSession &session, const QList<qint64> &ids)
{
    if (ids.isEmpty())
        return 0;
    qint64 number = 0;
    // One receipt printed for them all: all numbered, or none.
    AllOrNothing writes(session);
    const WriteAnswer answer = writes.run([&] {
        session.lockTableForWrite(QStringLiteral("sejyutu_t"));
        // After a restore the treatments may hold smaller numbers than
        // receipts already printed.
        number = qMax(session.nextNumber(QStringLiteral("sejyutu_t"), QStringLiteral("ryosyu")),
                      SettingsRows(session).receiptNumberMark() + 1);
        for (qint64 id : ids)
            writes.mustChange(QStringLiteral("UPDATE sejyutu_t SET ryosyu = ? WHERE sejyutuid = ?"), {number, id});
    });
    // A number is only reported when the run was stored. Any other answer returns 0, even though a
    // number was computed inside the run.
    return answer == WriteAnswer::Stored ? number : 0;
}

} // namespace quenlar
