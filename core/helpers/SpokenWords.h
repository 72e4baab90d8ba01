#pragma once
// Captions and spoken words that many windows share. A window's own words
// stay in its own file; what stands here is said the same way everywhere.

#include <QString>

namespace quenlar::words {

// The caption of every message box and question of the system.
inline const QString Confirm = QStringLiteral("確認");

// Grid edges, said before the row or cell that stays where it was. The top
// edge has two spellings, both heard by operators today:
// - TopEdgeSpaced "ｳｴ ﾊｼ " (a blank between the words) in the shared grid
//   speech of the list windows (row moves of SpokenGrid and GridSpeech) and
//   the windows that read rows through GridYmiage with that prefix;
// - TopEdge "ｳｴﾊｼ " in the help viewer, the check-list picker and the
//   windows that say their own row moves ("ｳｴﾊｼの " before a corner too).
inline const QString TopEdge = QStringLiteral("ｳｴﾊｼ ");
inline const QString TopEdgeSpaced = QStringLiteral("ｳｴ ﾊｼ ");
inline const QString BottomEdge = QStringLiteral("ｼﾀﾊｼ ");
inline const QString LeftEdge = QStringLiteral("ﾋﾀﾞﾘﾊｼ ");
inline const QString RightEdge = QStringLiteral("ﾐｷﾞﾊｼ ");

// An empty list or grid.
inline const QString NoRecords = QStringLiteral("登録なし");

// A write found its row gone: another computer deleted it meanwhile.
inline const QString DeletedElsewhere = QStringLiteral("このデータは他のパソコンで削除されています");

} // namespace quenlar::words
