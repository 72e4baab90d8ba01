/*
 * ServerSettingsQueries holds a DbSession and this computer's settings name. Each call builds a
 * fresh SettingsRows from the two and reads or writes through it. Writes that touch several rows,
 * or that must notify the other computers, run inside runInTransaction. Passwords are stored
 * through hashPasswordNoCase. The client save compares each row with the list as first read, so
 * only names and switches changed here are written. Time settings are changed by rewriting MEMO2
 * from its stored text at the moment of the change.
 */
#include "core/admin/ServerSettingsQueries.h"

#include "core/data/SettingsRows.h"
#include "core/helpers/SpokenWords.h"
#include "platform/Crypto.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <algorithm>

namespace quenlar {

ServerSettingsQueries::ServerSettingsQueries(DbSession &session, const QString &thisComputer)
    : m_session(session)
    , m_computer(thisComputer)
{
}

bool ServerSettingsQueries::serverPasswordSet()
{
    // The server password lives in s3 of the first server row and the startup password in s3 of
    // this computer's own row. Either one counts as set when its text is non-empty.
    return !SettingsRows(m_session, m_computer).firstText(settingkey::Server, QStringLiteral("s3")).isEmpty();
}

bool ServerSettingsQueries::startupPasswordSet()
{
    return !SettingsRows(m_session, m_computer).ownText(QStringLiteral("s3")).isEmpty();
}

QString ServerSettingsQueries::savePasswords(const QString &serverPassword, const QString &startupPassword)
{
    SettingsRows rows(m_session, m_computer);
    // Both passwords are written in one transaction, and an empty argument skips its write.
    m_session.runInTransaction([&] {
        if (!serverPassword.isEmpty())
            rows.setValue(settingkey::Server, QStringLiteral("s3"), hashPasswordNoCase(serverPassword));
        if (!startupPassword.isEmpty())
            rows.setOwnValue(QStringLiteral("s3"), hashPasswordNoCase(startupPassword));
    });
    // Read after the transaction, this is the new hash, or the earlier stored value when no
    // startup password was typed.
    return rows.ownText(QStringLiteral("s3"));
}

QList<ClientComputerRow> ServerSettingsQueries::clients(const QString &serverComputer)
{
    QList<ClientComputerRow> list;
    const QList<QSqlRecord> rows = SettingsRows(m_session, m_computer).otherComputerRows(
        serverComputer, {QStringLiteral("idno"), QStringLiteral("s"), QStringLiteral("s2"), QStringLiteral("s3"),
                         QStringLiteral("chk")});
    for (const QSqlRecord &r : rows) {
        ClientComputerRow row;
        // Values are read by position in the order the columns were requested: idno, s, s2, s3,
        // chk.
        row.idno = r.value(0).toInt();
        row.computerName = r.value(1).toString();
        row.displayName = r.value(2).toString();
        row.hasPassword = !r.value(3).toString().isEmpty();
        row.active = toBoolTolerant(r.value(4));
        list << row;
    }
    return list;
}

ClientSaveAnswer ServerSettingsQueries::saveClients(const QList<ClientComputerRow> &shown,
                                                   const QList<ClientComputerRow> &rows)
{
    SettingsRows settings(m_session, m_computer);
    ClientSaveAnswer result;
    bool gone = false;
    try {
        m_session.runInTransaction([&] {
            for (int r = 0; r < rows.size(); ++r) {
                const ClientComputerRow &row = rows.at(r);
                const auto read = std::find_if(shown.begin(), shown.end(),
                                               [&](const ClientComputerRow &s) { return s.idno == row.idno; });
                QStringList columns{QStringLiteral("n1")};
                // n1 is written for every row as its 1-based position in the list, so the list
                // order is stored even when nothing else changed.
                QVariantList values{r + 1};
                // A row missing from `shown` has nothing to compare with, so its name and switch
                // are both written.
                if (read == shown.end() || row.displayName != read->displayName) {
                    columns << QStringLiteral("s2");
                    values << row.displayName;
                }
                if (read == shown.end() || row.active != read->active) {
                    columns << QStringLiteral("chk");
                    values << row.active;
                }
                if (!row.newPassword.isEmpty()) {
                    columns << QStringLiteral("s3");
                    values << hashPasswordNoCase(row.newPassword);
                }
                // Zero rows updated means another computer deleted that client. Throwing leaves
                // the transaction body. `gone` marks this case so the catch turns it into
                // NothingStored with the computer's name, while any other DatabaseError is
                // rethrown to the caller.
                if (settings.updateComputerRow(row.idno, columns, values) == 0) {
                    gone = true;
                    result.goneComputer = row.computerName;
                    throw DatabaseError(words::DeletedElsewhere);
                }
            }
        });
    } catch (const DatabaseError &) {
        if (!gone)
            throw;
        result.answer = WriteAnswer::NothingStored;
    }
    return result;
}

ServerTimeSettings ServerSettingsQueries::timeSettings()
{
    return parseServerTimeSettings(
        SettingsRows(m_session, m_computer).firstText(settingkey::Server, QStringLiteral("memo2")));
}

void ServerSettingsQueries::changeTimeSettings(const std::function<void(ServerTimeSettings &)> &change)
{
    SettingsRows rows(m_session, m_computer);
    m_session.runInTransaction([&] {
        // changeFirstText hands over the text stored now. It is parsed, changed by the caller and
        // written back, so values the caller does not touch stay as stored. The notice to the
        // other computers is posted in the same transaction.
        rows.changeFirstText(settingkey::Server, QStringLiteral("memo2"), [&](const QString &stored) {
            ServerTimeSettings settings = parseServerTimeSettings(stored);
            change(settings);
            return serverTimeSettingsText(settings);
        });
        rows.postToOthers(serversettings::kNoticeTimeSettings);
    });
}

bool ServerSettingsQueries::autoUpdateOn()
{
    // Anything but "しない", a missing row included, counts as on.
    return SettingsRows(m_session, m_computer).firstText(settingkey::AutoUpdate, QStringLiteral("s")) != u"しない";
}

void ServerSettingsQueries::setAutoUpdate(bool on)
{
    // upsertKeyed writes the '自動更新' row whether or not it exists yet.
    SettingsRows(m_session, m_computer)
        .upsertKeyed(settingkey::AutoUpdate, QStringLiteral("s"), on ? QStringLiteral("する") : QStringLiteral("しない"));
}

int ServerSettingsQueries::copyDefinitionsToClients(const QString &serverComputer)
{
    return SettingsRows(m_session, m_computer).copyDefinitionsToOthers(serverComputer);
}

void ServerSettingsQueries::noticeLoginUsersChanged()
{
    SettingsRows rows(m_session, m_computer);
    m_session.runInTransaction([&] { rows.postToOthers(serversettings::kNoticeLoginUsers); });
}

} // namespace quenlar
