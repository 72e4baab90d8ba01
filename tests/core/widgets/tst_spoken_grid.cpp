// The spoken grid: announcements of moves driven by real key presses,
// the reading of cells by kind, marks, enlargement and colour schemes.

#include "core/data/ComputerSettings.h"
#include "core/data/RunState.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/widgets/SpokenGrid.h"
#include "core/speech/VoiceQueue.h"
#include "platform/speech/SpeechBackends.h"
#include "support/FakeServices.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace quenlar;

using quenlar::GridSpeech;
using quenlar::RecordingSpeech;
using quenlar::SpokenGrid;

namespace {

// These are the kinds for columns 1 to 5; column 0, the number, has none. The kindOfField checks
// below expect the kind to come from the field name, so gikoku1 is read as a time, hizuke1 as a
// date and chk1 as a check.
const QString kKinds = QStringLiteral("namae1,gikoku1,hizuke1,chk1,memo1");

// Three patients; columns: number, name, time, date, check, memo.
void fillGrid(SpokenGrid &grid)
{
    // Row 0 holds the titles, so the grid has one more row than there are records, and record r
    // sits in row r + 1.
    grid.setTitles({QStringLiteral("No"), QStringLiteral("名前"), QStringLiteral("時刻"), QStringLiteral("来院日"),
                    QStringLiteral("確認"), QStringLiteral("メモ")});
    // Row 1 has a mark in the check column and a two-line memo. Row 2 leaves the time and check
    // empty. Row 3 leaves the date and memo empty and has x, which is not a mark, in the check
    // column.
    const QList<QStringList> rows = {
        {QStringLiteral("1"), QStringLiteral("山田"), QStringLiteral("930"), QStringLiteral("2023/04/01(土)"),
         QStringLiteral("●"), QStringLiteral("初診\r\n二行目")},
        {QStringLiteral("2"), QStringLiteral("佐藤"), QString(), QStringLiteral("2022/12/24"), QString(),
         QStringLiteral("再診")},
        {QStringLiteral("3"), QStringLiteral("鈴木"), QStringLiteral("1005"), QString(), QStringLiteral("x"),
         QString()},
    };
    grid.setGridRowCount(rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            grid.setCell(c, r + 1, rows.at(r).at(c));
    grid.setColumnKinds(kKinds);
    grid.setRecordCount(rows.size());
}

void emptyGrid(SpokenGrid &grid)
{
    grid.setTitles({QStringLiteral("No"), QStringLiteral("名前"), QStringLiteral("メモ")});
    grid.setGridRowCount(2); // the one empty row of an empty list
    grid.setColumnKinds(QStringLiteral("namae1,memo1"));
    // A record count of 0 makes moves announce that there are no records instead of reading the
    // empty row.
    grid.setRecordCount(0);
}

} // namespace

class TstSpokenGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<quenlar::ScopedServices> m_services;
    std::unique_ptr<quenlar::VoiceQueue> m_queue;
    // Points at the backend owned by m_services and stays valid until cleanup resets the services.
    RecordingSpeech *m_rec = nullptr;

    // What the queue speaks at its next tick; "<silent>" when nothing is pending.
    QString said()
    {
        // If nothing is pending, this gives "<silent>". Otherwise it clears the recording, runs
        // one timer tick by hand and returns the text that tick spoke.
        if (!m_queue->isArmed())
            return QStringLiteral("<silent>");
        m_rec->clear();
        m_queue->Timer1Timer();
        return m_rec->lastSpoken();
    }

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<quenlar::ScopedServices>();
        m_rec = m_services->speech(std::make_unique<RecordingSpeech>());
        // The fake clock fixes today at 2023-06-01, so 2023 dates count as this year and lose the
        // year under date reading 3.
        m_services->clock(std::make_unique<quenlar::test::FakeClock>(QDate(2023, 6, 1)));
        m_queue = std::make_unique<quenlar::VoiceQueue>();
        ResetRunState();
        SetClientSettingDefaults(kihon);
        kihon.dateReading = 3;
        // Empty cells are left out of spoken rows unless a test turns this on.
        kihon.blankCellReading = false;
    }

    void cleanup()
    {
        // The queue is destroyed before the services it was made with.
        m_queue.reset();
        m_services.reset();
    }

    void movesSpeakBeforeTheCursorMoves_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<int>("columnAfter");
        QTest::addColumn<int>("rowAfter");
        const int none = int(Qt::NoModifier), ctrl = int(Qt::ControlModifier);

        // Worked example: Up from row 1 keeps the cursor there, speaks the top-edge phrase and
        // then reads row 1 from column 1. It reads 930 as 9時30分, 2023/04/01(土) as this year's 4月
        // 1日, the mark as ﾁｪｯｸ, and only the first line of the memo.
        QTest::newRow("up from row 1: top edge and row 1")
            << 1 << 1 << int(Qt::Key_Up) << none
            << QStringLiteral("ｳｴ ﾊｼ   名前 山田 時刻 9時30分 来院日  4月 1日 確認  ﾁｪｯｸ  メモ 初診") << 1 << 1;
        QTest::newRow("down from the last row: bottom edge and the last row")
            << 4 << 3 << int(Qt::Key_Down) << none << QStringLiteral("ｼﾀﾊｼ   確認  ﾁｪｯｸ　ﾅｼ ") << 4 << 3;
        // From column 2 of row 1, Down reads row 2 from column 2 onward and leaves out its empty
        // time and check cells.
        QTest::newRow("down: next row from the cursor's column, empty cells left out")
            << 2 << 1 << int(Qt::Key_Down) << none << QStringLiteral("  来院日 2022年12月24日 メモ 再診") << 2 << 2;
        QTest::newRow("up: the row above, number column without title")
            << 0 << 3 << int(Qt::Key_Up) << none
            << QStringLiteral("   2 名前 佐藤 来院日 2022年12月24日 メモ 再診") << 0 << 2;
        QTest::newRow("left from column 0: left edge")
            << 0 << 2 << int(Qt::Key_Left) << none << QStringLiteral("ﾋﾀﾞﾘﾊｼ   2") << 0 << 2;
        QTest::newRow("right from the last column: right edge, memo's first line")
            << 5 << 1 << int(Qt::Key_Right) << none << QStringLiteral("ﾐｷﾞﾊｼ  メモ 初診") << 5 << 1;
        QTest::newRow("right into a time cell") << 1 << 1 << int(Qt::Key_Right) << none
                                                << QStringLiteral(" 時刻 9時30分") << 2 << 1;
        QTest::newRow("right into a check cell that is no mark")
            << 3 << 3 << int(Qt::Key_Right) << none << QStringLiteral(" 確認  ﾁｪｯｸ　ﾅｼ ") << 4 << 3;
        QTest::newRow("left into column 0") << 1 << 2 << int(Qt::Key_Left) << none << QStringLiteral("  2") << 0 << 2;
        // Home reads column 0 with its No title in row 2, but without the title in row 1.
        QTest::newRow("home in row 2") << 3 << 2 << int(Qt::Key_Home) << none << QStringLiteral("ﾋﾀﾞﾘﾊｼ No 2") << 0 << 2;
        QTest::newRow("home in row 1") << 3 << 1 << int(Qt::Key_Home) << none << QStringLiteral("ﾋﾀﾞﾘﾊｼ 1") << 0 << 1;
        QTest::newRow("ctrl+home") << 3 << 3 << int(Qt::Key_Home) << ctrl << QStringLiteral("ｳｴﾊｼの ﾋﾀﾞﾘﾊｼ 1") << 0 << 1;
        QTest::newRow("end") << 1 << 2 << int(Qt::Key_End) << none << QStringLiteral("ﾐｷﾞﾊｼ メモ 再診") << 5 << 2;
        // Ctrl+End goes to the last row and column. Row 3's memo is empty, so only its title is
        // spoken.
        QTest::newRow("ctrl+end") << 1 << 1 << int(Qt::Key_End) << ctrl << QStringLiteral("ｼﾀﾊｼの ﾐｷﾞﾊｼ メモ ") << 5 << 3;
        // Shift+End moves the cursor to the last column without queuing any speech.
        QTest::newRow("shift+end speaks nothing") << 1 << 1 << int(Qt::Key_End) << int(Qt::ShiftModifier)
                                                  << QStringLiteral("<silent>") << 5 << 1;
    }

    void movesSpeakBeforeTheCursorMoves()
    {
        QFETCH(int, column);
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        SpokenGrid grid;
        fillGrid(grid);
        // said() is called once first, so whatever setting the cursor queued is spoken before the
        // key is pressed and only the key's announcement is compared.
        grid.setGridCursor(column, row);
        said();
        QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTEST(said(), "spoken");
        QTEST(grid.gridColumn(), "columnAfter");
        QTEST(grid.gridRow(), "rowAfter");
    }

    void emptyListSpeaksNoRecords_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("spoken");
        // Up and Down add their edge phrase even when there are no records, while Left and Right
        // speak only 登録なし.
        QTest::newRow("up") << int(Qt::Key_Up) << QStringLiteral("ｳｴ ﾊｼ   登録なし");
        QTest::newRow("down") << int(Qt::Key_Down) << QStringLiteral("ｼﾀﾊｼ   登録なし");
        QTest::newRow("left") << int(Qt::Key_Left) << QStringLiteral("  登録なし");
        QTest::newRow("right") << int(Qt::Key_Right) << QStringLiteral("  登録なし");
    }

    void emptyListSpeaksNoRecords()
    {
        QFETCH(int, key);
        SpokenGrid grid;
        emptyGrid(grid);
        grid.setGridCursor(1, 1);
        QTest::keyClick(&grid, Qt::Key(key));
        QTEST(said(), "spoken");
    }

    void pageMovesSpeakTheRowReached()
    {
        SpokenGrid grid;
        fillGrid(grid);
        // The grid is shown at 400 by 600 so that PageDown has a visible page. With three records,
        // the first press stops at row 3, and the second press, already at the bottom, starts with
        // the bottom-edge phrase.
        grid.resize(400, 600);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        grid.setGridCursor(1, 1);
        QTest::keyClick(&grid, Qt::Key_PageDown);
        QCOMPARE(grid.gridRow(), 3);
        QCOMPARE(said(), QStringLiteral("  名前 鈴木 時刻 10時 5分 確認  ﾁｪｯｸ　ﾅｼ "));
        QTest::keyClick(&grid, Qt::Key_PageDown);
        QVERIFY(said().startsWith(QStringLiteral("ｼﾀﾊｼ   名前 鈴木")));
    }

    void blankCellReadingReadsTitlesOfEmptyCells()
    {
        // With blank reading on, the empty time and check cells speak their titles.
        kihon.blankCellReading = true;
        SpokenGrid grid;
        fillGrid(grid);
        grid.setGridCursor(2, 1);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(said(), QStringLiteral("  時刻  来院日 2022年12月24日 確認  ﾁｪｯｸ　ﾅｼ  メモ 再診"));
    }

    void cellsAreReadByTheirColumnKind()
    {
        SpokenGrid grid;
        fillGrid(grid);
        // SpeakGridCell's two numbers are the row and then the column: row 1, column 4 is the
        // mark, and row 2, column 0 is read with its No title.
        SpeakGridCell(&grid, 1, 4, kKinds);
        QCOMPARE(said(), QStringLiteral("確認  ﾁｪｯｸ "));
        SpeakGridCell(&grid, 2, 0, kKinds);
        QCOMPARE(said(), QStringLiteral("No 2"));
        // A check column read in a row that is not the cursor's.
        grid.setGridCursor(1, 3);
        SpeakGridRow(QStringLiteral("前"), &grid, 4, kKinds, 3, 1);
        QCOMPARE(said(), QStringLiteral("前  確認  ﾁｪｯｸ  メモ 初診"));

        QCOMPARE(GridSpeech::kindOfField(QStringLiteral("yoyakugikoku")), quenlar::CellKind::Time);
        QCOMPARE(GridSpeech::kindOfField(QStringLiteral("timeline")), quenlar::CellKind::Date);
        // When a name holds more than one kind, date is checked before check, and check before
        // memo.
        QCOMPARE(GridSpeech::kindOfField(QStringLiteral("hizukechk")), quenlar::CellKind::Date); // date before check
        QCOMPARE(GridSpeech::kindOfField(QStringLiteral("chkmemo")), quenlar::CellKind::Check); // check before memo
        QCOMPARE(GridSpeech::kindOfField(QStringLiteral("namae1")), quenlar::CellKind::Text);
    }

    void dateReadings_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("reading");
        QTest::addColumn<QString>("spoken");
        // Reading 3 drops the year only for the current year, which is 2023 by the fake clock.
        // Reading 1 keeps the weekday, and reading 2 always gives the year. All-zero or non-date
        // cells give no text.
        QTest::newRow("this year, short reading") << QStringLiteral("2023/04/01") << 3 << QStringLiteral(" 4月 1日");
        QTest::newRow("other year, short reading") << QStringLiteral("2022/12/24") << 3 << QStringLiteral("2022年12月24日");
        QTest::newRow("with weekday") << QStringLiteral("2023年 4月 1日(土)") << 1 << QStringLiteral("2023年 4月 1日 土曜");
        QTest::newRow("year always") << QStringLiteral("2023/04/01") << 2 << QStringLiteral("2023年 4月 1日");
        QTest::newRow("zeros") << QStringLiteral("0000/00/00") << 1 << QString();
        QTest::newRow("no date") << QStringLiteral("未定") << 1 << QString();
    }

    void dateReadings()
    {
        QFETCH(QString, cell);
        QFETCH(int, reading);
        QTEST(DateTextForSpeech(cell, reading), "spoken");
    }

    void togglingMarksTwiceRestoresRowAndCount()
    {
        // The provider is global, so it is reset at the end of the test. Kind 1 is titled 患者 in
        // the status text.
        quenlar::setRecordKindTitleProvider([](int n) { return n == 1 ? QStringLiteral("患者") : QString(); });
        SpokenGrid grid;
        fillGrid(grid);
        grid.setGridCursor(2, 2);
        int count = 0;
        QString status;
        // Toggling the cursor's row appends C to its number, raises the count and puts the count
        // into the status text. A second toggle undoes all three.
        ToggleRowCheck(&grid, count, 1, status, 3);
        QCOMPARE(grid.cell(0, 2), QStringLiteral("2C"));
        QCOMPARE(count, 1);
        QCOMPARE(said(), QStringLiteral("ﾁｪｯｸ"));
        QCOMPARE(status, QStringLiteral("患者 3件　ﾁｪｯｸ  1件"));
        QCOMPARE(grid.markedRows(), QList<int>{2});
        ToggleRowCheck(&grid, count, 1, status, 3);
        QCOMPARE(grid.cell(0, 2), QStringLiteral("2"));
        QCOMPARE(count, 0);
        QCOMPARE(said(), QStringLiteral("ﾁｪｯｸﾅｼ"));
        QCOMPARE(status, QStringLiteral("患者 3件"));
        quenlar::setRecordKindTitleProvider(nullptr);
    }

    void markingAllRows()
    {
        SpokenGrid grid;
        grid.setTitles({QStringLiteral("No"), QStringLiteral("名前")});
        grid.setGridRowCount(6);
        for (int r = 1; r <= 5; ++r)
            grid.setCell(0, r, QString::number(r));
        // Row 3 is already marked while the count starts at 1.
        grid.setCell(0, 3, QStringLiteral("3C"));
        int count = 1;
        // Marking all sets the count to the given total of 5 and leaves row 3 as 3C instead of
        // marking it twice. Clearing sets the count to 0 and strips every C.
        CheckAllGridRows(&grid, count, true, 5);
        QCOMPARE(count, 5);
        QCOMPARE(said(), QStringLiteral("全て選択"));
        QCOMPARE(grid.markedRows(), (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(grid.cell(0, 3), QStringLiteral("3C"));
        CheckAllGridRows(&grid, count, false, 5);
        QCOMPARE(count, 0);
        QCOMPARE(said(), QStringLiteral("全て選択の解除"));
        QCOMPARE(grid.cell(0, 5), QStringLiteral("5"));
    }

    void checkingAnEmptyListMarksNothing()
    {
        SpokenGrid grid;
        emptyGrid(grid);
        int count = 0;
        QString status;
        // With no records, the check commands speak that there are no records and change neither
        // the count nor the empty row.
        ToggleRowCheck(&grid, count, 1, status, 0);
        QCOMPARE(said(), QStringLiteral(" 登録なし"));
        CheckAllGridRows(&grid, count, true, 0);
        QCOMPARE(said(), QStringLiteral(" 登録なし"));
        QCOMPARE(count, 0);
        QVERIFY(grid.markedRows().isEmpty());
        QCOMPARE(grid.cell(0, 1), QString());
    }

    void enlargementLevels_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("font");
        QTest::addColumn<int>("row");
        // The expected row heights are 1.2 times the font size with any fraction dropped, so 26
        // gives 31.2 and thus 31. An empty list falls back to 12 and 14, and a level beyond a
        // short list takes its last size.
        const QString def = QStringLiteral("20,26,30,50,70,80,90,100");
        QTest::newRow("level 1") << def << 1 << 20 << 24;
        QTest::newRow("level 2") << def << 2 << 26 << 31;
        QTest::newRow("level 4") << def << 4 << 50 << 60;
        QTest::newRow("level 5") << def << 5 << 70 << 84;
        QTest::newRow("level 8") << def << 8 << 100 << 120;
        QTest::newRow("empty list") << QString() << 4 << 12 << 14;
        QTest::newRow("beyond a short list: its last size") << QStringLiteral("20,26") << 5 << 26 << 31;
    }

    void enlargementLevels()
    {
        QFETCH(QString, list);
        QFETCH(int, level);
        kihon.fontSizeList = list;
        // SetEnlargementLevel stores the level's sizes in kihon. ApplyEnlargementToGrid then sets
        // the grid's font and every row, row 0 included, from those sizes.
        SetEnlargementLevel(level);
        QTEST(kihon.fontHeight, "font");
        QTEST(kihon.rowHeight, "row");

        SpokenGrid grid;
        fillGrid(grid);
        const int titleHeight = grid.horizontalHeader()->sizeHint().height();
        ApplyEnlargementToGrid(&grid);
        QTEST(grid.font().pixelSize(), "font");
        for (int r = 0; r < grid.rowCount(); ++r)
            QTEST(grid.rowHeight(r), "row");
        QCOMPARE(grid.horizontalHeader()->sizeHint().height(), titleHeight); // the title row keeps its height
        // A row sized on its own comes back to the level's height, the default unchanged.
        grid.setRowHeight(1, 5);
        ApplyEnlargementToGrid(&grid);
        QTEST(grid.rowHeight(1), "row");
    }

    void colourSchemes()
    {
        // Scheme 7 sets blue text on yellow. The values are read as 0xRRGGBB, matching Qt::blue
        // and Qt::yellow.
        kihon.colourScheme = 7;
        SetSchemeColours();
        QCOMPARE(kihon.fontColour, 0x0000FF);
        QCOMPARE(kihon.backgroundColour, 0xFFFF00);

        SpokenGrid grid;
        fillGrid(grid);
        // The text spoken just before the repaint is expected to be spoken again after
        // ApplyColourScheme.
        m_queue->Voice(QStringLiteral("データ表"));
        said();
        ApplyColourScheme(&grid);
        QCOMPARE(grid.palette().color(QPalette::Text), QColor(Qt::blue));
        QCOMPARE(grid.palette().color(QPalette::Base), QColor(Qt::yellow));
        QCOMPARE(said(), QStringLiteral("データ表")); // spoken again after the repaint

        kihon.colourScheme = 9; // unknown: colours stay
        SetSchemeColours();
        QCOMPARE(kihon.fontColour, 0x0000FF);
        // Scheme 2 gives white text on black.
        kihon.colourScheme = 2;
        SetSchemeColours();
        QCOMPARE(kihon.fontColour, 0xFFFFFF);
        QCOMPARE(kihon.backgroundColour, 0x000000);
        // Captions used in the menus; enlargement level 4 reads as (3)拡大3, because the captions
        // number the levels from 0.
        QCOMPARE(GridSpeech::schemeCaption(7), QStringLiteral("青黄"));
        QCOMPARE(GridSpeech::enlargementCaption(1), QStringLiteral("(0)標準"));
        QCOMPARE(GridSpeech::enlargementCaption(4), QStringLiteral("(3)拡大3"));
    }

    void hiddenTextIsShownButNotSpoken()
    {
        SpokenGrid grid;
        fillGrid(grid);
        // Hidden text masks record cells past column 0 with a fixed row of asterisks, while the
        // numbers and titles still show. Speech still reads the real name.
        grid.setTextHidden(true);
        QCOMPARE(grid.displayedText(1, 1), QStringLiteral("*******"));
        QCOMPARE(grid.displayedText(0, 1), QStringLiteral("1"));
        QCOMPARE(grid.displayedText(1, 0), QStringLiteral("名前"));
        grid.setGridCursor(0, 2);
        QTest::keyClick(&grid, Qt::Key_Right);
        QCOMPARE(said(), QStringLiteral(" 名前 佐藤"));
    }

    void windowKeyHandlerSeesKeysBeforeTheGridMoves()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new SpokenGrid;
        layout->addWidget(grid);
        fillGrid(*grid);
        grid->setGridCursor(1, 1);

        QList<int> rowsSeen;
        int f5Count = 0;
        // The handler swallows a key by returning true. F5 is counted and passed on.
        quenlar::installChildKeyHandler(&window, [&](QWidget *, QKeyEvent *e) {
            if (e->key() == Qt::Key_F5) {
                ++f5Count;
                return false;
            }
            rowsSeen << grid->gridRow();
            return e->key() == Qt::Key_Escape; // swallowed
        });
        // The handler sees Down while the row is still 1, before the grid moves to row 2.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(rowsSeen, QList<int>{1}); // before the move
        QCOMPARE(grid->gridRow(), 2);

        // A control added at run time is hooked too; a key it ignores
        // reaches the handler once, not again from each parent.
        auto *edit = new QLineEdit;
        // Adding the edit to the layout puts it in the window after the handler was installed.
        // Each F5 press is then counted exactly once.
        layout->addWidget(edit);
        QTest::keyClick(edit, Qt::Key_F5);
        QCOMPARE(f5Count, 1);
        QTest::keyClick(edit, Qt::Key_F5);
        QCOMPARE(f5Count, 2);
        // A is not swallowed, so the handler records the row and the edit still types the letter.
        QTest::keyClick(edit, Qt::Key_A);
        QCOMPARE(rowsSeen.size(), 2);
        QCOMPARE(edit->text(), QStringLiteral("a"));
    }
};

// QTEST_MAIN supplies main for this test class.
QTEST_MAIN(TstSpokenGrid)
#include "tst_spoken_grid.moc"
