// System text files: CP932 or UTF-8 in, CP932 CR LF (or UTF-8 with BOM) out.
#include "platform/TextCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

// Each _data slot feeds rows to the slot of the same name without the suffix, which runs once per
// row.
class TestTextCodec : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteCounts_data();
    void byteCounts();
    void decodesEveryStoredForm_data();
    void decodesEveryStoredForm();
    void shortTextsReadAsTheyWereWritten_data();
    void shortTextsReadAsTheyWereWritten();
    void writesCp932WithCrLf();
    void keepsCharactersCp932Lacks();
    void controlBytesReadAsWindowsReadsThem();
    void textOrNot_data();
    void textOrNot();
};

void TestTextCodec::byteCounts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("ascii") << "abc" << 3;
    // Half-width kana take one byte each in CP932, so four kana count four bytes.
    QTest::newRow("half-width kana") << "ｶﾀｶﾅ" << 4;
    // Kanji take two bytes each: two kanji make 4.
    QTest::newRow("kanji") << "山田" << 4;
    QTest::newRow("full-width blank") << "　" << 2;
    // 1 byte for A, 2 for 山 and 1 for ｱ give 4.
    QTest::newRow("mixed") << "A山ｱ" << 4;
}

void TestTextCodec::byteCounts()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(cp932Length(text), bytes);
    // The encoded size is checked only when toCp932 can represent the text.
    if (fitsCp932(text))
        QCOMPARE(toCp932(text).size(), bytes);
}

void TestTextCodec::decodesEveryStoredForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("山田 太郎\r\nﾔﾏﾀﾞ");
    QTest::newRow("cp932") << toCp932(text);
    QTest::newRow("utf-8") << text.toUtf8();
    // All three forms must decode to the same text: the BOM is not part of the result, and CP932
    // without any marker must still be recognised.
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TestTextCodec::decodesEveryStoredForm()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(decodeSystemText(bytes), QStringLiteral("山田 太郎\r\nﾔﾏﾀﾞ"));
}

void TestTextCodec::shortTextsReadAsTheyWereWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const auto cp932 = [](const char *utf8) { return toCp932(QString::fromUtf8(utf8)); };
    // Short half-width kana in CP932 are valid UTF-8 bytes as well.
    QTest::newRow("cp932 ﾃｽ") << cp932("ﾃｽ") << QStringLiteral("ﾃｽ");
    QTest::newRow("cp932 1,ﾅｶ ﾄｳ") << cp932("1,ﾅｶ ﾄｳ") << QStringLiteral("1,ﾅｶ ﾄｳ");
    QTest::newRow("cp932 ﾔﾏﾀﾞ ﾀﾛｳ") << cp932("ﾔﾏﾀﾞ ﾀﾛｳ") << QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ");
    QTest::newRow("cp932 kanji with kana") << cp932("山田ﾃｽﾄ,東京都") << QStringLiteral("山田ﾃｽﾄ,東京都");
    QTest::newRow("pure ascii") << QByteArray("1,abc,2") << QStringLiteral("1,abc,2");
    QTest::newRow("utf-8 kanji") << QStringLiteral("山田テスト").toUtf8() << QStringLiteral("山田テスト");
    QTest::newRow("utf-8 half-width kana") << QStringLiteral("ﾃｽ").toUtf8() << QStringLiteral("ﾃｽ");
    // Kanji mixed with × must still decode as UTF-8.
    QTest::newRow("utf-8 kanji and ×") << QStringLiteral("東京×大阪").toUtf8() << QStringLiteral("東京×大阪");
    QTest::newRow("utf-8 with bom, latin") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("ý").toUtf8()
                                           << QStringLiteral("ý");
    // Empty input decodes to empty text.
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTextCodec::shortTextsReadAsTheyWereWritten()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeSystemText(bytes), text);
}

void TestTextCodec::writesCp932WithCrLf()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tango.txt"));
    // The input mixes LF and CR LF line ends and has no final break.
    QVERIFY(writeSystemTextFile(path, QStringLiteral("肩こり\n腰痛\r\n頭痛")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    // Every line end becomes CR LF, and a final CR LF is added.
    QCOMPARE(onDisk, toCp932(QStringLiteral("肩こり\r\n腰痛\r\n頭痛\r\n")));
    // A three-character word at two bytes each gives 6 and a two-character word gives 4, plus 2
    // for each CR LF: 20 bytes in all.
    QCOMPARE(onDisk.size(), 6 + 2 + 4 + 2 + 4 + 2);
    bool ok = false;
    QCOMPARE(readSystemTextFile(path, &ok), QStringLiteral("肩こり\r\n腰痛\r\n頭痛\r\n"));
    QVERIFY(ok);
    // A missing file reports failure through ok; the returned text is not examined.
    readSystemTextFile(dir.filePath(QStringLiteral("missing.txt")), &ok);
    QVERIFY(!ok);
}

void TestTextCodec::keepsCharactersCp932Lacks()
{
    // 𠮷 has no CP932 form: the file becomes UTF-8 with a BOM and reads back whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("name.txt"));
    const QString text = QString::fromUtf8("𠮷野家\r\n");
    // The text has to be one that fitsCp932 rejects, so that writing it takes the UTF-8 path.
    QVERIFY(!fitsCp932(text));
    QVERIFY(writeSystemTextFile(path, text));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));
    // The text reads back without the BOM.
    QCOMPARE(readSystemTextFile(path), text);
}

void TestTextCodec::controlBytesReadAsWindowsReadsThem()
{
    // Code page 932 maps 0x1A, 0x1C and 0x7F to themselves (IBM-943, whose
    // table ICU's windows-31j is, swaps them), beside kanji whose trail
    // bytes come close (表 is 95 5C, ソ 83 5C, 〇 81 5A).
    const QByteArray bytes = QByteArray("a\x1A" "b\x1C" "c\x7F" "d,") + toCp932(QStringLiteral("表ソ〇山田"));
    const QString text = QStringLiteral("a\u001Ab\u001Cc\u007Fd,表ソ〇山田");
    QCOMPARE(fromCp932(bytes), text);
    QCOMPARE(toCp932(text), bytes);
    // Each control byte on its own, without kanji around it, must map one to one in both
    // directions.
    for (const char byte : {'\x1A', '\x1C', '\x7F'}) {
        QCOMPARE(fromCp932(QByteArray(1, byte)), QString(QChar(char16_t(byte))));
        QCOMPARE(toCp932(QString(QChar(char16_t(byte)))), QByteArray(1, byte));
    }
    // Control bytes other than NUL do not make the bytes count as something other than text.
    QVERIFY(isSystemText(bytes));
}

void TestTextCodec::textOrNot_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");
    const QByteArray kanji = toCp932(QStringLiteral("山田太郎,東京都"));
    QTest::newRow("cp932") << kanji << true;
    QTest::newRow("utf-8") << QStringLiteral("山田太郎").toUtf8() << true;
    // Dropping the final byte leaves a lead byte without its trail byte.
    QTest::newRow("cp932 cut inside a kanji") << kanji.left(kanji.size() - 1) << false;
    // A NUL byte marks the bytes as not text, even when everything else is ASCII.
    QTest::newRow("a NUL byte") << QByteArray("a\0b", 3) << false;
    QTest::newRow("bytes of no code page") << QByteArray("\x85\x40\xFF\xFE") << false;
}

void TestTextCodec::textOrNot()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    QCOMPARE(isSystemText(bytes), text);
}

QTEST_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
