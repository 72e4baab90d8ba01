// A sender row stored while the sender editor still kept "," in names and
// texts (an old database, a restored backup): the block editor offers it,
// and a layout made with it prints the sender whole, read back from the
// page and from the PDF.
#include "printing/definitions/SenderRows.h"

#include "core/data/ComputerSettings.h"
#include "core/data/ListSettings.h"
#include "core/dialogs/FormDispatcher.h"
#include "printing/compose/PrintWindow.h"
#include "printing/definitions/PrintParameter.h"
#include "printing/definitions/PrintTemplates.h"
#include "printing/designer/BlockEditorWindow.h"
#include "printing/designer/BlockSettings.h"
#include "printing/designer/SenderEditorWindow.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;

namespace {

const QString kOldName = QStringLiteral("さくら治療院,本院");
const QString kName = QStringLiteral("さくら治療院、本院");
const QString kOldMemo = QStringLiteral("[差出]\r\n郵便番号=154-0015\r\n住所1=東京都世田谷区桜新町2丁目\r\n"
                                        "住所2=桜新町ビル三階,301号室\r\n住所3=\r\n名前1=さくら治療院\r\n"
                                        "その他=\r\n電話1=03-1234-5678\r\n電話2=\r\n[END]");
const QString kAddress2 = QStringLiteral("桜新町ビル三階、301号室");

// The block as a layout keeps it, with the sender not chosen yet: a
// horizontal block whose 住所2 and 名前1 print.
const QString kBlock = QStringLiteral(
    "印刷=しない,文字方向=横,フォント名=ＭＳ ゴシック,基本左=10.00,基本上=10.00,"
    "住所2左=0.00,住所2上=0.00,住所2幅=150.00,住所2高=6.00,住所2文字高=5.00,"
    "名前1左=0.00,名前1上=8.00,名前1幅=150.00,名前1高=6.00,名前1文字高=5.00");

QString pageText(const PrintDocument &doc)
{
    QString text;
    for (const PrintPage &page : doc.pages())
        for (const DrawOp &op : page.ops)
            if (op.kind == DrawOp::Kind::Text)
                text += op.text;
    return text;
}

// What pdftotext reads, blanks and breaks dropped.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return QString();
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    return text.remove(QRegularExpression(QStringLiteral("[\\s\\x{3000}]")));
}

} // namespace

class TestSenderRows : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WindowFixture> m_fixture;

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::WindowFixture>();
        SetClientSettingDefaults(kihon);
        kihon.directPrint = false;
        kihon.printDialog = false;
    }
    void cleanup() { m_fixture.reset(); }

    void oldRowPrintsWhole_data() { test::addEngineRows(); }
    void oldRowPrintsWhole()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        DbSession &s = m.ad4.session();
        const int idno = int(s.insertReturning(QStringLiteral("INSERT INTO set_t (key, s, memo1) VALUES (?, ?, ?)"),
                                               {QStringLiteral("差出設定"), kOldName, kOldMemo},
                                               QStringLiteral("idno")));

        // The block editor offers the sender by the name a block can carry
        // and shows its texts so.
        FormCall call;
        std::optional<FormCallScope> scope(std::in_place, call);
        auto editor = std::make_unique<TInsatujyuusyoSetF>(
            QStringLiteral("領収"), DesignRow{QStringLiteral("差出住所"), kBlock, QStringLiteral("差出住所")},
            QString(), DefaultCommonPrintSettings(), WindowContext::ofRun());
        scope.reset();
        QVERIFY(test::showActive(editor.get()));
        auto *print = qobject_cast<QComboBox *>(editor->input(editor->settings().indexOf(QStringLiteral("印刷"))));
        QVERIFY(print);
        QCOMPARE(print->currentText(), QStringLiteral("しない"));
        QVERIFY2(print->findText(kName) >= 0, qPrintable(print->itemText(print->count() - 1)));
        print->setFocus();
        while (print->currentText() != kName && print->currentIndex() < print->count() - 1)
            QTest::keyClick(print, Qt::Key_Down);
        QCOMPARE(print->currentText(), kName);
        auto *address2 =
            qobject_cast<QLineEdit *>(editor->input(editor->settings().indexOf(QStringLiteral("住所2データ"))));
        QCOMPARE(address2->text(), kAddress2);
        editor->confirm();
        const QString block = call.answer<QString>().value_or(QString());
        QVERIFY2(block.startsWith(QStringLiteral("印刷=") + kName + u','), qPrintable(block));

        // A layout with that block prints the sender row whole; so does one
        // whose block keeps no texts of its own, as the starting layouts.
        QString bare = block;
        bare.replace(QRegularExpression(QStringLiteral("データ=[^,]*")), QStringLiteral("データ="));
        QTemporaryDir folder;
        for (const QString &senderBlock : {block, bare}) {
            PrintParameter parameter;
            parameter.kind = QStringLiteral("領収設定");
            parameter.definition = QStringLiteral("1=0,基本,印刷分類=領収設定\r\n2=0,基本,用紙=A4\r\n"
                                                  "3=0,基本,用紙方向=縦\r\n4=0,差出住所,差出住所;")
                                   + senderBlock;
            PrintRecordData data;
            data.records << PrintRecord{};
            data.records.first().variables = {{QStringLiteral("namae1"), QStringLiteral("山田")}};
            PrintRequest job;
            job.parameterText = WritePrintParameter(parameter);
            job.recordData = WritePrintRecordData(data);
            TinsatuF window(job, WindowContext::ofRun());
            const QString page = pageText(window.document());
            QVERIFY2(page.contains(kAddress2), qPrintable(senderBlock + u' ' + page));
            const QString pdf = QDir(folder.path()).filePath(QStringLiteral("領収書.pdf"));
            QVERIFY(WritePdf(window.document(), pdf));
            const QString read = pdfText(pdf);
            QVERIFY2(read.contains(QStringLiteral("桜新町ビル三階、301号室さくら治療院")), qPrintable(read));
            window.close();
        }

        // The sender editor shows the row as it would store it.
        TInsatu_sasidasiSetF sender(idno, kName, WindowContext::ofRun());
        QCOMPARE(sender.nameEdit()->text(), kName);
        QCOMPARE(sender.field(2)->text(), kAddress2);
    }
};

QTEST_MAIN(TestSenderRows)
#include "tst_sender_rows_db.moc"
