/*
 * Checks for and performs a local-edition installation: an encrypted basic definition file in the
 * program folder and, where the definition's type is not the one compared below, a database file
 * in its data folder. InstallLocal refuses before writing anything when an existing definition
 * file does not decrypt or another kind of installation is present. After that, an
 * InstallationAttempt takes back what was written on every early return, and only its keep() on
 * the two success paths stops that. Programs (optionally), the data folder, system files and the
 * postal dictionary come before the definition file, and the definition file comes before the
 * database.
 */
#include "setup/LocalInstallation.h"

#include "core/data/SettingsRows.h"

#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/InitialDatabase.h"
#include "setup/SeedTexts.h"
#include "setup/SetupFlow.h"
#include "core/shell/ProgramStart.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quenlar {

namespace {

// The data folder's name below the program folder: it goes into the definition text as dataph, and
// InstallLocal puts the database there.
const QString kDataSubFolder = QStringLiteral("trevixdata");

} // namespace

// Copies the system's own files (help, word lists, …) that the program
// folder does not have yet; the practice's edited copies are kept.
void copySystemFiles(const QString &sourceFolder, const QString &programFolder)
{
    // An empty source falls back to the built-in data folder, fixed at build time as
    // QUENLAR_DATA_DIR.
    if (sourceFolder.isEmpty())
        return copySystemFiles(QStringLiteral(QUENLAR_DATA_DIR), programFolder);
    const QDir source(sourceFolder);
    // QDir::Files without Hidden takes only plain, non-hidden files at the source's top level, so
    // subfolders are never copied.
    const QStringList files = source.entryList(QDir::Files);
    for (const QString &name : files) {
        const QString target = quenlar::findFileNoCase(programFolder, name);
        // A file already present is left alone, and a failed copy is not reported, so a missing
        // system file does not stop the installation.
        if (!QFileInfo::exists(target))
            QFile::copy(source.filePath(name), target);
    }
}

void createPostalDictionary(const QString &programFolder)
{
    const QString path = quenlar::schema::postalDatabasePath(programFolder);
    // An existing dictionary is never recreated; when the session cannot open, nothing is reported
    // and no tables are made.
    if (QFileInfo::exists(path))
        return;
    ForceFolder(quenlar::schema::postalFolder(programFolder));
    quenlar::DbSession session;
    quenlar::DbParams params;
    params.sqlitePath = path;
    if (session.open(params))
        quenlar::schema::createPostalTables(session);
}

// QString::arg fills the placeholders by number, not by where they stand in the text: %1 is the
// product name, %2 the program folder, %3 the data subfolder and %4 the reading. Line breaks are
// stripped from the name and the reading, so neither can add a line, and with it a key, to the
// section.
QString LocalEditionDefinitionText(const QString &productName, const QString &programFolder,
                                  const QString &productReading)
{
    return QStringLiteral("[定義]\r\n"
                          "タイプ=ローカル版\r\n"
                          "seihinname=%1\r\n"
                          "seihinyomi=%4\r\n"
                          "proname=quenlardesk\r\n"
                          "proarc=quenlardesk\r\n"
                          "helpfilemei=trevixhelp_l.txt\r\n"
                          "proph=%2\r\n"
                          "dataph=%3\r\n"
                          "severph=sever\r\n"
                          "tableteigifilename=tableteigi.dat\r\n"
                          "windowsfile=\r\n"
                          "remoteuser=\r\n"
                          "remotepassword=\r\n"
                          "remotedatabase=\r\n"
                          "tablepassword=\r\n"
                          "[END]")
        .arg(StripLineBreaks(productName), programFolder, kDataSubFolder, StripLineBreaks(productReading));
}

bool IsInstalled()
{
    return QFileInfo::exists(quenlar::findFileNoCase(quenlar::programFolder(), kBasicDefinitionFileName));
}

InstallationCheck CheckInstallation()
{
    InstallationCheck check;
    const QString file = quenlar::findFileNoCase(quenlar::programFolder(), kBasicDefinitionFileName);
    // The checks stop at the first failure: missing file, then unreadable file, then the data
    // folder and the database; status stays 0 when all of them pass.
    if (!QFileInfo::exists(file)) {
        check.status = kExitNoDefinitionFile;
        check.message = QStringLiteral("カルテの基本定義ファイルがありません。");
        return check;
    }
    bool readable = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), file, &readable);
    if (!readable) {
        check.status = kExitDamagedDefinitionFile;
        check.message = DamagedDefinitionFileMessage(file);
        return check;
    }
    // A local installation keeps its database in the data folder; the
    // networked editions' database lives on the server.
    if (GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("タイプ"), QString()) != u"サーバー版") {
        const QString dataSubFolder = GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("dataph"), QString());
        // An empty result from DataFolderBelow is reported as a damaged definition file, with the
        // subfolder named in the message.
        const QString dataFolder = DataFolderBelow(quenlar::programFolder(), dataSubFolder);
        if (dataFolder.isEmpty()) {
            check.status = kExitDamagedDefinitionFile;
            check.message = DataFolderOutsideMessage(dataSubFolder);
            return check;
        }
        const QString database = quenlar::schema::localDatabasePath(dataFolder);
        if (!QFileInfo(database).isFile()) {
            check.status = kExitNoDatabase;
            check.message = QStringLiteral("データベースのファイル(%1)がありません。").arg(database);
        }
    }
    return check;
}

LocalInstallResult InstallLocal(const LocalInstallOptions &options)
{
    LocalInstallResult result;
    const QString existing = quenlar::findFileNoCase(quenlar::programFolder(), kBasicDefinitionFileName);
    if (QFileInfo::exists(existing)) {
        bool readable = false;
        // Decrypted only to see that it reads: the text is not needed, and an unreadable file is
        // never overwritten.
        DecryptFileToText(DefinitionFileKey(), existing, &readable);
        if (!readable) {
            result.message = DamagedDefinitionFileMessage(existing);
            return result;
        }
    }
    const QString caption = options.productName + QStringLiteral("のインストール");
    const QString programFolder = quenlar::programFolder();
    const QString dataFolder = programFolder + u'/' + kDataSubFolder;
    const QString computerName = options.computerName.isEmpty() ? ThisComputerName() : options.computerName;
    // A server or client side stays what it is: a local database here would hide the practice's.
    result.message = modeChangeRefusal(kOfferLocal, options.productName, computerName);
    if (!result.message.isEmpty())
        return result;
    // Refused on the way, the attempt takes back what it wrote.
    InstallationAttempt attempt;

    // From here on, an early return lets the attempt's destructor remove what was added below the
    // root folder and restore the definition and settings files.
    ForceFolder(programFolder);
    if (options.copyPrograms) {
        // Without its program an installation only looks done.
        QString error;
        const QString media = options.mediaFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                            : options.mediaFolder;
        // The program check runs only when the copy itself succeeded; a failed copy has already
        // left its reason in error, and either way the caption is put before it.
        if (installProgramFiles(media, programFolder, &error)
            && !QFileInfo(QDir(programFolder).filePath(QStringLiteral("quenlardesk"))).isFile())
            // Said in words: a folder's path would be read out letter by letter.
            error = QStringLiteral("セットアップのフォルダにプログラム本体がありません。"
                                   "プログラムのファイルをセットアップと同じフォルダに置いてから、もう一度インストールしてください。");
        if (!error.isEmpty()) {
            result.message = caption + QStringLiteral("ができませんでした。\r\n") + error;
            return result;
        }
    }
    ForcePrivateFolder(dataFolder);
    copySystemFiles(options.sourceDataFolder, programFolder);
    createPostalDictionary(programFolder);

    const int today = DateToYmd(quenlar::AppContext::instance().clock().today());
    const QString definition = LocalEditionDefinitionText(options.productName, programFolder, options.productReading)
        + QStringLiteral("\r\n\r\n[更新]\r\nインストール日付=") + QString::number(today);
    // An existing definition file is rewritten at its own path; otherwise a new one gets the
    // standard name in the program folder.
    const QString definitionFile = QFileInfo::exists(existing) ? existing : programFolder + u'/' + kBasicDefinitionFileName;
    if (!EncryptTextToFile(definition, DefinitionFileKey(), definitionFile)) {
        result.message = QStringLiteral("基本定義ファイルを書き込めませんでした。");
        return result;
    }

    const QString databaseFile = quenlar::schema::localDatabasePath(dataFolder);
    // An existing database is kept untouched: the installation counts as done and the message says
    // no data was made, even though the definition file has already been rewritten.
    if (QFileInfo::exists(databaseFile)) {
        attempt.keep();
        result.ok = true;
        result.message = caption + QStringLiteral("が完了しました。(データ作成はしませんでした)");
        return result;
    }

    quenlar::DbSession session;
    quenlar::DbParams params;
    params.sqlitePath = databaseFile;
    QString error;
    if (!session.open(params, &error)) {
        result.message = QStringLiteral("データベースを作成できませんでした。") + error;
        return result;
    }
    try {
        const quenlar::SeedTexts texts = quenlar::defaultSeedTexts();
        quenlar::createInitialDatabase(session, texts);
        // This computer claims the template row of the initial database.
        quenlar::SettingsRows(session, computerName).claimDefinitionTemplate(texts.definitionText, texts.widthText);
    } catch (const quenlar::DatabaseError &e) {
        // The session is closed before the half-made file is removed, and the attempt is not kept,
        // so the definition file and the new folders are taken back as well.
        session.close();
        QFile::remove(databaseFile);
        result.message = QStringLiteral("データベースを作成できませんでした。") + e.message();
        return result;
    }
    attempt.keep();
    result.ok = true;
    result.createdDatabase = true;
    result.message = caption + QStringLiteral("が完了しました。(データ新規作成しました)");
    return result;
}

} // namespace quenlar
