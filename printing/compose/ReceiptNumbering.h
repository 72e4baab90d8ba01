#pragma once
// Receipt numbers given when the print window closes: the treatments whose
// receipts were printed (sejyutu_t ids in the settings record's receipt
// record text) get one new number, the largest + 1, all in one transaction
// under the table's write lock, so two computers never give the same one;
// after a restore, past every number given before it too.

#include <QList>
#include <QString>

namespace quenlar {

class DbSession;

// The print kinds whose jobs are receipts.
bool IsReceiptKind(const QString &kind);
// The integer ids of a comma list; anything else in it is dropped.
QList<qint64> ReceiptIds(const QString &commaList);
// Gives every id the same new receipt number and returns it: 0 when there
// is no id, and 0 with nothing numbered when a treatment among them was
// deleted on another computer meanwhile. Throws DatabaseError
// ("ロールバックしました:" …) after rolling back.
qint64 GiveReceiptNumber(DbSession &session, const QList<qint64> &ids);

inline const QString kReceiptQuestion = QStringLiteral("施術記録に領収書を発行したことを記録しますか");

} // namespace quenlar
