#pragma once
// The preview sheet's rules without widgets: its menu and Tags, its column
// fields, the order of its rows, its captions and what its settings
// commands say.

#include "core/listwindows/ListTables.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quenlar::csvimport {

using MenuTableItem = TableMenuItem;

// What the sheet lists; its caption starts with it.
inline const QString kPreviewTypeWord = QStringLiteral("CSVデータ確認");

// Tags of the sheet's commands.
enum PreviewTag {
    ExportTag = 1,
    MarkAllTag = 2,
    UnmarkAllTag = 3,
    InitialAllTag = 4,
    InitialNoneTag = 5,
    SortReadingTag = 6,
    SortIdTag = 7,
    OpenFolderTag = 10,
    CloseTag = 99,
};

// The fixed menu; the enlargement (Tags 51-58) and colour (61-68) items
// are filled into "show1" and "show2" at run time.
const QList<MenuTableItem> &PreviewMenuTable();

// The field of each column, joined by ",": "no" for the number column
// (unless the fields name one), then the imported fields. The widths are
// looked up by these names.
QString previewFieldList(const QStringList &fields);

// The order of the rows (indexes into rows): by the reading in
// readingColumn (as kana, rows of the same reading in their order), or by
// the number in column 0 (a mark "C" after it ignored). A column outside
// the rows sorts by number.
QList<int> previewOrder(const QList<QStringList> &rows, int readingColumn, bool byReading);

// "CSVデータ確認一覧表 n件".
QString previewCaption(int rowCount);
// The caption after marking or unmarking every row.
QString previewMarkAllCaption(int rowCount, int markedCount);
// Alignment of a column by its field: 1 left, 2 centre, 3 right.
int previewAlignment(const QString &field);

QString initialChoiceAnnouncement(bool all);
QString sortAnnouncement(bool byReading);
QString previewEnlargementAnnouncement(int level);

} // namespace quenlar::csvimport
