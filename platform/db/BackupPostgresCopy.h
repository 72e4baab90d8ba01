#pragma once
// The rows of one table streamed with PostgreSQL's COPY: from a backup file
// into the server, read through SQLite's own calls, and from the server into
// a backup file, split on one thread while another writes them.

#include "platform/db/BackupProgressMeter.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace quenlar::backup {

// Where the rows a lane copies are counted, and whether it is to stop: the
// main thread tells the meter itself; a second lane adds its rows to the
// meter's count in blocks and stops when the main thread gives up.
struct LaneTally {
    ProgressMeter &meter;
    bool tellsMeter = true;
    const std::atomic<bool> *stop = nullptr;
    qint64 pending = 0;

    void rows(int count)
    {
        if (tellsMeter) {
            meter.rowsCopied(count);
        } else if ((pending += count) >= 4096) {
            meter.rowsCopiedElsewhere(pending);
            pending = 0;
        }
    }
    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
};

// Copies the rows of one table of a backup file into PostgreSQL with COPY,
// read through SQLite's own calls: the restore's rows never pass through a
// bound statement each.
void copyTableIntoPostgres(DbSession &file, DbSession &to, const TableDef &table, const QStringList &allColumns,
                           ProgressMeter &meter);

// Copies the rows of one PostgreSQL table into the backup file: COPY sends
// every column in its text format in the server's own row order (sorting a
// large table costs the server more than the whole copy). One thread reads
// and splits the rows while this one writes them, integers as numbers and
// flags as 1/0, so SQLite makes no conversion of its own.
void copyTableFromPostgres(DbSession &from, DbSession &file, const TableDef &table, const QStringList &columns,
                           LaneTally &tally);

} // namespace quenlar::backup
