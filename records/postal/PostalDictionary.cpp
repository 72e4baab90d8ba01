/*
 * Keeps the state behind the postal-code dictionary window: three linked grids whose rows live in
 * m_rows and whose cursors live in m_row and m_column, each indexed by grid number minus one. Only
 * the prefecture rows are fixed. Selecting a new prefecture calls SigunView, which refills the
 * municipalities and chains to tiku_Vew for the first of them, which refills the districts and
 * ends in updateEdit. The movement methods are const and only compute a Move; the cursor changes
 * only when that result is passed to selectCell.
 */
#include "records/postal/PostalDictionary.h"

#include "core/helpers/TextHelpers.h"
#include "platform/KeyCodes.h"

namespace quenlar::postal {

namespace {

// Entries are separated by commas, each being a reading, a semicolon and a name. The order of
// entries fixes every prefecture number, so reordering or inserting an entry renumbers all those
// after it.
const char16_t kPrefectureList[] =
    u"ｱｲﾁｹﾝ;愛知県,ｱｵﾓﾘｹﾝ;青森県,ｱｷﾀｹﾝ;秋田県,ｲｼｶﾜｹﾝ;石川県,ｲﾊﾞﾗｷｹﾝ;茨城県,ｲﾜﾃｹﾝ;岩手県,ｴﾋﾒｹﾝ;愛媛県,"
    u"ｵｵｲﾀｹﾝ;大分県,ｵｵｻｶﾌ;大阪府,ｵｶﾔﾏｹﾝ;岡山県,ｵｷﾅﾜｹﾝ;沖縄県,ｶｶﾞﾜｹﾝ;香川県,ｶｺﾞｼﾏｹﾝ;鹿児島県,"
    u"ｶﾅｶﾞﾜｹﾝ;神奈川県,ｷﾞﾌｹﾝ;岐阜県,ｷｮｳﾄﾌ;京都府,ｸﾏﾓﾄｹﾝ;熊本県,ｸﾞﾝﾏｹﾝ;群馬県,ｺｳﾁｹﾝ;高知県,"
    u"ｻｲﾀﾏｹﾝ;埼玉県,ｻｶﾞｹﾝ;佐賀県,ｼｶﾞｹﾝ;滋賀県,ｼｽﾞｵｶｹﾝ;静岡県,ｼﾏﾈｹﾝ;島根県,ﾁﾊﾞｹﾝ;千葉県,"
    u"ﾄｳｷｮｳﾄ;東京都,ﾄｸｼﾏｹﾝ;徳島県,ﾄﾁｷﾞｹﾝ;栃木県,ﾄｯﾄﾘｹﾝ;鳥取県,ﾄﾔﾏｹﾝ;富山県,ﾅｶﾞｻｷｹﾝ;長崎県,"
    u"ﾅｶﾞﾉｹﾝ;長野県,ﾅﾗｹﾝ;奈良県,ﾆｲｶﾞﾀｹﾝ;新潟県,ﾋｮｳｺﾞｹﾝ;兵庫県,ﾋﾛｼﾏｹﾝ;広島県,ﾌｸｲｹﾝ;福井県,"
    u"ﾌｸｵｶｹﾝ;福岡県,ﾌｸｼﾏｹﾝ;福島県,ﾎｯｶｲﾄﾞｳ;北海道,ﾐｴｹﾝ;三重県,ﾐﾔｷﾞｹﾝ;宮城県,ﾐﾔｻﾞｷｹﾝ;宮崎県,"
    u"ﾔﾏｶﾞﾀｹﾝ;山形県,ﾔﾏｸﾞﾁｹﾝ;山口県,ﾔﾏﾅｼｹﾝ;山梨県,ﾜｶﾔﾏｹﾝ;和歌山県";

const QString kGridTitles[3] = {QStringLiteral("県別"), QStringLiteral("市・郡別"), QStringLiteral("地区別")};

bool validGrid(int grid)
{
    return grid >= PostalDictionary::PrefectureGrid && grid <= PostalDictionary::DistrictGrid;
}

// The kana a name begins with (hiragana, katakana, half-width katakana) as
// half-width katakana; empty when it begins with anything else.
QString leadingKana(const QString &name)
{
    // n stops at the first character outside the kana ranges: for two kana followed by a kanji
    // only the two kana are kept, and a name starting with a kanji gives an empty result.
    qsizetype n = 0;
    for (; n < name.size(); ++n) {
        const char16_t c = name.at(n).unicode();
        const bool hiragana = c >= 0x3041 && c <= 0x3096;
        const bool katakana = c >= 0x30A1 && c <= 0x30FC && c != 0x30FB;  // ー, not ・
        const bool halfWidth = c >= 0xFF66 && c <= 0xFF9F;
        if (!hiragana && !katakana && !halfWidth)
            break;
    }
    // Converted to katakana first, then to half-width, so hiragana and full-width katakana both
    // end in the half-width form that the built-in readings use.
    return LCMapText(LCMapText(name.left(n), LCMAP_KATAKANA), LCMAP_HALFWIDTH);
}

} // namespace

const QList<Prefecture> &prefectures()
{
    // Built on the first call and kept for the program's life; section(';', 1) takes everything
    // after the first semicolon as the name.
    static const QList<Prefecture> list = [] {
        QList<Prefecture> items;
        for (const QString &item : QString::fromUtf16(kPrefectureList).split(u','))
            items << Prefecture{item.section(u';', 0, 0), item.section(u';', 1)};
        return items;
    }();
    return list;
}

int prefectureNumber(const QString &name)
{
    const QList<Prefecture> &list = prefectures();
    // The result counts from 1, which leaves 0 free to mean a name that is not in the list.
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).name == name)
            return i + 1;
    return 0;
}

QString prefectureName(int kenno)
{
    return kenno >= 1 && kenno <= prefectures().size() ? prefectures().at(kenno - 1).name : QString();
}

PostalDictionary::PostalDictionary(PostalDictionaryQueries *queries)
    : m_queries(queries)
{
    // The other two grids stay empty until a prefecture row is selected.
    const QList<Prefecture> &list = prefectures();
    for (int i = 0; i < list.size(); ++i)
        m_rows[0] << GridRow{{list.at(i).name}, i + 1, list.at(i).reading};
}

const QList<GridRow> &PostalDictionary::rows(int grid) const
{
    // An invalid grid number falls back to the prefecture rows, so a list is always returned.
    return m_rows[validGrid(grid) ? grid - 1 : 0];
}

int PostalDictionary::cursorRow(int grid) const
{
    return validGrid(grid) ? m_row[grid - 1] : 0;
}

int PostalDictionary::cursorColumn(int grid) const
{
    return validGrid(grid) ? m_column[grid - 1] : 0;
}

QString PostalDictionary::gridTitle(int grid)
{
    return validGrid(grid) ? kGridTitles[grid - 1] : QString();
}

QString PostalDictionary::panelCaption()
{
    return QStringLiteral("郵便番号と住所");
}

QString PostalDictionary::nothingToAnswer()
{
    return QStringLiteral(" 登録なし");
}

void PostalDictionary::selectCell(int grid, int row, int column)
{
    if (!validGrid(grid) || row < 0 || row >= rows(grid).size())
        return;
    m_row[grid - 1] = row;
    // Clamped to the grid's columns: a column of 5 becomes 1 on the district grid and 0 on the
    // other two grids.
    m_column[grid - 1] = qBound(0, column, columnCount(grid) - 1);
    // A move within the row (Left, Right) keeps the grids to the right.
    const int number = m_rows[grid - 1].at(row).number;
    // Reselecting a row whose number is already shown refreshes only the edit, so the cursors of
    // the grids to the right are kept.
    if (grid == PrefectureGrid && number != m_shownKenno)
        SigunView(number);
    else if (grid == MunicipalityGrid && number != m_shownKuno)
        tiku_Vew(number);
    else
        updateEdit();
}

void PostalDictionary::SigunView(int kenno)
{
    m_shownKenno = kenno;
    // The cursor is reset together with the rows, so it never points past the new list.
    m_rows[1].clear();
    m_row[1] = 0;
    m_column[1] = 0;
    if (m_queries) {
        for (const Municipality &m : m_queries->municipalities(kenno))
            m_rows[1] << GridRow{{m.name}, m.kuno, m.reading};
    }
    // Municipality number 0 matches no district.
    tiku_Vew(m_rows[1].isEmpty() ? 0 : m_rows[1].constFirst().number);
}

void PostalDictionary::tiku_Vew(int kuno)
{
    m_shownKuno = kuno;
    m_rows[2].clear();
    m_row[2] = 0;
    m_column[2] = 0;
    // Without queries, or for municipality 0, the district grid stays empty and updateEdit clears
    // the edit.
    if (m_queries && kuno != 0) {
        for (const District &d : m_queries->districts(kuno))
            m_rows[2] << GridRow{{hyphenatedPostcode(d.postcode), d.name}, 0, d.reading};
    }
    updateEdit();
}

void PostalDictionary::updateEdit()
{
    m_editText.clear();
    if (!m_rows[2].isEmpty()) {
        const QStringList &cells = m_rows[2].at(m_row[2]).cells;
        // The edit shows the postcode cell, two spaces, then the area name.
        m_editText = cells.at(0) + QStringLiteral("  ") + cells.at(1);
    }
}

QString PostalDictionary::noMatch()
{
    return QStringLiteral("該当なし");
}

QString PostalDictionary::jumpReading(const GridRow &row)
{
    // The last cell is the name in every grid: the only cell for prefectures and municipalities,
    // and the second cell for districts.
    return row.reading.isEmpty() ? leadingKana(row.cells.constLast()) : row.reading;
}

QString PostalDictionary::rowReading(int grid, int row) const
{
    const GridRow &r = rows(grid).at(row);
    // Districts taken from a source without readings are read by their names.
    return r.reading.isEmpty() ? r.cells.constLast() : r.reading;
}

QString PostalDictionary::rowSpeech(int grid, int row) const
{
    if (grid == PrefectureGrid)
        return rowReading(grid, row);
    // Municipalities say their name before the reading; districts say their postcode before it.
    return rows(grid).at(row).cells.at(0) + u' ' + rowReading(grid, row);
}

QString PostalDictionary::cursorSpeech(int grid) const
{
    if (!validGrid(grid))
        return QString();
    return rows(grid).isEmpty() ? gridTitle(grid) : rowSpeech(grid, cursorRow(grid));
}

QString PostalDictionary::enterGrid(int grid)
{
    if (!validGrid(grid))
        return QString();
    m_focus = grid;
    if (rows(grid).isEmpty())
        return gridTitle(grid);
    const int row = cursorRow(grid);
    const QString postcode = grid == DistrictGrid ? rows(grid).at(row).cells.at(0) : QString();
    // Only the district grid adds its postcode; on the other grids two spaces separate the title
    // from the reading.
    return gridTitle(grid) + u' ' + postcode + u' ' + rowReading(grid, row);
}

QString PostalDictionary::buttonCaption(int button)
{
    switch (button) {
    case PostcodeButton: return QStringLiteral("郵便番号のみ");
    case AddressButton: return QStringLiteral("住所のみ");
    case PostcodeAndAddressButton: return QStringLiteral("郵便番号と住所");
    default: return QString();
    }
}

QString PostalDictionary::enterButton(int button)
{
    m_focus = button;
    return buttonCaption(button) + QStringLiteral(" ボタン");
}

QString PostalDictionary::enterEdit()
{
    m_focus = Edit;
    return panelCaption() + u' ' + m_editText;
}

PostalDictionary::Move PostalDictionary::GridUpDown(int grid, int key) const
{
    Move move;
    if (!validGrid(grid))
        return move;
    const int count = rows(grid).size();
    if (count == 0) {
        move.speech = gridTitle(grid);
        return move;
    }
    const int row = cursorRow(grid);
    QString prefix;
    // At either edge target stays on the current row, so the Move keeps the cursor where it is and
    // only adds the edge prefix.
    int target = row;
    if (key == VK_UP) {
        if (row == 0)
            prefix = QStringLiteral("ｳｴﾊｼ ");
        else
            target = row - 1;
    } else if (key == VK_DOWN) {
        if (row == count - 1)
            prefix = QStringLiteral("ｼﾀﾊｼ ");
        else
            target = row + 1;
    } else {
        return move;
    }
    move.row = target;
    move.column = cursorColumn(grid);
    move.speech = prefix + u' ' + rowSpeech(grid, target);
    return move;
}

PostalDictionary::Move PostalDictionary::GridLeftRigth(int grid, int key) const
{
    Move move;
    if (!validGrid(grid))
        return move;
    if (rows(grid).isEmpty()) {
        move.speech = gridTitle(grid);
        return move;
    }
    const int column = cursorColumn(grid);
    // On the one-column grids last is 0, so Left and Right both meet an edge; only the district
    // grid can move, between columns 0 and 1.
    const int last = columnCount(grid) - 1;
    QString edge;
    int target = column;
    if (key == VK_LEFT) {
        if (column == 0)
            edge = QStringLiteral("ﾋﾀﾞﾘﾊｼ ");
        else
            target = column - 1;
    } else if (key == VK_RIGHT) {
        if (column == last)
            edge = QStringLiteral("ﾐｷﾞﾊｼ ");
        else
            target = column + 1;
    } else {
        return move;
    }
    move.row = cursorRow(grid);
    move.column = target;
    // The reading said is the row's, whichever column the cursor is in; the district grid puts a
    // fixed word before it.
    move.speech = edge + (grid == DistrictGrid ? QStringLiteral("地区") : QString()) + u' '
                  + rowReading(grid, cursorRow(grid));
    return move;
}

std::optional<PostalDictionary::Move> PostalDictionary::kanaKeyCon(int grid, int key) const
{
    if (!validGrid(grid))
        return std::nullopt;
    const QString kana = KeyToKana(key);
    if (kana.isEmpty())
        return std::nullopt;
    const QList<GridRow> &list = rows(grid);
    if (list.isEmpty())
        return Move{-1, -1, gridTitle(grid)};
    const int row = cursorRow(grid);
    auto matches = [&](int r) { return jumpReading(list.at(r)).startsWith(kana.at(0)); };
    int found = -1;
    // Searching from the row below the cursor lets one key step through its matches: with matches
    // on rows 2 and 5 and the cursor on 2, the next press finds 5 and the press after that wraps
    // back to 2.
    for (int r = row + 1; r < list.size() && found < 0; ++r)
        if (matches(r))
            found = r;
    if (found < 0 && row != 0) {
        for (int r = 0; r < list.size() && found < 0; ++r)
            if (matches(r))
                found = r;
    }
    // On the last row the first search finds nothing and the second starts at the top.
    if (found < 0 && row == list.size() - 1) {
        for (int r = 0; r < list.size() && found < 0; ++r)
            if (matches(r))
                found = r;
    }
    // A key that finds nothing says so: silence would leave the operator guessing.
    if (found < 0)
        return Move{-1, -1, noMatch()};
    return Move{found, cursorColumn(grid), rowReading(grid, found)};
}

std::optional<PostalRequest::Answer> PostalDictionary::answer(int button) const
{
    // Every button needs a district row, so an empty district grid answers none of them.
    if (m_rows[2].isEmpty())
        return std::nullopt;
    const QStringList &district = m_rows[2].at(m_row[2]).cells;
    switch (button) {
    case PostcodeButton:
        return PostalRequest::Answer{district.at(0), QString()};
    case AddressButton:
        return PostalRequest::Answer{QString(), district.at(1)};
    case PostcodeAndAddressButton: {
        // Taken from the cursor rows of their grids and joined to the area name without any
        // separator.
        const QString prefecture = m_rows[0].at(m_row[0]).cells.at(0);
        const QString municipality = m_rows[1].isEmpty() ? QString() : m_rows[1].at(m_row[1]).cells.at(0);
        return PostalRequest::Answer{district.at(0), prefecture + municipality + district.at(1)};
    }
    default:
        return std::nullopt;
    }
}

} // namespace quenlar::postal
