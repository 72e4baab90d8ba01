// The receipts' logic without widgets: the amount and name values, the
// records of a print, the era date parts, "Quset.ini" in the code page, the
// defaults of the appointment receipts, and one receipt composed and
// written to PDF with the amount's "\" printed as the yen sign.
#include "accounts/receipts/Receipt.h"
#include "core/data/AccountRequests.h"
#include "platform/TextCodec.h"
#include "platform/print/PrintDocument.h"
#include "printing/compose/PrintComposer.h"
#include "printing/definitions/PrintRecordData.h"
#include "printing/definitions/PrintTemplates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::receipt;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails the byte comparison
// that follows instead of stopping here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so provisoList can write the same file again with shorter
// content. The file is closed when f goes out of scope, before the caller reads it. A failed
// QVERIFY here returns only from this helper, but the test is still marked failed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// The tests need no database or window: each slot calls the receipt functions directly, and each
// _data slot feeds rows to the slot of the same name.
class TestReceipt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The printed amount, and whether the print refuses it (no digits) or
    // asks first (it would read "\0-").
    void kingakuTexts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("kingaku");
        QTest::addColumn<int>("check");
        // The enum values are stored as ints so they fit a QTest column; the test slot casts the
        // result the same way before it compares.
        const int ok = int(AmountCheck::Ok), missing = int(AmountCheck::Missing), zero = int(AmountCheck::Zero);
        // Worked row: "12345" gets commas every three digits, a leading "\" and a trailing "-",
        // giving "\12,345-".
        QTest::newRow("thousands") << "12345" << "\\12,345-" << ok;
        QTest::newRow("empty") << "" << "\\0-" << missing;
        QTest::newRow("yen sign alone") << "\\" << "\\0-" << missing;
        QTest::newRow("zero") << "0" << "\\0-" << zero;
        QTest::newRow("zeros") << "000" << "\\0-" << zero;
        QTest::newRow("millions") << "1234567" << "\\1,234,567-" << ok;
        QTest::newRow("full-width digits") << "１５００" << "\\1,500-" << ok;
        QTest::newRow("signs dropped") << "\\3,000" << "\\3,000-" << ok;
        // Twenty-four digits are not refused as missing: they come out as "\0-" and are checked as
        // Zero, like "000".
        QTest::newRow("too long") << "123456789012345678901234" << "\\0-" << zero;
    }
    // KingakuText and CheckAmount get the same input, so every Missing or Zero row also fixes its
    // printed form at "\0-".
    void kingakuTexts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, kingaku);
        QFETCH(int, check);
        QCOMPARE(KingakuText(amount), kingaku);
        QCOMPARE(int(CheckAmount(amount)), check);
    }

    void requestAndName()
    {
        // The data table escapes a comma or a line break inside the name.
        const ReceiptRequest r = ReceiptRequest::fromText(QStringLiteral("標準,山田%2C 太郎%0D%0A二行目,12345"));
        QCOMPARE(r.title, QStringLiteral("標準"));
        QCOMPARE(r.name, QStringLiteral("山田, 太郎\r\n二行目"));
        QCOMPARE(r.amount, QStringLiteral("12345"));
        // An empty text gives an empty request instead of failing.
        QCOMPARE(ReceiptRequest::fromText(QString()).title, QString());
        // What the writer escapes the reader takes back whole.
        QCOMPARE(ReceiptRequest::fromText(r.toText()), r);

        // A CRLF inside the name becomes kLineSeparator, and a trailing break is dropped.
        QCOMPARE(NameValue(QStringLiteral("株式会社 山田\r\n山田 太郎")),
                 QStringLiteral("株式会社 山田") + kLineSeparator + QStringLiteral("山田 太郎"));
        QCOMPARE(NameValue(QStringLiteral("山田 太郎\n")), QStringLiteral("山田 太郎"));
        // NameFits allows at most two lines. A CRLF counts as one break, a lone CR counts as a
        // break, and a trailing break counts as opening a line.
        QVERIFY(NameFits(QStringLiteral("a\nb")));
        QVERIFY(NameFits(QStringLiteral("a\r\nb")));
        QVERIFY(!NameFits(QStringLiteral("a\nb\n")));   // the break opens a third line
        QVERIFY(!NameFits(QStringLiteral("a\rb\rc")));

        QCOMPARE(ReceiptCaption(false), QStringLiteral("領収書印刷 "));
        QCOMPARE(ReceiptCaption(true), QStringLiteral("領収書印刷 印刷時記録する"));
    }

    // The record of a print: every block alike, the two lines of the name
    // kept, the date's era year, month and day.
    void recordData_data()
    {
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("nen");
        QTest::addColumn<QString>("tuki");
        QTest::addColumn<QString>("hi");
        QTest::newRow("first day of 令和") << "令和 1年 5月 1日" << "1" << "5" << "1";
        QTest::newRow("last day of 平成") << "平成31年 4月30日" << "31" << "4" << "30";
        // A western date still gives the era year, so 2025 gives nen "7".
        QTest::newRow("western form") << "2025年 6月15日" << "7" << "6" << "15";
        // Full-width digits are read as ASCII, and leading zeros are not added in the parts: "１２"
        // gives "12", "３" gives "3".
        QTest::newRow("typed full-width") << "令和７年１２月３日" << "7" << "12" << "3";
    }
    void recordData()
    {
        QFETCH(QString, dateText);
        QFETCH(QString, nen);
        QFETCH(QString, tuki);
        QFETCH(QString, hi);
        // The date must read as a valid date first, or the nen, tuki and hi checks below would
        // mean nothing.
        QVERIFY(ReadReceiptDate(dateText) > 0);
        ReceiptFields fields{QStringLiteral("株式会社 山田\n山田 太郎"), dateText, QStringLiteral("施術代として"),
                             QStringLiteral("12345")};
        // WithStub asks for two copies, so two blocks are expected; WithoutStub gives one.
        const QString data = ReceiptRecordData(fields, ReceiptCount(Copies::WithStub));
        // The data opens with the block marker and then the variable section, with namae1 first.
        QVERIFY(data.startsWith(QStringLiteral("{1}\r\n[変数]\r\nnamae1=")));
        const PrintRecordData parsed = ParsePrintRecordData(data);
        QCOMPARE(parsed.records.size(), 2);
        for (const PrintRecord &r : parsed.records) {
            QCOMPARE(r.variable(QStringLiteral("namae1")),
                     QStringLiteral("株式会社 山田") + kLineSeparator + QStringLiteral("山田 太郎"));
            QCOMPARE(r.variable(QStringLiteral("insatubi")), dateText);
            QCOMPARE(r.variable(QStringLiteral("tadasi")), QStringLiteral("施術代として"));
            QCOMPARE(r.variable(QStringLiteral("kingaku")), QStringLiteral("\\12,345-"));
            QCOMPARE(r.variable(QStringLiteral("nen")), nen);
            QCOMPARE(r.variable(QStringLiteral("tuki")), tuki);
            QCOMPARE(r.variable(QStringLiteral("hi")), hi);
        }
        QCOMPARE(ParsePrintRecordData(ReceiptRecordData(fields, ReceiptCount(Copies::WithoutStub))).records.size(), 1);
    }

    void dateForms()
    {
        // The era form pads month and day to two places with a space, as in " 6月".
        QCOMPARE(ReceiptDateText(20250615, true), QStringLiteral("令和 7年 6月15日"));
        QCOMPARE(ReceiptDateText(20250615, false), QStringLiteral("2025年 6月15日"));
        // Both forms read back to the same yyyymmdd number, including the first day of 令和.
        for (const bool era : {true, false})
            QCOMPARE(ReadReceiptDate(ReceiptDateText(20190501, era)), 20190501);
        // Text that is not a date, and an empty text, both read as 0, the value the other tests
        // treat as not valid.
        QCOMPARE(ReadReceiptDate(QStringLiteral("あした")), 0);
        QCOMPARE(ReadReceiptDate(QString()), 0);
    }

    // "Quset.ini" is read and written in the code page, every other line kept.
    void settingsFileRoundTrip()
    {
        // With no settings file in the folder the defaults apply: era dates, the proviso default
        // on, and no proviso.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ReceiptOptions fresh = ReadReceiptOptions(dir.path());
        QVERIFY(fresh.eraDate);
        QVERIFY(fresh.provisoDefault);
        QVERIFY(fresh.proviso.isEmpty());

        // Another program's section and a comment share the file (found in any letter case).
        const QString path = dir.filePath(QStringLiteral("QUSET.INI"));
        writeBytes(path, toCp932(QStringLiteral("; 設定\r\n[他の設定]\r\n幅=10\r\n[印刷設定]\r\n領収但し書き=施術代として\r\n")));
        QCOMPARE(ReadReceiptOptions(dir.path()).proviso, QStringLiteral("施術代として"));

        // Keys that are not yet in the file are added at the end of the [印刷設定] section. The byte
        // comparison below checks their order, the CRLF endings, the code page and that every
        // other line is kept.
        QVERIFY(WriteReceiptDateForm(dir.path(), false));
        QVERIFY(WriteProvisoDefault(dir.path(), false));
        const QByteArray bytes = fileBytes(path);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(bytes, toCp932(QStringLiteral("; 設定\r\n[他の設定]\r\n幅=10\r\n[印刷設定]\r\n領収但し書き=施術代として\r\n"
                                               "領収日付=西暦日付\r\n領収但し書き規定=しない\r\n")));
        const ReceiptOptions changed = ReadReceiptOptions(dir.path());
        QVERIFY(!changed.eraDate);
        QVERIFY(!changed.provisoDefault);
        QCOMPARE(changed.proviso, QStringLiteral("施術代として"));

        // Switching back rewrites the existing 領収日付 line instead of adding a second one.
        QVERIFY(WriteReceiptDateForm(dir.path(), true));
        QVERIFY(ReadReceiptOptions(dir.path()).eraDate);
        QVERIFY(fileBytes(path).contains(toCp932(QStringLiteral("領収日付=元号日付\r\n"))));
    }

    void provisoList()
    {
        QTemporaryDir dir;
        // A missing file and an empty file give different messages, so the window can tell them
        // apart.
        QCOMPARE(ReadProvisoList(dir.path()).message(), QStringLiteral("但し書き.txtファイルがありません"));
        writeBytes(dir.filePath(ProvisoListFile), QByteArray());
        QCOMPARE(ReadProvisoList(dir.path()).message(), QStringLiteral("但し書きリストのデータがありません"));
        // Each CRLF-ended line becomes one entry; the final break adds no empty entry.
        writeBytes(dir.filePath(ProvisoListFile), toCp932(QStringLiteral("施術代として\r\n鍼灸施術代として\r\n")));
        const ProvisoList list = ReadProvisoList(dir.path());
        QVERIFY(list.message().isEmpty());
        QCOMPARE(list.lines, (QStringList{QStringLiteral("施術代として"), QStringLiteral("鍼灸施術代として")}));
    }

    void appointmentDefaults()
    {
        AppointmentDefaults d;
        d.year = QStringLiteral("7");
        d.amount = QStringLiteral("1500");
        d.issuer = QStringLiteral("佐藤 一郎");
        d.yenMark = true;
        // Settings text: a [設定] section of key=value lines with CRLF endings, closed by [END];
        // yenMark is written as つける.
        const QString text = AppointmentDefaultsText(d);
        QCOMPARE(text, QStringLiteral("[設定]\r\n年度規定値=7\r\n金額規定値=1500\r\n経営企画室長名=佐藤 一郎\r\n"
                                      "\\を金額の前=つける\r\n[END]"));
        // When the text has its own year and amount, the S2 value "1,2" does not override them.
        const AppointmentDefaults back = ReadAppointmentDefaults(text, QStringLiteral("1,2"));
        QCOMPARE(back.year, d.year);
        QCOMPARE(back.amount, d.amount);
        QCOMPARE(back.issuer, d.issuer);
        QVERIFY(back.yenMark);

        // An older row: year and amount in S2 while MEMO2 is empty.
        const AppointmentDefaults old = ReadAppointmentDefaults(QString(), QStringLiteral("6,2000"));
        QCOMPARE(old.year, QStringLiteral("6"));
        QCOMPARE(old.amount, QStringLiteral("2000"));
        QVERIFY(!old.yenMark);
        const AppointmentDefaults none = ReadAppointmentDefaults(QString(), QString());
        QVERIFY(none.year.isEmpty() && none.amount.isEmpty() && none.issuer.isEmpty() && !none.yenMark);
        // A new practice's row keeps its print settings in S2: no year is made of them.
        const AppointmentDefaults fresh =
            ReadAppointmentDefaults(QString(), QStringLiteral("[設定]\r\n直接印刷=しない\r\n[END]"));
        QVERIFY2(fresh.year.isEmpty() && fresh.amount.isEmpty(), qPrintable(fresh.year));

        // Rows are separated by commas and a name from its date by a semicolon; %2C in a name
        // becomes a comma.
        const QList<AppointmentReceipt> rows =
            ReadAppointmentReceipts(QStringLiteral("山田%2C太郎;20240610,鈴木;20240611"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).name, QStringLiteral("山田,太郎"));
        QCOMPARE(rows.at(0).date, 20240610);
        QCOMPARE(rows.at(1).date, 20240611);
        QVERIFY(ReadAppointmentReceipts(QString()).isEmpty());

        // The yen choice only adds "\" in front; no commas or trailing "-" are added here.
        QCOMPARE(AppointmentAmountText(QStringLiteral("1500"), true), QStringLiteral("\\1500"));
        QCOMPARE(AppointmentAmountText(QStringLiteral("1500"), false), QStringLiteral("1500"));
    }

    // Every receipt writes an amount one way, "¥1,500-", whatever the
    // appointment receipts' yen choice shows in their grid.
    void everyReceiptPrintsTheAmountOneWay_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("recordData");
        QTest::newRow("receipt") << "領収書"
                                 << ReceiptRecordData({QStringLiteral("山田 太郎"), QStringLiteral("令和 7年 6月15日"),
                                                       QStringLiteral("施術代として"), QStringLiteral("1500")},
                                                      1);
        // Two rows differ only in the yen choice, so the check in the test proves that the choice
        // does not change the printed amount.
        for (const bool yen : {true, false})
            QTest::addRow("appointment receipt, yen mark %s", yen ? "on" : "off")
                << "予約領収書"
                << AppointmentRecordData({{QStringLiteral("山田 太郎"), QStringLiteral("令和 7年 6月10日"),
                                           AppointmentAmountText(QStringLiteral("1500"), yen)}},
                                         QStringLiteral("受付 佐藤"), QStringLiteral("7"));
    }
    void everyReceiptPrintsTheAmountOneWay()
    {
        QFETCH(QString, title);
        QFETCH(QString, recordData);
        QString layout;
        // The starting layout is found by its title; if several match, the last one is kept.
        for (const StartingLayout &l : StartingLayouts())
            if (l.title == title)
                layout = l.definition;
        QVERIFY(!layout.isEmpty());
        const PrintJobHandOver job = ReceiptPrintJob({}, layout, recordData);
        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        composer.read(job.exchange, job.handOver);
        composer.compose();
        QStringList texts;
        for (const DrawOp &op : doc.page(0).ops)
            if (op.kind == DrawOp::Kind::Text)
                texts << op.text;
        // The "\" of the record data must print as "¥", and the layout must not add "円".
        QVERIFY2(texts.contains(QStringLiteral("¥1,500-")), qPrintable(texts.join(u'|')));
        QVERIFY2(!texts.contains(QStringLiteral("円")), qPrintable(texts.join(u'|')));
    }

    void ranges_data()
    {
        // With 2024 as the current year the rows set the bounds: era years 1 to 7 and western
        // years from 28 up to 2025 are taken. 0, 8, 27, 2026 and empty are refused. Amounts from 1
        // to 2999 are taken, with or without a leading "\".
        QTest::addColumn<bool>("fiscalYear");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("year zero") << true << "0" << false;
        QTest::newRow("reiwa first") << true << "1" << true;
        QTest::newRow("reiwa this year") << true << "6" << true;
        QTest::newRow("reiwa next") << true << "7" << true;
        QTest::newRow("reiwa two ahead") << true << "8" << false;
        QTest::newRow("year below") << true << "27" << false;
        QTest::newRow("year lowest") << true << "28" << true;
        QTest::newRow("year next") << true << "2025" << true;
        QTest::newRow("year two ahead") << true << "2026" << false;
        QTest::newRow("year empty") << true << "" << false;
        QTest::newRow("amount zero") << false << "0" << false;
        QTest::newRow("amount one") << false << "1" << true;
        QTest::newRow("amount with yen") << false << "\\2999" << true;
        QTest::newRow("amount 3000") << false << "3000" << false;
    }
    void ranges()
    {
        QFETCH(bool, fiscalYear);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // One column chooses which check runs, so both ranges share a single table.
        QCOMPARE(fiscalYear ? FiscalYearInRange(text, 2024) : AmountInRange(text), accepted);
    }

    // The default receipt layout prints the window's variables; the "\" of
    // the amount comes out as the yen sign, on the page and in the PDF. A
    // name of two lines stays two lines, each whole inside the name's box.
    void receiptComposedToPdf()
    {
        ReceiptFields fields{QStringLiteral("株式会社 山田\n山田 太郎"), QStringLiteral("令和 7年 6月15日"),
                             QStringLiteral("施術代として"), QStringLiteral("12345")};
        const PrintJobHandOver job =
            ReceiptPrintJob({}, DefaultPrintDefinition(PrintKind), ReceiptRecordData(fields, 1));
        QCOMPARE(job.windowKind, QStringLiteral("印刷"));
        QVERIFY(job.exchange.startsWith(QStringLiteral("[印刷定義]\r\n基本定義名=領収設定\r\n")));
        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        composer.read(job.exchange, job.handOver);
        composer.compose();
        QVERIFY2(composer.error().isEmpty(), qPrintable(composer.error()));
        QStringList texts;
        QList<DrawOp> nameLines;
        for (const DrawOp &op : doc.page(0).ops) {
            if (op.kind != DrawOp::Kind::Text)
                continue;
            texts << op.text;
            if (op.text == QStringLiteral("株式会社 山田") || op.text == QStringLiteral("山田 太郎"))
                nameLines << op;
        }
        QVERIFY2(texts.contains(QStringLiteral("¥12,345-")), qPrintable(texts.join(u'|')));
        QCOMPARE(nameLines.size(), 2);
        // The first line must end at or above the top of the second, so the two lines of the name
        // do not overlap.
        QVERIFY(nameLines.at(0).p1.y() + nameLines.at(0).fontHeight <= nameLines.at(1).p1.y());
        for (const DrawOp &op : nameLines) {
            // The measured width and height of each line must lie inside its own box, so neither
            // line is cut off.
            QVERIFY(op.rect.contains(QRect(op.p1, QSize(PrintDocument::TextWidth(op.text, op.face, op.fontHeight, op.bold),
                                                        op.fontHeight))));
        }
        QVERIFY(texts.contains(QStringLiteral("令和 7年 6月15日")));
        QVERIFY(texts.contains(QStringLiteral("施術代として")));

        QTemporaryDir dir;
        // QUENLAR_RECEIPT_PDF keeps the PDF at a chosen path; otherwise it goes to the temporary
        // folder, which is removed when the test ends.
        const QString keep = qEnvironmentVariable("QUENLAR_RECEIPT_PDF");
        const QString pdf = keep.isEmpty() ? dir.filePath(QStringLiteral("receipt.pdf")) : keep;
        QVERIFY(WritePdf(doc, pdf));
        QVERIFY(fileBytes(pdf).startsWith("%PDF"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftoppm.isEmpty())
            QSKIP("pdftoppm is not installed");
        QProcess render;
        render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                QStringLiteral("-singlefile"), pdf, pdf + QStringLiteral("-page")});
        // Waits up to sixty seconds; a hang or a failure to start fails the check.
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        // -singlefile writes the output root plus ".png", so this path is the one rendered page.
        QVERIFY(fileBytes(pdf + QStringLiteral("-page.png")).startsWith("\x89PNG"));
    }
};

QTEST_MAIN(TestReceipt)
#include "tst_receipt.moc"
