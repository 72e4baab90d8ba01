#pragma once
// The sender-address rows ("差出設定" rows of the settings table) as the
// print, the designer and its editors read them. The sender block carries
// the sender's name (印刷) and its texts (…データ) in its comma list, so
// names and texts hold "、" for ","; a row stored while the editor still
// kept its commas is read here as the editor stores it now, and a restored
// backup's rows alike.

#include "core/data/SettingsRows.h"

#include <QList>
#include <QString>

namespace quenlar {

// A sender's name or "[差出]" text with "," as "、" (the text's lines kept).
QString SenderFreeName(const QString &name);
QString SenderFreeMemo(const QString &memo);

// The sender rows in idno order, their names read as above.
QList<PrintSettingRow> SenderRowList(SettingsRows &rows);
// The "[差出]" text of the sender a block names (empty when none): the row
// of that name, else the first whose name reads as it once its commas are
// "、".
QString SenderMemoByName(SettingsRows &rows, const QString &name);

} // namespace quenlar
