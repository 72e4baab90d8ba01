// Program start: the definition file, the mode and the server address chain.
#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/RunState.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/IniFile.h"
#include "support/FakeServices.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quenlar;

// Each test runs RunProgramStart against a fresh temporary root named by QUENLAR_ROOT, with a fake
// resolver and a fixed fake clock. It then checks the returned StartupResult together with the
// globals the start fills: DBSeti, kihon, loginSession and basicDefinitionText.
class TestProgramStart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void missingDefinitionFileEnds();
    void damagedDefinitionFileEnds();
    void cutDefinitionFileEndsWithoutStoringAnything();
    void localMode();
    void dataFolderStaysInsideTheInstallation_data();
    void dataFolderStaysInsideTheInstallation();
    void modeTable_data();
    void modeTable();
    void resolvedNameSkipsIniAndDialog();
    void iniValueIsUsedWithoutAsking();
    void dialogAnswerIsStored();
    void cancelledDialogEnds();
    void passwordMovesToThePasswordFile_data();
    void passwordMovesToThePasswordFile();
    void passwordFollowsAChangedServerAddress();

private:
    // Writes an encrypted definition file to quenlardesk/trevixkihon.dat under the root. The
    // server name goes into its own [更新] section after [END], and only when serverName is not
    // null, so the default null gives a file with no server name at all.
    void writeDefinition(const QString &edition, const QString &serverName = QString(),
                         const QString &password = QStringLiteral("pw"), const QString &dataph = QStringLiteral("data"));
    // This is the file PGPASSFILE names in init, so the start writes its PostgreSQL password lines
    // into the temporary root.
    QString passwordFile() const { return m_root->path() + QStringLiteral("/pgpass"); }
    // Stores the name the start reads as this computer's name; a server edition compares it with
    // the server name in the definition file to choose server or client mode.
    void setComputerName(const QString &name);

    // Owns the temporary root; cleanup resets it last, after the services and environment
    // variables that point into it are gone.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<ScopedServices> m_services;
    // Borrowed from m_services: tests fill its forward table and read lookedUp, and it must not be
    // used after m_services is reset.
    test::FakeResolver *m_resolver = nullptr;
};

void TestProgramStart::init()
{
    // A new root per test, so no definition file, INI or password file carries over between tests.
    m_root = std::make_unique<QTemporaryDir>();
    qputenv("QUENLAR_ROOT", m_root->path().toUtf8());
    // The start writes the PostgreSQL password file: never the user's own.
    qputenv("PGPASSFILE", passwordFile().toUtf8());
    // The program folder must exist before writeDefinition, or a test, can put the definition file
    // in it.
    QDir().mkpath(m_root->path() + QStringLiteral("/quenlardesk"));
    m_services = std::make_unique<ScopedServices>();
    m_resolver = m_services->resolver(std::make_unique<test::FakeResolver>());
    m_services->clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));
    // Clears the global run state a previous test's start left behind, so each start begins from
    // empty DBSeti and definition text.
    ResetRunState();
    // UKETSUKE is never the server name used below, so a server edition started without
    // setComputerName runs as a client.
    setComputerName(QStringLiteral("UKETSUKE"));
}

void TestProgramStart::cleanup()
{
    // Services go first, before the root folder they may refer to is deleted.
    m_services.reset();
    qunsetenv("QUENLAR_ROOT");
    qunsetenv("PGPASSFILE");
    m_root.reset();
}

void TestProgramStart::writeDefinition(const QString &edition, const QString &serverName, const QString &password,
                                       const QString &dataph)
{
    // The three arguments fill %1, %2 and %3 in order, so edition lands in タイプ, password in
    // remotepassword and dataph in dataph, whatever order the placeholders take in the text.
    QString text = QStringLiteral("[定義]\r\nタイプ=%1\r\nseihinname=カルテ\r\nproname=quenlardesk\r\n"
                                  "dataph=%3\r\nremoteuser=karte\r\nremotepassword=%2\r\nremotedatabase=karte\r\n"
                                  "tablepassword=tp\r\n[END]\r\n")
                       .arg(edition, password, dataph);
    if (!serverName.isNull())
        text += QStringLiteral("\r\n\r\n[更新]\r\nサーバーコンピュータ名=%1\r\n").arg(serverName);
    // The key must be the one the start decrypts with; QVERIFY here only returns from this helper,
    // so the calling test goes on and fails on its own checks.
    QVERIFY(EncryptTextToFile(text, QStringLiteral("pardomix"),
                              m_root->path() + QStringLiteral("/quenlardesk/trevixkihon.dat")));
}

void TestProgramStart::setComputerName(const QString &name)
{
    IniFile ini(m_root->path() + QStringLiteral("/quenlar.ini"));
    ini.writeString(QStringLiteral("system"), QStringLiteral("computername"), name);
    QVERIFY(ini.save());
}

void TestProgramStart::missingDefinitionFileEnds()
{
    // With no definition file the start ends at once, with its own exit code and message.
    const StartupResult result = RunProgramStart({});
    QVERIFY(result.terminate);
    QCOMPARE(result.exitCode, kExitNoDefinitionFile);
    QCOMPARE(result.message, QStringLiteral("カルテの基本定義ファイルがありません。"));
    // The program version and its caption are filled even when the start ends here, so they do not
    // depend on the definition file.
    QCOMPARE(kihon.programVersion, 30189);
    QCOMPARE(result.texts.verinfoCaption, QStringLiteral("ﾊﾞｰｼﾞｮﾝ 3.0189  2016年11月14日"));
}

void TestProgramStart::damagedDefinitionFileEnds()
{
    // Written under the upper-case name only: the start must find it in that spelling, report it
    // as damaged rather than missing, and name that file in the message.
    QFile file(m_root->path() + QStringLiteral("/quenlardesk/TREVIXKIHON.DAT"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("garbage that is no definition file");
    file.close();
    const StartupResult result = RunProgramStart({});
    QVERIFY(result.terminate);
    QCOMPARE(result.exitCode, kExitDamagedDefinitionFile);
    QVERIFY(result.message.contains(QStringLiteral("TREVIXKIHON.DAT")));
    // Nothing is taken over from a file that cannot be decrypted.
    QCOMPARE(DBSeti.productName, QString());
}

void TestProgramStart::cutDefinitionFileEndsWithoutStoringAnything()
{
    // Cut by 6 bytes, a server edition's file once started as a client and
    // stored an address.
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER"));
    const QString path = m_root->path() + QStringLiteral("/quenlardesk/trevixkihon.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Dropping the last 6 bytes leaves a file that exists but no longer decrypts.
    QVERIFY(file.resize(file.size() - 6));
    file.close();
    // The cut bytes are kept to prove afterwards that the start did not rewrite the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray cut = file.readAll();
    file.close();
    bool asked = false;
    // The callback would answer with an address. It must never be reached, because the damaged
    // file ends the start before any server address is looked for.
    const StartupResult result = RunProgramStart([&](const QString &, QString &answer) {
        asked = true;
        answer = QStringLiteral("10.0.0.9");
        return true;
    });
    QVERIFY(result.terminate);
    QCOMPARE(result.exitCode, kExitDamagedDefinitionFile);
    QVERIFY(result.message.contains(QStringLiteral("壊れています")));
    QVERIFY(!asked);
    // No mode, no kept definition text and no server address INI: nothing after the failed read
    // ran.
    QCOMPARE(DBSeti.mode, 0);
    QVERIFY(basicDefinitionText.isEmpty());
    QVERIFY(!QFileInfo::exists(ServerAddressIniPath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cut);
}

void TestProgramStart::localMode()
{
    // A local edition with the default computer name; no server name is written.
    writeDefinition(QStringLiteral("ローカル版"));
    const StartupResult result = RunProgramStart({});
    QVERIFY(!result.terminate);
    QCOMPARE(DBSeti.mode, 0);
    QCOMPARE(DBSeti.productName, QStringLiteral("カルテ"));
    // dataph=data resolves inside the program folder for a local edition.
    QCOMPARE(DBSeti.dataFolder, m_root->path() + QStringLiteral("/quenlardesk/data"));
    QCOMPARE(DBSeti.computerSettingName, QStringLiteral("UKETSUKE"));
    // With no server, the first label holds empty parentheses and the second holds the computer
    // name.
    QCOMPARE(result.texts.label1, QStringLiteral("()"));
    QCOMPARE(result.texts.label2, QStringLiteral("UKETSUKE"));
    // The sixth button caption, index 5.
    QCOMPARE(result.texts.buttonCaptions.value(5), QStringLiteral("電話帳"));
    QCOMPARE(result.texts.siyosyajohogCaption, QStringLiteral("使用者情報"));
    QVERIFY(!result.texts.passwordset0Visible);
    // The fake clock's day, as one yyyymmdd number.
    QCOMPARE(kihon.today, 20261214);
    // A local start never asks the resolver for a server address.
    QVERIFY(m_resolver->lookedUp.isEmpty());
}

void TestProgramStart::dataFolderStaysInsideTheInstallation_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("dataph");
    QTest::addColumn<QString>("dataFolder"); // below the root; empty: refused
    const QString local = QStringLiteral("ローカル版");
    const QString server = QStringLiteral("サーバー版");
    // A local edition resolves dataph below quenlardesk and a server edition below severdata. The
    // check is on the resolved path, so trevixdata/../../.. is refused while a leading slash, as
    // in /etc, still stays below.
    QTest::newRow("as the setup writes it") << local << "trevixdata" << "/quenlardesk/trevixdata";
    QTest::newRow("a folder below it") << local << "trevixdata/2026" << "/quenlardesk/trevixdata/2026";
    QTest::newRow("the program folder itself") << local << "" << "/quenlardesk";
    QTest::newRow("a slash in front stays below") << local << "/etc" << "/quenlardesk/etc";
    // From quenlardesk, .. reaches the root itself, which is already outside the installation
    // folder and so refused; the empty dataph, meaning the program folder itself, is allowed.
    QTest::newRow("up to the root") << local << ".." << "";
    QTest::newRow("up and out") << local << "../.." << "";
    QTest::newRow("out beside the root") << local << "../../etc" << "";
    QTest::newRow("in and out again") << local << "trevixdata/../../.." << "";
    QTest::newRow("server, as written") << server << "trevixdata" << "/severdata/trevixdata";
    QTest::newRow("server, up and out") << server << "../.." << "";
}

void TestProgramStart::dataFolderStaysInsideTheInstallation()
{
    QFETCH(QString, edition);
    QFETCH(QString, dataph);
    QFETCH(QString, dataFolder);
    // Computer and server share the name SERVER and the resolver knows it, so a server edition
    // runs as the server computer without any dialog.
    setComputerName(QStringLiteral("SERVER"));
    writeDefinition(edition, QStringLiteral("SERVER"), QStringLiteral("pw"), dataph);
    m_resolver->forward.insert(QStringLiteral("SERVER"), {QStringLiteral("192.0.2.10")});
    const StartupResult result = RunProgramStart({});
    if (dataFolder.isEmpty()) {
        QVERIFY(result.terminate);
        QCOMPARE(result.exitCode, kExitDamagedDefinitionFile);
        // The message quotes dataph exactly as written in the file.
        QCOMPARE(result.message, QStringLiteral("カルテの基本定義ファイルのデータフォルダ(%1)がインストールフォルダの外を指しています。"
                                                "インストールし直してください。").arg(dataph));
        // A refused folder is never stored.
        QCOMPARE(DBSeti.dataFolder, QString());
    } else {
        // On failure, the start's own message is shown with the test failure.
        QVERIFY2(!result.terminate, qPrintable(result.message));
        QCOMPARE(DBSeti.dataFolder, m_root->path() + dataFolder);
    }
}

void TestProgramStart::modeTable_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("userName");
    // Mode 0 is the local edition, 1 the computer whose name equals the server name, and 2 any
    // other computer of a server edition. Only mode 1 sets user number 9999.
    QTest::newRow("server computer") << "サーバー版" << "SERVER1" << "SERVER1" << 1 << 9999 << "管理者";
    QTest::newRow("client") << "サーバー版" << "UKETSUKE" << "SERVER1" << 2 << 0 << "登録なし";
    // The name comparison is case-sensitive: server1 against SERVER1 is a client.
    QTest::newRow("other letter case is a client") << "サーバー版" << "server1" << "SERVER1" << 2 << 0 << "登録なし";
    // A local edition stays mode 0 even when the names match.
    QTest::newRow("local edition") << "ローカル版" << "SERVER1" << "SERVER1" << 0 << 0 << "";
}

void TestProgramStart::modeTable()
{
    QFETCH(QString, edition);
    QFETCH(QString, computer);
    QFETCH(QString, server);
    QFETCH(int, mode);
    QFETCH(int, user);
    QFETCH(QString, userName);
    setComputerName(computer);
    writeDefinition(edition, server);
    // SERVER1 resolves, so each server-edition row finds its address without a dialog.
    m_resolver->forward.insert(QStringLiteral("SERVER1"), {QStringLiteral("192.0.2.10")});
    const StartupResult result = RunProgramStart({});
    QVERIFY(!result.terminate);
    QCOMPARE(DBSeti.mode, mode);
    QCOMPARE(loginSession.userNumber, user);
    QCOMPARE(loginSession.userName, userName);
    // The password setting is shown only on the server computer.
    QCOMPARE(result.texts.passwordset0Visible, mode == 1);
    if (mode != 0) {
        QCOMPARE(DBSeti.remoteUser, QStringLiteral("karte"));
        QCOMPARE(DBSeti.dataFolder, m_root->path() + QStringLiteral("/severdata/data"));
        // The label shows the server name with the resolved address in parentheses.
        QCOMPARE(result.texts.label1, QStringLiteral("SERVER1(192.0.2.10)"));
        // Built from a fixed prefix and the user name held in loginSession.
        QCOMPARE(result.texts.siyosyajohogCaption, QStringLiteral("使用者 サーバー ") + userName);
    }
}

void TestProgramStart::resolvedNameSkipsIniAndDialog()
{
    // Order of the address chain: a name that resolves wins over a stored INI value and over the
    // dialog.
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"));
    m_resolver->forward.insert(QStringLiteral("SERVER1"), {QStringLiteral("192.0.2.10")});
    IniWriteString(ServerAddressIniPath(), QStringLiteral("設定"), QStringLiteral("ip"), QStringLiteral("10.9.9.9"));
    bool asked = false;
    // The callback sets the flag and returns true, as if it had been answered.
    RunProgramStart([&](const QString &, QString &) { return asked = true; });
    QCOMPARE(DBSeti.serverAddress, QStringLiteral("192.0.2.10"));
    QVERIFY(!asked);
}

void TestProgramStart::iniValueIsUsedWithoutAsking()
{
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"));
    // The INI file sits beside the program folder: its text + "severipset.ini".
    QCOMPARE(ServerAddressIniPath(), m_root->path() + QStringLiteral("/quenlardeskseveripset.ini"));
    // With no resolver entry for SERVER1, the start falls through to this stored value and never
    // needs the dialog.
    IniWriteString(m_root->path() + QStringLiteral("/quenlardeskseveripset.ini"), QStringLiteral("設定"),
                   QStringLiteral("ip"), QStringLiteral("192.0.2.20"));
    bool asked = false;
    RunProgramStart([&](const QString &, QString &) { return asked = true; });
    QCOMPARE(DBSeti.serverAddress, QStringLiteral("192.0.2.20"));
    QVERIFY(!asked);
}

void TestProgramStart::dialogAnswerIsStored()
{
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"));
    QString shownText;
    // An empty answer (OK with nothing typed) is asked for again.
    const QStringList answers{QString(), QStringLiteral("  "), QStringLiteral("192.0.2.30")};
    int asked = 0;
    const StartupResult result = RunProgramStart([&](const QString &text, QString &answer) {
        shownText = text;
        // answers.value returns an empty string past the end, so a fourth question would also get
        // an empty answer.
        answer = answers.value(asked++);
        return true;
    });
    // Two blank answers, one of them only spaces, are rejected before the third is taken.
    QCOMPARE(asked, 3);
    QVERIFY(!result.terminate);
    QCOMPARE(result.exitCode, 0);
    // The prompt text carries type=数値 among its parameters.
    QVERIFY(shownText.contains(QStringLiteral("type=数値")));
    QCOMPARE(DBSeti.serverAddress, QStringLiteral("192.0.2.30"));
    // The accepted answer is stored in the server address INI, where the chain's INI step finds it
    // on a later start.
    QCOMPARE(IniReadString(ServerAddressIniPath(), QStringLiteral("設定"), QStringLiteral("ip"), QString()),
             QStringLiteral("192.0.2.30"));
}

void TestProgramStart::cancelledDialogEnds()
{
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"));
    // Returning false is a cancel: the start ends with kExitStartFailed and stores no address.
    const StartupResult result = RunProgramStart([](const QString &, QString &) { return false; });
    QVERIFY(result.terminate);
    QCOMPARE(result.exitCode, kExitStartFailed);
    QCOMPARE(DBSeti.serverAddress, QString());
}

namespace {

// Returns the lines of a file, or an empty list when it cannot be opened. Empty parts are dropped,
// so a final newline adds no entry.
QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

void TestProgramStart::passwordMovesToThePasswordFile_data()
{
    QTest::addColumn<QString>("computer");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("line");
    // Each line is a libpq password file entry, host:port:database:user:password. The server
    // computer writes localhost, and a client writes the resolved address.
    QTest::newRow("client") << "UKETSUKE" << "pw" << "192.0.2.10:5432:karte:karte:pw";
    QTest::newRow("server computer") << "SERVER1" << "pw" << "localhost:5432:karte:karte:pw";
    // The password a:b\c is written as a\:b\\c: a backslash goes before each colon and each
    // backslash, as the password file format requires.
    QTest::newRow("colon and backslash escaped") << "UKETSUKE" << "a:b\\c" << "192.0.2.10:5432:karte:karte:a\\:b\\\\c";
}

void TestProgramStart::passwordMovesToThePasswordFile()
{
    QFETCH(QString, computer);
    QFETCH(QString, password);
    QFETCH(QString, line);
    setComputerName(computer);
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"), password);
    m_resolver->forward.insert(QStringLiteral("SERVER1"), {QStringLiteral("192.0.2.10")});
    // A line of the user's own stays, after the new one (the first match wins).
    QFile existing(passwordFile());
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("*:*:*:*:other\n");
    existing.close();

    // One start moves the password out of the definition file into the password file.
    QVERIFY(!RunProgramStart({}).terminate);
    QCOMPARE(fileLines(passwordFile()), (QStringList{line, QStringLiteral("*:*:*:*:other")}));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(passwordFile()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600)); // libpq ignores the file otherwise
    // Neither the loaded settings nor the run's connection parameters keep the password, leaving
    // libpq to find it in the file PGPASSFILE names; the user name stays.
    QCOMPARE(DBSeti.remotePassword, QString());
    QCOMPARE(DatabaseParamsForRun().password, QString());
    QCOMPARE(DatabaseParamsForRun().user, QStringLiteral("karte"));

    // The definition file keeps every other value, and no trace of the password.
    const QString definition = m_root->path() + QStringLiteral("/quenlardesk/trevixkihon.dat");
    bool readable = false;
    const QString text = DecryptFileToText(QStringLiteral("pardomix"), definition, &readable);
    QVERIFY(readable);
    // The value is emptied in place with the CRLF layout kept; the file is rewritten, and the kept
    // definition text matches it.
    QVERIFY(text.contains(QStringLiteral("\r\nremotepassword=\r\n")));
    QCOMPARE(GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("remoteuser")), QStringLiteral("karte"));
    QCOMPARE(GetSectionValue(text, QStringLiteral("更新"), QStringLiteral("サーバーコンピュータ名")), QStringLiteral("SERVER1"));
    // No trace of the password remains anywhere in the decrypted text.
    QVERIFY(!text.contains(password));
    QCOMPARE(basicDefinitionText, text);

    // The next start finds nothing to move and changes nothing.
    QVERIFY(!RunProgramStart({}).terminate);
    // The same two lines: the second start adds no duplicate.
    QCOMPARE(fileLines(passwordFile()), (QStringList{line, QStringLiteral("*:*:*:*:other")}));
}

void TestProgramStart::passwordFollowsAChangedServerAddress()
{
    // After this first start, the definition file no longer holds the password; the second start
    // resolves SERVER1 to a new address.
    writeDefinition(QStringLiteral("サーバー版"), QStringLiteral("SERVER1"));
    m_resolver->forward.insert(QStringLiteral("SERVER1"), {QStringLiteral("192.0.2.10")});
    QVERIFY(!RunProgramStart({}).terminate);
    m_resolver->forward.insert(QStringLiteral("SERVER1"), {QStringLiteral("192.0.2.11")});
    QVERIFY(!RunProgramStart({}).terminate);
    // A line for the new address goes in front, with the password taken over from the line written
    // before, and the old address's line stays behind it.
    QCOMPARE(fileLines(passwordFile()),
             (QStringList{QStringLiteral("192.0.2.11:5432:karte:karte:pw"), QStringLiteral("192.0.2.10:5432:karte:karte:pw")}));
}

QTEST_MAIN(TestProgramStart)
#include "tst_program_start.moc"
