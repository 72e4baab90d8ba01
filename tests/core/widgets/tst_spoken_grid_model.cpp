// The spoken grid over a row source: rows fetched in blocks only as they are
// shown or read, marks kept on fetched rows, and the table-widget calls on
// the model.

#include "core/widgets/SpokenGrid.h"
#include "platform/db/DatabaseError.h"

#include <QStandardItemModel>
#include <QtTest>

using namespace quenlar;

namespace {

// Rows "n, name n, memo n" and a record of which blocks were asked for.
class CountingSource : public GridRowSource {
public:
    explicit CountingSource(int rows, int block = 256) : m_rows(rows), m_block(block) {}
    int rowCount() override { return m_rows; }
    int blockRows() const override { return m_block; }
    QList<QStringList> rows(int first, int count) override
    {
        asked << first;
        QList<QStringList> result;
        for (int r = first; r < first + count && r < m_rows; ++r)
            result << QStringList{QString::number(r + 1), QStringLiteral("名前%1").arg(r + 1),
                                  QStringLiteral("メモ%1\r\n二行目").arg(r + 1)};
        return result;
    }
    QList<int> asked;

private:
    int m_rows;
    int m_block;
};

} // namespace

class TestSpokenGridModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Blocks of the size the source asks for; one that does not divide the
    // model's blocks gets those.
    void rowsComeBlockByBlock_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("block");
        QTest::newRow("model's blocks") << 256 << 256;
        QTest::newRow("smaller blocks") << 64 << 64;
        QTest::newRow("no divisor") << 100 << 256;
    }
    void rowsComeBlockByBlock()
    {
        QFETCH(int, asked);
        QFETCH(int, block);
        auto source = std::make_shared<CountingSource>(100000, asked);
        SpokenGrid grid;
        grid.setTitles({QStringLiteral("No"), QStringLiteral("名前"), QStringLiteral("メモ")});
        grid.setColumnKinds(QStringLiteral("namae1,memo1"));
        grid.setRowSource(source);
        grid.setRecordCount(grid.gridRowCount() - 1);
        QCOMPARE(grid.gridRowCount(), 100001);
        QCOMPARE(grid.cell(1, 0), QStringLiteral("名前")); // titles stay
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(source->asked, QList<int>{0}); // one block for the first screen

        // Reading the last row fetches its block alone.
        const QString last = GridSpeech::rowText(grid, 0, grid.columnKinds(), grid.recordCount(), 100000, false, 3, 2024);
        QCOMPARE(last, QStringLiteral("  100000 名前 名前100000 メモ メモ100000"));
        QCOMPARE(source->asked.size(), 2);
        QCOMPARE(source->asked.last(), 100000 - 100000 % block);
        QCOMPARE(grid.gridModel()->isLoaded(100000 - 100000 % block - 1), false);
    }

    void marksAndItemsLiveOnTheModel()
    {
        auto source = std::make_shared<CountingSource>(1000);
        SpokenGrid grid;
        grid.setTitles({QStringLiteral("No"), QStringLiteral("名前"), QStringLiteral("メモ")});
        grid.setRowSource(source);
        grid.setGridCursor(1, 700);
        int marked = 0;
        QString status;
        ToggleRowCheck(&grid, marked, 1, status, 1000);
        QCOMPARE(grid.cell(0, 700), QStringLiteral("700C"));
        QCOMPARE(grid.markedRows(), QList<int>{700});
        QCOMPARE(source->asked.size(), 1); // finding the marks fetched nothing more

        // The table-widget calls: items, check boxes and user values.
        QCOMPARE(grid.item(699, 1)->text(), QStringLiteral("名前700"));
        grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("書換")));
        QCOMPARE(grid.cell(1, 1), QStringLiteral("書換"));
        grid.item(1, 2)->setCheckState(Qt::Checked);
        QVERIFY(GetGridCheckState(&grid, 2, 2));
        QVERIFY(!GetGridCheckState(&grid, 2, 3));
        grid.clearContents();
        QVERIFY(!grid.item(0, 1));
        QCOMPARE(grid.gridRowCount(), 1001); // rows and titles stay
        QCOMPARE(grid.horizontalHeaderItem(1)->text(), QStringLiteral("名前"));

        // The current-cell signal of the table widget still comes.
        QSignalSpy moved(&grid, &SpokenGrid::currentCellChanged);
        grid.setCurrentCell(5, 1);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().at(0).toInt(), 5);
    }

    // A whole list given at once: one change signal, null texts still given
    // cells, texts past the last column dropped; a column's alignment for
    // cells without their own.
    void wholeRowsAndColumnAlignments()
    {
        SpokenGrid grid;
        grid.setTitles({QStringLiteral("No"), QStringLiteral("名前"), QStringLiteral("メモ")});
        SpokenGridModel &model = *grid.gridModel();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRowTexts(0, {{QStringLiteral("1"), QStringLiteral("山田"), QString()},
                              {QStringLiteral("2"), QStringLiteral("鈴木"), QStringLiteral("メモ"), QStringLiteral("余り")}});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(grid.gridRowCount(), 3);
        QCOMPARE(grid.gridColumnCount(), 3);
        QCOMPARE(grid.cell(1, 2), QStringLiteral("鈴木"));
        QVERIFY(grid.item(0, 2));
        QVERIFY(!model.hasCell(1, 3));

        model.setColumnAlignment(1, int(Qt::AlignLeft));
        model.setValue(1, 1, Qt::TextAlignmentRole, int(Qt::AlignCenter));
        QCOMPARE(model.value(0, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft));
        QCOMPARE(model.value(1, 1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(!model.value(0, 2, Qt::TextAlignmentRole).isValid());
    }

    void tableWidgetSignalsComeFromTheGrid()
    {
        SpokenGrid grid;
        grid.setTitles({QStringLiteral("No"), QStringLiteral("名前")});
        grid.setGridRowCount(5);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy pressed(&grid, &SpokenGrid::cellPressed);
        QSignalSpy clicked(&grid, &SpokenGrid::cellClicked);
        QSignalSpy doubleClicked(&grid, &SpokenGrid::cellDoubleClicked);
        QSignalSpy moved(&grid, &SpokenGrid::currentCellChanged);
        QSignalSpy selected(&grid, &SpokenGrid::itemSelectionChanged);
        QSignalSpy changed(&grid, &SpokenGrid::cellChanged);

        const QPoint at = grid.visualRect(grid.gridModel()->index(2, 1)).center();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        const QVariantList cell{2, 1};
        QCOMPARE(pressed.value(0), cell);
        QCOMPARE(clicked.value(0), cell);
        QCOMPARE(moved.last().mid(0, 2), cell);
        QCOMPARE(grid.gridRow(), 3);
        QVERIFY(!selected.isEmpty());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(doubleClicked.value(0), cell);

        grid.setItem(0, 1, new QTableWidgetItem(QStringLiteral("佐藤")));
        grid.setCell(1, 4, QStringLiteral("鈴木"));
        QCOMPARE(changed, (QList<QVariantList>{{0, 1}, {3, 1}}));

        // A cell outside the grid leaves none current, as in a table widget.
        grid.setCurrentCell(-1, -1);
        QCOMPARE(grid.currentRow(), -1);
        QCOMPARE(grid.gridRow(), 1);
        QCOMPARE(moved.last(), (QVariantList{-1, -1, 2, 1}));

        // The model stays the grid's own: the signals above depend on it.
        QStandardItemModel other(2, 2);
        static_cast<QTableView &>(grid).setModel(&other);
        QCOMPARE(grid.model(), grid.gridModel());
    }

    void rowsLetGoComeBackEmpty_data()
    {
        QTest::addColumn<int>("kept");
        const int block = SpokenGridModel::kBlockRows;
        QTest::newRow("none") << 0;
        QTest::newRow("inside the first block") << 3;
        QTest::newRow("a whole block") << block;
        QTest::newRow("one past a block") << block + 1;
    }

    void rowsLetGoComeBackEmpty()
    {
        QFETCH(int, kept);
        const int block = SpokenGridModel::kBlockRows;
        SpokenGrid grid;
        grid.setGridColumnCount(2);
        grid.setRowCount(3 * block);
        const QList<int> rows{0, 2, kept, block - 1, block, block + 1, 2 * block + 5};
        for (int r : rows)
            grid.setItem(r, 1, new QTableWidgetItem(QString::number(r)));
        grid.setRowCount(kept);
        grid.setRowCount(3 * block);
        for (int r : rows) {
            QCOMPARE(bool(grid.item(r, 1)), r < kept);
            QCOMPARE(grid.cell(1, r + 1), r < kept ? QString::number(r) : QString());
        }
    }

    void aFailedFetchLeavesEmptyRows()
    {
        struct Failing : GridRowSource {
            int rowCount() override { return 10; }
            QList<QStringList> rows(int, int) override { throw std::runtime_error("gone"); }
        };
        SpokenGrid grid;
        grid.setGridColumnCount(2);
        grid.setRowSource(std::make_shared<Failing>());
        QCOMPARE(grid.cell(1, 3), QString());
        QCOMPARE(grid.gridModel()->fetchError(), QStringLiteral("gone"));
    }

    // Rows a server did not answer for are asked for again, so they show
    // once it answers.
    void rowsTheServerDidNotAnswerForAreAskedAgain()
    {
        struct Silent : CountingSource {
            Silent() : CountingSource(10) {}
            QList<QStringList> rows(int first, int count) override
            {
                if (silent) {
                    asked << first;
                    throw DatabaseError(kServerNoAnswer);
                }
                return CountingSource::rows(first, count);
            }
            bool silent = true;
        };
        auto source = std::make_shared<Silent>();
        SpokenGrid grid;
        grid.setGridColumnCount(3);
        grid.setRowSource(source);
        QCOMPARE(grid.cell(1, 3), QString());
        source->silent = false;
        QCOMPARE(grid.cell(1, 3), QStringLiteral("名前3"));
        QCOMPARE(source->asked.size(), 2);
    }
};

QTEST_MAIN(TestSpokenGridModel)
#include "tst_spoken_grid_model.moc"
