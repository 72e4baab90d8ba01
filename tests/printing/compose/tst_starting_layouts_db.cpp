// A new practice prints on its first day: the initial database holds a
// layout for every print the windows make, each filled from a generated
// practice prints text with the practice's own sender and no name of its
// own, on the page and in the PDF; a database made before the layouts
// existed gets them once.
#include "support/DbTestFixture.h"

#include "core/data/InitialDatabase.h"
#include "bench/support/PracticeGenerator.h"
#include "core/data/SettingsRows.h"
#include "core/helpers/ParamText.h"
#include "printing/compose/PrintComposer.h"
#include "printing/definitions/PrintTemplates.h"
#include "setup/SeedTexts.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

// One patient's fields, filled from user_t in the order namae1, postcode1, jyusyo1, jyusyo2 of the
// query below.
struct Patient {
    QString name, postcode, address1, address2;
};

// Builds the record text for one layout, one record per patient. The appointment receipt title is
// tested first, whatever the kind, then the two receipt kinds; every other kind gets address-label
// variables.
QString recordData(const QString &kind, const QString &title, const QList<Patient> &patients,
                   const QStringList &treatments)
{
    PrintRecordData data;
    for (const Patient &p : patients) {
        PrintRecord r;
        if (title == QStringLiteral("予約領収書")) {
            r.variables = {{QStringLiteral("namae"), p.name}, {QStringLiteral("hizuke"), QStringLiteral("令和 7年 6月10日")},
                           {QStringLiteral("kingaku"), QStringLiteral("1500")},
                           {QStringLiteral("tantomei"), QStringLiteral("受付 佐藤")},
                           {QStringLiteral("nendo"), QStringLiteral("7")}};
        } else if (kind == QStringLiteral("領収設定") || kind == QStringLiteral("明細付領収設定")) {
            r.variables = {{QStringLiteral("namae1"), p.name}, {QStringLiteral("slistn1"), QStringLiteral("様")},
                           {QStringLiteral("kingaku"), QStringLiteral("\\12,000-")},
                           {QStringLiteral("tadasi"), QStringLiteral("施術代として")},
                           {QStringLiteral("insatubi"), QStringLiteral("令和 7年 6月30日")}};
            // Each receipt record carries all treatment lines, but only the detailed kind marks
            // them as a detail section.
            r.detailLines = treatments;
            r.hasDetailSection = kind == QStringLiteral("明細付領収設定");
        } else {
            r.variables = {{QStringLiteral("postcode1"), p.postcode}, {QStringLiteral("jyusyo1"), p.address1},
                           {QStringLiteral("jyusyo2"), p.address2}, {QStringLiteral("namae1"), p.name}};
        }
        data.records << r;
    }
    // The detailed receipt kind also needs the items block present, with the column names and
    // detail rows given here.
    if (kind == QStringLiteral("明細付領収設定")) {
        data.items.present = true;
        data.items.columnNames = QStringLiteral(";;;");
        data.items.detailRows = QStringLiteral("1");
    }
    return WritePrintRecordData(data);
}

// Joins the text of every text draw op on every page, in page and op order, with no separator.
QString pageText(const PrintDocument &doc)
{
    QString text;
    for (const PrintPage &page : doc.pages()) {
        for (const DrawOp &op : page.ops) {
            if (op.kind == DrawOp::Kind::Text)
                text += op.text;
        }
    }
    return text;
}

// The text pdftotext reads from the PDF, blanks and breaks dropped.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    // A process that has not finished after a minute gives an empty string, which the callers'
    // non-empty checks turn into a failure.
    if (!p.waitForFinished(60000))
        return QString();
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Removes whitespace and ideographic spaces (U+3000), so matches do not depend on how the PDF
    // spaces or breaks its lines.
    text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
    return text;
}

// Drops only ASCII and ideographic spaces, so names can be compared with the drawn text.
QString noSpace(QString text)
{
    return text.remove(u' ').remove(QChar(0x3000));
}

} // namespace

class TestStartingLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKindPrintsOnTheFirstDay_data() { test::addEngineRows(); }
    // Generates a small practice, then composes every stored layout twice, with and without sender
    // text. Only the run with a sender is written to PDF and read back.
    void everyKindPrintsOnTheFirstDay()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        PracticeSize size;
        size.patients = 3;
        size.complaints = 3;
        size.treatments = 12;
        size.appointments = 3;
        size.phoneEntries = 1;
        size.years = 1;
        PracticeGenerator(size, defaultSeedTexts()).fill(s);

        // The practice name is 名前1 of the 差出 section in the 当院 sender row. It must be non-empty so
        // that the checks below have something to find.
        const QString senderMemo = SettingsRows(s).textOf(QStringLiteral("差出設定"), QStringLiteral("当院"),
                                                          QStringLiteral("memo1"));
        const QString practice = GetSectionValue(senderMemo, QStringLiteral("差出"), QStringLiteral("名前1"));
        QVERIFY(!practice.isEmpty());
        QList<Patient> patients;
        QSqlQuery users = s.exec(QStringLiteral("SELECT namae1, postcode1, jyusyo1, jyusyo2 FROM user_t ORDER BY kkid"));
        while (users.next())
            patients << Patient{users.value(0).toString(), users.value(1).toString(), users.value(2).toString(),
                                users.value(3).toString()};
        QStringList treatments;
        QSqlQuery rows = s.exec(QStringLiteral("SELECT timeline, num1 FROM sejyutu_t ORDER BY sejyutuid"));
        // Each detail line reads sequence;timeline; fixed treatment name;num1, numbered from 1 in
        // sejyutuid order.
        while (rows.next())
            treatments << QStringLiteral("%1;%2; 鍼灸 鍼灸セット;%3 ")
                              .arg(treatments.size() + 1)
                              .arg(rows.value(0).toString())
                              .arg(rows.value(1).toString());

        QTemporaryDir dir;
        // When QUENLAR_PRINT_SAMPLES is set, the PDFs are written there and kept. Otherwise they
        // go to the temporary folder and are removed with it.
        const QString keep = qEnvironmentVariable("QUENLAR_PRINT_SAMPLES");
        const QString folder = keep.isEmpty() ? dir.path() : keep;
        // pdftotext must be installed, because without it pdfText would return empty text for
        // every PDF.
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty());

        QList<QStringList> layouts;
        {
            // Rows with an empty s1 title are skipped. Ordering by idno fixes the order that
            // titles is compared against later.
            QSqlQuery q = s.exec(QStringLiteral("SELECT s, s1, memo1 FROM set_t WHERE key = ? AND s1 <> '' ORDER BY idno"),
                                 {QStringLiteral("印刷設定")});
            while (q.next())
                layouts << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
        }
        QStringList titles;
        for (const QStringList &layout : layouts) {
            const QString title = layout.at(1);
            // The appointment receipts print as receipts.
            const QString kind = layout.at(0).isEmpty() ? QStringLiteral("領収設定") : layout.at(0);
            titles << title;
            PrintParameter parameter;
            parameter.kind = kind;
            parameter.definition = layout.at(2);
            // The run without a sender gets empty text for every sender name, so only layout text
            // and patient data can appear.
            for (const bool withSender : {true, false}) {
                PrintDocument doc;
                PrintComposerServices services;
                services.senderText = [&](const QString &name) {
                    return withSender ? SettingsRows(s).textOf(QStringLiteral("差出設定"), name, QStringLiteral("memo1"))
                                      : QString();
                };
                QStringList messages;
                services.message = [&messages](const QString &text) { messages << text; };
                PrintComposer composer(doc, services);
                composer.read(WritePrintParameter(parameter), recordData(kind, title, patients, treatments));
                composer.compose();
                // The composer must report no message and some ink for each layout.
                QVERIFY2(messages.isEmpty(), qPrintable(title + u' ' + messages.join(u'|')));
                QVERIFY2(composer.hasInk(), qPrintable(title));
                const QString text = pageText(doc);
                // Only the first character of the first patient's spaceless name is sought in the
                // page text.
                QVERIFY2(text.contains(noSpace(patients.first().name).left(1)), qPrintable(title));
                // The run without a sender stops here, so no PDF is written for it.
                if (!withSender) {
                    // Nothing of a practice's name is printed but the sender row's.
                    QVERIFY2(!text.contains(u'院'), qPrintable(title + u' ' + text));
                    continue;
                }
                // Labels carry no sender; every other layout prints the practice's.
                if (kind != QStringLiteral("タックシール"))
                    QVERIFY2(noSpace(text).contains(practice), qPrintable(title + u' ' + text));
                // Each PDF is named after its layout title, so each layout leaves one file.
                const QString pdf = QDir(folder).filePath(title + QStringLiteral(".pdf"));
                QVERIFY(WritePdf(doc, pdf));
                const QString read = pdfText(pdf);
                QVERIFY2(!read.isEmpty(), qPrintable(title));
                // In the PDF, receipts must show the practice name and labels the first patient's
                // name. The other kinds are only checked for some text.
                if (kind == QStringLiteral("領収設定") || kind == QStringLiteral("明細付領収設定"))
                    QVERIFY2(read.contains(practice), qPrintable(title + u' ' + read));
                if (kind == QStringLiteral("タックシール"))
                    QVERIFY2(read.contains(noSpace(patients.first().name)), qPrintable(title + u' ' + read));
            }
        }
        // The six starting layout titles, in idno order.
        QCOMPARE(titles, QStringList({QStringLiteral("宛名葉書"), QStringLiteral("タックシール12面"),
                                      QStringLiteral("長形3号封筒"), QStringLiteral("領収書"),
                                      QStringLiteral("予約領収書"), QStringLiteral("A4")}));

        // The data print: one line per shown field of the patient.
        const QString dataPrint = SettingsRows(s).textOf(QStringLiteral("印刷設定"), QStringLiteral("データプリント"),
                                                         QStringLiteral("memo1"));
        PrintParameter listing;
        listing.shape = PrintParameter::Shape::Listing;
        listing.kind = kListingKind;
        // Reads a length from the 印刷基本 section of the data print settings and converts it with
        // CountValue.
        auto length = [&dataPrint](const char *key) {
            return CountValue(GetSectionValue(dataPrint, QStringLiteral("印刷基本"), QString::fromUtf8(key)));
        };
        listing.listing.paperSize = GetSectionValue(dataPrint, QStringLiteral("印刷基本"), QStringLiteral("用紙サイズ"));
        listing.listing.top = length("上余白");
        listing.listing.left = length("左余白");
        listing.listing.right = length("右余白");
        listing.listing.bottom = length("下余白");
        listing.listing.charHeight = length("文字高さ");
        listing.listing.lineHeight = length("高さ");
        listing.listing.innerMargin = length("左右余白");
        listing.listing.title = GetSectionValue(dataPrint, QStringLiteral("印刷基本"), QStringLiteral("タイトル"));
        listing.listing.titleHeight = length("タイトル文字高さ");
        // Block 1 lists fields as field=caption lines. The name field must be captioned 氏名, the
        // caption the printed line uses.
        const QStringList fields = SplitLines(GetSectionBlock(dataPrint, QStringLiteral("1"), QStringLiteral("[]")));
        QVERIFY(fields.contains(QStringLiteral("namae1=氏名")));
        listing.listingLines << QStringLiteral("氏名 ") + patients.first().name;
        PrintDocument doc;
        PrintComposer composer(doc, PrintComposerServices{});
        // A listing reads no record text; its only line comes from listingLines.
        composer.read(WritePrintParameter(listing), QString());
        composer.compose();
        QVERIFY2(composer.error().isEmpty(), qPrintable(composer.error()));
        const QString pdf = QDir(folder).filePath(QStringLiteral("データプリント.pdf"));
        QVERIFY(WritePdf(doc, pdf));
        // pdfText removes the space between caption and name, so the two are sought joined.
        QVERIFY(pdfText(pdf).contains(QStringLiteral("氏名") + noSpace(patients.first().name)));
    }

    // A database made before the layouts existed gets them, and the data
    // print its settings, once: a layout deleted later stays deleted.
    void olderDatabaseGetsTheLayoutsOnce_data() { test::addEngineRows(); }
    // Builds a database without layouts or data print text, then adds the starting rows twice.
    void olderDatabaseGetsTheLayoutsOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        SeedTexts older = defaultSeedTexts();
        older.layouts.clear();
        older.dataPrintText.clear();
        createInitialDatabase(s, older);
        // The appointment receipts' defaults, stored before any layout.
        s.exec(QStringLiteral("INSERT INTO set_t (key, s1, memo2) VALUES ('印刷設定', '予約領収書', '[設定]')"));
        // Counts layouts with a definition in memo1, leaving out the 共通 and データプリント rows.
        const auto layoutCount = [&s] {
            return s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '印刷設定' AND memo1 <> '' "
                                           "AND s NOT IN ('共通', 'データプリント')"))
                .toInt();
        };
        QCOMPARE(layoutCount(), 0);

        // The call reports 7 and six layouts now have definitions. The 予約領収書 row is filled in
        // place, still one row with its memo2 kept, and the data print gets its default text.
        QCOMPARE(addStartingPrintRows(s, defaultSeedTexts()), 7);
        QCOMPARE(layoutCount(), 6);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE s1 = '予約領収書'")).toInt(), 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE s1 = '予約領収書'")).toString(),
                 QStringLiteral("[設定]"));
        QCOMPARE(SettingsRows(s).textOf(QStringLiteral("印刷設定"), QStringLiteral("データプリント"),
                                        QStringLiteral("memo1")),
                 DefaultDataPrintText());

        // Deleting the label layout and calling again adds nothing, so the deleted layout is not
        // recreated and five remain.
        s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '印刷設定' AND s = 'タックシール'"));
        QCOMPARE(addStartingPrintRows(s, defaultSeedTexts()), 0);
        QCOMPARE(layoutCount(), 5);
    }
};

QTEST_MAIN(TestStartingLayouts)
#include "tst_starting_layouts_db.moc"
