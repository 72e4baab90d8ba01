// The enciphered basic definition file.
#include "core/data/DefinitionFileCipher.h"
#include "core/helpers/ParamText.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

class TestEncryption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void wrongKeyOrDamageIsAnError();
    void fileIsPrivateAndEnciphered();
};

void TestEncryption::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("definition text")
        << QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
    QString large;
    for (int i = 0; large.size() < 80000; ++i)
        large += QStringLiteral("行%1=山田太郎ﾔﾏﾀﾞ\r\n").arg(i);
    QTest::newRow("over 100000 bytes") << large;
    QTest::newRow("empty") << QString();
}

void TestEncryption::roundTrip()
{
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevixkihon.dat"));
    QVERIFY(EncryptTextToFile(text, QStringLiteral("pardomix"), path));
    bool ok = false;
    QCOMPARE(DecryptFileToText(QStringLiteral("pardomix"), path, &ok), JoinLinesCrLf(SplitLines(text)));
    QVERIFY(ok);
}

void TestEncryption::wrongKeyOrDamageIsAnError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevixkihon.dat"));
    QVERIFY(EncryptTextToFile(QStringLiteral("[定義]\r\nタイプ=サーバー版\r\n"), QStringLiteral("pardomix"), path));
    bool ok = true;
    QCOMPARE(DecryptFileToText(QStringLiteral("otherkey"), path, &ok), QString());
    QVERIFY(!ok);
    DecryptFileToText(QStringLiteral("pardomix"), dir.filePath(QStringLiteral("missing.dat")), &ok);
    QVERIFY(!ok);

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a definition file at all");
    file.close();
    DecryptFileToText(QStringLiteral("pardomix"), path, &ok);
    QVERIFY(!ok);
}

void TestEncryption::fileIsPrivateAndEnciphered()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevixkihon.dat"));
    QVERIFY(EncryptTextToFile(QStringLiteral("remotepassword=topsecret"), QStringLiteral("pardomix"), path));
    QFile file(path);
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.contains("t\0o\0p\0s\0e\0c"));
    QCOMPARE(bytes.size(), 2 + 2 * int(QStringLiteral("remotepassword=topsecret\r\n").size()));
}

QTEST_MAIN(TestEncryption)
#include "tst_definition_file_cipher.moc"
