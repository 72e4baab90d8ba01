// The list editor's rows, edits, speech and writes.
#include "core/admin/SelectionListEditor.h"

#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"

namespace quenlar {

namespace {
// The first stored entry's str is searched for this text to detect a leading 登録なし entry, and that
// row speaks only this text.
const QString kNoneText = QStringLiteral("登録なし");

// Only these three fields take a typed correction; the no, chk, key and jyotai cells are changed
// by their own commands or not at all.
bool isTextField(const QString &field)
{
    return field == u"furi" || field == u"str" || field == u"kingaku";
}

// Digits of a typed amount ("0" when none), full-width digits read as ASCII.
int amountOf(const QString &text)
{
    // Every non-digit is dropped, so "１２００円" gives 1200; QString::toInt returns 0 when the digits
    // overflow an int.
    QString digits;
    for (const QChar c : ToAsciiForms(text))
        if (c.isDigit())
            digits += c;
    return digits.isEmpty() ? 0 : digits.toInt();
}

// What an amount column holds on both engines (a 32-bit INTEGER).
constexpr qint64 kLargestAmount = 2147483647;
} // namespace

QString listRowStateWord(ListRowState state)
{
    switch (state) {
    case ListRowState::Stored: return QStringLiteral("既存");
    case ListRowState::New: return QStringLiteral("新規");
    case ListRowState::Corrected: return QStringLiteral("訂正");
    case ListRowState::Deleted: return QStringLiteral("削除");
    case ListRowState::None: break;
    }
    return QString();
}

SelectionListEditor::SelectionListEditor(const ListEditorRequest &request)
    : m_request(request)
    , m_columns(request.columnList())
{
    // A new editor starts with one row without a state, so the grid has a row even before load
    // runs.
    resetToPlaceholder();
}

void SelectionListEditor::load(const QList<ListEditorRow> &stored)
{
    // Both the row list and the by-idno copy are rebuilt, so loading again discards every unsaved
    // edit.
    m_rows.clear();
    m_loaded.clear();
    for (ListEditorRow row : stored) {
        // Each loaded row is set to Stored, whatever state it arrived with.
        row.state = ListRowState::Stored;
        m_rows << row;
        m_loaded.insert(row.idno, row);
    }
    // The test is containment in the first entry's str only; a 登録なし text further down is an
    // ordinary row.
    m_leadingNone = !m_rows.isEmpty() && m_rows.first().str.contains(kNoneText);
    if (m_rows.isEmpty())
        resetToPlaceholder();
    m_changed = false;
}

void SelectionListEditor::resetToPlaceholder()
{
    // One default row: state None, idno 0 and no text.
    m_rows = {ListEditorRow{}};
    m_leadingNone = false;
}

int SelectionListEditor::columnOf(const QString &field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).field == field)
            return i;
    return -1;
}

bool SelectionListEditor::isPlaceholder() const
{
    // Only a single row whose state is None counts; add replaces that row rather than appending
    // beside it.
    return m_rows.size() == 1 && m_rows.first().state == ListRowState::None;
}

QString SelectionListEditor::numberText(int row) const
{
    if (row < 1 || row > m_rows.size())
        return QString();
    if (m_rows.at(row - 1).state == ListRowState::None)
        return m_request.details ? QStringLiteral("未登録") : QString();
    // A leading 登録なし row shifts the count down by one: row 1 reads 0 and row 3 reads 2; without
    // it, row 3 reads 3.
    return QString::number(row - (m_leadingNone ? 1 : 0));
}

QString SelectionListEditor::cellText(int row, int column) const
{
    if (row < 1 || row > m_rows.size() || column < 0 || column >= m_columns.size())
        return QString();
    const ListEditorRow &r = m_rows.at(row - 1);
    const QString &field = m_columns.at(column).field;
    // The no column is answered before the None check, so the placeholder's number cell still gets
    // numberText's 未登録 or empty text.
    if (field == u"no")
        return numberText(row);
    if (r.state == ListRowState::None)
        return QString();
    if (field == u"furi")
        return r.furi;
    if (field == u"str")
        return r.str;
    if (field == u"key")
        return r.key;
    if (field == u"kingaku")
        return QString::number(r.kingaku);
    if (field == u"jyotai")
        return listRowStateWord(r.state);
    return QString();
}

bool SelectionListEditor::canCorrect(int row, int column) const
{
    // The 登録なし row and the placeholder are never editable, whatever the column.
    if (row < 1 || row > m_rows.size() || isNoneRow(row) || column < 0 || column >= m_columns.size())
        return false;
    return m_rows.at(row - 1).state != ListRowState::None && isTextField(m_columns.at(column).field);
}

bool SelectionListEditor::canDelete(int row) const
{
    return row >= 1 && row <= m_rows.size() && !isNoneRow(row) && m_rows.at(row - 1).state != ListRowState::None;
}

bool SelectionListEditor::canMove() const
{
    // Counts the rows that have a state after the 登録なし entry; a single entry has nowhere to move.
    int movable = 0;
    for (int r = firstMovableRow(); r <= m_rows.size(); ++r)
        movable += m_rows.at(r - 1).state != ListRowState::None ? 1 : 0;
    return movable >= 2;
}

bool SelectionListEditor::canClearKey(int row) const
{
    if (!hasKeyColumn() || row < 1 || row > m_rows.size() || isNoneRow(row))
        return false;
    const ListEditorRow &r = m_rows.at(row - 1);
    // A row marked Deleted has no key to clear, even if it holds one.
    return !r.key.isEmpty() && r.state != ListRowState::Deleted && r.state != ListRowState::None;
}

QString SelectionListEditor::inputParameters(bool add, int row, int column) const
{
    // 追加 always edits column 1, the new row's first editable column; 訂正 edits the given column.
    const int edited = add ? 1 : column;
    const QString field = edited >= 0 && edited < m_columns.size() ? m_columns.at(edited).field : QString();
    const QString label = add ? QStringLiteral("選択名") : m_columns.value(column).title;
    const QString section = QStringLiteral("設定");
    QString text = QStringLiteral("[設定]\r\n");
    SetSectionValue(text, section, QStringLiteral("formcaption"), StripLineBreaks(label));
    SetSectionValue(text, section, QStringLiteral("labelcaption"), StripLineBreaks(label));
    // A correction starts from the cell's current text with line breaks removed; an addition
    // starts empty.
    SetSectionValue(text, section, QStringLiteral("text"), add ? QString() : StripLineBreaks(cellText(row, column)));
    // Amount cells get a numeric input with IME off, no length limit and only ASCII digits as
    // keys; every other field is text of up to 30 characters with IME on.
    if (field == u"kingaku") {
        SetSectionValue(text, section, QStringLiteral("type"), QStringLiteral("数値"));
        SetSectionValue(text, section, QStringLiteral("ime"), QStringLiteral("off"));
        SetSectionValue(text, section, QStringLiteral("max"), QString());
        SetSectionValue(text, section, QStringLiteral("keypress"), QStringLiteral("0123456789"));
    } else {
        SetSectionValue(text, section, QStringLiteral("type"), QStringLiteral("文字"));
        SetSectionValue(text, section, QStringLiteral("ime"), QStringLiteral("on"));
        SetSectionValue(text, section, QStringLiteral("max"), QStringLiteral("30"));
    }
    return text;
}

QString SelectionListEditor::refusalOf(bool add, int column, const QString &text) const
{
    const int edited = add ? 1 : column;
    // Only an amount column can refuse; text for any other field is always taken.
    if (edited < 0 || edited >= m_columns.size() || m_columns.at(edited).field != u"kingaku")
        return QString();
    QString digits;
    for (const QChar c : ToAsciiForms(text))
        if (c.isDigit())
            digits += c;
    // Leading zeros are dropped first, so "0000000000001" is not refused for its thirteen
    // characters.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    // The length test comes first, so more than ten digits is refused without relying on
    // toLongLong, which gives 0 on overflow; "2147483648" passes the length test but exceeds the
    // limit.
    if (digits.size() > 10 || digits.toLongLong() > kLargestAmount)
        return QStringLiteral("金額が大きすぎます。") + QString::number(kLargestAmount) + QStringLiteral("円までです。");
    return QString();
}

int SelectionListEditor::add(const QString &text)
{
    ListEditorRow row;
    row.state = ListRowState::New;
    // The value goes into the field of column 1: furi, kingaku, or str for anything else.
    const QString field = m_columns.value(1).field;
    const QString value = StripLineBreaks(text);
    if (field == u"furi")
        row.furi = value;
    else if (field == u"kingaku")
        row.kingaku = amountOf(value);
    else
        row.str = value;
    m_changed = true;
    // The first addition replaces the placeholder instead of appending, so no state-less row stays
    // beside an entry.
    if (isPlaceholder()) {
        m_rows[0] = row;
        return 1;
    }
    m_rows << row;
    return m_rows.size();
}

bool SelectionListEditor::correct(int row, int column, const QString &text)
{
    if (!canCorrect(row, column))
        return false;
    ListEditorRow &r = m_rows[row - 1];
    const QString &field = m_columns.at(column).field;
    const QString value = StripLineBreaks(text);
    if (field == u"furi")
        r.furi = value;
    else if (field == u"str")
        r.str = value;
    else
        r.kingaku = amountOf(value);
    // markCorrected turns only Stored into Corrected and leaves New and Deleted rows as they are,
    // but it always sets m_changed.
    markCorrected(row);
    return true;
}

void SelectionListEditor::markCorrected(int row)
{
    ListEditorRow &r = m_rows[row - 1];
    // A row marked for deletion stays marked; 削除クリア takes it back.
    if (r.state == ListRowState::Stored)
        r.state = ListRowState::Corrected;
    m_changed = true;
}

bool SelectionListEditor::toggleShown(int row)
{
    if (!canDelete(row))
        return false;
    // Each call flips the flag, so two calls restore it, but the row stays Corrected.
    m_rows[row - 1].chk = !m_rows.at(row - 1).chk;
    markCorrected(row);
    return true;
}

bool SelectionListEditor::setAccessKey(int row, QChar letter)
{
    // A letter outside A-Z, including a lower-case one, is refused rather than converted.
    if (!hasKeyColumn() || !canDelete(row) || m_rows.at(row - 1).state == ListRowState::Deleted
        || letter < u'A' || letter > u'Z')
        return false;
    m_rows[row - 1].key = letter;
    markCorrected(row);
    return true;
}

bool SelectionListEditor::clearAccessKey(int row)
{
    if (!canClearKey(row))
        return false;
    m_rows[row - 1].key.clear();
    markCorrected(row);
    return true;
}

QString SelectionListEditor::deleteWord(int row) const
{
    if (row < 1 || row > m_rows.size())
        return QStringLiteral("削除");
    switch (m_rows.at(row - 1).state) {
    case ListRowState::New: return QStringLiteral("行クリア");
    case ListRowState::Deleted: return QStringLiteral("削除クリア");
    default: return QStringLiteral("削除");
    }
}

int SelectionListEditor::applyDelete(int row)
{
    // A row that cannot be deleted leaves the cursor where it was.
    if (!canDelete(row))
        return row;
    ListEditorRow &r = m_rows[row - 1];
    switch (r.state) {
    case ListRowState::New:
        // A new row is removed outright because nothing is stored for it; deleting row 3 of 3
        // leaves the cursor on row 2, and deleting row 2 of 3 keeps it on row 2.
        if (m_rows.size() > 1) {
            m_rows.removeAt(row - 1);
            return qMin(row, int(m_rows.size()));
        }
        // The only row goes back to the placeholder, so nothing empty is stored.
        resetToPlaceholder();
        return 1;
    case ListRowState::Deleted:
        r.state = ListRowState::Stored;
        return row;
    default:
        // Stored and Corrected rows are only marked; writes turns the mark into a DELETE by idno.
        r.state = ListRowState::Deleted;
        m_changed = true;
        return row;
    }
}

QString SelectionListEditor::moveList(int row) const
{
    QStringList items;
    // Only movable rows that have a state are listed, so a picked position counts from the first
    // of them, as move expects.
    for (int r = firstMovableRow(); r <= m_rows.size(); ++r) {
        if (m_rows.at(r - 1).state == ListRowState::None)
            continue;
        // A comma in a name must not cut the picker's list.
        QString text = cellText(r, 1).replace(u',', QChar(0xFF0C));
        // Each item tells where the row lies relative to the one being moved: when row 3 moves,
        // row 2 ends in " の上" and row 4 in " の下".
        text += r == row ? QStringLiteral(" 現在の位置") : r < row ? QStringLiteral(" の上") : QStringLiteral(" の下");
        items << StripLineBreaks(text);
    }
    return items.join(u',');
}

int SelectionListEditor::move(int row, int position)
{
    // position counts movable rows from 1; with a leading 登録なし row, position 1 is grid row 2.
    const int target = position + (m_leadingNone ? 1 : 0);
    if (row < firstMovableRow() || row > m_rows.size() || target < firstMovableRow() || target > m_rows.size())
        return row;
    m_rows.move(row - 1, target - 1);
    // Every stored row becomes Corrected, since writes gives every row that is not deleted a new
    // sort number.
    for (ListEditorRow &r : m_rows)
        if (r.state == ListRowState::Stored)
            r.state = ListRowState::Corrected;
    m_changed = true;
    return target;
}

QList<ListWrite> SelectionListEditor::writes() const
{
    QList<ListWrite> writes;
    QList<ListWrite> deletions;
    // The 登録なし entry keeps its sort number, so the others go after it
    // and it still leads the list when it is read again.
    int counter = m_leadingNone ? qMax(1, m_rows.first().sortno + 1) : 1;
    for (int r = firstMovableRow(); r <= m_rows.size(); ++r) {
        const ListEditorRow &row = m_rows.at(r - 1);
        if (row.state == ListRowState::None)
            continue;
        if (row.state == ListRowState::Deleted) {
            // A deleted row that was never stored writes nothing.
            if (row.idno > 0)
                deletions << ListWrite{ListWrite::Delete, row, 0};
        } else if (row.idno <= 0) {
            writes << ListWrite{ListWrite::Insert, row, counter};
            counter += 1;
        } else {
            writes << ListWrite{ListWrite::Update, row, counter + 1, m_loaded.value(row.idno)};
            counter += 2;
        }
    }
    return writes + deletions;
}

QString SelectionListEditor::cellSpeech(int row, int column) const
{
    // The 登録なし row speaks only its text, whichever column is reached.
    if (isNoneRow(row))
        return kNoneText;
    if (column < 0 || column >= m_columns.size() || row < 1 || row > m_rows.size())
        return QString();
    const ListEditorColumn &c = m_columns.at(column);
    const ListEditorRow &r = m_rows.at(row - 1);
    if (c.field == u"no")
        return numberText(row);
    if (c.field == u"chk")
        return c.title + u' ' + SpokenCheckText(r.chk);
    if (c.field == u"key")
        return r.key.isEmpty() ? QStringLiteral(" ｱｸｾｽｷｰ ﾅｼ ") : QStringLiteral("ｱｸｾｽｷｰ ") + r.key;
    return c.title + u' ' + cellText(row, column);
}

QString SelectionListEditor::rowText(const QString &prefix, int row, int fromColumn) const
{
    if (isNoneRow(row))
        return prefix + u' ' + kNoneText;
    if (row < 1 || row > m_rows.size())
        return prefix;
    const ListEditorRow &r = m_rows.at(row - 1);
    QString text = prefix;
    // The last column, the state, is left out; stateSpeech speaks it on End.
    for (int column = qMax(0, fromColumn); column < m_columns.size() - 1; ++column) {
        const ListEditorColumn &c = m_columns.at(column);
        // The number follows the prefix with no blank before it.
        if (c.field == u"no")
            text += numberText(row);
        else if (c.field == u"chk")
            text += u' ' + c.title + u' ' + SpokenCheckText(r.chk);
        else if (c.field == u"key")
            text += r.key.isEmpty() ? QStringLiteral(" ｱｸｾｽｷｰ ﾅｼ ") : QStringLiteral(" ｱｸｾｽｷｰ ") + r.key;
        else
            text += u' ' + c.title + u' ' + cellText(row, column);
    }
    return text;
}

QString SelectionListEditor::stateSpeech(int row) const
{
    if (row < 1 || row > m_rows.size())
        return QString();
    return m_columns.last().title + u' ' + listRowStateWord(m_rows.at(row - 1).state);
}

} // namespace quenlar
