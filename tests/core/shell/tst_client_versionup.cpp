// Client version-up: the shared version check and the signed release.
#include "core/shell/ClientVersionUp.h"
#include "core/helpers/Files.h"
#include "platform/Archive.h"
#include "platform/Crypto.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace quenlar;

class TestClientVersionUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedVersion_data();
    void sharedVersion();
    void updaterIni();
    void signedReleaseIsApplied();
    void unsignedOrAlteredReleaseIsRefused();
    void archiveEscapingTheFolderIsRefused_data();
    void archiveEscapingTheFolderIsRefused();
    void archiveSwappedAfterVerifyingIsNotUnpacked();
    void olderOrEqualReleaseIsRefused();
    void updaterProgramInstallsSignedRelease();
    void versionUpKilledAtEveryStepIsFinishedByTheNextRun();
    void versionUpFailingAtEveryStepIsUndone();
    void updaterFinishesAVersionUpCutShort();

private:
    // A release archive of the files plus the main program and its version
    // entry.
    QString makeArchive(const QTemporaryDir &dir, QList<QPair<QString, QByteArray>> files, int version = 30190)
    {
        // The archive always takes the same name in the folder, so a second call on one folder
        // overwrites the first.
        const QString path = dir.filePath(kClientArchiveName);
        // Every archive gets a main program whose bytes name its version; the version entry is
        // added only for a positive version, so version 0 gives an archive that states none.
        files << qMakePair(kReleaseMainProgram, QByteArray("program ") + QByteArray::number(version));
        if (version > 0)
            files << qMakePair(kReleaseVersionEntry, QByteArray::number(version));
        QString error;
        // QVERIFY returns from its function, which cannot compile in one returning QString; the
        // lambda gives it a void function to leave, and the path is returned even when writing
        // failed.
        [&] { QVERIFY2(writeTarGz(path, files, &error), qPrintable(error)); }();
        return path;
    }
};

namespace {

// One entry as written to the archive: the type defaults to a regular file, and each link target
// is set only when not empty.
struct RawEntry {
    QByteArray name;
    mode_t type = AE_IFREG;
    QByteArray data;
    QByteArray hardlink;
    QByteArray symlink;
};

// A pax archive with entries of any kind, as an attacker would make it.
void writeRawArchive(const QString &path, const QList<RawEntry> &entries)
{
    // Writes a gzip-compressed pax archive straight through libarchive, so entries with any path,
    // type or link can be made.
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax(writer);
    archive_write_open_filename(writer, QFile::encodeName(path).constData());
    for (const RawEntry &raw : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, raw.name.constData());
        archive_entry_set_filetype(entry, raw.type);
        // Every entry gets mode 0644 and the size of its data, links included.
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, raw.data.size());
        if (!raw.hardlink.isEmpty())
            archive_entry_set_hardlink(entry, raw.hardlink.constData());
        if (!raw.symlink.isEmpty())
            archive_entry_set_symlink(entry, raw.symlink.constData());
        // A character device entry needs a device number to be written.
        if (raw.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        archive_write_header(writer, entry);
        if (!raw.data.isEmpty())
            archive_write_data(writer, raw.data.constData(), size_t(raw.data.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

// Gives an empty array when the file cannot be opened, so a missing file never equals any
// non-empty content.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace

// Lets QList<RawEntry> be a column of test data.
Q_DECLARE_METATYPE(RawEntry)

namespace {

// An installed client (the main program, its help, the version entry and
// the practice's own files) and a signed release that replaces the first
// three and adds a file in a new folder.
struct Installed {
    QString program;
    QString archive;
    QByteArray publicKey;

    // The release as installed before the version-up, with version entry 30189.
    static const QList<QPair<QString, QByteArray>> &oldFiles()
    {
        static const QList<QPair<QString, QByteArray>> files{{QStringLiteral("quenlardesk"), "old program"},
                                                             {QStringLiteral("trevixhelp_l.txt"), "old help"},
                                                             {kReleaseVersionEntry, "30189\n"}};
        return files;
    }
    // The release after the version-up: new contents for the three old files, version entry 30190
    // and a logo in an image folder the old release lacks.
    static const QList<QPair<QString, QByteArray>> &newFiles()
    {
        static const QList<QPair<QString, QByteArray>> files{{QStringLiteral("quenlardesk"), "new program"},
                                                             {QStringLiteral("trevixhelp_l.txt"), "new help"},
                                                             {QStringLiteral("image/logo.txt"), "logo"},
                                                             {kReleaseVersionEntry, "30190\n"}};
        return files;
    }

    // program: the program folder to fill; release: a folder for the archive.
    static Installed make(const QString &program, const QString &release)
    {
        Installed installed;
        installed.program = program;
        // The data folder has to exist before the practice's database file is written into it.
        QDir().mkpath(program + QStringLiteral("/trevixdata"));
        for (const auto &[name, bytes] : oldFiles())
            writeBytes(program + u'/' + name, bytes);
        // The owner may read, write and run the main program; state() reports no main program
        // unless it is runnable.
        QFile::setPermissions(program + QStringLiteral("/quenlardesk"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeBytes(program + QStringLiteral("/trevixkihon.dat"), "definitions");
        writeBytes(program + QStringLiteral("/trevixdata/quenlar.db"), "records");
        // Static, so every Installed in one process shares the key pair and an archive signed for
        // one iteration still verifies in the next.
        static const Ed25519KeyPair keys = generateEd25519KeyPair();
        installed.publicKey = keys.publicKey;
        installed.archive = release + u'/' + kClientArchiveName;
        // The archive is built only once per release folder, so callers passing the same release
        // folder reuse it.
        if (!QFile::exists(installed.archive)) {
            const QString files = release + QStringLiteral("/files");
            for (const auto &[name, bytes] : newFiles()) {
                QDir().mkpath(QFileInfo(files + u'/' + name).path());
                writeBytes(files + u'/' + name, bytes);
            }
            QFile::setPermissions(files + QStringLiteral("/quenlardesk"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            // The version entry is left out of the folder; the version goes to packRelease as
            // 30190 instead.
            QFile::remove(files + u'/' + kReleaseVersionEntry);
            packRelease(installed.archive, files, 30190);
            signRelease(installed.archive, keys.secretKey);
        }
        return installed;
    }

    VersionUpResult apply(const VersionUpStepHook &hook = {}) const
    {
        // Applies the release over the program folder with 30189 as the running version; the hook,
        // when given, is called once per step with its name, and a false answer makes that step
        // fail.
        return applySignedRelease(archive, publicKey, program, 30189, hook);
    }

    // Every file as one release or the other has it; the main program is
    // always there and can be run; the practice's files are untouched.
    // Gives "old", "new" or what is mixed.
    QString state() const
    {
        // Checks in order: a runnable main program, untouched practice files, then the whole new
        // release, then the whole old one.
        const QFileInfo desk(program + QStringLiteral("/quenlardesk"));
        if (!desk.isFile() || !desk.isExecutable())
            return QStringLiteral("no main program");
        if (fileBytes(program + QStringLiteral("/trevixkihon.dat")) != "definitions"
            || fileBytes(program + QStringLiteral("/trevixdata/quenlar.db")) != "records")
            return QStringLiteral("practice files changed");
        const auto all = [&](const QList<QPair<QString, QByteArray>> &files) {
            for (const auto &[name, bytes] : files)
                if (fileBytes(program + u'/' + name) != bytes)
                    return false;
            return true;
        };
        if (all(newFiles()))
            return QStringLiteral("new");
        // Old also needs the logo absent, since a logo present with old files means the new
        // release was partly placed.
        if (all(oldFiles()) && !QFile::exists(program + QStringLiteral("/image/logo.txt")))
            return QStringLiteral("old");
        // Anything else lists each new-release file with its present content, as in
        // "quenlardesk=new program trevixhelp_l.txt=old help ...".
        QStringList seen;
        for (const auto &[name, bytes] : newFiles())
            seen << name + u'=' + QString::fromUtf8(fileBytes(program + u'/' + name)).trimmed();
        return QStringLiteral("mixed: ") + seen.join(u' ');
    }

    // A .verup entry in the program folder means a version-up is still unfinished.
    bool workLeft() const { return QFileInfo::exists(program + QStringLiteral("/.verup")); }
};

// Runs a version-up in a child process with the hook; gives the child's
// exit status (9 when the hook ended it part-way).
int runInChild(const Installed &installed, const std::function<bool(int)> &hook)
{
    // The version-up runs in a forked child so that a hook calling _exit stops it as a crash
    // would, while the parent survives to inspect the files.
    const pid_t child = ::fork();
    if (child == 0) {
        int count = 0;
        // count numbers the steps from 0, so hook(n) sees the same index that stepsOfAVersionUp
        // gives that step.
        installed.apply([&](const QString &) { return hook(count++); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The steps of an undisturbed version-up.
QStringList stepsOfAVersionUp()
{
    // Runs one full version-up in a temporary folder with a hook that records every step name and
    // lets each step pass.
    QTemporaryDir dir;
    const Installed installed = Installed::make(dir.filePath(QStringLiteral("program")), dir.path());
    QStringList steps;
    installed.apply([&](const QString &step) {
        steps << step;
        return true;
    });
    return steps;
}

} // namespace

// The shared folder's ver.ini holds the release version; only one newer than the running 30189
// turns the notice on.
void TestClientVersionUp::sharedVersion_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("newer") << "30190" << true;
    QTest::newRow("same") << "30189" << false;
    QTest::newRow("missing ver.ini") << "" << false;
}

void TestClientVersionUp::sharedVersion()
{
    QFETCH(QString, stored);
    QFETCH(bool, enabled);
    QTemporaryDir shared;
    // The empty row writes no ver.ini at all.
    if (!stored.isEmpty())
        IniWriteString(shared.filePath(QStringLiteral("ver.ini")), QStringLiteral("設定"), QStringLiteral("ver"), stored);
    const VersionUpNotice notice = checkSharedVersion(shared.path(), 30189);
    QCOMPARE(notice.enabled, enabled);
    if (enabled) {
        // Versions are shown with the first digit apart: 30189 reads 3.0189 and 30190 reads
        // 3.0190.
        QCOMPARE(notice.message, QStringLiteral("現在のプログラムのバージョンがﾊﾞｰｼﾞｮﾝ 3.0189 → \r\nﾊﾞｰｼﾞｮﾝ 3.0190となっています\r\n"
                                                "バージョンアップを行ってください。"));
    }
    // An unset shared folder never turns the notice on.
    QVERIFY(!checkSharedVersion(QString(), 30189).enabled);
}

void TestClientVersionUp::updaterIni()
{
    QTemporaryDir program;
    // Writes ver.ini into the program folder with the shared path and the archive name.
    QVERIFY(writeUpdaterIni(program.path(), QStringLiteral("/srv/共有")));
    const QString ini = program.filePath(QStringLiteral("ver.ini"));
    QCOMPARE(IniReadString(ini, QStringLiteral("設定"), QStringLiteral("共有パス"), QString()), QStringLiteral("/srv/共有"));
    QCOMPARE(IniReadString(ini, QStringLiteral("設定"), QStringLiteral("ARC"), QString()), QStringLiteral("kartearc.cab"));
}

void TestClientVersionUp::signedReleaseIsApplied()
{
    QTemporaryDir shared;
    QTemporaryDir program;
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QString archive = makeArchive(shared, {{QStringLiteral("trevixhelp_l.txt"), QByteArray("new help")},
                                                 {QStringLiteral("image/logo.txt"), QByteArray("logo")}});
    QVERIFY(signRelease(archive, keys.secretKey));
    QFile old(program.filePath(QStringLiteral("trevixhelp_l.txt")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old help");
    old.close();

    // The program folder held only the old help, so both a replaced file and a file in a new
    // folder are checked.
    const VersionUpResult result = applySignedRelease(archive, keys.publicKey, program.path(), 30189);
    QVERIFY2(result.ok, qPrintable(result.message));
    QFile help(program.filePath(QStringLiteral("trevixhelp_l.txt")));
    QVERIFY(help.open(QIODevice::ReadOnly));
    QCOMPARE(help.readAll(), QByteArray("new help"));
    QVERIFY(QFile::exists(program.filePath(QStringLiteral("image/logo.txt"))));
}

void TestClientVersionUp::unsignedOrAlteredReleaseIsRefused()
{
    QTemporaryDir shared;
    QTemporaryDir program;
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QString archive = makeArchive(shared, {{QStringLiteral("evil.sh"), QByteArray("rm -rf /")}});

    // The archive has just been written and was never signed.
    VersionUpResult result = applySignedRelease(archive, keys.publicKey, program.path(), 30189);
    QVERIFY(!result.ok); // no signature at all
    QVERIFY(result.message.contains(QStringLiteral("署名")));

    QVERIFY(signRelease(archive, generateEd25519KeyPair().secretKey)); // someone else's key
    QVERIFY(!applySignedRelease(archive, keys.publicKey, program.path(), 30189).ok);

    QVERIFY(signRelease(archive, keys.secretKey));
    QFile file(archive);
    // Bytes appended after signing change what was signed, so the same signature no longer
    // matches.
    QVERIFY(file.open(QIODevice::Append));
    file.write("tampered");
    file.close();
    QVERIFY(!applySignedRelease(archive, keys.publicKey, program.path(), 30189).ok);

    // An empty public key refuses even a properly signed archive.
    QVERIFY(!applySignedRelease(archive, QByteArray(), program.path(), 30189).ok); // no trusted key
    // None of the four refusals left anything in the program folder.
    QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestClientVersionUp::archiveEscapingTheFolderIsRefused_data()
{
    // The victim is a file beside the program folder: outer/victim.txt.
    QTest::addColumn<QList<RawEntry>>("entries");
    const QByteArray version = "30190";
    // Every archive carries a valid version entry, so a refusal can only come from its other
    // entry.
    const RawEntry stamp{kReleaseVersionEntry.toUtf8(), AE_IFREG, version, {}, {}};
    QTest::newRow("dot-dot") << QList<RawEntry>{stamp, {"../victim.txt", AE_IFREG, "owned", {}, {}}};
    // @VICTIM@ stands for the victim's absolute path and is filled in once the temporary folder is
    // known.
    QTest::newRow("absolute path") << QList<RawEntry>{stamp, {"@VICTIM@", AE_IFREG, "owned", {}, {}}};
    QTest::newRow("hard link with data") << QList<RawEntry>{stamp, {"help.txt", AE_IFREG, "owned", "@VICTIM@", {}}};
    // A hard link with no data, whose target climbs out of the program folder.
    QTest::newRow("hard link up") << QList<RawEntry>{stamp, {"help.txt", AE_IFREG, {}, "../victim.txt", {}}};
    // A link named image points to the parent folder, and the next entry writes through it.
    QTest::newRow("symbolic link") << QList<RawEntry>{stamp, {"image", AE_IFLNK, {}, {}, ".."},
                                                      {"image/victim.txt", AE_IFREG, "owned", {}, {}}};
    QTest::newRow("lone symbolic link") << QList<RawEntry>{stamp, {"etc", AE_IFLNK, {}, {}, "/etc"}};
    QTest::newRow("device") << QList<RawEntry>{stamp, {"null", AE_IFCHR, {}, {}, {}}};
}

void TestClientVersionUp::archiveEscapingTheFolderIsRefused()
{
    QFETCH(QList<RawEntry>, entries);
    QTemporaryDir shared;
    QTemporaryDir outer;
    const QString program = outer.filePath(QStringLiteral("quenlardesk"));
    QDir().mkpath(program);
    const QString victim = outer.filePath(QStringLiteral("victim.txt"));
    writeBytes(victim, "precious");
    for (RawEntry &entry : entries) {
        // Only names and hard-link targets carry the placeholder; the symbolic-link targets are
        // fixed.
        entry.name.replace("@VICTIM@", QFile::encodeName(victim));
        entry.hardlink.replace("@VICTIM@", QFile::encodeName(victim));
    }
    const QString archive = shared.filePath(kClientArchiveName);
    writeRawArchive(archive, entries);
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    QVERIFY(signRelease(archive, keys.secretKey));

    const VersionUpResult result = applySignedRelease(archive, keys.publicKey, program, 30189);
    QVERIFY2(!result.ok, qPrintable(result.message));
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
    // The listing includes hidden and system entries, so the refusal may leave nothing behind, not
    // even a .verup entry.
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
}

void TestClientVersionUp::archiveSwappedAfterVerifyingIsNotUnpacked()
{
    // A named pipe gives the signed archive to the first reader and an
    // unsigned one to any later reader.
    QTemporaryDir shared;
    QTemporaryDir build;
    QTemporaryDir program;
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QString good = makeArchive(build, {{QStringLiteral("help.txt"), QByteArray("signed")}});
    QVERIFY(signRelease(good, keys.secretKey));
    // The signed bytes and their signature are kept in memory before the same build path is
    // rewritten with the unsigned release.
    const QByteArray signedBytes = fileBytes(good);
    const QString sig = fileBytes(good + QStringLiteral(".sig"));
    QFile::remove(good);
    const QByteArray evilBytes = fileBytes(makeArchive(build, {{QStringLiteral("help.txt"), QByteArray("evil")}}));

    // The signature is a pipe too: the updater opens it only after it has
    // closed the archive, so the second offer of the archive can reach
    // nothing but a second opening.
    const QByteArray archiveName = QFile::encodeName(shared.filePath(kClientArchiveName));
    const QByteArray sigName = archiveName + ".sig";
    // Both paths in shared are FIFOs, so each open by the updater reads whatever the feeder offers
    // next.
    QCOMPARE(::mkfifo(archiveName.constData(), 0600), 0);
    QCOMPARE(::mkfifo(sigName.constData(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> feederDone{false};
    // Opening a FIFO for writing blocks until a reader opens it, so each offer waits for its
    // reader; writes go on until every byte is out or one fails, and with SIGPIPE ignored a reader
    // that closed early makes the write fail instead of ending the process.
    auto offer = [](const QByteArray &name, const QByteArray &bytes) {
        const int fd = ::open(name.constData(), O_WRONLY);
        qsizetype done = 0;
        while (fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        if (fd >= 0)
            ::close(fd);
    };
    // Offers, in this order, the signed archive, its signature and then the unsigned archive.
    std::thread feeder([&] {
        offer(archiveName, signedBytes);
        offer(sigName, sig.toLatin1());
        offer(archiveName, evilBytes);
        feederDone = true;
    });
    // The updater reads the archive from the FIFO path, not from a regular file.
    const VersionUpResult result =
        applySignedRelease(QString::fromLocal8Bit(archiveName), keys.publicKey, program.path(), 30189);
    // Take the second offer when nobody did, so the feeder ends.
    while (!feederDone) {
        // On Linux an open for reading and writing does not block on a FIFO and counts as a
        // reader, which lets the feeder's blocked open go through; whatever it writes is read and
        // dropped.
        const int fd = ::open(archiveName.constData(), O_RDWR | O_NONBLOCK);
        char sink[4096];
        while (fd >= 0 && ::read(fd, sink, sizeof sink) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
        ::usleep(1000);
    }
    feeder.join();
    // Success with help.txt holding "signed" shows the unpacked bytes were the ones verified.
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(fileBytes(program.filePath(QStringLiteral("help.txt"))), QByteArray("signed"));
}

void TestClientVersionUp::olderOrEqualReleaseIsRefused()
{
    QTemporaryDir shared;
    QTemporaryDir program;
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    // Cases run in order on one program folder: 30100 and 30189 are not newer than 30189, 0 states
    // no version, 30195 applies, then 30190 and 30195 are not newer than the installed 30195, and
    // 30196 applies.
    struct Case {
        int release;
        bool applies;
    };
    // 30189 is the running program; 30195 once installed raises the floor.
    for (const Case &c : {Case{30100, false}, Case{30189, false}, Case{0, false}, Case{30195, true},
                          Case{30190, false}, Case{30195, false}, Case{30196, true}}) {
        const QString archive = makeArchive(shared, {{QStringLiteral("help.txt"), QByteArray::number(c.release)}},
                                            c.release);
        if (c.release == 0) {
            // signRelease refuses an archive with no version entry, so the signature is written
            // directly and only the missing entry is left to stop the update.
            QVERIFY(!signRelease(archive, keys.secretKey)); // nothing says which version it is
            writeBytes(archive + QStringLiteral(".sig"), releaseSignatureFile(fileBytes(archive), keys.secretKey));
        } else {
            QVERIFY(signRelease(archive, keys.secretKey));
        }
        const VersionUpResult result = applySignedRelease(archive, keys.publicKey, program.path(), 30189);
        QVERIFY2(result.ok == c.applies, qPrintable(QString::number(c.release) + u' ' + result.message));
        // A refusal of a stated version gives the not-newer message; the version-0 case is kept
        // out of that check.
        if (!c.applies && c.release > 0)
            QVERIFY(result.message.contains(QStringLiteral("新しくありません")));
    }
    // The last applied release, 30196, left both its help text and its version.
    QCOMPARE(fileBytes(program.filePath(QStringLiteral("help.txt"))), QByteArray("30196"));
    QCOMPARE(installedVersion(program.path(), 30189), 30196);
}

void TestClientVersionUp::updaterProgramInstallsSignedRelease()
{
    QTemporaryDir root;
    QTemporaryDir shared;
    const QString program = root.filePath(QStringLiteral("quenlardesk"));
    QDir().mkpath(program);
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    IniFile settings(root.filePath(QStringLiteral("quenlar.ini")));
    // The updater reads the trusted public key, base64 encoded, from verupkey in quenlar.ini under
    // the root named by QUENLAR_ROOT.
    settings.writeString(QStringLiteral("system"), QStringLiteral("verupkey"), QString::fromLatin1(keys.publicKey.toBase64()));
    QVERIFY(settings.save());
    QVERIFY(writeUpdaterIni(program, shared.path()));
    QTemporaryDir release;
    writeBytes(release.filePath(QStringLiteral("trevixhelp_l.txt")), "new help");
    writeBytes(release.filePath(kReleaseMainProgram), "new program"); // not marked runnable: never started
    QVERIFY(packRelease(shared.filePath(kClientArchiveName), release.path(), 30190));
    QVERIFY(signRelease(shared.filePath(kClientArchiveName), keys.secretKey));

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLAR_ROOT"), root.path());
    updater.setProcessEnvironment(env);
    updater.start(QStringLiteral(QUENLAR_CLIANTVERUP), {});
    // Allows the updater up to a minute.
    QVERIFY(updater.waitForFinished(60000));
    // The updater's messages are read from its standard error.
    const QString said = QString::fromUtf8(updater.readAllStandardError());
    QVERIFY2(updater.exitCode() == 0, qPrintable(said));
    QVERIFY(said.contains(QStringLiteral("バージョンアップが完了しました。")));
    QCOMPARE(fileBytes(program + QStringLiteral("/trevixhelp_l.txt")), QByteArray("new help"));
    QCOMPARE(installedVersion(program, 30189), 30190);

    // The same release a second time is refused.
    updater.start(QStringLiteral(QUENLAR_CLIANTVERUP), {});
    QVERIFY(updater.waitForFinished(60000));
    // The installed 30190 is no longer older than the release, so the run ends with exit code 1.
    QCOMPARE(updater.exitCode(), 1);
}

void TestClientVersionUp::versionUpKilledAtEveryStepIsFinishedByTheNextRun()
{
    const QStringList steps = stepsOfAVersionUp();
    // The step names must include placing the main program, and placing the version entry must be
    // the last of the place steps.
    QVERIFY2(steps.contains(QStringLiteral("place quenlardesk")), qPrintable(steps.join(u',')));
    QCOMPARE(steps.filter(QStringLiteral("place ")).constLast(), QStringLiteral("place ") + kReleaseVersionEntry);
    QTemporaryDir release;
    // One child per step index; each gets a fresh program folder but the same release folder, so
    // the archive is built once.
    for (int cut = 0; cut < steps.size(); ++cut) {
        QTemporaryDir dir;
        const Installed installed = Installed::make(dir.filePath(QStringLiteral("program")), release.path());
        // Exit status 9 shows the hook reached the step being cut.
        QCOMPARE(runInChild(installed, [cut](int step) {
                     if (step == cut)
                         ::_exit(9);
                     return true;
                 }),
                 9);
        const QString cutState = installed.state();
        // Whatever the cut, state() must have found a runnable main program and untouched practice
        // files.
        QVERIFY2(cutState == u"old" || cutState.startsWith(u"mixed") || cutState == u"new",
                 qPrintable(steps.at(cut) + u' ' + cutState));

        // The next run, without a hook, has to complete the version-up from wherever the cut left
        // it and leave no .verup behind.
        const VersionUpResult again = installed.apply();
        QVERIFY2(again.ok, qPrintable(steps.at(cut) + u' ' + again.message));
        QCOMPARE(again.message, QStringLiteral("バージョンアップが完了しました。"));
        QCOMPARE(installed.state(), QStringLiteral("new"));
        QCOMPARE(installedVersion(installed.program, 30189), 30190);
        QVERIFY(!installed.workLeft());
    }
}

void TestClientVersionUp::versionUpFailingAtEveryStepIsUndone()
{
    const QStringList steps = stepsOfAVersionUp();
    QTemporaryDir release;
    for (int failAt = 0; failAt < steps.size(); ++failAt) {
        // A step that fails: the run undoes what it did (once the journal
        // is gone, the version-up is complete and stays so).
        {
            QTemporaryDir dir;
            const Installed installed = Installed::make(dir.filePath(QStringLiteral("program")), release.path());
            // The hook answers false only at step failAt, failing that one step.
            const VersionUpResult failed = installed.apply([&, count = 0](const QString &) mutable {
                return count++ != failAt;
            });
            const QString state = installed.state();
            // A run that fails must leave the old release; one that still reports success must
            // leave the new one.
            QVERIFY2(failed.ok ? state == u"new" : state == u"old",
                     qPrintable(steps.at(failAt) + u' ' + state + u' ' + failed.message));
            QVERIFY(failed.ok || failed.message.startsWith(QStringLiteral("バージョンアップに失敗しました。")));
            // When the first run failed, a second run has to succeed; either way the program ends
            // on the new release.
            QVERIFY(installed.apply().ok || failed.ok);
            QCOMPARE(installed.state(), QStringLiteral("new"));
            QVERIFY(!installed.workLeft());
        }
        // The undo itself cut at each of its steps: the next run ends it
        // and installs the release.
        for (int cut = failAt + 1;; ++cut) {
            QTemporaryDir dir;
            const Installed installed = Installed::make(dir.filePath(QStringLiteral("program")), release.path());
            const int status = runInChild(installed, [failAt, cut](int step) {
                if (step == cut)
                    ::_exit(9);
                // Fails step failAt and kills the child at step cut, so the kill lands after the
                // failure, during the undo.
                return step != failAt;
            });
            if (status != 9)
                break;
            const QString cutState = installed.state();
            QVERIFY2(cutState == u"old" || cutState.startsWith(u"mixed") || cutState == u"new",
                     qPrintable(steps.at(failAt) + u' ' + cutState));
            const VersionUpResult again = installed.apply();
            QVERIFY2(again.ok, qPrintable(again.message));
            QCOMPARE(installed.state(), QStringLiteral("new"));
            QVERIFY(!installed.workLeft());
        }
    }
}

void TestClientVersionUp::updaterFinishesAVersionUpCutShort()
{
    // Cut after the main program was replaced and before the version
    // entry: the updater run again finishes the job instead of refusing
    // the release as not newer.
    QTemporaryDir root;
    // The program folder sits under the root as quenlardesk, with the release in shared under the
    // same root.
    const Installed installed =
        Installed::make(root.filePath(QStringLiteral("quenlardesk")), root.filePath(QStringLiteral("shared")));
    IniFile settings(root.filePath(QStringLiteral("quenlar.ini")));
    settings.writeString(QStringLiteral("system"), QStringLiteral("verupkey"),
                         QString::fromLatin1(installed.publicKey.toBase64()));
    QVERIFY(settings.save());
    QVERIFY(writeUpdaterIni(installed.program, root.filePath(QStringLiteral("shared"))));
    // The cut is the index of the step that places the version entry, taken from an undisturbed
    // run.
    const QStringList steps = stepsOfAVersionUp();
    const int cut = int(steps.indexOf(QStringLiteral("place ") + kReleaseVersionEntry));
    QVERIFY(cut > 0);
    QCOMPARE(runInChild(installed, [cut](int step) {
                 if (step == cut)
                     ::_exit(9);
                 return true;
             }),
             9);
    // The main program is already the new one while the installed version still reads 30189.
    QCOMPARE(fileBytes(installed.program + QStringLiteral("/quenlardesk")), QByteArray("new program"));
    QCOMPARE(installedVersion(installed.program, 30189), 30189);

    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLAR_ROOT"), root.path());
    updater.setProcessEnvironment(env);
    updater.start(QStringLiteral(QUENLAR_CLIANTVERUP), {});
    QVERIFY(updater.waitForFinished(60000));
    const QString said = QString::fromUtf8(updater.readAllStandardError());
    QVERIFY2(updater.exitCode() == 0, qPrintable(said));
    QVERIFY(said.contains(QStringLiteral("バージョンアップが完了しました。")));
    QCOMPARE(installed.state(), QStringLiteral("new"));
    QCOMPARE(installedVersion(installed.program, 30189), 30190);
    QVERIFY(!installed.workLeft());
}

QTEST_MAIN(TestClientVersionUp)
#include "tst_client_versionup.moc"
