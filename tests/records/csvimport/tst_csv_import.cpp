// Reading CSV as a spreadsheet writes it, and the mapping of file columns to
// fields: quoted commas, doubled quotes and line breaks inside cells, the
// errors that name their line, and targets chosen without duplicates.

#include "records/csvimport/CsvImport.h"
#include "records/csvimport/CsvPreview.h"

#include "platform/TextCodec.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::csvimport;

using Records = QList<QStringList>;

// Runs without widgets: parsing, the column-to-field mapping and the preview's text helpers.
class TestCsvImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a raw text and the records parseCsv must return for it.
    void parsesRfc4180_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Records>("records");
        QTest::newRow("plain, CR LF") << "a,b\r\nc,d\r\n" << Records{{"a", "b"}, {"c", "d"}};
        // A lone LF ends a record as CR LF does, and the last record needs no break after it.
        QTest::newRow("LF, no last break") << "a,b\nc,d" << Records{{"a", "b"}, {"c", "d"}};
        QTest::newRow("quoted comma") << "\"東京都,千代田区\",x" << Records{{"東京都,千代田区", "x"}};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",O'Brien" << Records{{"say \"hi\"", "O'Brien"}};
        QTest::newRow("break in cell") << "\"1行\r\n2行\",z\r\nnext,row\r\n"
                                       << Records{{"1行\r\n2行", "z"}, {"next", "row"}};
        // ",," gives three empty fields; a quoted empty field is also empty.
        QTest::newRow("empty fields") << ",,\r\n\"\",x" << Records{{"", "", ""}, {"", "x"}};
        // A line with no content yields no record, not a record holding one empty field.
        QTest::newRow("empty lines skipped") << "a\r\n\r\nb\r\n\r\n" << Records{{"a"}, {"b"}};
        // A leading byte-order mark is dropped before the first field.
        QTest::newRow("BOM") << QString(QChar(0xFEFF)) + "a,b" << Records{{"a", "b"}};
        // A quote inside an unquoted field is kept as a literal character, not treated as an
        // error.
        QTest::newRow("quote inside plain field") << "5'11\",x" << Records{{"5'11\"", "x"}};
    }
    void parsesRfc4180()
    {
        QFETCH(QString, text);
        QFETCH(Records, records);
        const CsvFile file = parseCsv(text);
        // On failure the parse error is printed with the failed check.
        QVERIFY2(file.ok(), qPrintable(file.error));
        QCOMPARE(file.records, records);
    }

    void malformedQuotesNameTheirLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("left open") << "a\r\nb\r\n\"open,x\r\nmore" << "3行目の引用符が閉じていません";
        QTest::newRow("text after") << "a\r\n\"x\r\ny\"z,w" << "3行目の引用符の後に文字があります";
    }
    void malformedQuotesNameTheirLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const CsvFile file = parseCsv(text);
        QCOMPARE(file.error, error);
        // A malformed file yields no records at all, not the ones read before the error.
        QVERIFY(file.records.isEmpty());
    }

    void cp932FileReadsAsWindowsWroteIt()
    {
        // A spreadsheet's CP932 file with the control bytes code page 932
        // keeps as they are, beside kanji, and one cut inside a kanji.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cp932.csv"));
        // The three control bytes must come back as the same code points, U+001A, U+001C and
        // U+007F, in the second record.
        const QByteArray bytes = toCp932(QStringLiteral("山田,東京都\r\n")) + QByteArray("a\x1A" "b,c\x1C" "d,e\x7F" "f\r\n");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const CsvFile read = readCsvFile(path);
        QVERIFY2(read.ok(), qPrintable(read.error));
        QCOMPARE(read.records, (Records{{QStringLiteral("山田"), QStringLiteral("東京都")},
                                        {QStringLiteral("a\u001Ab"), QStringLiteral("c\u001Cd"), QStringLiteral("e\u007Ff")}}));

        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Dropping the last byte cuts the final kanji in two; the whole read is refused with a
        // message instead of returning a partial record.
        file.write(toCp932(QStringLiteral("山田,東京都")).chopped(1));
        file.close();
        QCOMPARE(readCsvFile(path).error, QStringLiteral("CSVファイルではありません（文字の読めないファイルです）"));
    }

    void mappingStepsWithoutDuplicates()
    {
        // Index 0 is kNoTarget, so 0 in a column means that column is not imported.
        const QList<Target> targets = {{kNoTarget, {}}, {"フリガナ", "furigana1"}, {"氏名", "namae1"}, {"住所", "jyusyo1"}};
        Mapping m(targets, 3);
        // step(column, backwards) returns the column's new target index, skipping targets held by
        // other columns: column 0 moves from 0 to 1.
        QCOMPARE(m.step(0, false), 1);
        QCOMPARE(m.step(1, false), 2); // フリガナ is column 0's
        QCOMPARE(m.step(2, false), 3);
        // Everything else taken: round to 取り込みなし.
        QCOMPARE(m.step(2, false), 0);
        QCOMPARE(m.step(2, true), 3);  // backwards from 0 wraps to the last
        // Stepping column 0 back from 1 returns it to 0, which frees フリガナ.
        QCOMPARE(m.step(0, true), 0);
        // Only columns 1 and 2 keep targets, so the fields come out in column order.
        QCOMPARE(m.fields(), (QStringList{"namae1", "jyusyo1"}));
        QCOMPARE(m.assignedColumns(), (QList<int>{1, 2}));
        // Any number of columns may stay 取り込みなし.
        Mapping none(targets, 2);
        QVERIFY(!none.anyAssigned());
    }

    void rowsFollowTheMapping()
    {
        const QList<Target> targets = {{kNoTarget, {}}, {"氏名", "namae1"}, {"電話", "tel1"}};
        Mapping m(targets, 5);
        // Column 4 steps to 氏名 and then to 電話; column 0 then takes 氏名, which is free again.
        m.step(4, false); // the fifth item can be assigned
        m.step(4, false);
        m.step(0, false);
        const Records records = {{"名前", "x", "y", "z", "電話"}, {"山田", "1", "2", "3", "03-1", "extra"}, {"田中"}};
        // true skips the header record; cells past the last mapped column are ignored, and a short
        // record gets an empty field for the missing column.
        QCOMPARE(importRows(records, m, true), (Records{{"山田", "03-1"}, {"田中", ""}}));
        // With false the header record is imported as data, so all three records come back.
        QCOMPARE(importRows(records, m, false).size(), 3);
        QCOMPARE(sampleItems(records).size(), 5);
    }

    void previewOrdersByReadingOrByLine_data()
    {
        QTest::addColumn<Records>("rows");
        QTest::addColumn<bool>("byReading");
        QTest::addColumn<QList<int>>("order");
        // Column 0 is the line number (marked rows carry "C"), column 1 the reading.
        const Records mixed = {{"1", "ﾔﾏﾀﾞ"}, {"2C", "あべ"}, {"3", "カトウ"}, {"4", "アベ"}};
        QTest::newRow("half-width, hiragana and katakana read alike; ties keep their lines")
            << mixed << true << QList<int>{1, 3, 2, 0};
        // Line numbers compare as numbers with the C removed: 2, 3, 10 gives indices 1, 2, 0,
        // where text order would have put "10" first.
        QTest::newRow("by line, marks ignored") << Records{{"10", "a"}, {"2C", "b"}, {"3", "c"}} << false
                                                 << QList<int>{1, 2, 0};
        QTest::newRow("no rows") << Records{} << true << QList<int>{};
    }
    void previewOrdersByReadingOrByLine()
    {
        QFETCH(Records, rows);
        QFETCH(bool, byReading);
        QFETCH(QList<int>, order);
        // 1 is the reading column.
        QCOMPARE(previewOrder(rows, 1, byReading), order);
    }

    void previewColumnsAndTexts()
    {
        // "no" is put in front of the field list unless the list already contains it.
        QCOMPARE(previewFieldList({"furigana1", "namae1"}), QStringLiteral("no,furigana1,namae1"));
        QCOMPARE(previewFieldList({"no", "namae1"}), QStringLiteral("no,namae1"));
        const struct {
            const char *field;
            int alignment;
        } columns[] = {{"postcode1", 2}, {"tel2", 2}, {"kadouchk", 2}, {"hizuke1", 2}, {"idno", 3},
                       {"num3", 3},      {"namae1", 1}, {"koumoku1", 1}};
        for (const auto &c : columns)
            QVERIFY2(previewAlignment(QString::fromUtf8(c.field)) == c.alignment, c.field);
        QCOMPARE(previewCaption(3), QStringLiteral("CSVデータ確認一覧表 3件"));
        QCOMPARE(previewMarkAllCaption(3, 3), QStringLiteral("CSVデータ確認一覧表  3件  ﾁｪｯｸ 3件"));
        QCOMPARE(sortAnnouncement(true), QStringLiteral("患者のソートを フリガナ順にしました"));
        QCOMPARE(initialChoiceAnnouncement(false), QStringLiteral("選択初期設定を 全選択なしにしました"));
    }
};

QTEST_GUILESS_MAIN(TestCsvImport)
#include "tst_csv_import.moc"
