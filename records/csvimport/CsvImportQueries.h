#pragma once
// The SQL of the CSV import: inserting the rows of a file in one transaction.

#include "platform/WorkSteps.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar {

class DbSession;

namespace csvimport {

// Inserts one record per row into the table, each value bound to its field
// (fields checked against the table's real columns); columns not imported
// keep the schema's empty values, a patient is active (kadouchk). One
// transaction: on an error nothing is stored and DatabaseError
// "ロールバックしました:" + the engine's message is thrown. step hears the
// rows done of all after each row; when it gives up (WorkCancelled) the
// transaction is rolled back and WorkCancelled goes on to the caller.
// Returns the number of rows inserted.
int insertRows(DbSession &session, const QString &table, const QStringList &fields,
               const QList<QStringList> &rows, const WorkStep &step = {});

} // namespace csvimport
} // namespace quenlar
