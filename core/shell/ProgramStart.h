#pragma once
// The start-up steps of the main program that come before any window: read
// the basic definition file, decide the mode, find the database server and
// prepare the captions the main window shows. Nothing here touches the
// database.

#include "core/data/StartupRecord.h"
#include "platform/db/DbSession.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quenlar {

// Name of the basic definition file in the program folder.
inline const QString kBasicDefinitionFileName = QStringLiteral("trevixkihon.dat");

// The cipher key of the basic definition file: the system setting
// "definitionkey", whose default is the key every installation uses.
QString DefinitionFileKey();

// This computer's name: the system setting "computername" when the
// installation gives one, else the host name.
QString ThisComputerName();

// Asks the operator for the server address with the parameter text of the
// input dialog; gives true and the answer on OK, false on cancel. An empty
// answer is asked for again.
using ServerAddressAsker = std::function<bool(const QString &parameterText, QString &answer)>;

struct StartupTexts {
    QString verinfoCaption;      // menu item Verinfo
    QStringList buttonCaptions;  // Button1 .. Button6
    QString label1;              // server name (address)
    QString label2;              // this computer's name
    QString passwordset0Caption;
    bool passwordset0Visible = false;
    QString siyosyajohogCaption;
};

// Exit statuses of a start that ends before the main window (the file ones
// are also those of "quenlarinst --check"): a missing or damaged basic
// definition file, a missing database; any other stop (a cancelled dialog,
// a computer not set up) ends with kExitStartFailed.
inline constexpr int kExitStartFailed = 1;
constexpr int kExitNoDefinitionFile = 3;
constexpr int kExitDamagedDefinitionFile = 4;
constexpr int kExitNoDatabase = 5;

// The message for a basic definition file that does not read.
QString DamagedDefinitionFileMessage(const QString &file);

// The data folder the definition file's "dataph" names below base (the
// program folder, or the server's data folder): empty when it would lie
// outside the installation's root ("../..", say), which no setup writes.
QString DataFolderBelow(const QString &base, const QString &dataSubFolder);
// The message for such a "dataph".
QString DataFolderOutsideMessage(const QString &dataSubFolder);

struct StartupResult {
    bool terminate = false;
    int exitCode = 0;            // the program's exit status when it ends here
    QString message;             // shown (caption "確認") before the program ends
    StartupTexts texts;
};

// The parameter text of the server address dialog.
QString ServerAddressDialogText();

// The INI file that remembers the server address: the program folder text
// with "severipset.ini" appended directly (no separator), as installations
// have always kept it.
QString ServerAddressIniPath();

// Runs the start-up steps: fills DBSeti, basicDefinitionText and the start
// fields of kihon, and gives what the main window applies. In server and
// client modes a PostgreSQL password found in the basic definition file is
// moved to the user's PostgreSQL password file (postgresPasswordFilePath)
// and the definition file written back with the field empty.
StartupResult RunProgramStart(const ServerAddressAsker &askServerAddress);

// Where the data module connects in this run's mode: the local database
// file in mode 0, else the PostgreSQL server (localhost on the server
// computer) with the login of the basic definition file; port and sslmode
// are the system settings "pgport" (5432) and "sslmode" (prefer). The
// password is empty once it lives in the password file, where libpq finds it.
quenlar::DbParams DatabaseParamsForRun();

// The definition key lookup: a key of section "定義", empty when missing.
QString DefinitionValue(const QString &key);

} // namespace quenlar
