#pragma once
// What the operation log viewer says and shows in its caption, from the
// cells of its rows (the shared spoken date and period forms).

#include "core/admin/OperationLog.h"

namespace quenlar {

// What a row says from a column on (without the prefix); " 登録なし" for none.
QString logRowSpeech(const QStringList &cells, int startColumn, int dateReading, bool timeSeconds);
// What one cell says (the cursor moving left or right).
QString logCellSpeech(const QStringList &cells, int column, int dateReading);

// The caption: "データベースログ一覧表 " + unit + " " + period + " " + count + "件".
QString logCaption(int view, int from, int to, int count);

} // namespace quenlar
