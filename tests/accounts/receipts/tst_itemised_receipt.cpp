// The itemised receipts without a database: the texts between the period
// dialog and the list, the period checks, the print-date formats and the
// print record data of a run.
#include "accounts/receipts/ItemisedReceipt.h"

#include "core/helpers/Dates.h"
#include "platform/AppContext.h"
#include "printing/definitions/PrintRecordData.h"
#include "support/FakeServices.h"

#include <QtTest>

using namespace quenlar;

// Itemised receipt helpers tested as pure functions; only spokenDates sets a service, a fake
// clock.
class TestItemisedReceipt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void separatorsInNamesNeverCutTheRun()
    {
        // The names hold the list's separators ',', '|' and ';'. After RunText and ParseRunText
        // they come back as the full-width forms "，", "｜", "；", so the entry count stays 2.
        const QList<ItemisedPatient> patients = {{12, QStringLiteral("山田, 太郎"), QStringLiteral("様")},
                                                 {7, QStringLiteral("A|B;C"), QString()}};
        ItemisedRun run;
        run.patientList = PatientListText(patients);
        run.from = 20131001;
        run.to = 20131031;
        run.printDate = 20131101;
        const ItemisedRun back = ParseRunText(RunText(run));
        QCOMPARE(back.from, 20131001);
        QCOMPARE(back.to, 20131031);
        QCOMPARE(back.printDate, 20131101);
        const QList<ItemisedPatient> read = ParsePatientList(back.patientList);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0).kkid, 12);
        QCOMPARE(read.at(0).name, QStringLiteral("山田， 太郎"));
        QCOMPARE(read.at(0).honorific, QStringLiteral("様"));
        QCOMPARE(read.at(1).kkid, 7);
        QCOMPARE(read.at(1).name, QStringLiteral("A｜B；C"));

        // The data table's plain text reads as it stands.
        const QList<ItemisedPatient> plain = ParsePatientList(QStringLiteral("3;鈴木 花子;様,4;佐藤;殿"));
        QCOMPARE(plain.size(), 2);
        QCOMPARE(plain.at(1).kkid, 4);
        QCOMPARE(plain.at(1).honorific, QStringLiteral("殿"));
    }

    void periodFaults_data()
    {
        QTest::addColumn<QList<int>>("dates");
        QTest::addColumn<int>("fault");
        // Codes: 0 valid, -1 start after end, otherwise the position (1-based) of the first
        // unreadable date; equal start and end pass.
        QTest::newRow("totals period") << QList<int>{20240101, 20240131} << 0;
        QTest::newRow("one day") << QList<int>{20240101, 20240101} << 0;
        QTest::newRow("from after to") << QList<int>{20240201, 20240131} << -1;
        QTest::newRow("start unreadable") << QList<int>{0, 20240131} << 1;
        QTest::newRow("print date unreadable") << QList<int>{20240101, 20240131, 0} << 3;
        // The unreadable end gives 2 although the start is after it: readability is checked before
        // order.
        QTest::newRow("unreadable before order") << QList<int>{20240201, 0} << 2;
    }
    void periodFaults()
    {
        QFETCH(QList<int>, dates);
        QFETCH(int, fault);
        QCOMPARE(PeriodFault(dates), fault);
    }

    void spokenDates()
    {
        ScopedServices services;
        // The fake clock supplies the year for "1020", which reads as 2024年10月20日.
        services.clock(std::make_unique<test::FakeClock>(QDate(2024, 6, 10)));
        // The third argument picks the form: 1 adds the weekday, 2 is the full date, 3 month and
        // day; true gives the era year, and unreadable text gives an empty string.
        QCOMPARE(SpokenPeriodDate(QStringLiteral("2013年10月20日"), false, 1), QStringLiteral("2013年10月20日 日曜"));
        QCOMPARE(SpokenPeriodDate(QStringLiteral("2013/10/20"), false, 2), QStringLiteral("2013年10月20日"));
        QCOMPARE(SpokenPeriodDate(QStringLiteral("2013/10/20"), false, 3), QStringLiteral("10月20日"));
        QCOMPARE(SpokenPeriodDate(QStringLiteral("2013/10/20"), true, 2), QStringLiteral("平成25年10月20日"));
        QCOMPARE(SpokenPeriodDate(QStringLiteral("1020"), false, 2), QStringLiteral("2024年10月20日"));
        QCOMPARE(SpokenPeriodDate(QStringLiteral("あいう"), false, 1), QString());
    }

    // Every print-date format the list offers reads back as the same date,
    // the era forms of 令和 included.
    void printDateFormatsReadBack_data()
    {
        QTest::addColumn<int>("date");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1 western") << 20131020 << 1 << QStringLiteral("2013年10月20日");
        QTest::newRow("2 平成") << 20131020 << 2 << QStringLiteral("平成25年10月20日");
        QTest::newRow("3 slashes") << 20131020 << 3 << QStringLiteral("2013/10/20");
        QTest::newRow("4 H") << 20131020 << 4 << QStringLiteral("H25/10/20");
        // In forms 1 and 2, single-digit fields are padded with a blank, e.g. "年 6月" and "令和 7年";
        // form 4 pads with zeros, as in "R07/06/15".
        QTest::newRow("1 western 2025") << 20250615 << 1 << QStringLiteral("2025年 6月15日");
        QTest::newRow("2 令和") << 20250615 << 2 << QStringLiteral("令和 7年 6月15日");
        QTest::newRow("4 R") << 20250615 << 4 << QStringLiteral("R07/06/15");
        // Era boundary: 20190501 is 令和 year 1, and the day before is still H31.
        QTest::newRow("2 令和 first year") << 20190501 << 2 << QStringLiteral("令和 1年 5月 1日");
        QTest::newRow("4 平成 last day") << 20190430 << 4 << QStringLiteral("H31/04/30");
    }
    void printDateFormatsReadBack()
    {
        QFETCH(int, date);
        QFETCH(int, format);
        QFETCH(QString, shown);
        QCOMPARE(FormatYmdByNo(date, format), shown);
        // ReadDateText turns every shown form back into the same yyyymmdd number.
        QCOMPARE(ReadDateText(shown), date);
        ItemisedLine line{date, QStringLiteral("鍼 全身"), 3000};
        // Grid row: the given number, the date in the chosen format, the item, and the amount
        // grouped by thousands.
        QCOMPARE(ItemisedGridRow(2, line, format),
                 (QStringList{QStringLiteral("2"), shown, QStringLiteral("鍼 全身"), QStringLiteral("3,000")}));
    }

    void recordDataOfARun()
    {
        ItemisedReceipt first;
        first.patient = {1, QStringLiteral("山田 太郎"), QStringLiteral("様")};
        first.lines = {{20131020, QStringLiteral("鍼 全身"), 3000}, {20131027, QStringLiteral("灸 肩;腰"), 9345}};
        first.total = 12345;
        ItemisedReceipt none;
        none.patient = {2, QStringLiteral("鈴木"), QStringLiteral("殿")};
        // Two receipts: one with two lines totalling 12345, one with no lines at all.
        const QString text = ItemisedRecordData({first, none}, QStringLiteral("2013年11月 1日"), QStringLiteral("施術代"));

        const PrintRecordData data = ParsePrintRecordData(text);
        QCOMPARE(data.records.size(), 2);
        const PrintRecord &r = data.records.at(0);
        QCOMPARE(r.variable(QStringLiteral("namae1")), QStringLiteral("山田 太郎"));
        QCOMPARE(r.variable(QStringLiteral("slistn1")), QStringLiteral("様"));
        // Amounts carry the yen mark, comma grouping and a trailing "-".
        QCOMPARE(r.variable(QStringLiteral("kingaku")), kYenMark + QStringLiteral("12,345-"));
        QCOMPARE(r.variable(QStringLiteral("insatubi")), QStringLiteral("2013年11月 1日"));
        QCOMPARE(r.variable(QStringLiteral("tadasi")), QStringLiteral("施術代"));
        // The blank after "; " and the trailing blank; a ";" of a text never cuts a cell.
        QCOMPARE(r.detailLines, (QStringList{QStringLiteral("1;2013/10/20; 鍼 全身;3,000 "),
                                             QStringLiteral("2;2013/10/27; 灸 肩；腰;9,345 ")}));
        // A patient without records: a block with an empty table and the total 0.
        const PrintRecord &empty = data.records.at(1);
        // A patient without lines still gets a detail section, only empty.
        QVERIFY(empty.hasDetailSection);
        QVERIFY(empty.detailLines.isEmpty());
        QCOMPARE(empty.variable(QStringLiteral("kingaku")), kYenMark + QStringLiteral("0-"));
        // One column group of four columns named by the layout.
        QVERIFY(data.items.present);
        // The column names ";;;" are four empty names.
        QCOMPARE(data.items.columnNames, QStringLiteral(";;;"));

        // ItemisedPaper maps 5 to A4 and 6 to B5; the parameter text joins its name, number and
        // paper with commas.
        QCOMPARE(ItemisedPaper(5), QStringLiteral("A4"));
        QCOMPARE(ItemisedPaper(6), QStringLiteral("B5"));
        QCOMPARE(ItemisedPrintParameter(9, QStringLiteral("B5")).toText(), QStringLiteral("明細付領収設定,9,B5"));
    }

    void rowSpeechAndProvisos()
    {
        const QStringList titles = {QStringLiteral("No"), QStringLiteral("日付"), QStringLiteral("治療項目"),
                                    QStringLiteral("金額")};
        const QStringList cells = {QStringLiteral("1"), QStringLiteral("2013/10/20"), QStringLiteral("鍼"),
                                   QStringLiteral("3,000")};
        // With 0, the No and date cells are said bare and later cells with their titles; with 2,
        // speech starts at the item column, and the prefix's own trailing blank gives the double
        // space.
        QCOMPARE(ItemisedRowSpeech(QStringLiteral("詳細"), titles, cells, 0),
                 QStringLiteral("詳細 1 2013/10/20 治療項目 鍼 金額 3,000"));
        QCOMPARE(ItemisedRowSpeech(QStringLiteral("ｼﾀﾊｼ "), titles, cells, 2),
                 QStringLiteral("ｼﾀﾊｼ  治療項目 鍼 金額 3,000"));

        // A typed text not among the choices heads the list and is selected at 0; for the typed
        // "回数券", a choice, selected is 2.
        const ProvisoItems typed = ProvisoChoices(QStringLiteral("自分で"), {QStringLiteral("施術代"), QStringLiteral("回数券")});
        QCOMPARE(typed.items, (QStringList{QStringLiteral("自分で"), QStringLiteral("施術代"), QStringLiteral("回数券")}));
        QCOMPARE(typed.selected, 0);
        QCOMPARE(ProvisoChoices(QStringLiteral("回数券"), {QStringLiteral("施術代"), QStringLiteral("回数券")}).selected, 2);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestItemisedReceipt)
#include "tst_itemised_receipt.moc"
