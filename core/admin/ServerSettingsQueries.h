#pragma once
// The writes and reads of the server settings: the two passwords, the
// client computers, the shared time ranges and fiscal-year lock, the
// automatic-update switch and the copy of the definitions to every client.
// Settings rows only through SettingsRows; each page's save is one
// transaction. Passwords are written as the hash the start-up and the
// server-settings password checks verify (letter case not counting); an
// empty one leaves the stored password.

#include "core/admin/ServerSettings.h"
#include "core/data/FormRequests.h"

#include <QList>
#include <QString>

#include <functional>

namespace quenlar {

class DbSession;

// One client computer of page 1.
struct ClientComputerRow {
    int idno = 0;
    QString computerName;   // s
    QString displayName;    // s2
    bool hasPassword = false;
    QString newPassword;    // typed on correction; empty: keep
    bool active = false;    // chk
};

// What a save of page 1 came to: Stored, or NothingStored (nothing written)
// with the computer whose row another computer deleted meanwhile.
struct ClientSaveAnswer {
    WriteAnswer answer = WriteAnswer::Stored;
    QString goneComputer;
};

class ServerSettingsQueries
{
public:
    // thisComputer: this computer's "定義設定" row (its start-up password).
    ServerSettingsQueries(DbSession &session, const QString &thisComputer);

    // ---- page 0 -----------------------------------------------------------
    bool serverPasswordSet();
    bool startupPasswordSet();
    // Writes the passwords typed (empty ones are kept); gives this
    // computer's start-up password in its stored form afterwards.
    QString savePasswords(const QString &serverPassword, const QString &startupPassword);

    // ---- page 1 -----------------------------------------------------------
    QList<ClientComputerRow> clients(const QString &serverComputer);
    // The position (n1) of every row by list order, and of the names and
    // switches only those changed on the page since it read `shown` (by
    // idno), so what another computer corrected meanwhile stays; a typed
    // password. All rows or none: a row gone stores nothing.
    ClientSaveAnswer saveClients(const QList<ClientComputerRow> &shown, const QList<ClientComputerRow> &rows);

    // ---- pages 3 and 4 ----------------------------------------------------
    ServerTimeSettings timeSettings();
    // Changes MEMO2 of 'sever' as stored now (a page changes its own values,
    // the other page's stay as another computer may have left them) and
    // tells every other computer.
    void changeTimeSettings(const std::function<void(ServerTimeSettings &)> &change);

    // ---- menus ------------------------------------------------------------
    // True unless the '自動更新' row says "しない".
    bool autoUpdateOn();
    void setAutoUpdate(bool on);
    // The server computer's definitions into every other row; rows written.
    int copyDefinitionsToClients(const QString &serverComputer);
    // Tells every other computer that the login users changed.
    void noticeLoginUsersChanged();

private:
    DbSession &m_session;
    QString m_computer;
};

} // namespace quenlar
