// The help file's parser and the help viewer driven by keys, with what it
// says read from a recording speech service.

#include "core/dialogs/HelpViewer.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/widgets/SpokenGrid.h"
#include "core/speech/VoiceQueue.h"
#include "platform/TextCodec.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quenlar;

namespace {

const QString kFixture = QStringLiteral(
    "■クエンラー　ヘルプ（この行は読まない）\r\n"
    "■ 概要 \r\n"
    "全体の説明1\r\n"
    "\r\n"
    "全体の説明2\r\n"
    "◆ 起動 \r\n"
    "起動の説明\r\n"
    "●備考は読まない\r\n"
    "起動の説明2\r\n"
    "◆操作\r\n"
    "操作の説明\r\n"
    "■データ表\r\n"
    "データ表の説明\r\n"
    "◆追加\r\n"
    "追加の説明\r\n"
    "◆訂正\r\n"
    "訂正の説明\r\n"
    "■見出しだけ\r\n"
    "この本文は最初の見出しでないので開いた時には出ない\r\n"
    "■予定\r\n"
    "◆予定の追加\r\n"
    "予定追加の説明\r\n");

const QString kBig = QStringLiteral("大目次　");
const QString kSmall = QStringLiteral("小目次　");

// Writes the text as UTF-8 and replaces any file already there. It returns false only when the
// file cannot be opened.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    return true;
}

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private:
    // The temporary folder stands in as the program folder for the whole run. init rewrites the
    // help file in it before each test, so a test that replaces or removes the file leaves no
    // trace for the next one.
    QTemporaryDir m_folder;
    std::unique_ptr<test::WindowFixture> m_fixture;
    // Owned by the fixture and valid only between init and cleanup. m_queue, by contrast, is owned
    // here and deleted in cleanup.
    test::FakeSpeech *m_speech = nullptr;
    test::FakeDialogs *m_dialogs = nullptr;
    VoiceQueue *m_queue = nullptr;

    // The file name is the base name that init sets in kihon.helpFileBaseName, plus ".txt". That
    // match is what lets the viewer find the fixture.
    QString helpPath() const { return m_folder.filePath(QStringLiteral("trevixhelp_l.txt")); }

    // What the viewer has said since the last call ("" when nothing).
    QString said()
    {
        // An announcement may still be waiting on the queue's timer. Firing the timer by hand
        // pushes it to the fake speech now instead of after a delay. Only the newest utterance is
        // returned, so an earlier one in the same step is dropped.
        if (m_queue->isArmed())
            m_queue->Timer1Timer();
        const QString last = m_speech->spoken.isEmpty() ? QString() : m_speech->spoken.constLast();
        m_speech->spoken.clear();
        return last;
    }

    // Shows the viewer as the active window and gives the grid focus. It then discards the opening
    // announcement, so each test's first said() reports only its own key press.
    void openViewer(TAHelpF &viewer)
    {
        QVERIFY(test::showActive(&viewer));
        viewer.grid()->setFocus();
        QTRY_VERIFY(viewer.grid()->hasFocus());
        said();
    }

    void press(QWidget *widget, Qt::Key key) { QTest::keyClick(widget, key); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // Points the program folder and help base name at the temporary file before any viewer is
    // built. Tests that write their own text overwrite the file after this step.
    void init()
    {
        QVERIFY(writeText(helpPath(), kFixture));
        m_fixture = std::make_unique<test::WindowFixture>();
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
        DBSeti.programFolder = m_folder.path();
        kihon.helpFileBaseName = QStringLiteral("trevixhelp_l");
        m_queue = new VoiceQueue;
    }

    void cleanup()
    {
        delete m_queue;
        m_fixture.reset();
    }

    // Traced on kFixture, the five small headings are 起動 and 操作 under 概要 (index 0), 追加 and 訂正
    // under データ表 (1), and 予定の追加 under 予定 (3). Big titles are trimmed but small ones keep their
    // blanks. The ● line and the blank line are left out of the bodies. So データ表 starts at row 2,
    // while 見出しだけ has no small heading and gives -1.
    void parsesTheFixture()
    {
        const HelpContents contents = HelpContents::parse(kFixture);
        // The first line is skipped, "■" and all.
        QCOMPARE(contents.bigTitles,
                 (QStringList{"概要", "データ表", "見出しだけ", "予定"}));
        QCOMPARE(contents.bigBodies.at(0), QStringLiteral("全体の説明1\r\n全体の説明2"));
        QCOMPARE(contents.entries.size(), 5);
        QCOMPARE(contents.entries.at(0).title, QStringLiteral(" 起動 ")); // small titles keep their blanks
        QCOMPARE(contents.entries.at(0).body, QStringLiteral("起動の説明\r\n起動の説明2"));
        QCOMPARE(contents.entries.at(0).bigIndex, 0);
        QCOMPARE(contents.entries.at(3).title, QStringLiteral("訂正"));
        QCOMPARE(contents.entries.at(3).bigIndex, 1);
        QCOMPARE(contents.entries.at(4).bigIndex, 3);
        QCOMPARE(contents.findBigHeading(QStringLiteral("データ表")), 1);
        QCOMPARE(contents.firstRowOfBigHeading(1), 2);
        QCOMPARE(contents.firstRowOfBigHeading(2), -1);
    }

    // Each row gives a raw text and what the parser should make of it. A small heading that comes
    // before any big one gets big index -1. The first line is always taken as the title and
    // skipped. A leading tab after ■ is trimmed but a trailing U+3000 is kept. A mark with nothing
    // after it gives an empty title.
    void parserEdges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bigTitles");
        QTest::addColumn<QStringList>("smallTitles");
        QTest::addColumn<QList<int>>("bigIndexes");
        QTest::newRow("empty file") << QString() << QStringList{} << QStringList{} << QList<int>{};
        QTest::newRow("small heading before any big one")
            << QStringLiteral("題\n◆迷子\n本文\n■概要\n◆起動") << QStringList{"概要"}
            << QStringList{"迷子", "起動"} << QList<int>{-1, 0};
        QTest::newRow("no small headings") << QStringLiteral("題\n■概要\n本文") << QStringList{"概要"}
                                           << QStringList{} << QList<int>{};
        QTest::newRow("body before the first heading dropped")
            << QStringLiteral("題\n前書き\n■\t概要\u3000\n◆a") << QStringList{QStringLiteral("概要\u3000")}
            << QStringList{"a"} << QList<int>{0};
        QTest::newRow("marks alone") << QStringLiteral("題\n■\n◆") << QStringList{""} << QStringList{""}
                                     << QList<int>{0};
    }

    // bigTitles is checked straight from its data column with QTEST. The small titles and their
    // big indexes are collected entry by entry and compared as two lists.
    void parserEdges()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, smallTitles);
        QFETCH(QList<int>, bigIndexes);
        const HelpContents contents = HelpContents::parse(text);
        QTEST(contents.bigTitles, "bigTitles");
        QStringList titles;
        QList<int> indexes;
        for (const HelpSet &entry : contents.entries) {
            titles << entry.title;
            indexes << entry.bigIndex;
        }
        QCOMPARE(titles, smallTitles);
        QCOMPARE(indexes, bigIndexes);
        // Out-of-range reads give empty texts.
        QCOMPARE(contents.bigTitle(-1), QString());
        QCOMPARE(contents.bigBody(99), QString());
        QCOMPARE(HelpAnnouncements::rowChanged(contents, 0, 5, 1), QString());
    }

    // The grid has one row per small heading, five for kFixture. 見出しだけ has none, so it gets no
    // row. Column 0 holds the big title as one cell spanning that heading's rows: two for 概要, two
    // for データ表, one for 予定. Once shown, the memo holds the first big body with CRLF turned into
    // plain line breaks.
    void opensWithTheContents()
    {
        TAHelpF viewer;
        QCOMPARE(viewer.windowTitle(), QStringLiteral("ヘルプ"));
        QCOMPARE(viewer.grid()->rowCount(), 5);
        QCOMPARE(viewer.grid()->item(0, 0)->text(), QStringLiteral("概要"));
        QCOMPARE(viewer.grid()->item(2, 1)->text(), QStringLiteral("追加"));
        QCOMPARE(viewer.grid()->rowSpan(0, 0), 2); // 概要 spans its two small headings
        QCOMPARE(viewer.grid()->rowSpan(2, 0), 2);
        QCOMPARE(viewer.grid()->rowSpan(4, 0), 1);
        QCOMPARE(viewer.grid()->columnWidth(0), 120);
        QVERIFY(viewer.memo()->isReadOnly());
        QVERIFY(!viewer.activated());
        openViewer(viewer);
        QVERIFY(viewer.activated());
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("全体の説明1\n全体の説明2"));
    }

    // At a grid edge the announcement starts with an edge word and repeats the current cell. The
    // Left-edge text uses a plain space after 大目次, whereas normal moves use kBig with its
    // ideographic space. Right from column 0 says 小目次, then a plain space, then " 起動 " with the
    // title's own blanks.
    void announcesEveryMove()
    {
        TAHelpF viewer;
        openViewer(viewer);
        QWidget *grid = viewer.grid();
        QPlainTextEdit *memo = viewer.memo();

        press(grid, Qt::Key_Left);
        QCOMPARE(said(), QStringLiteral("ﾋﾀﾞﾘﾊｼ 大目次 概要"));
        press(grid, Qt::Key_Up);
        QCOMPARE(said(), QStringLiteral("ｳｴﾊｼ ") + kBig + QStringLiteral("概要"));
        press(grid, Qt::Key_Right);
        QCOMPARE(said(), QStringLiteral("小目次  起動 "));
        QCOMPARE(viewer.grid()->currentColumn(), 1);
        QCOMPARE(memo->toPlainText(), QStringLiteral("起動の説明\n起動の説明2"));
        press(grid, Qt::Key_Right);
        QCOMPARE(said(), QStringLiteral("ﾐｷﾞﾊｼ 小目次  起動 "));
        press(grid, Qt::Key_Up);
        QCOMPARE(said(), QStringLiteral("ｳｴﾊｼ ") + kSmall + QStringLiteral(" 起動 "));

        // Down within one big heading says the small title alone.
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), QStringLiteral("操作"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("操作の説明"));
        // Crossing into the next big heading says both.
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), kBig + QStringLiteral("データ表 追加"));
        // The first Down lands on 訂正 and the second skips 見出しだけ, which has no row. said() keeps
        // only the last utterance, so just the 予定 announcement is checked.
        press(grid, Qt::Key_Down);
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), kBig + QStringLiteral("予定 予定の追加"));
        press(grid, Qt::Key_Down);
        // Row 4 is the last row, so Down stays put, adds the edge word and says the small heading
        // with the kSmall prefix.
        QCOMPARE(said(), QStringLiteral("ｼﾀﾊｼ ") + kSmall + QStringLiteral("予定の追加"));
        QCOMPARE(viewer.grid()->currentRow(), 4);
        press(grid, Qt::Key_Up);
        QCOMPARE(said(), kBig + QStringLiteral("データ表 訂正"));

        // Column 0 moves from big heading to big heading.
        press(grid, Qt::Key_Left);
        // Moving from column 1 to column 0 says 大目次 and the big title with a plain space and no
        // edge word. The memo switches to the big heading's body.
        QCOMPARE(said(), QStringLiteral("大目次 データ表"));
        QCOMPARE(viewer.grid()->currentColumn(), 0);
        QCOMPARE(memo->toPlainText(), QStringLiteral("データ表の説明"));
        press(grid, Qt::Key_Up);
        QCOMPARE(said(), kBig + QStringLiteral("概要"));
        QCOMPARE(viewer.grid()->currentRow(), 0);
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), kBig + QStringLiteral("データ表"));
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), kBig + QStringLiteral("予定"));
        press(grid, Qt::Key_Down);
        QCOMPARE(said(), QStringLiteral("ｼﾀﾊｼ ") + kBig + QStringLiteral("予定"));
    }

    // A big heading is one merged cell over its rows: Left and Right through
    // it say the small heading the cursor really lands on.
    void leftRightThroughAMergedCell()
    {
        // Starting in column 1 of row 3, Left lands on the merged データ表 cell. Right must come back
        // to row 3, not the cell's top row 2. When the cursor reaches the merged cell from above,
        // Right goes to row 2 instead.
        TAHelpF viewer;
        openViewer(viewer);
        SpokenGrid *grid = viewer.grid();
        grid->setCurrentCell(3, 1); // データ表 / 訂正, the second row of its merged cell
        said();
        press(grid, Qt::Key_Left);
        QCOMPARE(said(), QStringLiteral("大目次 データ表"));
        QCOMPARE(grid->currentColumn(), 0);
        press(grid, Qt::Key_Right);
        QCOMPARE(grid->currentColumn(), 1);
        QCOMPARE(grid->currentRow(), 3); // back where it came from
        // This announcement uses a plain space after 小目次, unlike the kSmall prefix heard on Up and
        // Down moves.
        QCOMPARE(said(), QStringLiteral("小目次 訂正"));
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("訂正の説明"));

        // Arriving at the merged cell from above, Right goes to its first row.
        press(grid, Qt::Key_Left);
        // Up from データ表 goes to 概要 and Down comes back to データ表. The cursor therefore reaches the
        // merged cell from above.
        press(grid, Qt::Key_Up);
        press(grid, Qt::Key_Down);
        said();
        QCOMPARE(grid->currentColumn(), 0);
        press(grid, Qt::Key_Right);
        QCOMPARE(said(), QStringLiteral("小目次 ") + grid->item(grid->currentRow(), 1)->text());
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("追加の説明"));
    }

    void enterReadsThePaneAndEscReturns()
    {
        TAHelpF viewer;
        openViewer(viewer);
        press(viewer.grid(), Qt::Key_Right); // column 1, row 0
        said();
        press(viewer.grid(), Qt::Key_Return);
        QTRY_VERIFY(viewer.memo()->hasFocus());
        // value(0) is read before said() clears the list. The first thing said after Return is the
        // stop marker, which cuts off the earlier speech before the body is read.
        QCOMPARE(m_speech->spoken.value(0), QStringLiteral("<stop>"));
        QCOMPARE(said(), QStringLiteral("起動の説明\n起動の説明2"));

        // Esc in the pane goes back to the grid, which announces itself; the viewer stays.
        press(viewer.memo(), Qt::Key_Escape);
        QTRY_VERIFY(viewer.grid()->hasFocus());
        QVERIFY(viewer.isVisible());
        QCOMPARE(said(), kSmall + QStringLiteral(" 起動 "));

        press(viewer.grid(), Qt::Key_Left);
        said();
        // Here the memo gets focus directly rather than through Return. The later said() drops
        // whatever that focus change announced.
        viewer.memo()->setFocus();
        QTRY_VERIFY(viewer.memo()->hasFocus());
        said();
        press(viewer.memo(), Qt::Key_Escape);
        QTRY_VERIFY(viewer.grid()->hasFocus());
        // In column 0, Esc from the pane says kBig and then the big body as parsed, still with its
        // CRLF. The memo itself shows plain line breaks instead.
        QCOMPARE(said(), kBig + QStringLiteral("全体の説明1\r\n全体の説明2"));

        // Esc in the grid closes the viewer.
        press(viewer.grid(), Qt::Key_Escape);
        QTRY_VERIFY(!viewer.isVisible());
    }

    // In the pane, a line move reads the line the cursor reaches. At the first or last line the
    // move fails, so the edge word is added and the same line is said again. End and Home say only
    // 行末 and 行頭. With Ctrl they say 最後 or 先頭 followed by the line.
    void thePaneReadsTheLineTheCursorReaches()
    {
        TAHelpF viewer;
        openViewer(viewer);
        press(viewer.grid(), Qt::Key_Right); // column 1, row 0: 起動
        press(viewer.grid(), Qt::Key_Return);
        QTRY_VERIFY(viewer.memo()->hasFocus());
        said();
        // The move is read once the pane has made it (a posted step).
        const auto move = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::keyClick(viewer.memo(), key, mods);
            // The pane reports the move from a posted step. Events are processed first so that
            // said() sees it.
            QCoreApplication::processEvents();
            return said();
        };
        QCOMPARE(move(Qt::Key_Down), QStringLiteral("起動の説明2"));
        QCOMPARE(move(Qt::Key_Down), QStringLiteral("ｼﾀﾊｼ 起動の説明2"));
        QCOMPARE(move(Qt::Key_Up), QStringLiteral("起動の説明"));
        QCOMPARE(move(Qt::Key_Up), QStringLiteral("ｳｴﾊｼ 起動の説明"));
        QCOMPARE(move(Qt::Key_End), QStringLiteral("行末"));
        QCOMPARE(move(Qt::Key_Home), QStringLiteral("行頭"));
        QCOMPARE(move(Qt::Key_End, Qt::ControlModifier), QStringLiteral("最後 起動の説明2"));
        QCOMPARE(move(Qt::Key_Home, Qt::ControlModifier), QStringLiteral("先頭 起動の説明"));
        QVERIFY(viewer.isVisible());
    }

    // The file has one big heading and no small heading, so the grid has a single row. No arrow
    // key produces an announcement or changes the memo.
    void withoutSmallHeadingsNothingIsRead()
    {
        QVERIFY(writeText(helpPath(), QStringLiteral("題\n■概要\n本文だけ\n")));
        TAHelpF viewer;
        QCOMPARE(viewer.grid()->rowCount(), 1);
        openViewer(viewer);
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("本文だけ"));
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right})
            press(viewer.grid(), key);
        QCOMPARE(said(), QString());
        QCOMPARE(viewer.memo()->toPlainText(), QStringLiteral("本文だけ"));
    }

    // The orphan 迷子 heading takes row 0 with an empty big cell. Up from there says the edge word
    // and kBig with no title after it. Down then crosses into 概要.
    void smallHeadingBeforeAnyBigOne()
    {
        QVERIFY(writeText(helpPath(), QStringLiteral("題\n◆迷子\n迷子の本文\n■概要\n◆起動\n")));
        TAHelpF viewer;
        openViewer(viewer);
        QCOMPARE(viewer.grid()->item(0, 0)->text(), QString());
        press(viewer.grid(), Qt::Key_Up);
        QCOMPARE(said(), QStringLiteral("ｳｴﾊｼ ") + kBig);
        press(viewer.grid(), Qt::Key_Down);
        QCOMPARE(said(), kBig + QStringLiteral("概要"));
    }

    // ShowTopicHelp runs the viewer modally and returns only once it closes. The checks are
    // therefore queued with a zero-time timer before the call. They run inside its event loop, and
    // Esc ends it. Row 2 is the first row under データ表, and no message dialog was shown.
    void showTopicHelpOpensAndCloses()
    {
        int rowAtOpen = -1;
        QString memoAtOpen;
        QTimer::singleShot(0, this, [&] {
            auto *viewer = qobject_cast<TAHelpF *>(QApplication::activeModalWidget());
            QVERIFY(viewer);
            QTRY_VERIFY(viewer->activated());
            rowAtOpen = viewer->grid()->currentRow();
            memoAtOpen = viewer->memo()->toPlainText();
            QTest::keyClick(viewer->grid(), Qt::Key_Escape);
        });
        ShowTopicHelp(QStringLiteral("データ表"));
        QCOMPARE(rowAtOpen, 2); // the window's own heading
        QCOMPARE(memoAtOpen, QStringLiteral("データ表の説明"));
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    // The help file the system ships: every window kind has its heading with
    // at least one small heading, so F1 in any window finds it.
    void shippedHelpFileCoversEveryWindow()
    {
        bool ok = false;
        // The shipped file must read back as system text and fit in CP932.
        const QString text = readSystemTextFile(QStringLiteral(QUENLAR_DATA_DIR "/trevixhelp_l.txt"), &ok);
        QVERIFY(ok);
        QVERIFY(fitsCp932(text));
        const HelpContents contents = HelpContents::parse(text);
        QStringList topics{QStringLiteral("メイン画面"), QStringLiteral("ヘルプ")};
        for (const FormDispatcher::Kind &kind : FormDispatcher::kinds())
            topics << kind.word;
        QCOMPARE(topics.size(), 38);
        for (const QString &topic : topics) {
            const int big = int(contents.bigTitles.indexOf(topic));
            QVERIFY2(big >= 0, qPrintable(topic));
            QVERIFY2(contents.firstRowOfBigHeading(big) >= 0, qPrintable(topic));
        }
        for (const HelpSet &entry : contents.entries) {
            QVERIFY(entry.bigIndex >= 0);
            QVERIFY2(!entry.body.isEmpty(), qPrintable(entry.title));
        }
        QStringList titles = contents.bigTitles;
        QCOMPARE(titles.removeDuplicates(), 0);
    }

    void missingHelpFile()
    {
        QVERIFY(QFile::remove(helpPath()));
        // With the file removed, a call without a topic only shows a message naming the base name
        // with the 確認 caption. No modal window is left open.
        ShowTopicHelp();
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown.at(0).text, QStringLiteral("ヘルプファイル(trevixhelp_l)がありません"));
        QCOMPARE(m_dialogs->shown.at(0).caption, QStringLiteral("確認"));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help_viewer.moc"
