// The claim form's pages on both engines over a fixture month: patients
// split over pages by the rows per page with each page's count and amount,
// a patient line with its days, the variables in western and era years and
// without a submission date, and the print job (no claims, no layout, print
// and design).

#include "support/DbTestFixture.h"

#include "platform/db/Schema.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintRecordData.h"
#include "records/datatable2/ClaimForms.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Dates are yyyymmdd integers; this one falls in June 2024, the fixture month.
const int kJune = 20240615;

// June 2024: 青木 (kkid 1) three claimed treatments and one not, 田中
// (kkid 2) two claimed and one claimed in July, 佐藤 (kkid 3) none claimed.
void fillMonth(DbSession &s, const QString &definitionMemo, const QString &basicMemo, const QString &lockMemo)
{
    // The tables are created inside fillMonth, so each test calls it once on a freshly opened
    // database.
    schema::createLastingTables(s);
    const QString user = QStringLiteral("INSERT INTO user_t (kkid, namae1, hoken) VALUES (?, ?, ?)");
    // The ";" inside this name must not split a detail line; the expected line shows it as a
    // full-width "；".
    s.exec(user, {1, QStringLiteral("青木;花子"), QStringLiteral("11-22")});
    s.exec(user, {2, QStringLiteral("田中一郎"), QStringLiteral("33")});
    s.exec(user, {3, QStringLiteral("佐藤"), QStringLiteral("44")});
    const QString treatment = QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, seikyuchk, syojyo) VALUES (?, ?, ?, ?)");
    // Treatments are inserted out of date order, so the sorted day lists ("3;17;20") show that the
    // pages sort them.
    s.exec(treatment, {2, 20240609, true, QStringLiteral("肩こり")});
    s.exec(treatment, {1, 20240620, true, QStringLiteral("腰痛")});
    s.exec(treatment, {1, 20240603, true, QStringLiteral("腰痛")});
    s.exec(treatment, {2, 20240605, true, QStringLiteral("肩こり")});
    s.exec(treatment, {1, 20240617, true, QStringLiteral("腰痛")});
    // Neither an unclaimed treatment nor 佐藤, who has only unclaimed ones, may appear on a page.
    s.exec(treatment, {1, 20240610, false, QString()});
    // A claimed treatment in July, which must not count for June.
    s.exec(treatment, {2, 20240701, true, QStringLiteral("肩こり")});
    s.exec(treatment, {3, 20240611, false, QString()});
    const QString row = QStringLiteral("INSERT INTO set_t (key, s, s1, s2, memo1, memo2, memo3) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The definition text goes in memo3 of the definition row; the basic information goes in memo2
    // of the basic-information row and the lock lines in its memo3.
    s.exec(row, {QStringLiteral("データ表2"), QStringLiteral("定義"), QString(), QString(), QString(), QString(), definitionMemo});
    s.exec(row, {QStringLiteral("データ表2"), QStringLiteral("基本情報"), QString(), QString(), QString(), basicMemo, lockMemo});
    s.exec(row, {QStringLiteral("印刷設定"), QStringLiteral("データ表2"), QStringLiteral("国保"), QStringLiteral("国保様式"),
                 QStringLiteral("1=0,基本,用紙=A4\r\n2=0,横文字,氏名;左=1.00"), QString(), QString()});
    // This layout has only the "基本" line, which printJob treats as an empty layout that can be
    // designed but not printed.
    s.exec(row, {QStringLiteral("印刷設定"), QStringLiteral("データ表2"), QStringLiteral("後期"), QStringLiteral("後期様式"),
                 QStringLiteral("1=0,基本,用紙=A4"), QString(), QString()});
}

// %1 is the number of rows per page; 未定義 is a variable name that the pages are expected to return
// with an empty value.
const QString kDefinitionMemo = QStringLiteral(
    "[定義]\r\n種別=国保様式,後期様式\r\n省略名=国保,後期\r\n[帳票1]\r\n行数=%1\r\n"
    "変数定義=提出年,提出月,提出日,施術年,施術月,治療院名,施術回数,請求金額,未定義\r\n");
// %1 is the year setting: 1 gives western years and 0 era years in the rows below.
const QString kBasicMemo = QStringLiteral("[基本]\r\n施術費=1500\r\n治療院名=さくら治療院\r\n[設定]\r\n年設定=%1\r\n");
// The June 2024 line is locked with submission date 20240705, which gives 提出年/提出月/提出日 as 2024, 7
// and 5.
const QString kLockMemo = QStringLiteral("[ロック]\r\n2024年 6月=1,20240705\r\n");

// The pages as the print window reads them back.
PrintRecordData readBack(const PrintRecordData &pages) { return ParsePrintRecordData(WritePrintRecordData(pages)); }

} // namespace

class TestClaimForms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // counts holds one treatment count per page, in page order.
    void patientsSplitOverPages_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<QList<int>>("counts");
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toUtf8();
            // One patient a page: 青木's three treatments on page 1 and 田中's two on page 2.
            QTest::addRow("%s one a page", e.data()) << engine << 1 << QList<int>{3, 2};
            QTest::addRow("%s more rows than patients", e.data()) << engine << 10 << QList<int>{5};
            // Two rows and two patients fill one page exactly, and no empty second page follows.
            QTest::addRow("%s exactly filled", e.data()) << engine << 2 << QList<int>{5};
            // Zero rows per page puts every patient on one page, neither no page nor a page per
            // patient.
            QTest::addRow("%s no rows per page", e.data()) << engine << 0 << QList<int>{5};
        }
    }
    void patientsSplitOverPages()
    {
        QFETCH(QString, engine);
        QFETCH(int, rowsPerPage);
        QFETCH(QList<int>, counts);
        QUENLAR_OPEN_TEST_DB(db, engine);
        fillMonth(db.session(), kDefinitionMemo.arg(rowsPerPage), kBasicMemo.arg(1), kLockMemo);
        const PrintRecordData data = readBack(ClaimForms(db.session()).pages(kJune));
        QCOMPARE(data.records.size(), counts.size());
        for (int i = 0; i < counts.size(); ++i) {
            const PrintRecord &page = data.records.at(i);
            QCOMPARE(page.variable(QStringLiteral("施術回数")), QString::number(counts.at(i)));
            // The amount is the page's count times the fee of 1500; for example three treatments
            // give 4500.
            QCOMPARE(page.variable(QStringLiteral("請求金額")), QString::number(counts.at(i) * 1500));
        }
        QVERIFY(data.items.present);
        // Nine empty column names, joined by eight ";".
        QCOMPARE(data.items.columnNames, QStringLiteral(";;;;;;;;"));
    }

    void patientLinesAndVariables_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("yearStyle");
        QTest::addColumn<QString>("lockMemo");
        QTest::addColumn<QStringList>("submitted");   // 提出年, 提出月, 提出日
        QTest::addColumn<QString>("treatedYear");
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toUtf8();
            QTest::addRow("%s western", e.data()) << engine << "1" << kLockMemo << QStringList{"2024", "7", "5"} << "2024";
            // With era years 2024 is given as 6, for both the submission year and the treatment
            // year.
            QTest::addRow("%s era", e.data()) << engine << "0" << kLockMemo << QStringList{"6", "7", "5"} << "6";
            // Without a lock line the three submission variables are empty, but the treatment year
            // is still filled.
            QTest::addRow("%s no submission date", e.data())
                << engine << "1" << QString() << QStringList{"", "", ""} << "2024";
        }
    }
    void patientLinesAndVariables()
    {
        QFETCH(QString, engine);
        QFETCH(QString, yearStyle);
        QFETCH(QString, lockMemo);
        QFETCH(QStringList, submitted);
        QFETCH(QString, treatedYear);
        QUENLAR_OPEN_TEST_DB(db, engine);
        fillMonth(db.session(), kDefinitionMemo.arg(10), kBasicMemo.arg(yearStyle), lockMemo);
        const PrintRecordData data = readBack(ClaimForms(db.session()).pages(kJune));
        QCOMPARE(data.records.size(), 1);
        const PrintRecord &page = data.records.first();
        // A ";" in a name cannot cut the line into more cells.
        QCOMPARE(page.detailLines, (QStringList{QStringLiteral("11-22;青木；花子;腰痛;3;3;17;20"),
                                                QStringLiteral("33;田中一郎;肩こり;2;5;9")}));
        QStringList names;
        // Variables keep the order of the definition's 変数定義 list, the unknown name included.
        for (const auto &pair : page.variables)
            names << pair.first;
        QCOMPARE(names, (QStringList{"提出年", "提出月", "提出日", "施術年", "施術月", "治療院名", "施術回数", "請求金額", "未定義"}));
        QCOMPARE((QStringList{page.variable("提出年"), page.variable("提出月"), page.variable("提出日")}), submitted);
        QCOMPARE(page.variable("施術年"), treatedYear);
        QCOMPARE(page.variable("施術月"), QStringLiteral("6"));
        QCOMPARE(page.variable("治療院名"), QStringLiteral("さくら治療院"));
        QCOMPARE(page.variable("未定義"), QString());
    }

    void printJob_data() { addEngineRows(); }
    void printJob()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        const QString definition = kDefinitionMemo.arg(1);
        fillMonth(db.session(), definition, kBasicMemo.arg(1), kLockMemo);
        ClaimForms forms(db.session());

        // May 2024 has no claimed treatment, so nothing can be prepared for it.
        const ClaimFormJob none = forms.prepare(QStringLiteral("国保"), 20240515, false);
        QVERIFY(!none.ok);
        QCOMPARE(none.message, QStringLiteral("チェックが１件もありません。"));
        // kNoLayoutMessage covers both a short name with no print row and a layout that is empty.
        QCOMPARE(forms.prepare(QStringLiteral("無い様式"), kJune, false).message, kNoLayoutMessage);
        // An empty layout can be designed but not printed.
        QCOMPARE(forms.prepare(QStringLiteral("後期"), kJune, false).message, kNoLayoutMessage);
        // The design flag lets the empty layout through and opens the settings window instead of
        // the print window.
        const ClaimFormJob design = forms.prepare(QStringLiteral("後期"), kJune, true);
        QVERIFY(design.ok);
        QCOMPARE(design.windowKind, QStringLiteral("印刷設定"));

        const ClaimFormJob print = forms.prepare(QStringLiteral("国保"), kJune, false);
        QVERIFY2(print.ok, qPrintable(print.message));
        // The layout text embeds the idno of the 国保 print row, so the expected value is read from
        // the database rather than fixed.
        const int idno = db.session()
                             .scalar(QStringLiteral("SELECT idno FROM set_t WHERE key = ? AND s1 = ?"),
                                     {QStringLiteral("印刷設定"), QStringLiteral("国保")})
                             .toInt();
        QCOMPARE(print.layout.toText(), QStringLiteral("帳票1,%1,国保").arg(idno));
        QCOMPARE(print.windowKind, QStringLiteral("印刷"));
        // The exchange text carries the form kind and the print row's memo1 unchanged.
        const PrintParameter parameter = ReadPrintParameter(print.exchange);
        QCOMPARE(parameter.kind, QStringLiteral("帳票1"));
        QCOMPARE(parameter.definition, QStringLiteral("1=0,基本,用紙=A4\r\n2=0,横文字,氏名;左=1.00"));
        QCOMPARE(print.windowSettings, definition);
        // With one row per page, the pages handed over number two, one per claimed patient.
        QCOMPARE(ParsePrintRecordData(print.handOver).records.size(), 2);
    }
};

QTEST_MAIN(TestClaimForms)
#include "tst_claim_forms_db.moc"
