/*
 * Tests of IniFile on files stored as CP932 with CR LF line ends. Section and key lookups ignore
 * letter case, and a rewrite keeps comments and unknown lines where they were. Text that CP932
 * cannot hold makes the whole file UTF-8 with a BOM, and the file on disk is found whatever the
 * case of its name. readBytes and writeBytes work on raw bytes, so the tests compare the exact
 * encoding rather than decoded text.
 */
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QtTest>

using namespace quenlar;

namespace {

// Gives empty bytes for a missing file, so a comparison with the expected bytes fails instead of
// aborting the test.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failing QVERIFY here returns only from this helper, but the failure is still recorded for
    // the calling test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripJapaneseAndBackslash()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("ver.ini");
        {
            quenlar::IniFile ini(path);
            // The trailing backslash is expected back exactly as written, so neither writing nor
            // reading may treat it as an escape.
            ini.writeString("設定", "共有パス", "C:\\share\\カルテ\\");
            ini.writeString("設定", "ver", "3");
            ini.writeString("サーバー", "ip", "192.168.0.10");
            QVERIFY(ini.save());
        }
        // On disk: CP932 with CR LF, no escaping of "\" or of Japanese names.
        QCOMPARE(readBytes(path), quenlar::toCp932("[設定]\r\n共有パス=C:\\share\\カルテ\\\r\nver=3\r\n"
                                                   "[サーバー]\r\nip=192.168.0.10\r\n"));
        const quenlar::IniFile again(path);
        QCOMPARE(again.readString("設定", "共有パス"), QStringLiteral("C:\\share\\カルテ\\"));
        // The key is found as IP although it was written as ip.
        QCOMPARE(again.readString("サーバー", "IP"), QStringLiteral("192.168.0.10"));
        // Sections and keys come back in file order, not sorted.
        QCOMPARE(again.sections(), (QStringList{"設定", "サーバー"}));
        QCOMPARE(again.keys("設定"), (QStringList{"共有パス", "ver"}));
    }

    void otherLinesKeptOnRewrite()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("form.ini");
        // The file mixes a comment before any section, blanks around "=", a line without "=", a
        // blank line and a "#" comment. All of these must survive the rewrite unchanged.
        writeBytes(path, quenlar::toCp932("; 印刷の設定\r\n"
                                          "[Print]\r\n"
                                          "Left = 10\r\n"
                                          "something odd\r\n"
                                          "\r\n"
                                          "[Other]\r\n"
                                          "# note\r\n"
                                          "x=1\r\n"));
        quenlar::IniFile ini(path);
        QCOMPARE(ini.readString("PRINT", "left"), QStringLiteral("10"));
        ini.writeString("print", "LEFT", "12");   // existing key keeps its spelling
        ini.writeString("PRINT", "Top", "5");     // new key after the section's last line
        ini.writeString("新規", "名前", "値");     // new section at the end
        QVERIFY(ini.save());
        // Left is rewritten without its blanks. Top goes in before the blank line that ends
        // [Print], so a blank line does not count as the section's last line.
        QCOMPARE(readBytes(path), quenlar::toCp932("; 印刷の設定\r\n"
                                                   "[Print]\r\n"
                                                   "Left=12\r\n"
                                                   "something odd\r\n"
                                                   "Top=5\r\n"
                                                   "\r\n"
                                                   "[Other]\r\n"
                                                   "# note\r\n"
                                                   "x=1\r\n"
                                                   "[新規]\r\n"
                                                   "名前=値\r\n"));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray cp932 = quenlar::toCp932("[設定]\r\nip=10.0.0.1\r\n名前=山田\r\nempty=\r\n");
        QTest::newRow("cp932") << cp932 << "設定" << "名前" << "山田";
        // This row uses LF line ends only, so reading must accept either LF or CR LF.
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + QString("[設定]\nip=1\n名前=山田\n").toUtf8()
                                        << "設定" << "名前" << "山田";
        QTest::newRow("utf-8 without bom") << QString("[設定]\r\n名前=山田\r\n").toUtf8() << "設定" << "名前" << "山田";
        QTest::newRow("letter case") << QByteArray("[Setting]\r\nServerIP=1.2.3.4\r\n") << "SETTING" << "serverip" << "1.2.3.4";
        // Blanks around the key and the value are trimmed and the surrounding double quotes
        // removed, while the blank inside the quotes stays.
        QTest::newRow("blanks and quotes") << QByteArray("[a]\r\n  k  =  \"x y\"  \r\n") << "a" << "k" << "x y";
        // An empty value counts as absent and yields the default.
        QTest::newRow("empty value gives default") << cp932 << "設定" << "empty" << "default";
        QTest::newRow("missing key gives default") << cp932 << "設定" << "none" << "default";
        QTest::newRow("missing section gives default") << cp932 << "なし" << "ip" << "default";
        // k belongs only to [a], so looking it up in [b] must not reach into the section before.
        QTest::newRow("key of another section") << QByteArray("[a]\r\nk=1\r\n[b]\r\n") << "b" << "k" << "default";
        // [A] matches [a] without regard to case, and the first of the two sections wins: the
        // expected value is 1, not 2.
        QTest::newRow("first of duplicate sections") << QByteArray("[a]\r\nk=1\r\n[A]\r\nk=2\r\n") << "a" << "k" << "1";
    }
    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        // The bytes are written raw, so the reader's own detection of the encoding is what gets
        // tested.
        writeBytes(tmp.filePath("t.ini"), bytes);
        QCOMPARE(quenlar::IniFile(tmp.filePath("t.ini")).readString(section, key, "default"), expected);
    }

    void textOutsideCp932IsKept()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("t.ini");
        quenlar::IniFile ini(path);
        ini.writeString("設定", "名前", "𠮷野家");
        QVERIFY(ini.save());
        // The value holds a character that CP932 lacks, so the whole file is expected as UTF-8
        // with a BOM rather than losing that character.
        QVERIFY(readBytes(path).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(quenlar::IniFile(path).readString("設定", "名前"), QStringLiteral("𠮷野家"));
    }

    void fileFoundWithoutLetterCase()
    {
        QTemporaryDir tmp;
        // Only the upper-case name exists on disk, while the object is opened with the lower-case
        // one.
        writeBytes(tmp.filePath("VER.INI"), "[s]\r\nk=1\r\n");
        quenlar::IniFile ini(tmp.filePath("ver.ini"));
        QCOMPARE(ini.readString("s", "k"), QStringLiteral("1"));
        ini.writeString("s", "k", "2");
        QVERIFY(ini.save());
        // Saving writes into the existing VER.INI instead of creating a second, lower-case file.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"VER.INI"});
        QCOMPARE(readBytes(tmp.filePath("VER.INI")), QByteArray("[s]\r\nk=2\r\n"));
    }

    void valueStaysOneLine()
    {
        quenlar::IniFile ini;
        // CR and LF are dropped from a value so it cannot add lines: a\r\nb\nc becomes abc.
        ini.writeString("s", "k", "a\r\nb\nc");
        ini.writeString("s", "other", "1");
        QCOMPARE(ini.lines(), (QStringList{"[s]", "k=abc", "other=1"}));
        // Removal matches without regard to case and deletes only the key's line, leaving the
        // section header.
        QVERIFY(ini.removeKey("S", "K"));
        QCOMPARE(ini.lines(), (QStringList{"[s]", "other=1"}));
    }

    void unwritableFileFails()
    {
        // The parent folder does not exist under /proc, so save must report false.
        quenlar::IniFile ini("/proc/quenlar-no-such-dir/x.ini");
        ini.writeString("s", "k", "v");
        QVERIFY(!ini.save());
    }
};

QTEST_MAIN(TestIniFile)
#include "tst_inifile.moc"
