#pragma once
// The reads of the operation log viewer: the log rows of a period, given to
// the grid block by block, the nearest logged date before or after a
// period (one MAX / MIN each), and the viewer's settings row.

#include "core/admin/OperationLog.h"
#include "core/data/GridRowSource.h"

#include <functional>
#include <memory>

namespace quenlar {

class DbSession;

class OperationLogQueries
{
public:
    explicit OperationLogQueries(DbSession &session) : m_session(session) {}

    // The rows whose date lies in from..to by date and time, as grid cells.
    std::shared_ptr<GridRowSource> rows(int from, int to);
    // The latest logged date before from / the earliest after to; 0 for none.
    int previousDate(int from);
    int nextDate(int to);

    LogViewSettings settings();
    // Kept in the '補助定義' row, made when there is none. Changes the settings as stored now, so a value another computer set
    // since this one read them stays; the settings stored come back.
    LogViewSettings changeSettings(const std::function<void(LogViewSettings &)> &change);

private:
    DbSession &m_session;
};

} // namespace quenlar
