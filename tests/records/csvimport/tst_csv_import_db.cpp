// CSV import on both engines: a file saved by a spreadsheet (CP932, CR LF,
// quoted commas, doubled quotes and line breaks in cells) lands cell for
// cell; files that cannot be imported are refused and change nothing; an
// error in a later row leaves none of the rows behind.

#include "support/WindowFixture.h"

#include "core/data/ComputerSettings.h"
#include "platform/TextCodec.h"
#include "records/csvimport/CsvImportQueries.h"
#include "records/csvimport/CsvImportWindow.h"

#include <QComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

int patientCount(ConnectedModule &m)
{
    return m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt();
}

// Steps the target of a mapping row until it is the field.
bool assign(TCSVInportF &window, int row, const QString &field)
{
    window.grid()->setCurrentCell(row, 1);
    for (int i = 0; i < window.mapping().targets().size(); ++i) {
        window.KanrenSentaku(false);
        if (window.mapping().targets().value(window.mapping().targetOf(row)).field == field)
            return true;
    }
    return false;
}

} // namespace

class TestCsvImportDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    void spreadsheetFileImportsCellForCell_data() { addEngineRows(); }
    void spreadsheetFileImportsCellForCell()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        const QString text = QStringLiteral(
            "フリガナ,氏名,住所,性別\r\n"
            "ﾔﾏﾀﾞ ﾀﾛｳ,山田 太郎,\"東京都千代田区千代田1-1, 2F\",\"彼は\"\"先生\"\"と\r\n呼ばれる\"\r\n"
            "ｵﾌﾞﾗｲｴﾝ,O'Brien,,男\r\n");
        const QString path = writeFile(m_dir, QStringLiteral("spread.csv"), toCp932(text));
        std::unique_ptr<TCSVInportF> window(TCSVInportF::open(path, 1));
        QVERIFY(window);
        QCOMPARE(window->grid()->rowCount(), 4);
        QCOMPARE(window->grid()->item(0, 0)->text(), QStringLiteral("フリガナ"));
        window->firstLineCombo()->setCurrentIndex(1);
        QVERIFY(assign(*window, 0, QStringLiteral("furigana1")));
        QVERIFY(assign(*window, 1, QStringLiteral("namae1")));
        QVERIFY(assign(*window, 2, QStringLiteral("jyusyo1")));
        QVERIFY(assign(*window, 3, QStringLiteral("koumoku1")));
        QCOMPARE(window->grid()->item(1, 2)->text(), QStringLiteral("namae1"));

        const int before = patientCount(m);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->Button1Click(3);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("データを取り込みますか"));
        QCOMPARE(patientCount(m), before + 2);
        QVERIFY(kihon.okFlag); // the data table shows the new rows
        QSqlQuery q = m.db.session().exec(QStringLiteral(
            "SELECT furigana1, namae1, jyusyo1, koumoku1, kadouchk, birthday1 FROM user_t ORDER BY kkid"));
        QList<QStringList> rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), QString::number(toBoolTolerant(q.value(4))),
                                q.value(5).toString()};
        QCOMPARE(rows.mid(before),
                 (QList<QStringList>{{QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"), QStringLiteral("山田 太郎"),
                                      QStringLiteral("東京都千代田区千代田1-1, 2F"),
                                      QStringLiteral("彼は\"先生\"と\r\n呼ばれる"), QStringLiteral("1"),
                                      QStringLiteral("0")},
                                     {QStringLiteral("ｵﾌﾞﾗｲｴﾝ"), QStringLiteral("O'Brien"), QString(),
                                      QStringLiteral("男"), QStringLiteral("1"), QStringLiteral("0")}}));
    }

    void refusedFilesChangeNothing_data()
    {
        addEngineRows();
    }
    void refusedFilesChangeNothing()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        const int before = patientCount(m);
        const struct {
            QString name;
            QByteArray bytes;
            QString message;
        } cases[] = {
            {QStringLiteral("empty.csv"), QByteArray(), QStringLiteral("CSVファイルにデータがありません")},
            {QStringLiteral("blank.csv"), QByteArray("\r\n\r\n"), QStringLiteral("CSVファイルにデータがありません")},
            {QStringLiteral("picture.csv"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 19),
             QStringLiteral("CSVファイルではありません（文字の読めないファイルです）")},
            {QStringLiteral("open.csv"), toCp932(QStringLiteral("a,b\r\n\"c,d\r\n")),
             QStringLiteral("2行目の引用符が閉じていません")},
        };
        for (const auto &c : cases) {
            const QString path = writeFile(m_dir, c.name, c.bytes);
            QVERIFY(!TCSVInportF::open(path, 1));
            QCOMPARE(m_fixture->dialogs->shown.last().text, c.message);
        }
        QCOMPARE(patientCount(m), before);
    }

    void noAssignmentIsSaidAndCancelCloses_data() { addEngineRows(); }
    void noAssignmentIsSaidAndCancelCloses()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        const QString path = writeFile(m_dir, QStringLiteral("one.csv"), QByteArray("a,b\r\n"));
        auto *window = TCSVInportF::open(path, 1);
        QVERIFY(window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TCSVInportF> alive(window);
        window->show();
        window->Button1Click(3);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("インポート先が1つも設定されていません"));

        // Another file: the grid, samples and caption are those of that file.
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        chooser->fileAnswer = writeFile(m_dir, QStringLiteral("three.csv"), QByteArray("x,y,z\r\n"));
        window->henClick(1);
        QCOMPARE(window->grid()->rowCount(), 3);
        QCOMPARE(window->grid()->item(2, 0)->text(), QStringLiteral("z"));
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("three.csv)")));
        window->Button1Click(2);
        QTRY_VERIFY(!alive);
    }

    void anErrorLeavesNoRowBehind_data() { addEngineRows(); }
    void anErrorLeavesNoRowBehind()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        const int before = patientCount(m);
        try {
            csvimport::insertRows(m.db.session(), QStringLiteral("user_t"),
                                  {QStringLiteral("namae1"), QStringLiteral("num1")},
                                  {{QStringLiteral("一"), QStringLiteral("1")},
                                   {QStringLiteral("二"), QStringLiteral("2")},
                                   {QStringLiteral("三"), QStringLiteral("数ではない")}});
            QFAIL("the third row was stored");
        } catch (const DatabaseError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("ロールバックしました:")));
        }
        QCOMPARE(patientCount(m), before);
        // A field that is no column is refused before anything is written.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 csvimport::insertRows(m.db.session(), QStringLiteral("user_t"),
                                                       {QStringLiteral("namae1; DROP TABLE user_t")}, {{"x"}}));
        QCOMPARE(patientCount(m), before);
    }
};

QTEST_MAIN(TestCsvImportDb)
#include "tst_csv_import_db.moc"
