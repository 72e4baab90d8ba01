/*
 * Reads the encrypted basic definition file and fills the shared globals DBSeti, kihon,
 * loginSession, basicDefinitionText and basicDefinitionFile, then returns the captions the main
 * window applies, or a result that ends the program with an exit code and message. The edition
 * value picks the mode: a local SQLite folder (mode 0), or a PostgreSQL server run on this
 * computer (mode 1) or reached from it (mode 2). In server modes the address comes from the host
 * name, the INI file or the operator, and any password is moved to the password file.
 * DatabaseParamsForRun reads DBSeti, so it gives usable parameters only after RunProgramStart has
 * filled it.
 */
#include "core/shell/ProgramStart.h"

#include "core/speech/SpokenReadings.h"

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/FormRequests.h"
#include "core/data/DefinitionFileCipher.h"
#include "platform/SystemSettings.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/db/PasswordFile.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace quenlar {

namespace {

// Section names of the definition file and the edition value that selects server mode; any other
// edition, empty included, runs in mode 0.
const QString kDefinitionSection = QStringLiteral("定義");
const QString kUpdateSection = QStringLiteral("更新");
const QString kNetworkedEdition = QStringLiteral("サーバー版");

QString versionCaption()
{
    // The version number is scaled by 10000 and shown with four decimals, so 12345 would read
    // "1.2345".
    return QStringLiteral("ﾊﾞｰｼﾞｮﾝ ") + QString::asprintf("%0.4f", kProgramVersion / 10000.0)
        + QStringLiteral(" ") + QStringLiteral(" 2016年11月14日");
}

// The PostgreSQL password lives where libpq looks for it, never in the
// definition file, whose key every installation shares: one found there is
// moved to the password file and the definition file written back without
// it. When the server's address has changed, the password kept for the old
// address serves the new one.
void keepPasswordInPasswordFile()
{
    // DatabaseParamsForRun reads DBSeti, so the mode, address, user and database must already be
    // set, as RunProgramStart does before calling this; the password-file entry is keyed by host,
    // port, database and user only.
    const quenlar::DbParams params = DatabaseParamsForRun();
    const PasswordFileLogin login{params.host, params.port, params.database, params.user};
    const QString file = postgresPasswordFilePath();
    if (DBSeti.remotePassword.isEmpty()) {
        // An entry already stored for this exact login means nothing is to be done; whether
        // copying from another host succeeds is not checked.
        if (passwordFileLookup(file, login))
            return;
        if (const std::optional<QString> kept = passwordFileLookupOtherHost(file, login))
            storeInPasswordFile(file, login, *kept);
        return;
    }
    // Kept in the definition file until the password file holds it.
    if (!storeInPasswordFile(file, login, DBSeti.remotePassword))
        return;
    DBSeti.remotePassword.clear();
    QString text = basicDefinitionText;
    SetSectionValue(text, kDefinitionSection, QStringLiteral("remotepassword"), QString());
    // The in-memory text is replaced only once the encrypted file has been written, so later
    // DefinitionValue calls read what the file holds.
    if (EncryptTextToFile(text, DefinitionFileKey(), basicDefinitionFile))
        basicDefinitionText = text;
}

} // namespace

QString DefinitionFileKey()
{
    return SystemSetting(QStringLiteral("definitionkey"), QStringLiteral("pardomix"));
}

QString ThisComputerName()
{
    return SystemSetting(QStringLiteral("computername"), GetLocalComputerName());
}

QString DamagedDefinitionFileMessage(const QString &file)
{
    return QStringLiteral("カルテの基本定義ファイル(%1)が読めません。ファイルが壊れています。").arg(file);
}

QString DataFolderBelow(const QString &base, const QString &dataSubFolder)
{
    const QString root = QDir::cleanPath(quenlar::rootFolder());
    const QString folder = QDir::cleanPath(base + u'/' + dataSubFolder);
    // Both paths are cleaned first so ".." is resolved: with root "/opt/q", base "/opt/q/prog" and
    // "../../etc" the folder is "/opt/etc", which gives empty. Comparing with root plus "/" also
    // refuses the root itself and a sibling such as "/opt/qx".
    return folder.startsWith(root + u'/') ? folder : QString();
}

QString DataFolderOutsideMessage(const QString &dataSubFolder)
{
    return QStringLiteral("カルテの基本定義ファイルのデータフォルダ(%1)がインストールフォルダの外を指しています。"
                          "インストールし直してください。")
        .arg(dataSubFolder);
}

QString ServerAddressDialogText()
{
    // Passes the dialog captions, the numeric type and the digits and "." as its keypress list,
    // packed into one parameter text.
    return InputParams{.formCaption = QStringLiteral("サーバーIPｱﾄﾞﾚｽ設定"),
                       .labelCaption = QStringLiteral("サーバーIPｱﾄﾞﾚｽ設定"),
                       .type = QStringLiteral("数値"),
                       .keypress = QStringLiteral("0123456789.")}
        .toText();
}

QString ServerAddressIniPath()
{
    return quenlar::programFolder() + QStringLiteral("severipset.ini");
}

QString DefinitionValue(const QString &key)
{
    // A missing key, or a missing section, reads as an empty string.
    return GetSectionValue(basicDefinitionText, kDefinitionSection, key, QString());
}

StartupResult RunProgramStart(const ServerAddressAsker &askServerAddress)
{
    StartupResult result;
    StartupTexts &texts = result.texts;

    kihon.programVersion = kProgramVersion;
    texts.verinfoCaption = versionCaption();
    DBSeti.programFolder = quenlar::programFolder();
    kihon.helpFileBaseName = QStringLiteral("trevixhelp_l");
    // The date the main window's second timer later compares with the clock to follow a change of
    // day.
    kihon.today = DateToYmd(quenlar::AppContext::instance().clock().today());
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    texts.siyosyajohogCaption = QStringLiteral("使用者情報");

    const QString definitionFile = quenlar::findFileNoCase(DBSeti.programFolder, kBasicDefinitionFileName);
    // A path that does not exist ends the start with kExitNoDefinitionFile before anything else is
    // read.
    if (!QFileInfo::exists(definitionFile)) {
        result.terminate = true;
        result.exitCode = kExitNoDefinitionFile;
        result.message = QStringLiteral("カルテの基本定義ファイルがありません。");
        return result;
    }
    bool readable = false;
    const QString text = DecryptFileToText(DefinitionFileKey(), definitionFile, &readable);
    // The decrypt call reports through the readable flag; its text is not used when that flag is
    // false.
    if (!readable) {
        // A damaged file must not start an empty system that then fails in
        // unexpected places: say which file it is and end.
        result.terminate = true;
        result.exitCode = kExitDamagedDefinitionFile;
        result.message = DamagedDefinitionFileMessage(definitionFile);
        return result;
    }
    // Every DefinitionValue call below reads this text, so it must be assigned before them.
    basicDefinitionText = text;
    basicDefinitionFile = definitionFile;
    DBSeti.productName = DefinitionValue(QStringLiteral("seihinname"));
    // A name in Latin letters stays in the captions; the voice says its reading.
    if (DBSeti.productName.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) {
        const QString reading = DefinitionValue(QStringLiteral("seihinyomi"));
        // An empty "seihinyomi" falls back to a fixed reading.
        SetSpokenReading(DBSeti.productName, reading.isEmpty() ? QStringLiteral("クエンラー") : reading);
    }
    DBSeti.programName = DefinitionValue(QStringLiteral("proname"));
    DBSeti.tablePassword = DefinitionValue(QStringLiteral("tablepassword"));
    const QString edition = DefinitionValue(QStringLiteral("タイプ"));
    const QString dataSubFolder = DefinitionValue(QStringLiteral("dataph"));
    DBSeti.computerSettingName = ThisComputerName();
    texts.label2 = DBSeti.computerSettingName;

    // The database, and the modes the data folder is given, stay inside
    // the installation whatever the definition file says.
    const QString dataBase = edition != kNetworkedEdition ? DBSeti.programFolder
                                                          : quenlar::rootFolder() + QStringLiteral("/severdata");
    // The base depends on the edition: the program folder in mode 0, the root's server data folder
    // otherwise.
    const QString dataFolder = DataFolderBelow(dataBase, dataSubFolder);
    if (dataFolder.isEmpty()) {
        result.terminate = true;
        // A data folder outside the root ends the start with the damaged-file exit code, the same
        // as an unreadable file.
        result.exitCode = kExitDamagedDefinitionFile;
        result.message = DataFolderOutsideMessage(dataSubFolder);
        return result;
    }
    if (edition != kNetworkedEdition) {
        DBSeti.mode = 0;
        DBSeti.dataFolder = dataFolder;
        // The patient records' folder, made open to others by older builds.
        if (QFileInfo(DBSeti.dataFolder).isDir())
            ForcePrivateFolder(DBSeti.dataFolder);
    } else {
        DBSeti.serverComputerName = GetSectionValue(basicDefinitionText, kUpdateSection,
                                                    QStringLiteral("サーバーコンピュータ名"), QString());
        DBSeti.remoteUser = DefinitionValue(QStringLiteral("remoteuser"));
        DBSeti.remotePassword = DefinitionValue(QStringLiteral("remotepassword"));
        DBSeti.remoteDatabase = DefinitionValue(QStringLiteral("remotedatabase"));
        // Mode 1 when this computer's name equals the server's name in the "更新" section, else mode
        // 2; a computer named "SRV" with server "SRV" gets 1.
        DBSeti.mode = DBSeti.computerSettingName == DBSeti.serverComputerName ? 1 : 2;

        // The address comes from the host name first, then from the remembered INI entry, and only
        // then from the operator.
        DBSeti.serverAddress = HostNameToIP(DBSeti.serverComputerName);
        if (DBSeti.serverAddress.isEmpty()) {
            DBSeti.serverAddress = IniReadString(ServerAddressIniPath(), QStringLiteral("設定"),
                                                 QStringLiteral("ip"), QString());
        }
        if (DBSeti.serverAddress.isEmpty()) {
            // Asked until an address is given or the dialog is cancelled: an
            // empty address would only fail later, unexplained.
            QString answer;
            bool answered = false;
            // A cancel ends the loop with answered false; an answer of only ASCII spaces is
            // cleared and asked again. Without an asker the loop never runs, so the start ends.
            while (askServerAddress && (answered = askServerAddress(ServerAddressDialogText(), answer))) {
                if (!QString(answer).remove(u' ').isEmpty())
                    break;
                answer.clear();
            }
            if (answered) {
                DBSeti.serverAddress = answer;
                // Remembered in the INI file so the next start finds it at the second lookup
                // above.
                IniWriteString(ServerAddressIniPath(), QStringLiteral("設定"), QStringLiteral("ip"), answer);
            } else {
                result.terminate = true;
                // This path sets no message, only kExitStartFailed.
                result.exitCode = kExitStartFailed;
            }
        }
        // The password is moved only when the start goes on.
        if (!result.terminate)
            keepPasswordInPasswordFile();
        DBSeti.dataFolder = dataFolder;
        texts.passwordset0Caption = QStringLiteral("サーバー設定");
        texts.passwordset0Visible = DBSeti.mode == 1;
        // The server computer starts as user 9999 and a client as 0; the main window's user
        // refresh skips both numbers.
        loginSession.userNumber = DBSeti.mode == 1 ? 9999 : 0;
        loginSession.userName = DBSeti.mode == 1 ? QStringLiteral("管理者") : QStringLiteral("登録なし");
        texts.siyosyajohogCaption = QStringLiteral("使用者 サーバー ") + loginSession.userName;
    }
    // Built in every mode; in mode 0 the server fields are not set by this function.
    texts.label1 = DBSeti.serverComputerName + u'(' + DBSeti.serverAddress + u')';
    return result;
}

quenlar::DbParams DatabaseParamsForRun()
{
    quenlar::DbParams params;
    if (DBSeti.mode == 0) {
        // Mode 0 opens the local database file in the data folder and needs nothing else.
        params.engine = quenlar::DbEngine::SQLite;
        params.sqlitePath = quenlar::schema::localDatabasePath(DBSeti.dataFolder);
        return params;
    }
    params.engine = quenlar::DbEngine::PostgreSQL;
    // Mode 1 connects to localhost; any other nonzero mode uses the resolved server address.
    params.host = DBSeti.mode == 1 ? QStringLiteral("localhost") : DBSeti.serverAddress;
    params.port = SystemSetting(QStringLiteral("pgport"), QStringLiteral("5432")).toInt();
    // A non-numeric setting converts to 0, so it and any non-positive port fall back to 5432.
    if (params.port <= 0)
        params.port = 5432;
    params.user = DBSeti.remoteUser;
    // Empty once the password has been moved to the password file.
    params.password = DBSeti.remotePassword;
    params.database = DBSeti.remoteDatabase;
    params.sslmode = SystemSetting(QStringLiteral("sslmode"), QStringLiteral("prefer"));
    const int deadline =
        SystemSetting(QStringLiteral("pganswerdeadline"), QString::number(quenlar::kAnswerDeadlineMs)).toInt();
    // A missing, non-numeric or non-positive deadline setting falls back to kAnswerDeadlineMs.
    params.answerDeadlineMs = deadline > 0 ? deadline : quenlar::kAnswerDeadlineMs;
    return params;
}

} // namespace quenlar
