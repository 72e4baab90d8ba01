// CSV import on both engines: a file saved by a spreadsheet (CP932, CR LF,
// quoted commas, doubled quotes and line breaks in cells) lands cell for
// cell; files that cannot be imported are refused and change nothing; an
// error in a later row, or Esc during a long import, leaves none of the rows
// behind.

#include "support/WindowFixture.h"

#include "core/data/ComputerSettings.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Files.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "records/csvimport/CsvImportQueries.h"
#include "records/csvimport/CsvImportWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Opening with WriteOnly empties any existing file, so a name reused in m_dir holds only the new
// bytes.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Tests compare this count before and after an import to prove what was, or was not, stored.
int patientCount(ConnectedModule &m)
{
    return m.db.session().scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toInt();
}

// Steps the target of a mapping row until it is the field.
bool assign(TCSVInportF &window, int row, const QString &field)
{
    // Puts the cursor in the target column of the row, since KanrenSentaku steps the current row's
    // target.
    window.grid()->setCurrentCell(row, 1);
    // At most one full round of targets; a field that is taken or missing is never reached, and
    // assign returns false.
    for (int i = 0; i < window.mapping().targets().size(); ++i) {
        window.KanrenSentaku(false);
        if (window.mapping().targets().value(window.mapping().targetOf(row)).field == field)
            return true;
    }
    return false;
}

// Records what is said, and presses Esc when it hears the trigger, then
// holds the work long enough that its next report takes the key.
class EscapeOnWords final : public SpeechOutput
{
public:
    void speak(const QString &text) override
    {
        // Each text is recorded before the trigger check, so the trigger itself shows up in
        // spoken.
        spoken << text;
        if (!trigger.isEmpty() && text == trigger) {
            // The key is posted, not sent, so it waits in the queue until the work next processes
            // events.
            QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QThread::msleep(60);
        }
    }
    // Stopping leaves a "<stop>" marker in spoken, so a test can see where speech was cut.
    void stop() override { spoken << QStringLiteral("<stop>"); }

    QString trigger;
    QStringList spoken;
};

// Opens the import for one call, as the data table does: what it answers
// (true once something was stored) lands in the call.
TCSVInportF *openForCall(FormCall &call, const QString &path, int grid)
{
    // The scope lasts only while open runs; the tests still read the answer from call after later
    // clicks.
    FormCallScope scope(call);
    return TCSVInportF::open(path, grid);
}

} // namespace

class TestCsvImportDb : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;
    // One directory for the whole test object; files written under the same name replace each
    // other.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    void spreadsheetFileImportsCellForCell_data() { addEngineRows(); }
    void spreadsheetFileImportsCellForCell()
    {
        QFETCH(QString, engine);
        // The module is claimed as PC1 with fresh caches before the import window reads its
        // definitions.
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        // A header row, then a record with a quoted comma, doubled quotes and a CR LF inside its
        // last cell, then a record with an empty address.
        const QString text = QStringLiteral(
            "フリガナ,氏名,住所,性別\r\n"
            "ﾔﾏﾀﾞ ﾀﾛｳ,山田 太郎,\"東京都千代田区千代田1-1, 2F\",\"彼は\"\"先生\"\"と\r\n呼ばれる\"\r\n"
            "ｵﾌﾞﾗｲｴﾝ,O'Brien,,男\r\n");
        const QString path = writeFile(m_dir, QStringLiteral("spread.csv"), toCp932(text));
        FormCall call;
        std::unique_ptr<TCSVInportF> window(openForCall(call, path, 1));
        QVERIFY(window);
        // The grid has one mapping row per file column, four here, with the first record's item in
        // column 0.
        QCOMPARE(window->grid()->rowCount(), 4);
        QCOMPARE(window->grid()->item(0, 0)->text(), QStringLiteral("フリガナ"));
        // Index 1 treats the first line as a header, so two records are imported, not three.
        window->firstLineCombo()->setCurrentIndex(1);
        QVERIFY(assign(*window, 0, QStringLiteral("furigana1")));
        QVERIFY(assign(*window, 1, QStringLiteral("namae1")));
        QVERIFY(assign(*window, 2, QStringLiteral("jyusyo1")));
        QVERIFY(assign(*window, 3, QStringLiteral("koumoku1")));
        // Column 2 of a mapping row shows the field it was given.
        QCOMPARE(window->grid()->item(1, 2)->text(), QStringLiteral("namae1"));

        const int before = patientCount(m);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        // Button1Click(3) runs the import; the Yes queued above answers the confirmation whose
        // text is checked next.
        window->Button1Click(3);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("データを取り込みますか"));
        QCOMPARE(patientCount(m), before + 2);
        QCOMPARE(call.answer<bool>(), std::optional(true)); // the data table shows the new rows
        QSqlQuery q = m.db.session().exec(QStringLiteral(
            "SELECT furigana1, namae1, jyusyo1, koumoku1, kadouchk, birthday1 FROM user_t ORDER BY kkid"));
        QList<QStringList> rows;
        while (q.next())
            rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                q.value(3).toString(), QString::number(toBoolTolerant(q.value(4))),
                                q.value(5).toString()};
        // The doubled quotes are undone and the CR LF inside the cell is stored as it is.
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
        // Each case pairs a file's bytes with the message that refuses it.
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
            // open returns no window for a refused file, and its message is the last dialog shown.
            QVERIFY(!TCSVInportF::open(path, 1));
            QCOMPARE(m_fixture->dialogs->shown.last().text, c.message);
        }
        // No refused file changed the patient count.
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
        // Button1Click(2) closes the window, and WA_DeleteOnClose then deletes it, which the
        // QPointer shows by turning null.
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<TCSVInportF> alive(window);
        window->show();
        // With nothing assigned, the message comes up instead of the import confirmation.
        window->Button1Click(3);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("インポート先が1つも設定されていません"));

        // Another file: the grid, samples and caption are those of that file.
        auto *chooser = m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        chooser->fileAnswer = writeFile(m_dir, QStringLiteral("three.csv"), QByteArray("x,y,z\r\n"));
        // henClick(1) reads the chosen file, as the checks that follow show: three columns give
        // three mapping rows.
        window->henClick(1);
        QCOMPARE(window->grid()->rowCount(), 3);
        QCOMPARE(window->grid()->item(2, 0)->text(), QStringLiteral("z"));
        QVERIFY(window->windowTitle().endsWith(QStringLiteral("three.csv)")));
        window->Button1Click(2);
        // Deletion happens later in the event loop, so QTRY waits for it.
        QTRY_VERIFY(!alive);
    }

    // By ear: Tab says each button; choosing a field leaves the caption
    // naming the file; a database failure is told in the operator's words.
    void byEar_data() { addEngineRows(); }
    void byEar()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        test::StandardSpeechOn speech;
        LoadOwnDefinitions();
        WindowFixture &f = *m_fixture;
        const QString path = writeFile(m_dir, QStringLiteral("two.csv"), toCp932(QStringLiteral("ﾔﾏﾀﾞ,山田\r\n")));
        std::unique_ptr<TCSVInportF> window(TCSVInportF::open(path, 1));
        QVERIFY(window);
        QVERIFY(showActive(window.get()));
        const QString caption = window->windowTitle();
        window->grid()->setFocus(Qt::TabFocusReason);
        window->grid()->setCurrentCell(1, 1);
        // Space on a target cell steps it to the next field, and only the new cell text is said.
        const QStringList chosen = f.press(Qt::Key_Space);
        const QString field = window->grid()->item(1, 2)->text();
        QVERIFY(!field.isEmpty());
        QCOMPARE(chosen, QStringList{window->grid()->item(1, 1)->text()});
        QCOMPARE(window->windowTitle(), caption);
        // Tab goes to each button in turn and says its caption; Backtab goes back one.
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("取り込みイメージ ボタン")});
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("キャンセル ボタン")});
        QCOMPARE(f.press(Qt::Key_Tab), QStringList{QStringLiteral("データ取り込み ボタン")});
        QCOMPARE(f.press(Qt::Key_Backtab, Qt::ShiftModifier), QStringList{QStringLiteral("キャンセル ボタン")});
        // The focus back from a menu is said by the menus alone (once), not
        // again by the window; Tab to the same place says it.
        f.said();
        // MenuBarFocusReason stands for focus coming back from a menu.
        window->firstLineCombo()->setFocus(Qt::MenuBarFocusReason);
        QTRY_VERIFY(window->firstLineCombo()->hasFocus());
        // The wait lets any speech posted for the focus change run before it is collected.
        QTest::qWait(20);
        QCOMPARE(f.said().filter(QStringLiteral("CSVファイル１行目")), QStringList{});
        // Moving away and tabbing back is an ordinary focus change, which must be said exactly
        // once.
        window->grid()->setFocus(Qt::TabFocusReason);
        window->firstLineCombo()->setFocus(Qt::TabFocusReason);
        QTest::qWait(20);
        QCOMPARE(f.said().filter(QStringLiteral("CSVファイル１行目")).size(), 1);

        // The target column gone: the failure is said without the engine's English.
        DbSession &s = m.db.session();
        // Renaming the target column makes the import fail in the database.
        s.exec(QStringLiteral("ALTER TABLE user_t RENAME COLUMN ") + field + QStringLiteral(" TO gone9"));
        // The guard renames the column back even when a check below returns early.
        const auto restore = qScopeGuard([&s, field] {
            s.exec(QStringLiteral("ALTER TABLE user_t RENAME COLUMN gone9 TO ") + field);
        });
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        // InportCon returns false when the import fails.
        QVERIFY(!window->InportCon());
        const QString told = m_fixture->dialogs->shown.last().text;
        QVERIFY2(told.contains(QStringLiteral("データベース")), qPrintable(told));
        // No ASCII letter may appear in the message, which keeps the engine's English text out.
        for (const QChar ch : told)
            QVERIFY2(!(ch.unicode() < 0x80 && ch.isLetter()), qPrintable(told));
    }

    void anErrorLeavesNoRowBehind_data() { addEngineRows(); }
    void anErrorLeavesNoRowBehind()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        const int before = patientCount(m);
        try {
            // The third row puts text into num1, so the insert fails after two rows have gone in.
            csvimport::insertRows(m.db.session(), QStringLiteral("user_t"),
                                  {QStringLiteral("namae1"), QStringLiteral("num1")},
                                  {{QStringLiteral("一"), QStringLiteral("1")},
                                   {QStringLiteral("二"), QStringLiteral("2")},
                                   {QStringLiteral("三"), QStringLiteral("数ではない")}});
            QFAIL("the third row was stored");
        } catch (const DatabaseError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("ロールバックしました:")));
        }
        // The count is unchanged, so the first two rows were rolled back too.
        QCOMPARE(patientCount(m), before);
        // A field that is no column is refused before anything is written.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 csvimport::insertRows(m.db.session(), QStringLiteral("user_t"),
                                                       {QStringLiteral("namae1; DROP TABLE user_t")}, {{"x"}}));
        QCOMPARE(patientCount(m), before);
    }

    // Reading a file and making its preview are heard when long, and Esc
    // gives them up: no window, no sheet, no message.
    void readingAndPreviewHeardAndGivenUp_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("escape");
        QTest::newRow("reading") << QStringLiteral("読み込み") << false;
        QTest::newRow("reading given up") << QStringLiteral("読み込み") << true;
        QTest::newRow("preview given up") << QStringLiteral("取り込みイメージの作成") << true;
    }
    void readingAndPreviewHeardAndGivenUp()
    {
        QFETCH(QString, work);
        QFETCH(bool, escape);
        // This test runs on sqlite only.
        QUENLAR_OPEN_MODULE(m, QStringLiteral("sqlite"),
                            ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        const int patients = patientCount(m);
        QByteArray bytes = "ﾌﾘｶﾞﾅ,氏名\r\n";
        // Long enough for a few reports of the reading.
        for (int i = 0; i < 12000; ++i)
            bytes += "ﾔﾏﾀﾞ,山田" + QByteArray::number(i) + "\r\n";
        const QString path = writeFile(m_dir, QStringLiteral("long.csv"), bytes);
        // A delay of 0 makes progress start at once, so even this file is reported; the guard
        // unsets it afterwards.
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        const bool reading = work == u"読み込み";
        auto postEscape = [&] {
            if (escape)
                QCoreApplication::postEvent(qApp, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        };
        m_fixture->said();
        // For reading, the Esc is queued before open, so the reading meets it at its first report.
        if (reading)
            postEscape();
        std::unique_ptr<TCSVInportF> window(TCSVInportF::open(path, 1));
        QStringList said = m_fixture->said();
        QVERIFY2(said.contains(QStringLiteral("読み込みを開始します。エスケープキーで中止できます。")),
                 qPrintable(said.join(u'|')));
        // Given up while reading: no window, the give-up words said last, and no dialog.
        if (reading && escape) {
            QVERIFY(!window);
            QCOMPARE(said.last(), QStringLiteral("読み込みを中止しました"));
            QVERIFY(m_fixture->dialogs->shown.isEmpty());
            return;
        }
        QVERIFY(window);
        // At least one percentage report was said while the file was read.
        QVERIFY(!said.filter(QRegularExpression(QStringLiteral("^読み込み中 [0-9]+パーセント$"))).isEmpty());
        QVERIFY(said.contains(QStringLiteral("読み込みが完了しました")));
        if (reading)
            return;
        QVERIFY(assign(*window, 1, QStringLiteral("namae1")));
        // The Esc is queued just before Button1Click(1) builds the preview, so building it meets
        // the key.
        postEscape();
        window->Button1Click(1);
        said = m_fixture->said();
        QVERIFY2(said.contains(work + QStringLiteral("を開始します。エスケープキーで中止できます。")),
                 qPrintable(said.join(u'|')));
        QCOMPARE(said.last(), QStringLiteral("取り込みイメージの作成を中止しました"));
        // No preview sheet was created as a child of the window.
        QVERIFY(!window->findChild<TCSVKakuninhyoF *>());
        QVERIFY(m_fixture->dialogs->shown.isEmpty());
        QCOMPARE(patientCount(m), patients);
    }

    // A long import is heard as the other long steps are. Esc half-way
    // through the writing stores no row and leaves the window open; the same
    // import run to the end stores every row.
    void importHeardAndGivenUp_data() { addEngineRows(); }
    void importHeardAndGivenUp()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        LoadOwnDefinitions();
        // 3000 rows make the import long enough to report its progress in percentages.
        constexpr int kRows = 3000;
        QByteArray bytes = "ﾌﾘｶﾞﾅ,氏名\r\n";
        for (int i = 0; i < kRows; ++i)
            bytes += "ﾔﾏﾀﾞ,山田" + QByteArray::number(i) + "\r\n";
        FormCall call;
        std::unique_ptr<TCSVInportF> window(
            openForCall(call, writeFile(m_dir, QStringLiteral("many.csv"), bytes), 1));
        QVERIFY(window);
        window->firstLineCombo()->setCurrentIndex(1);
        QVERIFY(assign(*window, 1, QStringLiteral("namae1")));
        QVERIFY(showActive(window.get()));
        const int before = patientCount(m);
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        // Swaps in the recorder that presses Esc when it hears its trigger.
        auto *speech = m_fixture->services.speech(std::make_unique<EscapeOnWords>());
        const QString started = QStringLiteral("データ取り込みを開始します。エスケープキーで中止できます。");
        const QRegularExpression figure(QStringLiteral("^データ取り込み中 [0-9]+パーセント$"));

        // The Esc comes at the 50 percent report, half-way through the writing.
        speech->trigger = QStringLiteral("データ取り込み中 50パーセント");
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->Button1Click(3);
        QStringList said = speech->spoken;
        QVERIFY2(said.contains(speech->trigger), qPrintable(said.join(u'|')));
        QCOMPARE(said.last(), QStringLiteral("データ取り込みを中止しました"));
        // No row is stored, although the confirmation was shown and answered.
        QCOMPARE(patientCount(m), before);
        QCOMPARE(m_fixture->dialogs->shown.last().text, QStringLiteral("データを取り込みますか"));
        QVERIFY(window->isVisible());
        // A given-up import leaves no answer in the call.
        QVERIFY(!call.answered());

        // Without a trigger the same import runs to its end.
        speech->trigger.clear();
        speech->spoken.clear();
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->Button1Click(3);
        said = speech->spoken;
        QCOMPARE(patientCount(m), before + kRows);
        QVERIFY(call.answered());
        QVERIFY2(said.contains(started) && !said.filter(figure).isEmpty(), qPrintable(said.join(u'|')));
        // The ending waits for the words of the window that comes back.
        QVERIFY2(said.filter(QStringLiteral("取り込みました")).isEmpty(), qPrintable(said.join(u'|')));
        // Stands in for the words of the window that comes back; the import's ending is said
        // together with them.
        Speak(QStringLiteral("データ表"));
        // The ending and the count are joined with "データ表" into one utterance: "データ取り込みが完了しました
        // 3000件取り込みました データ表".
        QCOMPARE(speech->spoken.last(), QStringLiteral("データ取り込みが完了しました ") + QString::number(kRows)
                                            + QStringLiteral("件取り込みました データ表"));
    }

    // The window closes as the import ends; the one coming back in front
    // stops the speech as it says where the operator is. The import's last
    // words are heard whole all the same, in order, before that window's.
    void importEndHeardWholeWhenTheWindowBeneathComesBack_data() { addEngineRows(); }
    void importEndHeardWholeWhenTheWindowBeneathComesBack()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        test::StandardSpeechOn standardSpeech;
        LoadOwnDefinitions();
        // A window beneath, with a named field, is active before the import opens.
        QWidget beneath;
        beneath.setWindowTitle(QStringLiteral("データ表"));
        auto *edit = new QLineEdit(&beneath);
        edit->setAccessibleName(QStringLiteral("フリガナ"));
        QVERIFY(showActive(&beneath));
        edit->setFocus();
        qputenv("QUENLAR_PROGRESS_AFTER_MS", "0");
        auto unset = qScopeGuard([] { qunsetenv("QUENLAR_PROGRESS_AFTER_MS"); });
        const QString path = writeFile(m_dir, QStringLiteral("two.csv"),
                                       toCp932(QStringLiteral("ﾔﾏﾀﾞ,山田\r\nｽｽﾞｷ,鈴木\r\n")));
        FormCall call;
        TCSVInportF *window = openForCall(call, path, 1);
        QVERIFY(window);
        bool imported = false;
        // showModalAndWait blocks, so the import window is activated and the import run from
        // timers inside its loop.
        QTimer::singleShot(0, window, [window] { QApplication::setActiveWindow(window); });
        QTimer::singleShot(100, window, [&, window] {
            // If the field cannot be assigned, closing ends the wait and the check on imported
            // fails instead of hanging.
            if (!assign(*window, 1, QStringLiteral("namae1"))) {
                window->close();
                return;
            }
            m_fixture->said();
            m_fixture->dialogs->answers << DialogAnswer::Yes;
            window->Button1Click(3);
            imported = call.answered();
        });
        FormDispatcher::showModalAndWait(window);
        QVERIFY(imported);
        // Right after the modal window ends, the one beneath is not active yet, so the test
        // activates it.
        QVERIFY(!beneath.isActiveWindow());
        QApplication::setActiveWindow(&beneath);
        QTRY_VERIFY(beneath.isActiveWindow());
        // Waits until the window beneath has been announced.
        QTRY_VERIFY2(!m_fixture->speech->spoken.filter(QStringLiteral("データ表")).isEmpty(),
                     qPrintable(m_fixture->speech->spoken.join(u'|')));
        // Extra time for any late speech before the order is checked.
        QTest::qWait(300);
        const QStringList said = m_fixture->said();
        const QString heard = said.join(u'|');
        // Positions in the joined speech: the ending, then the count, then the window's name.
        const qsizetype end = heard.indexOf(QStringLiteral("データ取り込みが完了しました"));
        const qsizetype count = heard.indexOf(QStringLiteral("2件取り込みました"));
        const qsizetype back = heard.indexOf(QStringLiteral("データ表"));
        QVERIFY2(end >= 0 && end < count && count < back, qPrintable(heard));
        // Nothing stops the speech between the import's words and the window's.
        QVERIFY2(!heard.mid(end, back - end).contains(QStringLiteral("<stop>")), qPrintable(heard));
        // The count is said only once.
        QCOMPARE(int(said.filter(QStringLiteral("件取り込みました")).size()), 1);
    }

    void previewMarksAndSorts_data() { addEngineRows(); }
    void previewMarksAndSorts()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        // Line order and no initial marks are set before the sheet is built, because it reads both
        // when built.
        kihon.extractionListSort = false;
        kihon.extractionListFirstChoice = false;
        TCSVKakuninhyoF sheet({QStringLiteral("フリガナ"), QStringLiteral("氏名")},
                              {QStringLiteral("furigana1"), QStringLiteral("namae1")},
                              {{QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田")},
                               {QStringLiteral("あべ"), QStringLiteral("阿部")},
                               {QStringLiteral("カトウ"), QStringLiteral("加藤")}});
        SpokenGrid *grid = sheet.grid();
        QCOMPARE(sheet.windowTitle(), QStringLiteral("CSVデータ確認一覧表 3件"));
        // cell takes the column first and then the row; row 0 holds the titles, so column 0 of row
        // 1 is line number "1".
        QCOMPARE(grid->cell(0, 1), QStringLiteral("1"));
        QCOMPARE(grid->cell(2, 3), QStringLiteral("加藤"));
        QVERIFY(sheet.menuItem(QStringLiteral("allsel"))->isEnabled());
        QVERIFY(!sheet.menuItem(QStringLiteral("allunsel"))->isEnabled());
        QVERIFY(!sheet.menuItem(QStringLiteral("csvout"))->isEnabled());
        QVERIFY(sheet.menuItem(QStringLiteral("sort0"))->isEnabled());
        QVERIFY(sheet.menuItem(QStringLiteral("sort2"))->isChecked());

        // Space marks the cursor row and unmarks it again.
        grid->setFocus();
        // Column 1, row 2: Space marks grid row 2.
        grid->setGridCursor(1, 2);
        m_fixture->said();
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(grid->markedRows(), QList<int>{2});
        QCOMPARE(sheet.windowTitle(), QStringLiteral("CSVデータ確認一覧表 3件　ﾁｪｯｸ  1件"));
        QVERIFY(m_fixture->said().contains(QStringLiteral("ﾁｪｯｸ")));
        QVERIFY(sheet.menuItem(QStringLiteral("allunsel"))->isEnabled());

        // By reading: 阿部 first, the mark and the cursor stay with their line.
        sheet.henClick(6);
        QCOMPARE(grid->cell(2, 1), QStringLiteral("阿部"));
        QCOMPARE(grid->cell(2, 2), QStringLiteral("加藤"));
        // The marked line now sits in row 1, its number shown with "C", and the cursor moved with
        // it to row 1.
        QCOMPARE(grid->cell(0, 1), QStringLiteral("2C"));
        QCOMPARE(grid->gridRow(), 1);
        QCOMPARE(sheet.markedCount(), 1);
        QVERIFY(m_fixture->said().contains(QStringLiteral("患者のソートを フリガナ順にしました")));
        QVERIFY(sheet.menuItem(QStringLiteral("sort1"))->isChecked());
        // The order is kept for the next list: read back from the database.
        kihon.extractionListSort = false;
        LoadClientSettings();
        QVERIFY(kihon.extractionListSort);
        // henClick(7) returns to line order, so 山田 is back in row 1.
        sheet.henClick(7);
        QCOMPARE(grid->cell(2, 1), QStringLiteral("山田"));

        // Ctrl+A marks every row; then it is no longer offered.
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(grid->markedRows(), (QList<int>{1, 2, 3}));
        // With every row marked, the caption switches to the all-marked format.
        QCOMPARE(sheet.windowTitle(), QStringLiteral("CSVデータ確認一覧表  3件  ﾁｪｯｸ 3件"));
        QVERIFY(!sheet.menuItem(QStringLiteral("allsel"))->isEnabled());
        m_fixture->said();
        // A second Ctrl+A only says that the command cannot be used.
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(m_fixture->said().contains(QStringLiteral("全て選択 使用できません")));
        // henClick(3) clears every mark.
        sheet.henClick(3);
        QVERIFY(grid->markedRows().isEmpty());

        // Rows start marked when the lists' first choice says so.
        sheet.henClick(4);
        QVERIFY(m_fixture->said().contains(QStringLiteral("選択初期設定を 全選択にしました")));
        // This sheet reads the saved first choice when it is built, so both rows start marked with
        // nothing said.
        TCSVKakuninhyoF marked({QStringLiteral("氏名")}, {QStringLiteral("namae1")}, {{"a"}, {"b"}});
        QCOMPARE(marked.markedCount(), 2);
        QVERIFY(!m_fixture->said().contains(QStringLiteral("全て選択")));
        QVERIFY(!marked.menuItem(QStringLiteral("allsel"))->isEnabled());
        // Without a reading there is nothing to sort by.
        QVERIFY(!marked.menuItem(QStringLiteral("sort0"))->isEnabled());
    }

    void previewWidthsEnlargementAndColours_data() { addEngineRows(); }
    void previewWidthsEnlargementAndColours()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches());
        auto *launcher = m_fixture->services.launcher(std::make_unique<FakeLauncher>());
        kihon.enlargementLevel = 1;
        kihon.colourScheme = 1;
        // Each level takes its entry from the list: level 1 is the first, 12, and level 3 the
        // third, 20.
        kihon.fontSizeList = QStringLiteral("12,14,20,24,28,32,36,40");
        SetEnlargementLevel(1);
        const QString fields = QStringLiteral("no,namae1,tel1");
        // The patients' widths by field and level.
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("180"), 1, 2);
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("240"), 3, 2);
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("0"), 1, 3);
        TCSVKakuninhyoF sheet({QStringLiteral("氏名"), QStringLiteral("電話")}, {QStringLiteral("namae1"), QStringLiteral("tel1")},
                              {{QStringLiteral("山田"), QStringLiteral("03-1234")}});
        SpokenGrid *grid = sheet.grid();
        QCOMPARE(grid->columnWidth(1), 180);
        QCOMPARE(grid->columnWidth(2), 60); // a width of 0 keeps the default
        // No B_1 item exists, and E_1 is checked because the sheet opens at level 1.
        QVERIFY(sheet.menuItem(QStringLiteral("B_1")) == nullptr);
        QVERIFY(sheet.menuItem(QStringLiteral("E_1"))->isChecked());
        const int smallFont = grid->font().pixelSize();

        m_fixture->said();
        // henClick(53) sets level 3, which brings the 20 size and the 240 width saved for that
        // level.
        sheet.henClick(53);
        QCOMPARE(kihon.enlargementLevel, 3);
        QCOMPARE(smallFont, 12);
        QCOMPARE(grid->font().pixelSize(), 20);
        QCOMPARE(grid->columnWidth(1), 240);
        QVERIFY(sheet.menuItem(QStringLiteral("E_3"))->isChecked());
        QVERIFY(!sheet.menuItem(QStringLiteral("E_1"))->isChecked());
        const QStringList said = m_fixture->said();
        QVERIFY(!said.isEmpty());
        QVERIFY2(said.last().startsWith(QStringLiteral("拡大 3に変更  CSVデータ確認一覧表 1件")), qPrintable(said.last()));
        // F6 steps on, Alt+PageUp back; 8 wraps to 1.
        QTest::keyClick(grid, Qt::Key_F6);
        QCOMPARE(kihon.enlargementLevel, 4);
        QTest::keyClick(grid, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(kihon.enlargementLevel, 3);
        sheet.henClick(58);
        // Alt+PageDown is checked to land on level 1 from the level that henClick(58) sets.
        QTest::keyClick(grid, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(kihon.enlargementLevel, 1);

        sheet.henClick(64);
        QCOMPARE(kihon.colourScheme, 4);
        // 黒黄反転: yellow on black.
        QCOMPARE(grid->palette().color(QPalette::Text), QColor(0xff, 0xff, 0x00));
        QCOMPARE(grid->palette().color(QPalette::Base), QColor(0x00, 0x00, 0x00));
        QVERIFY(sheet.menuItem(QStringLiteral("F_4"))->isChecked());
        // Clearing both settings and reloading them shows that the scheme and the level were saved
        // to the database.
        kihon.colourScheme = 0;
        kihon.enlargementLevel = 0;
        LoadClientSettings();
        QCOMPARE(kihon.colourScheme, 4);
        QCOMPARE(kihon.enlargementLevel, 1);

        m_fixture->said();
        sheet.henClick(10);
        // The fake launcher records exactly one call, whose program is the file URL of
        // GetSpecialFolder(5).
        QCOMPARE(launcher->calls.size(), 1);
        QCOMPARE(launcher->calls.last().program, QUrl::fromLocalFile(GetSpecialFolder(5)).toString(QUrl::FullyEncoded));
    }
};

QTEST_MAIN(TestCsvImportDb)
#include "tst_csv_import_db.moc"
