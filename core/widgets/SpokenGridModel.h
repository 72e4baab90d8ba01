#pragma once
// The cells of a spoken grid: a table model that keeps one text per cell
// (no item object each), the column titles, and the few cells that carry
// more (a check box, an id). Rows of a row source are fetched in blocks
// when they are first shown or read, so a list of any size opens at once.
//
// Indexing here is the model's: row 0 is the first record (the grid adds
// the title row above it).

#include "core/data/GridRowSource.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QMap>

#include <array>
#include <memory>
#include <vector>

namespace quenlar {

class SpokenGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit SpokenGridModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRows(int rows);
    void setColumns(int columns);

    // A cell's text; a null text for a cell never given.
    QString text(int row, int column) const;
    void setText(int row, int column, const QString &text);
    // True when the cell was given a text or any other value.
    bool hasCell(int row, int column) const;
    QVariant value(int row, int column, int role) const;
    void setValue(int row, int column, int role, const QVariant &value);
    // Removes the cell (its text and every other value).
    void removeCell(int row, int column);
    // The texts of rows from first on (each from column 0; a null text
    // becomes an empty one), the rows added as needed; one change signal for
    // them all, as a whole list is filled at once.
    void setRowTexts(int first, const QList<QStringList> &rows);
    // The alignment of a column's cells that have none of their own (0: none).
    void setColumnAlignment(int column, int alignment);

    QString title(int column) const { return m_titles.value(column); }
    bool hasTitle(int column) const { return column < m_titles.size() && !m_titles.at(column).isNull(); }
    void setTitle(int column, const QString &title);

    // Every cell emptied; the row and column counts stay; a row source is let go.
    void clearCells();

    // Shows the rows of the source (its row count becomes the model's).
    void setRowSource(std::shared_ptr<GridRowSource> source);
    std::shared_ptr<GridRowSource> rowSource() const { return m_source; }
    // True when the row's cells are in memory (always without a source).
    bool isLoaded(int row) const;
    // The message of the last failed fetch (empty when none failed).
    QString fetchError() const { return m_fetchError; }

    static constexpr int kBlockRows = 256;

private:
    using Extras = QMap<int, QVariant>;
    // The rows' cells in blocks of kBlockRows, a block made when one of its
    // rows is first given a cell or fetched: rows never shown cost nothing
    // but their block's pointer.
    using Block = std::array<QStringList, kBlockRows>;
    static quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }
    static size_t blocksFor(int rows) { return size_t((rows + kBlockRows - 1) / kBlockRows); }
    // The row's cells; null when its block was never made.
    QStringList *cellsOf(int row) const;
    // The row's cells, its block made if need be.
    QStringList &cellsAt(int row) const;
    void ensureLoaded(int row) const;

    int m_rows = 0;
    int m_columns = 0;
    QStringList m_titles;
    mutable std::vector<std::unique_ptr<Block>> m_blocks;
    mutable std::vector<bool> m_loaded;      // per row, only with a source
    QHash<quint64, Extras> m_extras;         // roles beyond the text
    QList<int> m_columnAlignments;
    std::shared_ptr<GridRowSource> m_source;
    mutable QString m_fetchError;
};

} // namespace quenlar
