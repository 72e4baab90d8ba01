#pragma once
// The postal-code dictionary window's logic without widgets (TYoubin1F):
// the built-in prefecture list in kana order, the rows of the three linked
// grids (prefectures, municipalities, districts) with their cursors, what
// entering a grid and moving in it says, the kana jump, and the answers of
// the three buttons. The window mirrors the rows and cursors kept here.
//
// Until the prefecture cursor first moves the municipality and district
// grids have no rows: everything done on an empty grid says its title alone
// and reads no row.

#include "core/data/RecordWindowRequests.h"
#include "records/postal/PostalDictionaryQueries.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quenlar::postal {

struct Prefecture {
    QString reading;  // half-width katakana
    QString name;
};
// The 47 prefectures in kana order; a prefecture's number (kenno) is its
// position from 1 (1 = 愛知県, 26 = 東京都, 40 = 北海道, 47 = 和歌山県).
const QList<Prefecture> &prefectures();
// The number of a prefecture by its name; 0 when there is none of that name.
int prefectureNumber(const QString &name);
QString prefectureName(int kenno);

// One row of a grid: its cells, and the entry beside it.
struct GridRow {
    QStringList cells;
    int number = 0;    // prefecture: kenno; municipality: kuno; district: unused
    QString reading;
};

class PostalDictionary
{
public:
    // The grids by their Tag; the focus numbers of the edit and the buttons.
    enum Focus { PrefectureGrid = 1, MunicipalityGrid = 2, DistrictGrid = 3, Edit = 4,
                 PostcodeButton = 5, AddressButton = 6, PostcodeAndAddressButton = 7 };

    // The queries may be null: the grids to the right then stay empty.
    explicit PostalDictionary(PostalDictionaryQueries *queries);

    const QList<GridRow> &rows(int grid) const;
    int columnCount(int grid) const { return grid == DistrictGrid ? 2 : 1; }
    // The cursor row (0 on an empty grid) and column.
    int cursorRow(int grid) const;
    int cursorColumn(int grid) const;
    QString editText() const { return m_editText; }
    int focus() const { return m_focus; }

    static QString gridTitle(int grid);
    static QString panelCaption();
    // The caption of a button by its focus number (empty for any other).
    static QString buttonCaption(int button);

    // The cursor of a grid moved to (row, column), by key or by the mouse:
    // the prefecture grid refills the municipalities, the municipality grid
    // the districts, the district grid the edit. Rows outside the grid are ignored.
    void selectCell(int grid, int row, int column = 0);
    // Fill the municipalities of a prefecture / the districts of a municipality.
    void SigunView(int kenno);
    void tiku_Vew(int kuno);

    // What entering a control says; the focus number follows the control.
    QString enterGrid(int grid);
    QString enterEdit();
    // What the cursor row says after a move the grid made itself (a page
    // key, the mouse): the row as Up and Down read it, the title when empty.
    QString cursorSpeech(int grid) const;
    // A button says itself as every button of the system does: the
    // operator has no screen reader to read it.
    QString enterButton(int button);

    // A key's effect on a grid: the cell the cursor goes to (row -1 when it
    // stays) and what is said. The caller moves the cursor with selectCell.
    struct Move {
        int row = -1;
        int column = -1;
        QString speech;
    };
    // Up and Down (Windows key numbers).
    Move GridUpDown(int grid, int key) const;
    // Left and Right.
    Move GridLeftRigth(int grid, int key) const;
    // A kana key: the next row whose reading (jumpReading) begins with the
    // key's kana, wrapping to the first row; the row found says its reading,
    // or its name where it has none. No row found: row -1 and noMatch()
    // said. Nullopt for a key without kana.
    std::optional<Move> kanaKeyCon(int grid, int key) const;
    static QString noMatch();
    // What the kana jump matches: the row's reading; where the dictionary
    // gives none (districts made from a source without readings), the kana
    // its name begins with as half-width katakana, empty for a name that
    // begins with a kanji.
    static QString jumpReading(const GridRow &row);

    // What a button hands back: the code alone, the district alone, or the
    // code and prefecture + municipality + district. Nullopt while the
    // district grid has no row.
    std::optional<PostalRequest::Answer> answer(int button) const;
    // Said when a button has nothing to hand back.
    static QString nothingToAnswer();

private:
    QString rowReading(int grid, int row) const;
    QString rowSpeech(int grid, int row) const;
    void updateEdit();

    PostalDictionaryQueries *m_queries = nullptr;
    QList<GridRow> m_rows[3];
    int m_row[3] = {0, 0, 0};
    int m_column[3] = {0, 0, 0};
    int m_shownKenno = 0;  // whose municipalities the second grid holds
    int m_shownKuno = 0;   // whose districts the third grid holds
    int m_focus = PrefectureGrid;
    QString m_editText;
};

} // namespace quenlar::postal
