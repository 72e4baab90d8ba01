/*
 * Stores a list grid's cell texts in blocks of kBlockRows rows, each block allocated when a cell
 * in it is first written, and keeps other roles (check state, ids, alignment) per cell in
 * m_extras, keyed by row in the high 32 bits and column in the low 32. A null string means no cell
 * was given; an empty string means a given empty cell. With a row source, each read or write of a
 * row first calls ensureLoaded, which fetches the block around that row once and records it in
 * m_loaded. setRows, setColumns, clearCells and setRowSource wrap their changes in the model's
 * insert, remove or reset signals.
 */
#include "core/widgets/SpokenGridModel.h"

#include "platform/db/DatabaseError.h"

#include <QDebug>

#include <exception>

namespace quenlar {

SpokenGridModel::SpokenGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int SpokenGridModel::rowCount(const QModelIndex &parent) const
{
    // The grid is flat: only the root has rows, so a view asking for children of a cell gets none.
    return parent.isValid() ? 0 : m_rows;
}

int SpokenGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

// Read-only lookup: a block never written is not allocated, and its rows come back as null, which
// callers treat as rows without cells. Callers check the row range first.
QStringList *SpokenGridModel::cellsOf(int row) const
{
    Block *block = m_blocks[size_t(row / kBlockRows)].get();
    return block ? &(*block)[size_t(row % kBlockRows)] : nullptr;
}

// Write lookup: allocates the row's block on first use, so only blocks that hold a written row
// take memory.
QStringList &SpokenGridModel::cellsAt(int row) const
{
    std::unique_ptr<Block> &block = m_blocks[size_t(row / kBlockRows)];
    if (!block)
        block = std::make_unique<Block>();
    return (*block)[size_t(row % kBlockRows)];
}

void SpokenGridModel::ensureLoaded(int row) const
{
    // Does nothing without a source, for rows outside the source's count (rows added later by
    // setRows are marked loaded), or for rows already fetched.
    if (!m_source || row < 0 || row >= int(m_loaded.size()) || m_loaded[row])
        return;
    const int asked = m_source->blockRows();
    // The source's block size is used only if it divides kBlockRows, otherwise kBlockRows itself.
    // With a block of 50 rows and 120 rows in all, row 123 is out of range; row 110 fetches rows
    // 100 to 119 (first 100, count min(50, 20)).
    const int block = asked > 0 && kBlockRows % asked == 0 ? asked : kBlockRows;
    const int first = row - row % block;
    const int count = qMin(block, int(m_loaded.size()) - first);
    // The rows are marked before the fetch, so a read made while the source is working does not
    // fetch them again. After a failure they stay marked and empty, so painting does not retry on
    // every repaint.
    for (int r = first; r < first + count; ++r)
        m_loaded[r] = true;
    QList<QStringList> rows;
    try {
        rows = m_source->rows(first, count);
    } catch (const std::exception &e) {
        // Painting and speech go on with empty rows; the window may ask.
        m_fetchError = QString::fromUtf8(e.what());
        qWarning("list grid: rows could not be fetched");
        // Rows a server did not answer for are asked for again once it does.
        if (m_fetchError == kServerNoAnswer)
            for (int r = first; r < first + count; ++r)
                m_loaded[r] = false;
        return;
    }
    // A source that returns fewer rows than asked leaves the rest loaded and empty. Rows beyond
    // count are ignored.
    for (int i = 0; i < rows.size() && i < count; ++i) {
        QStringList &cells = cellsAt(first + i);
        // A cell set before its row arrived wins over the fetched one.
        QStringList fetched = rows.at(i);
        // This happens when a cell is written after a no-answer failure reset its row: the written
        // text survives the later fetch.
        for (int c = 0; c < cells.size() && c < fetched.size(); ++c)
            if (!cells.at(c).isNull())
                fetched[c] = cells.at(c);
        cells = fetched;
    }
}

bool SpokenGridModel::isLoaded(int row) const
{
    if (row < 0 || row >= m_rows)
        return false;
    // Without a source, every row in range counts as loaded.
    return !m_source || m_loaded[row];
}

QString SpokenGridModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return QString();
    ensureLoaded(row);
    const QStringList *cells = cellsOf(row);
    // A column past the row's stored list gives a null text, the same as a cell never given.
    return cells ? cells->value(column) : QString();
}

bool SpokenGridModel::hasCell(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return false;
    ensureLoaded(row);
    const QStringList *cells = cellsOf(row);
    // A cell also exists when it has only other roles, such as a check state without text.
    return (cells && column < cells->size() && !cells->at(column).isNull())
           || m_extras.contains(cellKey(row, column));
}

void SpokenGridModel::setText(int row, int column, const QString &text)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    ensureLoaded(row);
    QStringList &cells = cellsAt(row);
    while (cells.size() <= column)
        cells.append(QString());
    // An empty text is still a cell that was given.
    cells[column] = text.isNull() ? QStringLiteral("") : text;
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

QVariant SpokenGridModel::value(int row, int column, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const QString t = text(row, column);
        // A null text becomes an invalid variant, the model's form of the table widget's missing
        // item.
        return t.isNull() ? QVariant() : QVariant(t);
    }
    const auto extras = m_extras.constFind(cellKey(row, column));
    if (extras != m_extras.constEnd() && extras->contains(role))
        return extras->value(role);
    // A per-cell alignment in m_extras wins over the column's alignment. A column alignment of 0
    // means none is set.
    if (role == Qt::TextAlignmentRole && m_columnAlignments.value(column) != 0)
        return m_columnAlignments.at(column);
    return QVariant();
}

void SpokenGridModel::setRowTexts(int first, const QList<QStringList> &rows)
{
    // Grows the grid when the rows run past its end. Each row is loaded before it is overwritten,
    // so no later fetch adds to the texts given here. Lists longer than the column count are cut.
    if (first < 0 || rows.isEmpty())
        return;
    if (first + rows.size() > m_rows)
        setRows(first + int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const int row = first + i;
        ensureLoaded(row);
        QStringList &cells = cellsAt(row);
        cells = rows.at(i);
        if (cells.size() > m_columns)
            cells.resize(m_columns);
        // An empty text is still a cell that was given.
        for (QString &text : cells)
            if (text.isNull())
                text = QStringLiteral("");
    }
    // qMax keeps the last column at 0 for a grid with no columns.
    Q_EMIT dataChanged(index(first, 0), index(first + int(rows.size()) - 1, qMax(0, m_columns - 1)),
                       {Qt::DisplayRole, Qt::EditRole});
}

void SpokenGridModel::setColumnAlignment(int column, int alignment)
{
    if (column < 0)
        return;
    if (m_columnAlignments.size() <= column)
        m_columnAlignments.resize(column + 1);
    m_columnAlignments[column] = alignment;
    // Stored even for columns not yet present, so a column added later already has its alignment.
    if (m_rows > 0 && column < m_columns)
        Q_EMIT dataChanged(index(0, column), index(m_rows - 1, column), {Qt::TextAlignmentRole});
}

void SpokenGridModel::setValue(int row, int column, int role, const QVariant &value)
{
    // Text roles go to setText, so text always lives in the blocks and never in m_extras.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        setText(row, column, value.toString());
        return;
    }
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    ensureLoaded(row);
    const quint64 key = cellKey(row, column);
    // An invalid value clears that role. A key left with no roles is removed, so flags and hasCell
    // stop seeing the cell.
    if (value.isValid()) {
        m_extras[key].insert(role, value);
    } else if (m_extras.contains(key)) {
        m_extras[key].remove(role);
        if (m_extras[key].isEmpty())
            m_extras.remove(key);
    }
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at, {role});
}

void SpokenGridModel::removeCell(int row, int column)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return;
    ensureLoaded(row);
    QStringList *cells = cellsOf(row);
    // Setting the text to null, and dropping all its roles, makes the cell absent again, not
    // empty.
    if (cells && column < cells->size())
        (*cells)[column] = QString();
    m_extras.remove(cellKey(row, column));
    const QModelIndex at = index(row, column);
    Q_EMIT dataChanged(at, at);
}

QVariant SpokenGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    return value(index.row(), index.column(), role);
}

bool SpokenGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid())
        return false;
    setValue(index.row(), index.column(), role, value);
    return true;
}

QVariant SpokenGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return hasTitle(section) ? QVariant(m_titles.at(section)) : QVariant(QString::number(section + 1));
    return QString::number(section + 1);
}

Qt::ItemFlags SpokenGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No cell is editable from the view. Only cells holding a check state can be checked.
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_extras.value(cellKey(index.row(), index.column())).contains(Qt::CheckStateRole))
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void SpokenGridModel::setRows(int rows)
{
    rows = qMax(0, rows);
    const int now = m_rows;
    if (rows == now)
        return;
    if (rows > now) {
        beginInsertRows(QModelIndex(), now, rows - 1);
        m_rows = rows;
        m_blocks.resize(blocksFor(rows));
        // Rows added beyond the source's count are marked loaded, so they are never fetched from
        // it.
        if (m_source)
            m_loaded.resize(rows, true);
        endInsertRows();
        return;
    }
    beginRemoveRows(QModelIndex(), rows, now - 1);
    // Rows let go in the last block kept must come back empty.
    for (int r = rows; r < now && r % kBlockRows != 0; ++r)
        if (QStringList *cells = cellsOf(r))
            *cells = QStringList();
    m_rows = rows;
    m_blocks.resize(blocksFor(rows));
    if (m_source)
        m_loaded.resize(rows);
    for (auto it = m_extras.begin(); it != m_extras.end();) {
        // Removes the roles of removed rows, found by the row in the key's high 32 bits.
        if (int(it.key() >> 32) >= rows)
            it = m_extras.erase(it);
        else
            ++it;
    }
    endRemoveRows();
}

void SpokenGridModel::setColumns(int columns)
{
    columns = qMax(0, columns);
    if (columns == m_columns)
        return;
    // Growing only raises the count; a row's list grows when a cell is written.
    if (columns > m_columns) {
        beginInsertColumns(QModelIndex(), m_columns, columns - 1);
        m_columns = columns;
        endInsertColumns();
        return;
    }
    beginRemoveColumns(QModelIndex(), columns, m_columns - 1);
    m_columns = columns;
    for (const std::unique_ptr<Block> &block : m_blocks) {
        if (!block)
            continue;
        for (QStringList &cells : *block)
            if (cells.size() > columns)
                cells.resize(columns);
    }
    if (m_titles.size() > columns)
        m_titles.resize(columns);
    for (auto it = m_extras.begin(); it != m_extras.end();) {
        // Removes the roles of removed columns, found by the column in the key's low 32 bits.
        if (int(it.key() & 0xffffffffu) >= columns)
            it = m_extras.erase(it);
        else
            ++it;
    }
    endRemoveColumns();
}

void SpokenGridModel::setTitle(int column, const QString &title)
{
    if (column < 0)
        return;
    // Setting a title past the last column adds columns up to it.
    if (column >= m_columns)
        setColumns(column + 1);
    while (m_titles.size() <= column)
        m_titles.append(QString());
    m_titles[column] = title.isNull() ? QStringLiteral("") : title;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

void SpokenGridModel::clearCells()
{
    // Drops the source and every text and role. Row and column counts, titles and column
    // alignments stay.
    beginResetModel();
    m_source.reset();
    m_loaded.clear();
    m_blocks.clear();
    m_blocks.resize(blocksFor(m_rows));
    m_extras.clear();
    endResetModel();
}

void SpokenGridModel::setRowSource(std::shared_ptr<GridRowSource> source)
{
    // Replaces all texts and roles. The row count comes from the source, and if the source fails
    // to give its count, the grid has no rows and the error is kept. Titles and column alignments
    // stay.
    beginResetModel();
    m_extras.clear();
    m_fetchError.clear();
    m_source = std::move(source);
    int rows = 0;
    if (m_source) {
        try {
            rows = qMax(0, m_source->rowCount());
        } catch (const std::exception &e) {
            m_fetchError = QString::fromUtf8(e.what());
        }
    }
    m_rows = rows;
    m_blocks.clear();
    m_blocks.resize(blocksFor(rows));
    // Every row of the source starts unfetched. Without a source the flags stay empty.
    m_loaded.assign(m_source ? size_t(rows) : 0, false);
    endResetModel();
}

} // namespace quenlar
