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
    void cutOrAlteredFileIsRefused_data();
    void cutOrAlteredFileIsRefused();
};

// Three rows: a short definition text, a text large enough to need many blocks, and an empty
// string. The size test below shows two stored bytes per character, so the 80000 characters of the
// large row go well past 100000 bytes.
void TestEncryption::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("definition text")
        << QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
    QString large;
    // The loop stops at 80000 or more characters, not at a fixed count of lines, so the last line
    // may carry the total a little past that size.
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
    // The expected text is the input run through SplitLines and JoinLinesCrLf, because what comes
    // back is the lines rejoined with CRLF, not the input character for character.
    QCOMPARE(DecryptFileToText(QStringLiteral("pardomix"), path, &ok), JoinLinesCrLf(SplitLines(text)));
    QVERIFY(ok);
}

void TestEncryption::wrongKeyOrDamageIsAnError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevixkihon.dat"));
    QVERIFY(EncryptTextToFile(QStringLiteral("[定義]\r\nタイプ=サーバー版\r\n"), QStringLiteral("pardomix"), path));
    // ok starts true, so only the call itself can set it to false; a call that left it alone would
    // fail the check.
    bool ok = true;
    QCOMPARE(DecryptFileToText(QStringLiteral("otherkey"), path, &ok), QString());
    QVERIFY(!ok);
    DecryptFileToText(QStringLiteral("pardomix"), dir.filePath(QStringLiteral("missing.dat")), &ok);
    QVERIFY(!ok);

    // The tagged file is overwritten with plain ASCII that is neither enciphered nor tagged, and
    // it must still be refused.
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
    // Neither group nor others may hold read permission on the written file.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The UTF-16LE bytes of "topsec" must not appear. Worked size: "remotepassword=topsecret\r\n"
    // is 26 characters, giving 2 + 52 + 32 = 86 bytes.
    QVERIFY(!bytes.contains("t\0o\0p\0s\0e\0c"));
    // The plain form enciphered, then the 32-byte tag.
    QCOMPARE(bytes.size(), 2 + 2 * int(QStringLiteral("remotepassword=topsecret\r\n").size()) + 32);
}

void TestEncryption::cutOrAlteredFileIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    // "cut n" drops n bytes from the end, "keep n" keeps only the last n, and "flip i" toggles a
    // bit of byte i, where -1 means the last byte. "untagged" removes the 32 tag bytes.
    QTest::newRow("6 bytes cut") << "cut 6";
    QTest::newRow("40 bytes cut") << "cut 40";
    QTest::newRow("tag alone left") << "keep 32";
    QTest::newRow("one bit flipped in the text") << "flip 10";
    QTest::newRow("one bit flipped in the tag") << "flip -1";
    QTest::newRow("written without a tag") << "untagged";
}

void TestEncryption::cutOrAlteredFileIsRefused()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trevixkihon.dat"));
    const QString text = QStringLiteral("[定義]\r\nタイプ=サーバー版\r\nseihinname=カルテ\r\n[END]\r\n\r\n[更新]\r\n"
                                        "サーバーコンピュータ名=SERVER\r\n");
    QVERIFY(EncryptTextToFile(text, QStringLiteral("pardomix"), path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The damage string splits on its single space into a verb and, for every verb but "untagged",
    // a count.
    const QStringList parts = damage.split(u' ');
    if (parts.at(0) == u"cut")
        bytes.chop(parts.at(1).toInt());
    else if (parts.at(0) == u"keep")
        bytes = bytes.right(parts.at(1).toInt());
    else if (parts.at(0) == u"flip")
        bytes[parts.at(1).toInt() < 0 ? bytes.size() - 1 : parts.at(1).toInt()] ^= 0x04;
    else
        bytes = bytes.left(bytes.size() - 32); // the cipher text as it stood before tags
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    bool ok = true;
    // Each kind of damage must give an empty string and ok false, never partly deciphered text.
    QCOMPARE(DecryptFileToText(QStringLiteral("pardomix"), path, &ok), QString());
    QVERIFY(!ok);
}

QTEST_MAIN(TestEncryption)
#include "tst_definition_file_cipher.moc"
