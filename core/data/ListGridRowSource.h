#pragma once
// Rows already read, handed to a list grid block by block as it shows or
// reads them: a list read whole at once is not put into the grid cell by
// cell, each cell an update of the view.

#include "core/data/GridRowSource.h"

#include <utility>

namespace quenlar {

class ListGridRowSource final : public GridRowSource
{
public:
    // Each row from column 0 (the row number) on.
    explicit ListGridRowSource(QList<QStringList> rows) : m_rows(std::move(rows)) {}
    int rowCount() override { return int(m_rows.size()); }
    QList<QStringList> rows(int first, int count) override { return m_rows.mid(first, count); }

private:
    QList<QStringList> m_rows;
};

} // namespace quenlar
