/*
 * Lets the operator map the columns of a CSV file to fields of a record kind, then preview or
 * import the rows. open reads the file under a progress display and builds the window only from a
 * file that read without error. The grid has one row per field of the first record: the sample
 * value, the target's title, and the target's field name in a hidden third column. m_mapping holds
 * the numbers behind the grid, and Space steps them. Preview and import both take their rows from
 * importRows over m_file and m_mapping; the preview goes to a TCSVKakuninhyoF dialog and the
 * import goes to insertRows on m_table.
 */
#include "records/csvimport/CsvImportWindow.h"

#include "records/csvimport/CsvImportQueries.h"
#include "records/csvimport/CsvPreview.h"
#include "records/datatable/DataTableWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListWindowSetup.h"
#include "core/speech/GridSpeech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "core/widgets/WorkProgress.h"
#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

using namespace csvimport;

namespace {

const QString &kCaption = words::Confirm;
const QStringList kGridTitles = {QStringLiteral("取り込み元"), QStringLiteral("取り込み先")};
// Rows of the preview between two reports of its filling.
constexpr int kReportRows = 1000;
// What the operator hears the long steps called.
const QString kReadingWork = QStringLiteral("読み込み");
const QString kPreviewWork = QStringLiteral("取り込みイメージの作成");
const QString kImportWork = QStringLiteral("データ取り込み");

// The accessible name repeats the caption so the button is announced by it.
QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAccessibleName(caption);
    return b;
}

} // namespace

TCSVInportF *TCSVInportF::open(const QString &fileName, int kind, const WindowContext &context, QWidget *parent)
{
    CsvFile file;
    // A cancelled read returns nullptr without a message; a read error is shown in a dialog before
    // nullptr is returned.
    if (!readWithProgress(fileName, file))
        return nullptr;
    if (!file.ok()) {
        StopSpeech();
        AppContext::instance().dialogs().message(file.error, kCaption);
        return nullptr;
    }
    return new TCSVInportF(fileName, kind, std::move(file), context, parent);
}

TCSVInportF::TCSVInportF(const QString &fileName, int kind, CsvFile file, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("CSVInportF"), QStringLiteral("CSVインポート"), parent)
    , m_context(context)
    , m_fileName(fileName)
    , m_kind(kind)
    , m_file(std::move(file))
{
    StopSpeech();
    // The table is the definition's own table name when the kind is in range and names one,
    // otherwise DefinitionTableOfWindow(kind).
    m_table = kind >= 1 && kind <= kDefinitionWindowCount && !TeigiGdat[kind].tableName.isEmpty()
                  ? TeigiGdat[kind].tableName
                  : DefinitionTableOfWindow(kind);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("１行目"), central);
    m_combo = new QComboBox(central);
    m_combo->setObjectName(QStringLiteral("ComboBox1"));
    m_combo->setAccessibleName(QStringLiteral("１行目"));
    // Index 1 (項目名あり) makes importRows skip the first record as item names.
    m_combo->addItems({QStringLiteral("項目名なし"), QStringLiteral("項目名あり")});
    label->setBuddy(m_combo);
    top->addWidget(label);
    top->addWidget(m_combo);
    top->addStretch();
    layout->addLayout(top);

    m_grid = new QTableWidget(0, 3, central);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(QStringLiteral("取り込み設定"));
    m_grid->setHorizontalHeaderLabels(kGridTitles + QStringList{QString()});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(0, 200);
    m_grid->setColumnWidth(1, 200);
    // The third column holds each row's field name; it is hidden, and keyDown's Left and Right
    // never enter it.
    m_grid->setColumnHidden(2, true);
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, false);
    QFont font = m_grid->font();
    font.setPointSize(16);
    m_grid->setFont(font);
    paintColours(m_grid);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *preview = button(QStringLiteral("取り込みイメージ"), central);
    QPushButton *cancel = button(QStringLiteral("キャンセル"), central);
    QPushButton *import = button(QStringLiteral("データ取り込み"), central);
    buttons->addWidget(preview);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    layout->addLayout(buttons);
    setCentralWidget(central);
    // These tags match Button1Click: 1 is preview, 2 is cancel and 3 is import.
    connect(preview, &QPushButton::clicked, this, [this] { Button1Click(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button1Click(2); });
    connect(import, &QPushButton::clicked, this, [this] { Button1Click(3); });

    QMenu *menu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    // These tags match henClick: 1 picks another file, 2 imports (also F5) and 10 closes.
    menu->addAction(QStringLiteral("CSVファイルの変更"))->setData(1);
    QAction *run = menu->addAction(QStringLiteral("インポート実行"));
    run->setData(2);
    run->setShortcut(QKeySequence(Qt::Key_F5));
    menu->addAction(QStringLiteral("終了(&X)"))->setData(10);
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { henClick(a->data().toInt()); });

    for (QWidget *w : {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_grid)})
        w->installEventFilter(this);
    setTabOrder(m_combo, m_grid);

    // The mapping starts with no columns; GridSet sizes it to the file.
    m_mapping = Mapping(targetsOfKind(kind), 0);
    GridSet();
    CSVDataHyoji();
    // Connected after the first fill, so setting up the combo does not redo the sample column.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { CSVDataHyoji(); });
    resize(640, 480);
}

void TCSVInportF::GridSet()
{
    setWindowTitle(QStringLiteral("CSVインポート (") + m_fileName + u')');
    m_opening = windowTitle();
    const int columns = int(sampleItems(m_file.records).size());
    // Shrinking to 0 first drops every assignment, so a newly chosen file starts with all columns
    // on 取り込みなし even when it has as many columns as the last file.
    m_mapping.setColumnCount(0);
    m_mapping.setColumnCount(columns);
    m_grid->setRowCount(columns);
    for (int r = 0; r < columns; ++r) {
        m_grid->setRowHeight(r, 30);
        // Every cell gets an item before showRow, which writes into columns 1 and 2 without a null
        // check.
        for (int c = 0; c < 3; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem);
        m_grid->item(r, 1)->setTextAlignment(Qt::AlignCenter);
        showRow(r);
    }
    // The cursor starts on the target column, where Space changes the choice.
    if (columns > 0)
        m_grid->setCurrentCell(0, 1);
}

void TCSVInportF::showRow(int row)
{
    const Target t = m_mapping.targets().value(m_mapping.targetOf(row));
    m_grid->item(row, 1)->setText(t.title);
    m_grid->item(row, 1)->setData(Qt::UserRole, m_mapping.targetOf(row));
    m_grid->item(row, 2)->setText(t.field);
}

void TCSVInportF::CSVDataHyoji()
{
    // Only the first record is shown, one field per grid row; GridSet took the row count from that
    // same record.
    const QStringList sample = sampleItems(m_file.records);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, 0)->setText(sample.value(r));
}

bool TCSVInportF::readWithProgress(const QString &fileName, CsvFile &file)
{
    WorkProgress progress(kReadingWork);
    try {
        // Parse errors come back inside file with a true result; false only means the operator
        // cancelled the reading.
        file = readCsvFile(fileName, progress.step());
    } catch (const WorkCancelled &) {
        progress.cancelled();
        return false;
    }
    progress.finish();
    return true;
}

bool TCSVInportF::changeFile(const QString &fileName)
{
    CsvFile file;
    // A failed or cancelled read leaves the current file, mapping and grid untouched; only a good
    // read replaces them and rebuilds the grid.
    if (!readWithProgress(fileName, file))
        return false;
    if (!file.ok()) {
        StopSpeech();
        AppContext::instance().dialogs().message(file.error, kCaption);
        return false;
    }
    m_fileName = fileName;
    m_file = std::move(file);
    GridSet();
    CSVDataHyoji();
    Speak(windowTitle());
    return true;
}

void TCSVInportF::KanrenSentaku(bool backwards)
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const int chosen = m_mapping.step(row, backwards);
    showRow(row);
    // The caption keeps naming the file: it is said again whenever the
    // window comes back in front, where counts and a field would mean nothing.
    Speak(m_mapping.targets().value(chosen).title);
}

void TCSVInportF::Button1Click(int tag)
{
    // Cancel closes without the mapping check, while preview and import both need at least one
    // assigned column.
    if (tag == 2) {
        close();
        return;
    }
    if (!m_mapping.anyAssigned()) {
        StopSpeech();
        AppContext::instance().dialogs().message(QStringLiteral("インポート先が1つも設定されていません"), kCaption);
        return;
    }
    if (tag == 1) {
        // The sheet is built inside this block so the progress display has finished before the
        // modal dialog runs.
        TCSVKakuninhyoF *sheet = nullptr;
        {
            // Taking the rows is the first tenth of the work, filling the sheet the rest.
            WorkProgress progress(kPreviewWork);
            const WorkStep step = progress.step();
            try {
                // Both steps report into one range of ten times their count. With 1000 records,
                // taking the rows covers 0 to 1000 of 10000, and filling row 500 of the sheet
                // reports 1000 + 4500 = 5500.
                const QList<QStringList> rows = importRows(m_file.records, m_mapping, m_combo->currentIndex() == 1,
                                                           [&](qint64 done, qint64 total) { step(done, total * 10); });
                sheet = new TCSVKakuninhyoF(m_mapping.titles(), m_mapping.fields(), rows, m_context, this,
                                            [&](qint64 done, qint64 total) { step(total + done * 9, total * 10); });
            } catch (const WorkCancelled &) {
                progress.cancelled();
                return;
            }
            progress.finish();
        }
        // The sheet deletes itself when closed, and exec blocks until then.
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->exec();
        return;
    }
    StopSpeech();
    // Only a Yes followed by a successful import closes the window; after a failure the mapping
    // stays for another try.
    if (AppContext::instance().dialogs().question(QStringLiteral("データを取り込みますか"), kCaption)
        == DialogAnswer::Yes)
        if (InportCon())
            close();
}

void TCSVInportF::henClick(int tag)
{
    switch (tag) {
    case 1: {
        QString file = m_fileName;
        // The chooser starts from the current file; a cancel or an empty choice keeps that file.
        if (AppContext::instance().fileChooser().chooseOpenFile(QStringLiteral("CSVデータの取り込み"),
                                                                QStringLiteral("Csv files (*.csv *.CSV)"), file)
            && !file.isEmpty())
            changeFile(file);
        break;
    }
    case 2:
        Button1Click(3);
        break;
    case 10:
        close();
        break;
    default:
        break;
    }
}

bool TCSVInportF::InportCon()
{
    int n = 0;
    QString ending;
    {
        // Taking the rows is the first tenth of the work, writing them the rest.
        WorkProgress progress(kImportWork);
        const WorkStep step = progress.step();
        try {
            const QList<QStringList> rows = importRows(m_file.records, m_mapping, m_combo->currentIndex() == 1,
                                                       [&](qint64 done, qint64 total) { step(done, total * 10); });
            // Uses the same one-tenth and nine-tenths split as the preview, with insertRows
            // reporting after each row it writes.
            n = insertRows(m_context.session, m_table, m_mapping.fields(), rows,
                           [&](qint64 done, qint64 total) { step(total + done * 9, total * 10); });
        } catch (const WorkCancelled &) {
            // Rolled back: nothing of the file is stored, the window stays.
            progress.cancelled();
            return false;
        } catch (const DatabaseError &e) {
            StopSpeech();
            // The engine's text is for the log; the operator hears that nothing
            // was stored and why, in words.
            qWarning("csv import: %s", qUtf8Printable(loggableDatabaseMessage(e.message())));
            AppContext::instance().dialogs().message(rolledBackMessage(operatorDatabaseMessage(e.message())),
                                                     kCaption);
            return false;
        }
        // The closing words are taken while the progress display is still open.
        ending = progress.finishWords();
    }
    answerCaller(true);
    // The window closes now; the one coming back in front says these first.
    SayBeforeNext(ending);
    // Said after the progress ending, as in 25件取り込みました for 25 rows.
    SayBeforeNext(QString::number(n) + QStringLiteral("件取り込みました"));
    return true;
}

QString TCSVInportF::cellText(int row, int column) const
{
    const QTableWidgetItem *item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

void TCSVInportF::GridYmiage(const QString &prefix, int row, int column)
{
    // Reads from the given column up to the target column: 0 gives source and target, 1 gives only
    // the target, and the hidden field column is never said.
    QString text = prefix;
    for (int c = column; c <= 1; ++c)
        text += u' ' + kGridTitles.at(c) + u' ' + cellText(row, c);
    Speak(text);
}

void TCSVInportF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    m_combo->setFocus(Qt::OtherFocusReason);
}

bool TCSVInportF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Back from a menu the menus say where the operator is.
        if (spokenwindow::operatorMovedFocus(reason)) {
            if (watched == m_combo) {
                StopSpeech();
                // The window title goes with the first announcement only, because m_opening is
                // then cleared.
                Speak(m_opening + QStringLiteral(" CSVファイル１行目の　選択 ") + m_combo->currentText());
                m_opening.clear();
            } else if (watched == m_grid) {
                GridYmiage(QString(), std::max(0, m_grid->currentRow()), 0);
            }
        }
    }
    return SpokenMainWindow::eventFilter(watched, event);
}

bool TCSVInportF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const bool onGrid = receiver == m_grid || m_grid->isAncestorOf(receiver);
    // Only Shift and Ctrl are kept, so Space or Alt+Space steps forward and Shift+Space steps
    // backwards, while Ctrl+Space goes on to closeAndHelpKeys.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int row = m_grid->currentRow();
    const int column = std::max(0, m_grid->currentColumn());
    const int last = m_grid->rowCount() - 1;
    // F5 runs the import from either control, the same as the menu item.
    if (event->key() == Qt::Key_F5) {
        henClick(2);
        return true;
    }
    // row is -1 when the file gave no grid rows, and then none of the grid keys apply.
    if (onGrid && row >= 0) {
        switch (event->key()) {
        case Qt::Key_Space:
            if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
                KanrenSentaku(mods == Qt::ShiftModifier);
                return true;
            }
            break;
        case Qt::Key_Up:
            // Speaks the row about to be reached (source and target) and returns false so the grid
            // moves; at the first or last row the edge word comes first.
            GridYmiage(row == 0 ? QStringLiteral("ｳｴﾊｼ ") : QString(), std::max(0, row - 1), 0);
            return false;
        case Qt::Key_Down:
            GridYmiage(row >= last ? QStringLiteral("ｼﾀﾊｼ ") : QString(), std::min(last, row + 1), 0);
            return false;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool left = event->key() == Qt::Key_Left;
            // Column 1 counts as the right edge because column 2 is hidden; the move is made here
            // and the key is consumed, so the hidden column is never entered.
            const bool edge = left ? column == 0 : column >= 1;
            const int target = edge ? column : column + (left ? -1 : 1);
            Speak((edge ? (left ? QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QStringLiteral("ﾐｷﾞﾊｼ ")) : QString())
                  + kGridTitles.at(std::min(target, 1)) + u' ' + cellText(row, std::min(target, 1)));
            if (edge)
                return true;
            m_grid->setCurrentCell(row, target);
            return true;
        }
        default:
            break;
        }
    }
    return closeAndHelpKeys(event);
}

// ---- the preview sheet ------------------------------------------------------

TCSVKakuninhyoF::TCSVKakuninhyoF(const QStringList &titles, const QStringList &fields, const QList<QStringList> &rows,
                                 const WindowContext &context, QWidget *parent, const WorkStep &step)
    : SpokenDialog(QStringLiteral("CSVKakuninhyoF"), QStringLiteral("CSVインポート"), parent)
    , m_context(context)
    , m_fieldList(previewFieldList(fields))
{
    StopSpeech();
    // The caption names the preview and its row count, and speakRow says it before the row when
    // the sheet opens.
    setWindowTitle(previewCaption(int(rows.size())));
    const QStringList columnFields = m_fieldList.split(u',');
    // The index is -1 when furigana1 is not imported; the sort by reading and its menu item both
    // need a column above 0.
    m_readingColumn = int(columnFields.indexOf(QStringLiteral("furigana1")));

    m_menuBar = BuildTableMenuBar(this, PreviewMenuTable(), [this](QAction *item) { henClick(item->data().toInt()); });
    BuildDateViewMenus(QStringLiteral("56"), m_menuBar, false, 0,
                       [this](QAction *item) { henClick(item->data().toInt()); });

    m_grid = NewTableGrid(this, 1);
    m_grid->setAccessibleName(kPreviewTypeWord);
    m_grid->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                      : QHeaderView::Fixed);
    enlargeGrid(m_grid);
    paintColours(m_grid);
    // One extra column for No comes before the imported fields.
    m_grid->setGridColumnCount(int(titles.size()) + 1);
    m_grid->setTitles(QStringList{QStringLiteral("No")} + titles);
    m_grid->setColumnKinds(m_fieldList);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(m_menuBar);
    layout->addWidget(m_grid);

    // No holds each row's 1-based place among the imported rows; sortRows later uses it to find
    // the cursor's row again.
    QList<QStringList> numbered;
    for (int r = 0; r < rows.size(); ++r)
        numbered << (QStringList{QString::number(r + 1)} + rows.at(r));
    // Sorted before the grid is filled: a large file fills it once.
    if (m_context.settings.extractionListSort && m_readingColumn > 0) {
        QList<QStringList> sorted;
        // The true matches the reading-order setting that was just tested.
        for (int i : previewOrder(numbered, m_readingColumn, true))
            sorted << numbered.at(i);
        numbered = std::move(sorted);
    }
    fillRows(numbered, step);
    applyWidths();
    // The first choice of the lists decides whether the rows start marked.
    if (m_context.settings.extractionListFirstChoice && !rows.isEmpty()) {
        // Marks every row when the lists start marked, and m_marked becomes that count.
        CheckAllGridRows(m_grid, m_marked, true, int(rows.size()));
        // The opening speech says the sheet, not the marking.
        VoiceQueue::current().cancel();
    }
    tickMenus();
    markMenus();
    if (QAction *sort = menuItem(QStringLiteral("sort0")))
        sort->setEnabled(m_readingColumn > 0);
    // The cursor starts in row 1 on the first imported field, or on No when the grid has only one
    // column.
    m_grid->setGridCursor(std::min(1, m_grid->gridColumnCount() - 1), 1);
    resize(800, 500);
}

QAction *TCSVKakuninhyoF::menuItem(const QString &name) const
{
    // Looks the item up by object name among the menu bar's actions; nullptr means no such item,
    // and every caller checks for it.
    for (QAction *action : m_menuBar->findChildren<QAction *>())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

void TCSVKakuninhyoF::fillRows(const QList<QStringList> &rows, const WorkStep &step)
{
    const QStringList columnFields = m_fieldList.split(u',');
    m_grid->clearContents();
    // The grid gets rows.size() + 1 rows, and never fewer than 2.
    m_grid->setGridRowCount(std::max<int>(2, int(rows.size()) + 1));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
            auto *cell = new QTableWidgetItem(rows.at(r).value(c));
            // Column 0 (No) is right-aligned; the other columns take previewAlignment's code for
            // their field: 2 is centre, 3 is right, and anything else is left.
            const int a = c == 0 ? 3 : previewAlignment(columnFields.value(c));
            cell->setTextAlignment(Qt::AlignVCenter
                                   | (a == 2 ? Qt::AlignHCenter : a == 3 ? Qt::AlignRight : Qt::AlignLeft));
            m_grid->setItem(r, c, cell);
        }
        // Reports every 1000 rows, the first at row 0.
        if (step && r % kReportRows == 0)
            step(r, rows.size());
    }
    // The record count is the row count that marking, sorting and speech use.
    m_grid->setRecordCount(int(rows.size()));
    ApplyEnlargementToGrid(m_grid);
}

void TCSVKakuninhyoF::applyWidths()
{
    QStringList widths;
    try {
        // Widths are stored under MainF_1 for this field list and enlargement level; a failed
        // lookup, or a missing or 0 width, gives 60.
        widths = GetColumnWidths(m_fieldList, QStringLiteral("MainF_1"), QStringLiteral("定義設定"),
                                 m_context.settings.enlargementLevel)
                     .split(u',');
    } catch (const DatabaseError &) {
        // Widths are only looks: the defaults serve.
    }
    for (int column = 0; column < m_grid->gridColumnCount(); ++column) {
        const int width = widths.value(column).toInt();
        m_grid->setColumnWidth(column, width > 0 ? width : 60);
    }
}

void TCSVKakuninhyoF::sortRows()
{
    if (m_readingColumn <= 0)
        return;
    // The rows are read back from the grid, 1 to recordCount, so a sort works on what is shown.
    const int records = m_grid->recordCount();
    QList<QStringList> rows;
    for (int r = 1; r <= records; ++r) {
        QStringList cells;
        for (int c = 0; c < m_grid->gridColumnCount(); ++c)
            cells << m_grid->cell(c, r);
        rows << cells;
    }
    // The cursor stays on its line.
    const QString cursorLine = m_grid->cell(0, m_grid->gridRow());
    QList<QStringList> sorted;
    // previewOrder takes the setting, so this one call sorts either by reading or back into file
    // order.
    for (int i : previewOrder(rows, m_readingColumn, m_context.settings.extractionListSort))
        sorted << rows.at(i);
    fillRows(sorted);
    // The cursor returns to the row with the same No, or to row 1 if none matches, and keeps its
    // column.
    int cursor = 1;
    for (int r = 0; r < sorted.size(); ++r)
        if (sorted.at(r).value(0) == cursorLine)
            cursor = r + 1;
    m_grid->setGridCursor(std::max(0, m_grid->gridColumn()), cursor);
}

void TCSVKakuninhyoF::tickMenus()
{
    // The ticked tags are the initial-marking choice, the sort choice, the enlargement level plus
    // 50 and the colour scheme plus 60; items tagged 51–58 and 61–68 are made checkable and are
    // ticked only when listed.
    const QList<int> ticked = {m_context.settings.extractionListFirstChoice ? int(InitialAllTag) : int(InitialNoneTag),
                               m_context.settings.extractionListSort ? int(SortReadingTag) : int(SortIdTag),
                               m_context.settings.enlargementLevel + 50, m_context.settings.colourScheme + 60};
    for (QAction *action : m_menuBar->findChildren<QAction *>()) {
        if (action->menu() || !action->data().isValid())
            continue;
        const int tag = action->data().toInt();
        if ((tag >= InitialAllTag && tag <= SortIdTag) || (tag >= 51 && tag <= 58) || (tag >= 61 && tag <= 68)) {
            action->setCheckable(true);
            action->setChecked(ticked.contains(tag));
        }
    }
}

void TCSVKakuninhyoF::markMenus()
{
    const int records = m_grid->recordCount();
    // Mark-all is enabled while some rows are unmarked, and unmark-all while any row is marked.
    if (QAction *all = menuItem(QStringLiteral("allsel")))
        all->setEnabled(records > 0 && m_marked < records);
    if (QAction *none = menuItem(QStringLiteral("allunsel")))
        none->setEnabled(m_marked > 0);
}

void TCSVKakuninhyoF::speakRow(const QString &prefix)
{
    SpeakGridRow(prefix, m_grid, 0, m_grid->columnKinds(), m_grid->recordCount(), m_grid->gridRow());
}

void TCSVKakuninhyoF::henClick(int tag)
{
    // Speech stops first so each item's own answer is heard from its start.
    StopSpeech();
    switch (tag) {
    case ExportTag:
        ExportCheckedRowsCsv(m_grid, m_grid->columnKinds());
        break;
    case OpenFolderTag:
        ShellOpen(GetSpecialFolder(5));
        break;
    case CloseTag:
        close();
        return;
    // Marking puts the counts in the caption and returns without reading the row.
    case MarkAllTag:
    case UnmarkAllTag:
        CheckAllGridRows(m_grid, m_marked, tag == MarkAllTag, m_grid->recordCount());
        setWindowTitle(previewMarkAllCaption(m_grid->recordCount(), m_marked));
        markMenus();
        // Marking says what it did.
        return;
    case InitialAllTag:
    case InitialNoneTag:
        // The choice is saved to this computer's settings, so later previews start the same way.
        m_context.settings.extractionListFirstChoice = tag == InitialAllTag;
        tickMenus();
        SaveClientSettings(m_context.startup.computerSettingName);
        Speak(initialChoiceAnnouncement(m_context.settings.extractionListFirstChoice));
        return;
    case SortReadingTag:
    case SortIdTag:
        // The rows are resorted at once under the new setting, before the setting is saved.
        m_context.settings.extractionListSort = tag == SortReadingTag;
        tickMenus();
        sortRows();
        SaveClientSettings(m_context.startup.computerSettingName);
        Speak(sortAnnouncement(m_context.settings.extractionListSort));
        return;
    default:
        if (tag >= 51 && tag <= 58) {
            // Choosing the level already in use only re-ticks the menu, because triggering a
            // checkable action flips its tick.
            if (tag - 50 == m_context.settings.enlargementLevel) {
                tickMenus();
                break;
            }
            KakuDaiHenkoCon(tag);
            return;
        }
        if (tag >= 61 && tag <= 68) {
            // A colour item re-applies and saves only when the scheme changes; it then reads the
            // row, like the export and folder items.
            if (tag - 60 != m_context.settings.colourScheme) {
                m_context.settings.colourScheme = tag - 60;
                SetSchemeColours();
                ApplyColourScheme(m_grid);
                SaveClientSettings(m_context.startup.computerSettingName);
            }
            tickMenus();
            break;
        }
        // Unknown tags do nothing and say nothing.
        return;
    }
    // Items that break out of the switch end by reading the current row after the caption, if the
    // sheet is showing.
    if (isVisible())
        speakRow(windowTitle());
}

void TCSVKakuninhyoF::KakuDaiHenkoCon(int tag)
{
    const int level = tag - 50;
    // The level goes into the settings and onto the grid before the widths are reloaded, since
    // widths are kept per level.
    m_context.settings.enlargementLevel = level;
    SetEnlargementLevel(level);
    ApplyEnlargementToGrid(m_grid);
    // Widths are kept per level.
    applyWidths();
    tickMenus();
    SaveClientSettings(m_context.startup.computerSettingName);
    StopSpeech();
    speakRow(previewEnlargementAnnouncement(level) + u' ' + windowTitle());
}

void TCSVKakuninhyoF::FormActivate()
{
    // Only the first activation focuses the grid and reads the row.
    if (m_activated)
        return;
    m_activated = true;
    m_grid->setFocus(Qt::OtherFocusReason);
    speakRow(windowTitle());
}

bool TCSVKakuninhyoF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    switch (event->key()) {
    case Qt::Key_Space:
        if (mods == Qt::NoModifier) {
            QString status;
            // Space toggles the current row's mark and puts the new counts into the caption.
            ToggleRowCheck(m_grid, m_marked, 1, status, m_grid->recordCount());
            setWindowTitle(GridSpeech::statusText(kPreviewTypeWord + QStringLiteral("一覧表"), m_grid->recordCount(),
                                                  m_marked));
            markMenus();
            return true;
        }
        break;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier) {
            QAction *all = menuItem(QStringLiteral("allsel"));
            // Ctrl+A marks all rows only while the menu item is enabled; otherwise it says the
            // item is disabled.
            if (all && all->isEnabled())
                henClick(MarkAllTag);
            else if (all)
                Speak(QStringLiteral("全て選択") + menuwords::Disabled);
            return true;
        }
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Alt+PageDown steps the enlargement level up by one and Alt+PageUp steps it down by one
        // through steppedLevel; F6 always steps up.
        if (mods == Qt::AltModifier) {
            KakuDaiHenkoCon(
                50 + steppedLevel(m_context.settings.enlargementLevel, event->key() == Qt::Key_PageDown ? 1 : -1));
            return true;
        }
        break;
    case Qt::Key_F6:
        KakuDaiHenkoCon(50 + steppedLevel(m_context.settings.enlargementLevel, 1));
        return true;
    default:
        break;
    }
    return closeAndHelpKeys(event);
}

} // namespace quenlar
