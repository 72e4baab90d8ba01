#pragma once
// Saving, renaming and deleting the designer's layouts ("印刷設定" rows),
// every value bound; a new layout's key comes from its own insert.

#include <QString>

namespace quenlar {

class SettingsRows;

struct LayoutSave {
    QString kind;            // the designer's print kind: the row's s
    int idno = 0;            // 0: a new layout
    QString title;
    QString definition;
    int date = 0;            // yyyymmdd
};

// Why a save is refused before the question (empty when it may go on): no
// title, or a title another layout of the kind has.
QString RefuseLayoutSave(SettingsRows &rows, const LayoutSave &save);
// What a save stored: the layout, nothing because the layout was deleted on
// another computer meanwhile, or nothing because another computer took
// the title meanwhile.
enum class LayoutStored { Stored, Gone, TitleTaken };
struct LayoutStoreResult {
    LayoutStored outcome = LayoutStored::Stored;
    int idno = 0;
};
// Inserts or updates the row.
LayoutStoreResult StoreLayout(SettingsRows &rows, const LayoutSave &save);

// The direct-print setting of a layout's own settings text (s2).
bool LayoutPrintsDirectly(const QString &s2);
QString WithDirectPrint(const QString &s2, bool direct);

} // namespace quenlar
