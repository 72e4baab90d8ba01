// The data-print text: what is stored, exactly; lengths normalised and a
// non-number refused; what a check or a move does to the text held.

#include "printing/dataprint/DataPrintSettings.h"

#include <QtTest>

using namespace quenlar;

namespace {

QMap<QString, QString> layoutValues()
{
    return {{QStringLiteral("上余白"), QStringLiteral("15")},       {QStringLiteral("左余白"), QStringLiteral("１２.５")},
            {QStringLiteral("右余白"), QStringLiteral("12.346")},   {QStringLiteral("下余白"), QStringLiteral("0")},
            {QStringLiteral("左右余白"), QStringLiteral("3.00")},   {QStringLiteral("タイトル"), QStringLiteral("月報 Ver.2")},
            {QStringLiteral("タイトル文字高さ"), QStringLiteral("7")}, {QStringLiteral("文字高さ"), QStringLiteral("4.5")},
            {QStringLiteral("高さ"), QStringLiteral("6.50")}};
}

const DataPrintBlocks kBlocks = {
    {{QStringLiteral("namae1"), QStringLiteral("氏名")}, {QStringLiteral("tel1"), QStringLiteral("電話")}},
    {},
    {{QStringLiteral("timeline"), QStringLiteral("施術日")}}};

} // namespace

class TestDataPrintSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The keys in their order, lengths with two decimals, the title as typed,
    // a grid without fields left out.
    void savedTextExactly()
    {
        const std::optional<QString> text =
            DataPrintSettings::savedText(QStringLiteral("B5"), layoutValues(), kBlocks);
        QVERIFY(text);
        QCOMPARE(*text, QStringLiteral("[印刷基本]\r\n用紙サイズ=B5\r\n上余白=15.00\r\n左余白=12.50\r\n右余白=12.35\r\n"
                                       "下余白=0.00\r\n左右余白=3.00\r\nタイトル=月報 Ver.2\r\nタイトル文字高さ=7.00\r\n"
                                       "文字高さ=4.50\r\n高さ=6.50\r\n"
                                       "[1]\r\nnamae1=氏名\r\ntel1=電話\r\n[END]\r\n[3]\r\ntimeline=施術日\r\n[END]"));
        // Read back, the window shows what was stored.
        const DataPrintSettings back(*text);
        QCOMPARE(back.paper(), QStringLiteral("B5"));
        QCOMPARE(back.layoutValue(QStringLiteral("左余白")), QStringLiteral("12.50"));
        QCOMPARE(back.layoutValue(QStringLiteral("タイトル")), QStringLiteral("月報 Ver.2"));
        QCOMPARE(back.block(1), kBlocks.at(0));
        QVERIFY(back.block(2).isEmpty());
        QCOMPARE(back.block(3), kBlocks.at(2));
    }

    void nonNumberRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("letters") << "上余白" << "abc";
        QTest::newRow("empty") << "高さ" << "";
        QTest::newRow("comma") << "文字高さ" << "1,5";
        QTest::newRow("two points") << "下余白" << "1.2.3";
        QTest::newRow("not a number") << "上余白" << "nan";
        QTest::newRow("infinity") << "タイトル文字高さ" << "inf";
        QTest::newRow("minus infinity") << "左余白" << "-inf";
    }

    void nonNumberRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QMap<QString, QString> values = layoutValues();
        values[key] = value;
        QString badKey;
        QVERIFY(!DataPrintSettings::savedText(QStringLiteral("A4"), values, kBlocks, &badKey));
        QCOMPARE(badKey, key);
        QVERIFY(!dataprint::normaliseLength(value));
        // The title is no length: anything goes.
        values = layoutValues();
        values[QStringLiteral("タイトル")] = value;
        QVERIFY(DataPrintSettings::savedText(QStringLiteral("A4"), values, kBlocks));
    }

    // Missing values: paper A4, lengths "0.00", the title empty.
    void defaults()
    {
        const DataPrintSettings empty;
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.paper(), QStringLiteral("A4"));
        QCOMPARE(empty.layoutValue(QStringLiteral("上余白")), QStringLiteral("0.00"));
        QCOMPARE(empty.layoutValue(QStringLiteral("タイトル")), QString());
        QVERIFY(dataprint::isLengthKey(QStringLiteral("タイトル文字高さ")));
        QVERIFY(!dataprint::isLengthKey(QStringLiteral("タイトル")));
    }

    // A check leaves the blocks alone in the text (what an export then
    // writes); a move rewrites its block in place and keeps the others.
    void checksAndMoves()
    {
        DataPrintSettings s(*DataPrintSettings::savedText(QStringLiteral("A4"), layoutValues(), kBlocks));
        s.setChecked({{{QStringLiteral("tel1"), QStringLiteral("電話")}}, {}, {}});
        QCOMPARE(s.text(), QStringLiteral("[1]\r\ntel1=電話\r\n[END]"));
        s.setChecked(kBlocks);
        s.setBlock(1, {kBlocks.at(0).at(1), kBlocks.at(0).at(0)});
        QCOMPARE(s.block(1), (QList<DataPrintField>{kBlocks.at(0).at(1), kBlocks.at(0).at(0)}));
        QCOMPARE(s.block(3), kBlocks.at(2));
        QVERIFY(s.text().contains(QStringLiteral("[1]\r\ntel1=電話\r\nnamae1=氏名\r\n[END]")));
        s.setChecked({});
        QVERIFY(s.isEmpty());
    }
};

QTEST_MAIN(TestDataPrintSettings)
#include "tst_data_print_settings.moc"
