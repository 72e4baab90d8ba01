#pragma once
// A local installation: the program folder under the root folder with the
// system's own files, the basic definition file of a local edition, the
// initial database with its seed rows, and this computer registered in it.

#include <QString>

namespace quenlar {

struct LocalInstallResult {
    bool ok = false;
    bool createdDatabase = false;
    QString message;   // what the operator is told
};

struct LocalInstallOptions {
    QString productName = QStringLiteral("quenlar");
    QString productReading = QStringLiteral("クエンラー"); // how the voice says the product name
    QString computerName;          // empty: this computer's name
    QString sourceDataFolder;      // the system's own files; empty: the built-in data folder
    // The setup window copies the programs from its installation media as
    // the networked installations do; "quenlarinst --local" runs where the
    // programs were already installed in place.
    bool copyPrograms = false;
    QString mediaFolder;           // empty: the setup program's folder
};

// The basic definition text of a local edition as the installation media
// carry it (section "定義"; the installation appends section "更新").
QString LocalEditionDefinitionText(const QString &productName, const QString &programFolder,
                                  const QString &productReading = QStringLiteral("クエンラー"));

// Copies the system's own files (help, word lists, …) that the program
// folder lacks; the practice's edited copies are kept. An empty source is
// the built-in data folder.
void copySystemFiles(const QString &sourceFolder, const QString &programFolder);
// An empty postal-code dictionary where the program folder has none yet.
void createPostalDictionary(const QString &programFolder);

// True when the root folder already holds an installation (its basic
// definition file exists).
bool IsInstalled();

// What "quenlarinst --check" answers: 0 when the installation can start,
// else kExitNoDefinitionFile (nothing installed yet), kExitDamagedDefinitionFile
// or kExitNoDatabase (a local installation whose database file is gone),
// with the message that says so.
struct InstallationCheck {
    int status = 0;
    QString message;
};
InstallationCheck CheckInstallation();

// Runs the local installation. With copyPrograms the programs come first:
// when the program is not in the program folder afterwards, nothing else is
// done and the message says why. A basic definition file that exists but does
// not read is never replaced (the result says it is damaged), nor is a server or client side (the
// result says to remove it first). An existing database is never replaced: the
// message then says no data was created.
LocalInstallResult InstallLocal(const LocalInstallOptions &options = {});

} // namespace quenlar
