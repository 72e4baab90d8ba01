// Client version-up: the shared version check and the signed release.
#include "core/shell/ClientVersionUp.h"
#include "core/helpers/Files.h"
#include "platform/Archive.h"
#include "platform/Crypto.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

class TestClientVersionUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sharedVersion_data();
    void sharedVersion();
    void updaterIni();
    void signedReleaseIsApplied();
    void unsignedOrAlteredReleaseIsRefused();
    void archiveEscapingTheFolderIsRefused();

private:
    QString makeArchive(const QTemporaryDir &dir, const QList<QPair<QString, QByteArray>> &files)
    {
        const QString path = dir.filePath(kClientArchiveName);
        QString error;
        [&] { QVERIFY2(writeTarGz(path, files, &error), qPrintable(error)); }();
        return path;
    }
};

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
    if (!stored.isEmpty())
        IniWriteString(shared.filePath(QStringLiteral("ver.ini")), QStringLiteral("設定"), QStringLiteral("ver"), stored);
    const VersionUpNotice notice = checkSharedVersion(shared.path(), 30189);
    QCOMPARE(notice.enabled, enabled);
    if (enabled) {
        QCOMPARE(notice.message, QStringLiteral("現在のプログラムのバージョンがﾊﾞｰｼﾞｮﾝ 3.0189 → \r\nﾊﾞｰｼﾞｮﾝ 3.0190となっています\r\n"
                                                "バージョンアップを行ってください。"));
    }
    QVERIFY(!checkSharedVersion(QString(), 30189).enabled);
}

void TestClientVersionUp::updaterIni()
{
    QTemporaryDir program;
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

    const VersionUpResult result = applySignedRelease(archive, keys.publicKey, program.path());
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

    VersionUpResult result = applySignedRelease(archive, keys.publicKey, program.path());
    QVERIFY(!result.ok); // no signature at all
    QVERIFY(result.message.contains(QStringLiteral("署名")));

    QVERIFY(signRelease(archive, generateEd25519KeyPair().secretKey)); // someone else's key
    QVERIFY(!applySignedRelease(archive, keys.publicKey, program.path()).ok);

    QVERIFY(signRelease(archive, keys.secretKey));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::Append));
    file.write("tampered");
    file.close();
    QVERIFY(!applySignedRelease(archive, keys.publicKey, program.path()).ok);

    QVERIFY(!applySignedRelease(archive, QByteArray(), program.path()).ok); // no trusted key
    QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestClientVersionUp::archiveEscapingTheFolderIsRefused()
{
    QTemporaryDir shared;
    QTemporaryDir outer;
    const QString program = outer.filePath(QStringLiteral("quenlardesk"));
    QDir().mkpath(program);
    const Ed25519KeyPair keys = generateEd25519KeyPair();
    const QString archive = makeArchive(shared, {{QStringLiteral("../escaped.txt"), QByteArray("x")}});
    QVERIFY(signRelease(archive, keys.secretKey));
    QVERIFY(!applySignedRelease(archive, keys.publicKey, program).ok);
    QVERIFY(!QFile::exists(outer.filePath(QStringLiteral("escaped.txt"))));
}

QTEST_MAIN(TestClientVersionUp)
#include "tst_client_versionup.moc"
