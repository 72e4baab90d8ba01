// What "quenlarinst --check" answers, and a damaged basic definition file
// that a local installation must not overwrite.
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/AutoBackup.h"
#include "core/shell/ProgramStart.h"
#include "platform/db/Schema.h"
#include "setup/LocalInstallation.h"
#include "support/FakeServices.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace quenlar;

// Each slot points QUENLAR_ROOT at its own temporary folder before any installation call, so
// InstallLocal, CheckInstallation and RunProgramStart read and write only there; a fake clock
// fixes the date for every run.
class TestInstallationCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkAnswersEachState();
    void patientFilesAreTheOwnersAlone();
    void rootWithABackslash();
    void mediaWithoutTheProgramIsSaidInWords();
};

// One root is walked through its states in order (none, installed, cut short, restored, database
// gone, data folder outside), each step relying on the files the step before left behind.
void TestInstallationCheck::checkAnswersEachState()
{
    QTemporaryDir root;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    ScopedServices services;
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));

    // Nothing is installed yet, so the check must report the missing definition file before
    // anything else.
    QCOMPARE(CheckInstallation().status, kExitNoDefinitionFile);
    LocalInstallOptions options;
    options.computerName = QStringLiteral("PC1");
    const LocalInstallResult installed = InstallLocal(options);
    QVERIFY2(installed.ok, qPrintable(installed.message));
    // A status of 0 is the answer for a complete, readable installation.
    QCOMPARE(CheckInstallation().status, 0);

    // A file cut short: damaged, and a second installation leaves it alone.
    const QString definition = root.filePath(QStringLiteral("quenlardesk/trevixkihon.dat"));
    QFile file(definition);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The whole content is kept so the file can be restored byte for byte later; resizing to 40
    // bytes fewer makes it unreadable.
    const QByteArray whole = file.readAll();
    QVERIFY(file.resize(whole.size() - 40));
    file.close();
    const InstallationCheck damaged = CheckInstallation();
    QCOMPARE(damaged.status, kExitDamagedDefinitionFile);
    QVERIFY(damaged.message.contains(QStringLiteral("壊れています")));
    // The second installation must fail, and comparing against the cut bytes proves it wrote
    // nothing over the damaged file.
    QVERIFY(!InstallLocal(options).ok);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), whole.left(whole.size() - 40));
    file.close();

    // The whole file again, but the database gone.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(whole);
    file.close();
    // Once the original bytes are back the check passes again, so the cut alone caused the damaged
    // status.
    QCOMPARE(CheckInstallation().status, 0);
    // Only the database under the data folder is removed; the definition file stays readable,
    // which is why the answer moves to kExitNoDatabase.
    QVERIFY(QFile::remove(schema::localDatabasePath(root.filePath(QStringLiteral("quenlardesk/trevixdata")))));
    QCOMPARE(CheckInstallation().status, kExitNoDatabase);

    // A data folder named outside the installation is refused, not looked for.
    bool readable = false;
    // The definition file is decrypted with its key, its dataph value changed to "../.." and
    // encrypted again, so the file stays readable while naming a folder above the root.
    const QString text = DecryptFileToText(DefinitionFileKey(), definition, &readable);
    QVERIFY(readable);
    QVERIFY(EncryptTextToFile(QString(text).replace(QStringLiteral("dataph=trevixdata"), QStringLiteral("dataph=../..")),
                              DefinitionFileKey(), definition));
    const InstallationCheck outside = CheckInstallation();
    QCOMPARE(outside.status, kExitDamagedDefinitionFile);
    QCOMPARE(outside.message, DataFolderOutsideMessage(QStringLiteral("../..")));
    qunsetenv("QUENLAR_ROOT");
}

namespace {

// Returns the permission bits masked to 0777; when stat fails it returns 01000, a value no masked
// mode can equal, so a missing file fails every mode comparison.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : mode_t(01000);
}

} // namespace

void TestInstallationCheck::patientFilesAreTheOwnersAlone()
{
    // With umask 022, files would otherwise be created 0755 or 0644, so the 0700 and 0600 seen
    // below must come from the installation itself. The guard restores the umask and the variable
    // on every exit, a failed check included.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] {
        ::umask(umaskBefore);
        qunsetenv("QUENLAR_ROOT");
    });
    QTemporaryDir root;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    ScopedServices services;
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));
    LocalInstallOptions options;
    options.computerName = QStringLiteral("PC1");
    QVERIFY(InstallLocal(options).ok);
    const QString dataFolder = root.filePath(QStringLiteral("quenlardesk/trevixdata"));
    const QString database = schema::localDatabasePath(dataFolder);
    QCOMPARE(modeOf(dataFolder), mode_t(0700));
    QCOMPARE(modeOf(database), mode_t(0600));
    QCOMPARE(modeOf(root.filePath(QStringLiteral("quenlardesk/trevixkihon.dat"))), mode_t(0600));

    DbSession session;
    DbParams params;
    params.sqlitePath = database;
    QVERIFY(session.open(params));
    // The write makes SQLite create its -wal and -shm side files beside the database; they hold
    // the same data and must be owner-only too.
    session.exec(QStringLiteral("INSERT INTO user_t (namae1) VALUES (?)"), {QStringLiteral("山田 太郎")});
    QCOMPARE(modeOf(database + QStringLiteral("-wal")), mode_t(0600));
    QCOMPARE(modeOf(database + QStringLiteral("-shm")), mode_t(0600));

    const QString shared = root.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    AutoBackupRequest request;
    request.automaticBackup = true;
    request.changedInThisRun = true;
    request.sharedFolder = shared;
    request.productName = QStringLiteral("quenlar");
    request.now = QDateTime(QDate(2026, 12, 14), QTime(18, 5));
    // Both flags set and a shared folder given, the backup must run and produce a file whose path
    // is returned in backup.file.
    const AutoBackupResult backup = runAutoBackup(session, request);
    QCOMPARE(backup.outcome, AutoBackupResult::Done);
    QCOMPARE(modeOf(shared + QStringLiteral("/AutoBackUp")), mode_t(0700));
    QCOMPARE(modeOf(backup.file), mode_t(0600));
    session.close();

    // A data folder an older build left open to others is closed at start.
    QVERIFY(QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Program start with no arguments must carry on and, on the way, narrow the folder back to
    // 0700.
    QVERIFY(!RunProgramStart({}).terminate);
    QCOMPARE(modeOf(dataFolder), mode_t(0700));
}

// "\" is a letter of a folder's name on Linux: the installation goes into
// the folder named, and no folder is made where the name would be cut.
void TestInstallationCheck::rootWithABackslash()
{
    QTemporaryDir parent;
    const QString root = parent.filePath(QStringLiteral("医院\\quenlar"));
    qputenv("QUENLAR_ROOT", root.toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("QUENLAR_ROOT"); });
    ScopedServices services;
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));
    LocalInstallOptions options;
    options.computerName = QStringLiteral("PC1");
    const LocalInstallResult installed = InstallLocal(options);
    QVERIFY2(installed.ok, qPrintable(installed.message));
    QCOMPARE(CheckInstallation().status, 0);
    QVERIFY(QFileInfo(root + QStringLiteral("/quenlardesk/trevixkihon.dat")).isFile());
    // The parent must hold exactly the one entry with the backslash in its name; a folder named 医院
    // would show the name was split.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("医院\\quenlar")});
}

// Media without the program: refused in words an ear can take, never with
// the media folder's path read out letter by letter; nothing is installed.
void TestInstallationCheck::mediaWithoutTheProgramIsSaidInWords()
{
    QTemporaryDir root;
    QTemporaryDir media;
    qputenv("QUENLAR_ROOT", root.path().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("QUENLAR_ROOT"); });
    ScopedServices services;
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));
    LocalInstallOptions options;
    options.computerName = QStringLiteral("PC1");
    options.productName = QStringLiteral("カルテ");
    options.copyPrograms = true;
    // The media folder is an empty temporary folder, so the program copy has nothing to take.
    options.mediaFolder = media.path();
    const LocalInstallResult refused = InstallLocal(options);
    QVERIFY(!refused.ok);
    QVERIFY2(refused.message.contains(QStringLiteral("プログラム本体がありません")), qPrintable(refused.message));
    // No Latin letter or slash may appear, which keeps any path out of the message.
    QVERIFY2(!refused.message.contains(QRegularExpression(QStringLiteral("[A-Za-z/]"))), qPrintable(refused.message));
    // The refusal leaves no definition file behind.
    QCOMPARE(CheckInstallation().status, kExitNoDefinitionFile);
}

QTEST_MAIN(TestInstallationCheck)
#include "tst_installation_check.moc"
