#pragma once
// The sender-address rows ("差出設定" rows of the settings table) as the
// sender editor (TInsatu_sasidasiSetF) edits them, without widgets: the
// name and the eight "[差出]" lines, read, written and saved with every
// value bound.

#include <QString>
#include <QStringList>

#include <array>

namespace quenlar {

class SettingsRows;

struct SenderAddress {
    static const QStringList &keys();   // 郵便番号, 住所1, 住所2, 住所3, 名前1, その他, 電話1, 電話2

    int idno = 0;                       // 0: a new sender
    QString name;
    std::array<QString, 8> fields;
    bool nameLocked = false;

    // "[差出]" CR LF, key=value lines, "[END]".
    QString memo() const;
    void readMemo(const QString &memo);
    // The editor's parameter text: IDNO + "," + name.
    static SenderAddress forMenuItem(int idno, const QString &caption);
};

// Reads the row named by the sender's idno (nothing for a new sender).
void LoadSender(SettingsRows &rows, SenderAddress &sender);
// Registers a new sender or updates the row; the sender gets its idno.
// The name and the texts are stored as the block's property list can carry
// them ("," as "、"), and the sender holds them so afterwards.
// False when nothing was stored: the sender was deleted on another computer.
bool SaveSender(SettingsRows &rows, SenderAddress &sender);

} // namespace quenlar
