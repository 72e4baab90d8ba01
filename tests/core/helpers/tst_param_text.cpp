// Parameter texts, blocks, lists and the conversions with a default.
#include "core/helpers/Helpers.h"

#include <QtTest>

using namespace quenlar;

namespace {
// Builds a text of lines each ended by CR LF.
QString lines(std::initializer_list<const char16_t *> list)
{
    QString text;
    for (const char16_t *line : list)
        text += QString::fromUtf16(line) + QStringLiteral("\r\n");
    return text;
}
} // namespace

class TestParams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitLines_data();
    void splitLines();
    void getSectionValue_data();
    void getSectionValue();
    void setSectionValue_data();
    void setSectionValue();
    void setSectionValueNeverStoresLineBreaks();
    void blocks();
    void textBetween();
    void commaLists();
    void separatorLists();
    void pairs();
    void setCommaValue_data();
    void setCommaValue();
    void strToIntSafe_data();
    void strToIntSafe();
    void fieldValues();
};

// CR LF, a lone CR and a lone LF each end one line. A final break adds no empty last item, while
// empty lines between breaks stay and blanks are not trimmed.
void TestParams::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone cr and lf") << QStringLiteral("a\rb\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("empty lines kept") << QStringLiteral("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("blanks kept") << QStringLiteral(" a \r\n") << QStringList{" a "};
    QTest::newRow("empty") << QString() << QStringList{};
    // The lone CR ends "a", the CR LF then ends an empty line, and the last CR ends "b", giving
    // three items.
    QTest::newRow("cr then crlf") << QStringLiteral("a\r\r\nb\r") << QStringList{"a", "", "b"};
    QTest::newRow("breaks only") << QStringLiteral("\n\r\n") << QStringList{"", ""};
}

void TestParams::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(SplitLines(text), expected);
}

// Lookup rules fixed by these rows: the value is everything after the first '='. Section names
// match without case, keys with case. Reading stops at [END] or the next header, and an empty or
// missing value gives the default.
void TestParams::getSectionValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString setting = lines({u"[設定]", u"a=1=2", u"[END]"});
    QTest::newRow("value keeps later =") << setting << "設定" << "a" << "1=2";
    QTest::newRow("key compared with case") << setting << "設定" << "A" << "def";
    QTest::newRow("section without case") << lines({u"[ABC]", u"k=v", u"[END]"}) << "abc" << "k" << "v";
    QTest::newRow("after END not read") << lines({u"[A]", u"x=1", u"[END]", u"y=2"}) << "A" << "y" << "def";
    QTest::newRow("later section not read") << lines({u"[A]", u"x=1", u"[B]", u"y=2"}) << "A" << "y" << "def";
    QTest::newRow("empty value is default") << lines({u"[A]", u"key=", u"[END]"}) << "A" << "key" << "def";
    // Keys are not trimmed, so " key" does not match "key".
    QTest::newRow("leading blank is part of key") << lines({u"[A]", u" key=1", u"[END]"}) << "A" << "key" << "def";
    QTest::newRow("missing section") << lines({u"[A]", u"k=1"}) << "B" << "k" << "def";
    // Only the first section with the name is read; a later one with the same name is ignored.
    QTest::newRow("first section wins") << lines({u"[A]", u"k=1", u"[END]", u"[A]", u"k=2"}) << "A" << "k" << "1";
    // With no [END] the section runs to the end of the text, and lone LF breaks split lines as
    // well.
    QTest::newRow("section without END, lone LF")
        << QStringLiteral("[更新]\nver=3.0189\nx=1") << "更新" << "x" << "1";
}

void TestParams::getSectionValue()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(GetSectionValue(text, section, key, QStringLiteral("def")), expected);
}

// Each row gives the text before, the section and the key, then the whole text expected after
// writing the value "v".
void TestParams::setSectionValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // A missing section is appended as its header, the pair and an [END] line, each ended by CR
    // LF.
    QTest::newRow("new section appended")
        << lines({u"[A]", u"[END]"}) << "設定" << "k" << lines({u"[A]", u"[END]", u"[設定]", u"k=v", u"[END]"});
    // A new key goes directly above the section's [END] line.
    QTest::newRow("new key before END")
        << lines({u"[A]", u"x=1", u"[END]"}) << "A" << "k" << lines({u"[A]", u"x=1", u"k=v", u"[END]"});
    QTest::newRow("existing key in place")
        << lines({u"[A]", u"x=1", u"y=2", u"[END]"}) << "A" << "x" << lines({u"[A]", u"x=v", u"y=2", u"[END]"});
    // With no [END], the new key goes after the section's last line and no [END] is added.
    QTest::newRow("last section without END")
        << lines({u"[A]", u"x=1", u"[END]", u"[B]", u"y=2"}) << "B" << "k"
        << lines({u"[A]", u"x=1", u"[END]", u"[B]", u"y=2", u"k=v"});
    // Here the next header ends the section, so the key goes just before that header.
    QTest::newRow("section without END before another")
        << lines({u"[更新]", u"ver=1", u"[設定]", u"a=1", u"[END]"}) << "更新" << "k"
        << lines({u"[更新]", u"ver=1", u"k=v", u"[設定]", u"a=1", u"[END]"});
    // Empty text becomes one whole new section.
    QTest::newRow("empty text") << QString() << "A" << "k" << lines({u"[A]", u"k=v", u"[END]"});
}

void TestParams::setSectionValue()
{
    QFETCH(QString, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    SetSectionValue(text, section, key, QStringLiteral("v"));
    QCOMPARE(text, expected);
    // Reading the value back checks that the written text still parses with GetSectionValue.
    QCOMPARE(GetSectionValue(text, section, key), QStringLiteral("v"));
}

// Each CR and each LF in the value becomes one blank, so "2\r\n[END]\r\n[B]\nadmin=1" is stored as
// "2  [END]  [B] admin=1" on one line. The text keeps three lines and no section B appears.
void TestParams::setSectionValueNeverStoresLineBreaks()
{
    // A value with line breaks must not be able to add keys or sections.
    QString text = lines({u"[A]", u"x=1", u"[END]"});
    SetSectionValue(text, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2\r\n[END]\r\n[B]\nadmin=1"));
    QCOMPARE(GetSectionValue(text, QStringLiteral("B"), QStringLiteral("admin")), QString());
    QCOMPARE(GetSectionValue(text, QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("2  [END]  [B] admin=1"));
    QCOMPARE(SplitLines(text).size(), 3);

    // An empty value is still written as "y=", yet it reads back as the default because an empty
    // value counts as missing.
    SetSectionValue(text, QStringLiteral("A"), QStringLiteral("y"), QString());
    QVERIFY(text.contains(QStringLiteral("y=\r\n")));
    QCOMPARE(GetSectionValue(text, QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("d")), QStringLiteral("d"));
}

// GetSectionBlock returns the lines between the header and the end line, joined by CR LF. Leading
// empty lines are dropped but inner ones kept; with no end line the block runs to the end of the
// text. The bracket pair is a parameter, and the name matches without case.
void TestParams::blocks()
{
    const QString brackets = QStringLiteral("[]");
    QCOMPARE(GetSectionBlock(lines({u"[1]", u"", u"a", u"[END]"}), "1", brackets), QStringLiteral("a"));
    QCOMPARE(GetSectionBlock(lines({u"[1]", u"a", u"", u"b"}), "1", brackets), QStringLiteral("a\r\n\r\nb"));
    QCOMPARE(GetSectionBlock(lines({u"[x]", u"a"}), "1", brackets), QString());
    QCOMPARE(GetSectionBlock(lines({u"{Kanjya}", u"a", u"{END}", u"b"}), "kanjya", "{}"), QStringLiteral("a"));

    // Rewriting block 1 keeps the end line of block 2.
    QString text = lines({u"[1]", u"a", u"[END]", u"[2]", u"b", u"[END]"});
    // SetSectionBlock rebuilds the whole text: each block is preceded by an empty line and the
    // final line loses its CR LF, as the expected string shows.
    SetSectionBlock(text, "1", brackets, "x");
    QCOMPARE(GetSectionBlock(text, "1", brackets), QStringLiteral("x"));
    QCOMPARE(GetSectionBlock(text, "2", brackets), QStringLiteral("b"));
    QCOMPARE(text, QStringLiteral("\r\n\r\n[1]\r\nx\r\n[END]\r\n\r\n[2]\r\nb\r\n[END]"));

    QString missing = QStringLiteral("a");
    // A missing block is appended after an empty line, with its header and an [END] line.
    SetSectionBlock(missing, "3", brackets, "c");
    QCOMPARE(missing, QStringLiteral("a\r\n\r\n[3]\r\nc\r\n[END]"));

    // The new block may already carry its header and [END]; a plain body is wrapped in them
    // instead.
    QCOMPARE(ReplaceSectionBlock(QString(), "1", brackets, lines({u"[1]", u"a", u"[END]"})),
             QStringLiteral("[1]\r\na\r\n[END]"));
    QCOMPARE(ReplaceSectionBlock(QString(), "1", brackets, "plain"), QStringLiteral("[1]\r\nplain\r\n[END]"));
    const QString replaced = ReplaceSectionBlock(lines({u"[1]", u"a", u"[END]", u"[2]", u"b", u"[END]"}), "2",
                                                 brackets, QStringLiteral("[2]\r\nz\r\n[END]"));
    QCOMPARE(GetSectionBlock(replaced, "1", brackets), QStringLiteral("a"));
    QCOMPARE(GetSectionBlock(replaced, "2", brackets), QStringLiteral("z"));
    // No end line after the header: everything behind it is dropped.
    QCOMPARE(ReplaceSectionBlock(lines({u"p", u"[1]", u"old"}), "1", brackets, "[1]\r\nn\r\n[END]"),
             QStringLiteral("p\r\n\r\n[1]\r\nn\r\n[END]\r\n\r\n"));
}

// The end mark is searched only after the start mark, so equal marks work. A missing end mark
// gives the rest of the text, and a missing start mark gives an empty result.
void TestParams::textBetween()
{
    QCOMPARE(TextBetween("a<x>b<x>", "<x>", "<x>"), QStringLiteral("b"));
    QCOMPARE(TextBetween("a<x>bc", "<x>", "<y>"), QStringLiteral("bc"));
    QCOMPARE(TextBetween("abc", "<x>", "c"), QString());
}

void TestParams::commaLists()
{
    // Items are numbered from 1. Index 0, or one past the count, gives an empty string, and items
    // keep their blanks.
    QCOMPARE(GetCommaItem("a,b", 3), QString());
    QCOMPARE(GetCommaItem("a", 2), QString());
    QCOMPARE(GetCommaItem("a,b", 0), QString());
    QCOMPARE(GetCommaItem("", 1), QString());
    QCOMPARE(GetCommaItem("a, b", 2), QStringLiteral(" b"));
    QCOMPARE(GetCommaItem("a,,b", 3), QStringLiteral("b"));

    // An all-blank list has 0 items; otherwise the count is the number of commas plus one, so "a,"
    // and " , " both count 2.
    QCOMPARE(CountCommaItems(""), 0);
    QCOMPARE(CountCommaItems("  "), 0);
    QCOMPARE(CountCommaItems("a,"), 2);
    QCOMPARE(CountCommaItems(" , "), 2);
    QCOMPARE(CountCommaItems("a,,b"), 3);

    // The result is the first match's position from 1, so "3" in "1,2,3,3" is 3; an absent item
    // gives 0.
    QCOMPARE(IndexOfCommaItem("3", "1,2,3,3"), 3);
    QCOMPARE(IndexOfCommaItem("4", "1,2,3"), 0);
    // Items first through last are added, and "x3" counts as 3, so 1+2+3 = 6. A range past the end
    // of the list, or a first index above the last, gives 0.
    QCOMPARE(SumCommaItems("1,2,x3", 1, 3), 6);
    QCOMPARE(SumCommaItems("1,2", 1, 3), 0);
    QCOMPARE(SumCommaItems("1,2,3", 3, 2), 0);

    // A whole matching item is dropped together with its comma. With no match the list comes back
    // as it was, except that an empty leading item is removed, so ",5" becomes "5".
    QCOMPARE(RemoveCommaItem("10,20,30", "20"), QStringLiteral("10,30"));
    QCOMPARE(RemoveCommaItem("10,20,30", "40"), QStringLiteral("10,20,30"));
    QCOMPARE(RemoveCommaItem(",5", "9"), QStringLiteral("5"));
}

void TestParams::separatorLists()
{
    // An index past the end leaves the list unchanged.
    QCOMPARE(SetListItem("a;b;c", ";", "X", 2), QStringLiteral("a;X;c"));
    QCOMPARE(SetListItem("a;b;c", ";", "X", 5), QStringLiteral("a;b;c"));
    QCOMPARE(SetListItem(";b", ";", "X", 2), QStringLiteral("X"));
    QCOMPARE(SetListItem("  ", ";", "X", 1), QString());
    QCOMPARE(CountListItems("a|b|c", "|"), 3);
    QCOMPARE(CountListItems("", "|"), 0);
    QCOMPARE(GetListItem("氏名@住所@電話", "@", 2), QStringLiteral("住所"));
    QCOMPARE(IndexOfListItem("a@b@c", "@", "c"), 3);
    QCOMPARE(IndexOfListItem("a@b@c", "@", "d"), 0);
    // Searched by character: a separator never matches inside a kanji.
    QCOMPARE(CountListItems(QStringLiteral("表示|ソ"), QStringLiteral("|")), 2);
}

void TestParams::pairs()
{
    // The name is the text before the first '=', and the value is everything after it. With no '='
    // the name is empty and the value is the whole text.
    QCOMPARE(GetPairName("a=1=2"), QStringLiteral("a"));
    QCOMPARE(GetPairName("abc"), QString());
    QCOMPARE(GetPairValue("a=1=2"), QStringLiteral("1=2"));
    QCOMPARE(GetPairValue("abc"), QStringLiteral("abc"));
    // With one '=' the text stays as it is; with two, the part up to the first '=' is removed.
    QCOMPARE(StripLeadingName("kkid=規定=0"), QStringLiteral("規定=0"));
    QCOMPARE(StripLeadingName("名称=番号"), QStringLiteral("名称=番号"));
    // Each item loses its leading name as StripLeadingName does, then is matched as a pair. For
    // "a=,a=2" the first match wins and its empty value gives the default.
    QCOMPARE(GetListValue("f=規定=0,名称=氏名", "名称", "", ","), QStringLiteral("氏名"));
    QCOMPARE(GetListValue("f=規定=0,名称=氏名", "規定", "", ","), QStringLiteral("0"));
    QCOMPARE(GetListValue("a=,a=2", "a", "d", ","), QStringLiteral("d"));
    QCOMPARE(GetListValue("a=1;b=2", "b", "d", ";"), QStringLiteral("2"));
}

void TestParams::setCommaValue_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    // An empty list still gets a comma before the new pair, giving ",a=1".
    QTest::newRow("empty list") << "" << "a" << "1" << ",a=1";
    QTest::newRow("last item") << "a=1,b=2" << "b" << "5" << "a=1,b=5";
    QTest::newRow("first item") << "a=1,b=2" << "a" << "9" << "a=9,b=2";
    // Only whole names match, so "id" does not hit "kkid", and text inside another item's value
    // never matches.
    QTest::newRow("whole names only") << "kkid=5,id=3" << "id" << "7" << "kkid=5,id=7";
    QTest::newRow("not inside a value") << "a=id=1,b=2" << "b" << "3" << "a=id=1,b=3";
    // The leading word kkid stays; only the value after 規定 changes.
    QTest::newRow("leading word kept") << "kkid=規定=0,名称=番号" << "規定" << "5" << "kkid=規定=5,名称=番号";
    QTest::newRow("appended") << "a=1" << "c" << "3" << "a=1,c=3";
    // A line break in the value is stored as one blank.
    QTest::newRow("line break dropped") << "a=1" << "a" << "x\ny" << "a=x y";
    // Refused: the list stays as it was and still has two items.
    QTest::newRow("comma in the value") << "a=1,b=2" << "a" << "東京都,港区" << "a=1,b=2";
    QTest::newRow("comma in a new value") << "a=1" << "c" << "x,y" << "a=1";
    QTest::newRow("comma in the name") << "a=1" << "a,b" << "1" << "a=1";
    QTest::newRow("equals in the name") << "a=1" << "a=b" << "1" << "a=1";
}

void TestParams::setCommaValue()
{
    QFETCH(QString, list);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    bool ok = false;
    const QString result = SetCommaValue(list, name, value, &ok);
    QCOMPARE(result, expected);
    // ok is expected to be false exactly when the value or name holds a comma or the name holds
    // '='. On refusal the list comes back unchanged.
    QCOMPARE(ok, !value.contains(u',') && !name.contains(u',') && !name.contains(u'='));
    QCOMPARE(CountCommaItems(result), CountCommaItems(expected));
}

// The first run of digits is read, with a minus directly before it, after any prefix; full-width
// forms count. A number that does not fit in int gives 0, and so does the date.
void TestParams::strToIntSafe_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("prefix") << "No.12" << 12;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("yen") << "-5円" << -5;
    QTest::newRow("full-width digits") << "１２" << 12;
    QTest::newRow("full-width minus and digits") << "－４０１" << -401;
    QTest::newRow("lone minus") << "-" << 0;
    QTest::newRow("a date") << "2023-01-02" << 0;
    QTest::newRow("overflow") << "99999999999" << 0;
    QTest::newRow("max") << "2147483647" << 2147483647;
    // The literal goes through long long because 2147483648 alone does not fit in int.
    QTest::newRow("min") << "-2147483648" << int(-2147483648LL);
}

void TestParams::strToIntSafe()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(StrToIntSafe(text), expected);
}

// A null QVariant of string type gives the default, but an empty string is returned as it is.
void TestParams::fieldValues()
{
    const QVariant nullText(QMetaType(QMetaType::QString));
    QCOMPARE(ValueToStrDef(nullText, "d"), QStringLiteral("d"));
    QCOMPARE(ValueToStrDef(QVariant(QString("")), "d"), QString(""));
    QCOMPARE(ValueToStrDef(QVariant(12), "d"), QStringLiteral("12"));
    // A null value, or a string that is not a number, gives the default; true converts to 1.
    QCOMPARE(ValueToIntDef(QVariant(QMetaType(QMetaType::Int)), 7), 7);
    QCOMPARE(ValueToIntDef(QVariant(QStringLiteral("42")), 7), 42);
    QCOMPARE(ValueToIntDef(QVariant(QStringLiteral("abc")), 7), 7);
    QCOMPARE(ValueToIntDef(QVariant(true), 7), 1);
    // A null value gives the default and a nonzero number is true. "0" and "f" are false and
    // "TRUE" is true regardless of case; empty or unknown text gives the default.
    QCOMPARE(ValueToBoolDef(QVariant(QMetaType(QMetaType::Bool)), true), true);
    QCOMPARE(ValueToBoolDef(QVariant(2), false), true);
    QCOMPARE(ValueToBoolDef(QVariant(QStringLiteral("0")), true), false);
    QCOMPARE(ValueToBoolDef(QVariant(QStringLiteral("TRUE")), false), true);
    QCOMPARE(ValueToBoolDef(QVariant(QStringLiteral("f")), true), false);
    QCOMPARE(ValueToBoolDef(QVariant(QStringLiteral("")), true), true);
    QCOMPARE(ValueToBoolDef(QVariant(QStringLiteral("maybe")), false), false);
    QCOMPARE(BoolToDigit(true), QStringLiteral("1"));
    QCOMPARE(BoolToText(false), QStringLiteral("false"));
    QCOMPARE(EmptyToDefault("", "d"), QStringLiteral("d"));
    // Only zero is replaced; negative values are kept.
    QCOMPARE(ZeroToDefault(0, 3), 3);
    QCOMPARE(ZeroToDefault(-1, 3), -1);
}

QTEST_MAIN(TestParams)
#include "tst_param_text.moc"
