// The release signature covers every byte of a release of any size; a
// damaged, re-signed-the-old-way or misplaced release is refused whole, and
// neither the signer nor the updater ever aborts.
#include "core/shell/ClientVersionUp.h"
#include "platform/Archive.h"
#include "platform/Crypto.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

// Each test signs a release, with signRelease or the signing tool, and applies it to a fresh
// client folder, with applySignedRelease or the updater program. It checks that every refusal
// leaves that folder exactly as installed.
class TestReleaseSignature : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void damagedReleaseIsRefused_data();
    void damagedReleaseIsRefused();
    void oldSignatureIsRefusedWithWhatToDo();
    void releasePackedWithItsFolderIsRefused();
    void signerAndUpdaterNeverAbort();
};

namespace {

// The main program a Client holds before any version-up; unchanged() compares against it.
const QByteArray kOldProgram = "old program";

// The same seed gives the same bytes, so every case is repeatable; bounded(256) yields values 0 to
// 255.
QByteArray randomBytes(qsizetype count, quint32 seed)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A release archive of the files with its version entry, filled up to
// exactly size bytes (when size is given) with bytes after the archive's
// end, which every reader passes over but the signature must cover.
QByteArray releaseArchive(const QString &scratch, const QList<QPair<QString, QByteArray>> &files, qsizetype size)
{
    // Entries keep their names as given, so a name with a folder part stays one level down in the
    // archive.
    QList<ArchiveFile> entries;
    for (const auto &[name, data] : files)
        entries << ArchiveFile{name, data, false};
    // Every release gets the version entry 30190, one above the Client's 30189.
    entries << ArchiveFile{kReleaseVersionEntry, "30190\n", false};
    const QString path = scratch + QStringLiteral("/packed.tgz");
    // An empty result means failure: packing failed, or the archive already exceeds size.
    if (!writeTarGzFiles(path, entries))
        return QByteArray();
    QByteArray bytes = fileBytes(path);
    if (size > 0) {
        if (bytes.size() > size)
            return QByteArray();
        // For example, a 64,000-byte archive asked to be 65,536 bytes gets 1,536 random bytes
        // (seed 7) after its end.
        bytes += randomBytes(size - bytes.size(), 7);
    }
    return bytes;
}

// A client's program folder holding the old main program and version.
struct Client {
    // Removed along with the Client, so each test's folder disappears after it.
    QTemporaryDir dir;
    QString program() const { return dir.filePath(QStringLiteral("program")); }

    // Installs the old main program and the version entry 30189.
    Client()
    {
        QDir().mkpath(program());
        writeBytes(program() + u'/' + kReleaseMainProgram, kOldProgram);
        writeBytes(program() + u'/' + kReleaseVersionEntry, "30189\n");
    }

    // The folder as it was installed, and nothing left of a version-up.
    QString unchanged() const
    {
        // Hidden and system entries are listed too, so any file left behind by an attempted
        // version-up shows up.
        QStringList entries =
            QDir(program()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        entries.sort();
        QStringList installed{kReleaseMainProgram, kReleaseVersionEntry};
        installed.sort();
        // Returns the reason as text for QVERIFY2, or an empty string when the folder matches the
        // installation.
        if (entries != installed)
            return QStringLiteral("entries: ") + entries.join(u' ');
        if (fileBytes(program() + u'/' + kReleaseMainProgram) != kOldProgram)
            return QStringLiteral("the main program changed");
        return QString();
    }
};

} // namespace

void TestReleaseSignature::damagedReleaseIsRefused_data()
{
    QTest::addColumn<QString>("content");
    // A size of 0 asks for no padding; the filled sizes 65,535 to 65,537 sit on both sides of 2^16
    // bytes.
    QTest::addColumn<qsizetype>("size");
    // The library this replaced kept a datum's length in 16 bits: the sizes
    // around 65,536 are where a part of the archive went unsigned.
    QTest::newRow("1 KiB") << "filled" << qsizetype(1024);
    QTest::newRow("65,535 bytes") << "filled" << qsizetype(65535);
    QTest::newRow("65,536 bytes") << "filled" << qsizetype(65536);
    QTest::newRow("65,537 bytes") << "filled" << qsizetype(65537);
    QTest::newRow("150 KB of random bytes") << "random" << qsizetype(0);
    QTest::newRow("the real programs") << "programs" << qsizetype(0);
}

void TestReleaseSignature::damagedReleaseIsRefused()
{
    QFETCH(QString, content);
    QFETCH(qsizetype, size);
    QTemporaryDir shared;
    QList<QPair<QString, QByteArray>> files;
    if (content == u"filled") {
        // The main program is made 1,500 bytes smaller than size, but at least 100 bytes, leaving
        // room for the archive's own overhead before padding fills it up to size.
        files << qMakePair(kReleaseMainProgram, randomBytes(qMax<qsizetype>(size - 1500, 100), 1));
    } else if (content == u"random") {
        files << qMakePair(kReleaseMainProgram, randomBytes(150000, 2));
    } else {
        // The three built programs, named by build-time macros; a missing one fails the test with
        // its path.
        for (const char *program : {QUENLAR_QUENLARDESK, QUENLAR_QUENLARINST, QUENLAR_CLIANTVERUP}) {
            const QByteArray bytes = fileBytes(QString::fromUtf8(program));
            QVERIFY2(!bytes.isEmpty(), program);
            files << qMakePair(QFileInfo(QString::fromUtf8(program)).fileName(), bytes);
        }
    }
    const QByteArray archive = releaseArchive(shared.path(), files, size);
    QVERIFY(!archive.isEmpty());
    if (size > 0)
        QCOMPARE(archive.size(), size);
    if (content == u"programs")
        QVERIFY2(archive.size() > 5000000, qPrintable(QString::number(archive.size())));
    const QString path = shared.filePath(kClientArchiveName);
    QVERIFY(writeBytes(path, archive));
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    // Signed once; every damaged copy below is checked against this same signature.
    QVERIFY(signRelease(path, keys.secretKey));

    // Each case makes one change: it flips the lowest bit of one byte, or it appends random bytes.
    struct Damage {
        const char *what;
        qsizetype at;        // the byte changed, or -1
        qsizetype appended;  // bytes added at the end
    };
    const Damage damages[] = {{"first byte changed", 0, 0},        {"byte 49,700 changed", 49700, 0},
                              {"byte 65,600 changed", 65600, 0},   {"byte 5,000,000 changed", 5000000, 0},
                              {"1 byte appended", -1, 1},          {"100 bytes appended", -1, 100},
                              {"65,536 bytes appended", -1, 65536}};
    // One Client serves all damages, so each refusal must leave the folder fit for the next.
    Client client;
    for (const Damage &damage : damages) {
        // Damage past the end, such as byte 65,600 in a 1 KiB archive, is skipped.
        if (damage.at >= archive.size())
            continue;
        QByteArray damaged = archive;
        if (damage.at >= 0)
            damaged[damage.at] = char(damaged.at(damage.at) ^ 0x01);
        damaged += randomBytes(damage.appended, 3);
        QVERIFY(writeBytes(path, damaged));
        const VersionUpResult result = applySignedRelease(path, keys.publicKey, client.program(), 30189);
        QVERIFY2(!result.ok, damage.what);
        QCOMPARE(result.message, QStringLiteral("バージョンアップファイルの署名が確認できません。実行しませんでした。"));
        QVERIFY2(client.unchanged().isEmpty(), qPrintable(QString::fromLatin1(damage.what) + u' ' + client.unchanged()));
    }
    // The release as it was signed goes in.
    QVERIFY(writeBytes(path, archive));
    const VersionUpResult result = applySignedRelease(path, keys.publicKey, client.program(), 30189);
    QVERIFY2(result.ok, qPrintable(result.message));
    // The first file of the release now sits in the program folder with its packed bytes.
    QCOMPARE(fileBytes(client.program() + u'/' + files.constFirst().first), files.constFirst().second);
    // The folder now reports the version the release's entry carried, 30190.
    QCOMPARE(installedVersion(client.program(), 30189), 30190);
}

void TestReleaseSignature::oldSignatureIsRefusedWithWhatToDo()
{
    // Builds before this one wrote the bare base64 of a signature over the
    // archive itself.
    QTemporaryDir shared;
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QByteArray archive =
        releaseArchive(shared.path(), {qMakePair(kReleaseMainProgram, QByteArray("new program"))}, 0);
    // The archive must fit what ed25519Sign accepts as one message, so the signature can be made
    // the old way, over the bytes themselves.
    QVERIFY(archive.size() <= kEd25519MaxMessage);
    const QString path = shared.filePath(kClientArchiveName);
    QVERIFY(writeBytes(path, archive));
    // The signature file sits beside the archive as path plus .sig and holds only base64 and a
    // newline.
    QVERIFY(writeBytes(path + QStringLiteral(".sig"), ed25519Sign(archive, keys.secretKey).toBase64() + '\n'));
    Client client;
    const VersionUpResult result = applySignedRelease(path, keys.publicKey, client.program(), 30189);
    QVERIFY(!result.ok);
    // Refused with its own message asking for the release to be signed again, not with the
    // damaged-release message.
    QCOMPARE(result.message, QStringLiteral("バージョンアップファイルの署名が古い方式のため確認できません。"
                                            "リリースを署名し直してください。実行しませんでした。"));
    QVERIFY2(client.unchanged().isEmpty(), qPrintable(client.unchanged()));

    // Signed again, it goes in.
    QVERIFY(signRelease(path, keys.secretKey));
    // A signature from signRelease starts with kReleaseSignatureMarker, which tells it apart from
    // the bare base64 form.
    QVERIFY(fileBytes(path + QStringLiteral(".sig")).startsWith(kReleaseSignatureMarker));
    QVERIFY(applySignedRelease(path, keys.publicKey, client.program(), 30189).ok);
    QCOMPARE(fileBytes(client.program() + u'/' + kReleaseMainProgram), QByteArray("new program"));
}

void TestReleaseSignature::releasePackedWithItsFolderIsRefused()
{
    // What a release packed from a relative folder held before: every file
    // below the folder's name. Unpacked, it would sit beside the program.
    QTemporaryDir shared;
    // The main program is present only under new/, so the top level has none.
    const QByteArray archive = releaseArchive(
        shared.path(), {qMakePair(QStringLiteral("new/") + kReleaseMainProgram, QByteArray("new program"))}, 0);
    const QString path = shared.filePath(kClientArchiveName);
    QVERIFY(writeBytes(path, archive));
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    QVERIFY(signRelease(path, keys.secretKey));
    Client client;
    const VersionUpResult result = applySignedRelease(path, keys.publicKey, client.program(), 30189);
    QVERIFY(!result.ok);
    // The message names both the missing main program and the entry that was found.
    QVERIFY2(result.message.contains(QStringLiteral("プログラム本体 quenlardesk がない")), qPrintable(result.message));
    QVERIFY2(result.message.contains(QStringLiteral("new/quenlardesk")), qPrintable(result.message));
    QVERIFY2(client.unchanged().isEmpty(), qPrintable(client.unchanged()));
}

void TestReleaseSignature::signerAndUpdaterNeverAbort()
{
    // The release command run as its README says, from a working folder
    // with relative names, on a folder of 100,000 random bytes.
    QTemporaryDir work;
    // 100,000 random bytes serve as the main program in folder new.
    const QByteArray program = randomBytes(100000, 4);
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("new"))));
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("shared"))));
    QVERIFY(writeBytes(work.filePath(QStringLiteral("new/") + kReleaseMainProgram), program));
    QProcess sign;
    sign.setWorkingDirectory(work.path());
    // keygen is run with the key file name; the second '='-separated field of its trimmed standard
    // output is taken as the public key.
    sign.start(QStringLiteral(QUENLAR_QUENLARSIGN), {QStringLiteral("keygen"), QStringLiteral("secret")});
    // Every run of the tool must end normally within 60 seconds, never by a crash.
    QVERIFY(sign.waitForFinished(60000));
    QCOMPARE(sign.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sign.exitCode(), 0);
    const QString publicKey = QString::fromLatin1(sign.readAllStandardOutput()).trimmed().section(u'=', 1);
    QVERIFY(!publicKey.isEmpty());
    // release takes the key file, the version, the archive path and the source folder, all
    // relative to the working folder.
    sign.start(QStringLiteral(QUENLAR_QUENLARSIGN),
               {QStringLiteral("release"), QStringLiteral("secret"), QStringLiteral("30200"),
                QStringLiteral("shared/kartearc.cab"), QStringLiteral("new")});
    QVERIFY(sign.waitForFinished(60000));
    QCOMPARE(sign.exitStatus(), QProcess::NormalExit);
    // On failure, the tool's standard error is shown.
    QVERIFY2(sign.exitCode() == 0, sign.readAllStandardError().constData());
    const QString archive = work.filePath(QStringLiteral("shared/kartearc.cab"));
    const QByteArray signedBytes = fileBytes(archive);
    // A folder without the main program is refused as it is packed.
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("help-only"))));
    QVERIFY(writeBytes(work.filePath(QStringLiteral("help-only/trevixhelp_l.txt")), "help"));
    sign.start(QStringLiteral(QUENLAR_QUENLARSIGN),
               {QStringLiteral("release"), QStringLiteral("secret"), QStringLiteral("30201"),
                QStringLiteral("shared/other.cab"), QStringLiteral("help-only")});
    QVERIFY(sign.waitForFinished(60000));
    QCOMPARE(sign.exitStatus(), QProcess::NormalExit);
    // Exit code 1, and no archive written, for a folder without the main program.
    QCOMPARE(sign.exitCode(), 1);
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("shared/other.cab"))));
    // The good archive holds the main program at its top level, with the exact random bytes.
    QCOMPARE(readArchiveEntry(signedBytes, kReleaseMainProgram).value_or(QByteArray()), program);

    // A client of the root, trusting that key.
    QTemporaryDir root;
    const QString programFolder = root.filePath(QStringLiteral("quenlardesk"));
    QVERIFY(QDir().mkpath(programFolder));
    QVERIFY(writeBytes(programFolder + u'/' + kReleaseMainProgram, kOldProgram)); // not runnable: never started
    IniFile settings(root.filePath(QStringLiteral("quenlar.ini")));
    // The updater reads the trusted public key from system/verupkey in quenlar.ini at the root.
    settings.writeString(QStringLiteral("system"), QStringLiteral("verupkey"), publicKey);
    QVERIFY(settings.save());
    // Points the updater in the program folder at the shared folder that holds the archive.
    QVERIFY(writeUpdaterIni(programFolder, work.filePath(QStringLiteral("shared"))));
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENLAR_ROOT"), root.path());
    updater.setProcessEnvironment(env);
    // True when the updater finished within 60 seconds and exited normally; each caller checks the
    // exit code separately.
    const auto update = [&] {
        updater.start(QStringLiteral(QUENLAR_CLIANTVERUP), {});
        return updater.waitForFinished(60000) && updater.exitStatus() == QProcess::NormalExit;
    };

    // Damaged in the shared folder: refused in Japanese, at every start.
    QVERIFY(writeBytes(archive, signedBytes + randomBytes(100, 5)));
    // Two runs: the refusal and its message repeat, and the old program stays in place.
    for (int start = 0; start < 2; ++start) {
        QVERIFY(update());
        QCOMPARE(updater.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(updater.readAllStandardError()).trimmed(),
                 QStringLiteral("バージョンアップファイルの署名が確認できません。実行しませんでした。"));
        QCOMPARE(fileBytes(programFolder + u'/' + kReleaseMainProgram), kOldProgram);
    }
    // Cut short: the same.
    QVERIFY(writeBytes(archive, signedBytes.left(signedBytes.size() / 2)));
    QVERIFY(update());
    QCOMPARE(updater.exitCode(), 1);
    QCOMPARE(fileBytes(programFolder + u'/' + kReleaseMainProgram), kOldProgram);

    // Whole again: the main program itself is replaced.
    QVERIFY(writeBytes(archive, signedBytes));
    QVERIFY(update());
    const QString said = QString::fromUtf8(updater.readAllStandardError());
    QVERIFY2(updater.exitCode() == 0, qPrintable(said));
    // Success is also reported on standard error.
    QVERIFY(said.contains(QStringLiteral("バージョンアップが完了しました。")));
    QCOMPARE(fileBytes(programFolder + u'/' + kReleaseMainProgram), program);
    // The folder now reports the version 30200 given to the release command.
    QCOMPARE(installedVersion(programFolder, 30189), 30200);
}

QTEST_MAIN(TestReleaseSignature)
#include "tst_release_signature.moc"
