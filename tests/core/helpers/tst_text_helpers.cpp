// Text, number and kana helpers; byte counts by the CP932 rule.
#include "core/helpers/Helpers.h"
#include "platform/KeyCodes.h"
#include "platform/TextCodec.h"

#include <QKeyEvent>
#include <QtTest>

using namespace quenlar;

class TestText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void charactersAndBytes();
    void mbcsCopy_data();
    void mbcsCopy();
    void digitsAndReplace();
    void numbers();
    void strToScaledInt_data();
    void strToScaledInt();
    void fullWidthAndKana();
    void keyToKana();
    void qtKeysToWindowsKeys_data();
    void qtKeysToWindowsKeys();
    void fontNames();
    void itemRecordTravelsInVariant();
};

// CharCount counts code points, so a surrogate pair counts once. CutToBytes keeps whole characters
// that fit the CP932 byte limit: at 5 bytes "あいう" keeps two 2-byte characters (4 bytes), since a
// third would make 6.
void TestText::charactersAndBytes()
{
    QCOMPARE(CharCount("あいA"), 3);
    QCOMPARE(CharCount(QString::fromUtf8("𠮷野")), 2); // a surrogate pair counts once
    QCOMPARE(CutToBytes("あいう", 5), QStringLiteral("あい"));
    QCOMPARE(CutToBytes("ｱｲｳ", 2), QStringLiteral("ｱｲ")); // half-width kana are one byte
    QCOMPARE(CutToBytes("abc", 0), QString());
    QCOMPARE(CutToBytes("", 4), QString());
    // The last n bytes are taken without splitting a character: "abあ" with 3 keeps b (1 byte) and
    // あ (2 bytes), while 1 byte would be half of あ and gives nothing.
    QCOMPARE(RightText("abあ", 3), QStringLiteral("bあ"));
    QCOMPARE(RightText("abあ", 1), QString()); // half of あ is left out
    QCOMPARE(RightText("ab", 9), QStringLiteral("ab"));
    QCOMPARE(RepeatText("ab", 3), QStringLiteral("ababab"));
    QCOMPARE(RepeatText("ab", 0), QString());
    QCOMPARE(FirstLine("one\r\ntwo"), QStringLiteral("one"));
    QCOMPARE(FirstLine(""), QString());
}

// Start below 1 is treated as 1, a start past the text gives an empty string, and count -1 runs to
// the end.
void TestText::mbcsCopy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one char") << "あいA" << 2 << 1 << "い";
    QTest::newRow("to end") << "あいA" << 2 << -1 << "いA";
    QTest::newRow("bytes from 3") << "あいA" << 3 << 0 << "いA";
    QTest::newRow("start below 1") << "あいA" << 0 << 2 << "あい";
    QTest::newRow("start beyond") << "あいA" << 9 << 1 << "";
    QTest::newRow("count beyond") << "あいA" << 3 << 5 << "A";
}

void TestText::mbcsCopy()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(MbcsCopy(text, start, count), expected);
}

// An empty string counts as all digits, and full-width digits count too. DigitsOnly keeps the
// digits in ASCII form, and DigitsOnlyOrZero gives "0" when none are left.
void TestText::digitsAndReplace()
{
    QVERIFY(IsAllDigits(""));
    QVERIFY(IsAllDigits("0123"));
    QVERIFY(IsAllDigits("１２")); // typed through the input method
    QCOMPARE(DigitsOnly("０９０－１２３４"), QStringLiteral("0901234"));
    QVERIFY(!IsAllDigits("1 2"));
    QCOMPARE(DigitsOnly("T0-12a3"), QStringLiteral("0123"));
    QCOMPARE(DigitsOnlyOrZero("abc"), QStringLiteral("0"));
    // Replaced text is not searched again, so "aaa" becomes "aaaaaa"; an empty search string
    // leaves the text unchanged.
    QCOMPARE(ReplaceAll("a,b,c", ",", ""), QStringLiteral("abc"));
    QCOMPARE(ReplaceAll("aaa", "a", "aa"), QStringLiteral("aaaaaa"));
    QCOMPARE(ReplaceAll("abc", "", "x"), QStringLiteral("abc"));
}

void TestText::numbers()
{
    // The number is padded to the width with the given character. When it is longer, only its last
    // digits are kept: 12345 at width 4 gives "2345".
    QCOMPARE(PadNumber(5, " ", 2), QStringLiteral(" 5"));
    QCOMPARE(PadNumber(7, "0", 3), QStringLiteral("007"));
    QCOMPARE(PadNumber(12345, "0", 4), QStringLiteral("2345"));
    // With the flag false, zero is shown as empty text, while other numbers still appear.
    QCOMPARE(FormatThousands(1234567, true), QStringLiteral("1,234,567"));
    QCOMPARE(FormatThousands(0, false), QString());
    QCOMPARE(FormatThousands(0, true), QStringLiteral("0"));
    QCOMPARE(FormatThousands(-1500, true), QStringLiteral("-1,500"));
    QCOMPARE(FormatThousands(999, false), QStringLiteral("999"));
    QCOMPARE(SpokenCheckText(true), QStringLiteral(" ﾁｪｯｸ "));
    QCOMPARE(SpokenCheckText(false), QStringLiteral(" ﾁｪｯｸ　ﾅｼ "));
}

void TestText::strToScaledInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("expected");
    // The product is rounded, not cut, so 1.15 times 100 gives 115 even if the double lies just
    // below it. A result outside int gives 0.
    QTest::newRow("rounded not cut") << "1.15" << 100 << 115;
    QTest::newRow("plain") << "12" << 100 << 1200;
    QTest::newRow("negative") << "-0.5" << 100 << -50;
    QTest::newRow("no number") << "abc" << 100 << 0;
    QTest::newRow("empty") << "" << 100 << 0;
    QTest::newRow("overflow") << "1e300" << 100 << 0;
}

void TestText::strToScaledInt()
{
    QFETCH(QString, text);
    QFETCH(int, factor);
    QFETCH(int, expected);
    QCOMPARE(StrToScaledInt(text, factor), expected);
}

void TestText::fullWidthAndKana()
{
    // A half-width kana followed by its voiced mark becomes a single full-width character.
    QCOMPARE(ToFullWidth("A1"), QStringLiteral("Ａ１"));
    QCOMPARE(ToFullWidth("ｶﾞ"), QStringLiteral("ガ")); // voiced mark joins its kana
    QCOMPARE(ToFullWidth("ｱ"), QStringLiteral("ア"));
    QCOMPARE(LCMapText("ﾀﾅｶ ﾀﾛｳ", LCMAP_FULLWIDTH), QStringLiteral("タナカ　タロウ"));
    QCOMPARE(LCMapText("タナカ", LCMAP_HALFWIDTH), QStringLiteral("ﾀﾅｶ"));
    QCOMPARE(LCMapText("たなか", LCMAP_KATAKANA), QStringLiteral("タナカ"));
    QCOMPARE(LCMapText("abc", 0), QStringLiteral("abc"));
    // 300 letters widen to 600 CP932 bytes, but the result is kept at 255 bytes or less.
    QVERIFY(quenlar::cp932Length(ToFullWidth(QString(300, u'a'))) <= 255);
}

void TestText::keyToKana()
{
    // The argument is a Windows virtual-key code; the result is the half-width kana on that key,
    // or empty for a key off the table.
    QCOMPARE(KeyToKana(51), QStringLiteral("ｱ"));
    QCOMPARE(KeyToKana(69), QStringLiteral("ｲ"));
    QCOMPARE(KeyToKana(48), QStringLiteral("ﾜ"));
    QCOMPARE(KeyToKana(226), QStringLiteral("ﾛ"));
    QCOMPARE(KeyToKana(89), QString()); // Y is not on the table
}

// The Qt key is tried first, and the keypad modifier selects keypad codes. Shifted symbols are
// found by scan code, and with neither match the result is 0.
void TestText::qtKeysToWindowsKeys_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<int>("expected");
    QTest::newRow("letter") << int(Qt::Key_E) << 0 << 0 << 69;
    QTest::newRow("digit") << int(Qt::Key_3) << 0 << 0 << 51;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 0 << 112;
    QTest::newRow("enter") << int(Qt::Key_Return) << 0 << 0 << 13;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier) << 0 << 101;
    QTest::newRow("colon key by symbol") << int(Qt::Key_Colon) << 0 << 0 << 186;
    QTest::newRow("ro key by symbol") << int(Qt::Key_Backslash) << 0 << 0 << 226;
    QTest::newRow("ro key by scan code") << int(Qt::Key_Underscore) << int(Qt::ShiftModifier) << 97 << 226;
    QTest::newRow("shifted digit by scan code") << int(Qt::Key_Exclam) << int(Qt::ShiftModifier) << 10 << 49;
    QTest::newRow("caret key") << int(Qt::Key_AsciiCircum) << 0 << 21 << 222;
    QTest::newRow("unknown") << int(Qt::Key_Exclam) << 0 << 0 << 0;
}

void TestText::qtKeysToWindowsKeys()
{
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    QFETCH(int, scanCode);
    QFETCH(int, expected);
    // The native virtual key is 0, so only the Qt key, the modifiers and the scan code can decide
    // the result.
    QKeyEvent event(QEvent::KeyPress, qtKey, Qt::KeyboardModifiers(modifiers), quint32(scanCode), 0, 0);
    QCOMPARE(quenlar::windowsVirtualKey(event), expected);
}

// Argument 0 lists all fonts, 1 the vertical names quoted and starting with @, and 2 the names
// without @; any other argument gives an empty string. The full list is exactly the other two
// together.
void TestText::fontNames()
{
    const QString all = FontNameList(0);
    const QString vertical = FontNameList(1);
    const QString plain = FontNameList(2);
    QCOMPARE(FontNameList(3), QString());
    for (int i = 1; i <= CountCommaItems(vertical); ++i) {
        const QString name = GetCommaItem(vertical, i);
        QVERIFY2(name.startsWith(QStringLiteral("\"@")) && name.endsWith(u'"'), qPrintable(name));
    }
    for (int i = 1; i <= CountCommaItems(plain); ++i)
        QVERIFY(!GetCommaItem(plain, i).contains(u'@'));
    QCOMPARE(CountCommaItems(all), CountCommaItems(vertical) + CountCommaItems(plain));
}

void TestText::itemRecordTravelsInVariant()
{
    // The name checked after the QVariant round trip is the third initializer, not the second.
    const TPMeisyoData record{7, QStringLiteral("葉書"), QStringLiteral("年賀状")};
    const QVariant carried = QVariant::fromValue(record);
    QCOMPARE(carried.value<TPMeisyoData>().id, 7);
    QCOMPARE(carried.value<TPMeisyoData>().name, QStringLiteral("年賀状"));
}

QTEST_MAIN(TestText)
#include "tst_text_helpers.moc"
