/*
 * Implements the operation log viewer window. The constructor reads the settings, builds the
 * menus, sets the period around today and fills the grid. DataHyoji loads the rows of
 * DisplayPeriodFrom..DisplayPeriodTo and retitles the window. keyDown sends page keys to period
 * and enlargement changes, and arrow, Home and End keys to spoken cursor moves. HensyuCon handles
 * its own menu tags and passes the rest to runListTag. Every settings change goes through
 * logsetsave, which updates m_settings and the stored row together.
 */
#include "core/admin/OperationLogWindow.h"

#include "core/admin/OperationLogQueries.h"
#include "core/admin/OperationLogSpeech.h"
#include "core/data/FormRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QKeyEvent>
#include <QMenuBar>

namespace quenlar {

namespace {

QMenu *addSubmenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *menu = parent->addMenu(caption);
    // The object name lets checkMenus find the submenu again with findChild.
    menu->setObjectName(name);
    return menu;
}

} // namespace

TASever_log_ViewF::TASever_log_ViewF(const WindowContext &context, QWidget *parent)
    : ListMainWindow(QStringLiteral("ASever_log_ViewF"), QStringLiteral("サーバーログ一覧表"), parent)
    , m_context(context)
{
    StopSpeech();
    // The settings are read before buildMenus because checkMenus and BuildDateViewMenus take their
    // checked items from m_settings.
    m_settings = queries().settings();
    buildMenus();
    setPeriodAround(RunToday());
    m_grid = new SpokenGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(QStringLiteral("データベースログ一覧表"));
    // The grid does not announce its own moves. keyDown and the Grid* methods say each move
    // instead, working out the target cell themselves.
    m_grid->setSpeaksMoves(false);
    SetControlTag(m_grid, 1);
    setCentralWidget(m_grid);
    GridSet();
    DataHyoji();
}

TASever_log_ViewF::~TASever_log_ViewF() = default;

void TASever_log_ViewF::buildMenus()
{
    // This handler reads the tag back from each action's data. addItem stores the same data and
    // also connects triggered directly.
    const MenuClickHandler click = [this](QAction *item) { HensyuCon(item->data().toInt()); };
    auto addItem = [&](QMenu *menu, const QString &caption, int tag) {
        QAction *item = menu->addAction(caption);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { HensyuCon(tag); });
        return item;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    addItem(file, QStringLiteral("終了(&X)"), 999);
    m_hizukehen = menuBar()->addMenu(QStringLiteral("日付操作(&J)"));
    m_hizukehen->setObjectName(QStringLiteral("hizukehen"));
    QMenu *show = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    show->setObjectName(QStringLiteral("show0"));
    addSubmenu(show, QStringLiteral("hyojikeisikig"), QStringLiteral("表示形式(&T)            Ctrl+F1"));
    addSubmenu(show, QStringLiteral("show1"), QStringLiteral("拡大率切替(&K)          F6"));
    addSubmenu(show, QStringLiteral("show2"), QStringLiteral("表示色変更(&C)"));
    QAction *cellWidth = addItem(show, QStringLiteral("現在のセル幅"), 103);
    cellWidth->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // The item is shown only when cellWidthMenu is on. Under the same setting GridSet makes the
    // columns resizable with the mouse.
    cellWidth->setVisible(m_context.settings.cellWidthMenu);
    QMenu *settings = menuBar()->addMenu(QStringLiteral("環境設定(&M)"));
    QMenu *reading = addSubmenu(settings, QStringLiteral("Kan5"), QStringLiteral("日付読み設定"));
    addItem(reading, QStringLiteral("曜日も読む"), 26);
    addItem(reading, QStringLiteral("通常"), 27);
    addItem(reading, QStringLiteral("年は省く"), 28);
    QMenu *blank = addSubmenu(settings, QStringLiteral("Kan6"), QStringLiteral("空白のせるを読む"));
    addItem(blank, QStringLiteral("読む"), 111);
    addItem(blank, QStringLiteral("読まない"), 112);
    QMenu *time = addSubmenu(settings, QStringLiteral("Kan7"), QStringLiteral("時間の読み方"));
    addItem(time, QStringLiteral("時分秒"), 101);
    addItem(time, QStringLiteral("時分"), 102);
    BuildDateViewMenus(QString(), menuBar(), false, m_settings.view, click);
    // Runs after every submenu exists, so findChild in checkMenus can find them all.
    checkMenus();
}

void TASever_log_ViewF::checkMenus()
{
    auto menu = [this](const QString &name) { return menuBar()->findChild<QMenu *>(name); };
    // Missing menus are skipped. Every action in the found menus is made checkable before one is
    // checked by its tag.
    for (QMenu *m : {menu(QStringLiteral("Kan5")), menu(QStringLiteral("Kan6")), menu(QStringLiteral("Kan7")),
                     menu(QStringLiteral("hyojikeisikig")), menu(QStringLiteral("show1")), menu(QStringLiteral("show2"))})
        if (m)
            for (QAction *a : m->actions())
                a->setCheckable(true);
    // Tags are setting values plus an offset. A date reading of 1..3 maps to tags 26..28, view 2
    // to tag 22, and seconds on to 101 with off to 102.
    CheckMenuItemByTag(menu(QStringLiteral("Kan5")), m_context.settings.dateReading + 25);
    CheckMenuItemByTag(menu(QStringLiteral("Kan6")), m_context.settings.blankCellReading ? 111 : 112);
    CheckMenuItemByTag(menu(QStringLiteral("Kan7")), m_settings.timeSeconds ? 101 : 102);
    CheckMenuItemByTag(menu(QStringLiteral("hyojikeisikig")), 20 + m_settings.view);
    CheckMenuItemByTag(menu(QStringLiteral("show1")), 50 + m_context.settings.enlargementLevel);
    CheckMenuItemByTag(menu(QStringLiteral("show2")), 60 + m_context.settings.colourScheme);
}

void TASever_log_ViewF::GridSet()
{
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                      : QHeaderView::Fixed);
    paintColours(m_grid);
    enlargeGrid(m_grid);
    m_grid->setGridColumnCount(operationlog::kColumnCount);
    m_grid->setTitles(operationlog::kTitles.split(u','));
    // The kinds name columns 1 on; column 0 holds the row number.
    m_grid->setColumnKinds(operationlog::kFieldList.section(u',', 1));
    m_grid->setRowReader([this](int startColumn, int row) {
        // Speech is built from the cells the grid currently holds, so what is said matches what is
        // shown.
        return logRowSpeech(rowCells(row), startColumn, m_context.settings.dateReading, m_settings.timeSeconds);
    });
    const QString widths =
        GetColumnWidths(m_context, QStringLiteral("na,") + operationlog::kFieldList, operationlog::kWidthSection,
                        QStringLiteral("定義設定"), m_context.settings.enlargementLevel);
    {
        // While the widths are applied, m_applyingWidths is true, so the sectionResized handler
        // does not save them back. The rollback resets the flag when the block ends.
        const QScopedValueRollback<bool> applying(m_applyingWidths, true);
        for (int c = 0; c < operationlog::kColumnCount; ++c)
            m_grid->setColumnWidth(c, ZeroToDefault(StrToIntSafe(GetCommaItem(widths, c + 1)), 60));
    }
    // A width dragged with the mouse is kept as one typed in is.
    if (!m_widthsKept) {
        // Setting the flag makes the connection only once, even if GridSet runs again.
        m_widthsKept = true;
        connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // Only resizes made by the user are saved, and only while cell-width editing is on.
            if (m_applyingWidths || !m_context.settings.cellWidthMenu)
                return;
            SaveColumnWidth(m_context, operationlog::kWidthSection, QStringLiteral("na,") + operationlog::kFieldList,
                            QString::number(size), m_context.settings.enlargementLevel, column + 1);
        });
    }
}

QStringList TASever_log_ViewF::rowCells(int row) const
{
    // Data rows run from 1 to m_rowCount. Any other row, including every row of an empty period,
    // gives an empty list.
    if (m_rowCount == 0 || row < 1 || row > m_rowCount)
        return {};
    QStringList cells;
    for (int c = 0; c < operationlog::kColumnCount; ++c)
        cells << m_grid->cell(c, row);
    return cells;
}

void TASever_log_ViewF::DataHyoji(bool speak)
{
    std::shared_ptr<GridRowSource> source = queries().rows(DisplayPeriodFrom, DisplayPeriodTo);
    m_rowCount = source->rowCount();
    if (m_rowCount > 0) {
        m_grid->setRowSource(source);
    } else {
        m_grid->setRowSource(nullptr);
        // With no rows the grid gets no source and shows two cleared rows instead.
        m_grid->setGridRowCount(2);
        m_grid->clearContents();
    }
    m_grid->setTitles(operationlog::kTitles.split(u','));
    m_grid->setRecordCount(m_rowCount);
    // Each load puts the cursor at column 1, row 1.
    m_grid->setGridCursor(1, 1);
    setWindowTitle(logCaption(m_settings.view, DisplayPeriodFrom, DisplayPeriodTo, m_rowCount));
    if (speak)
        GridYmiage(windowTitle(), m_grid->gridColumn(), 1);
}

void TASever_log_ViewF::GridYmiage(const QString &prefix, int firstColumn, int row)
{
    VoiceQueue::current().Voice(
        prefix + u' '
        + logRowSpeech(rowCells(row), firstColumn, m_context.settings.dateReading, m_settings.timeSeconds));
}

void TASever_log_ViewF::GridUpDown(int key)
{
    // Works out the row the cursor will land on before the grid moves, since keyDown lets the grid
    // handle the key afterwards. At an edge the row stays put and an edge prefix is said. With 3
    // rows at row 3, Down says row 3 again with the bottom prefix. With no rows, qMax(1, 0) = 1
    // makes row 1 the bottom.
    int row = m_grid->gridRow();
    QString prefix;
    if (key == Qt::Key_Up) {
        if (row <= 1)
            prefix = QStringLiteral("ｳｴ ﾊｼ ");
        else
            --row;
    } else if (row >= qMax(1, m_rowCount)) {
        prefix = QStringLiteral("ｼﾀﾊｼ ");
    } else {
        ++row;
    }
    GridYmiage(prefix, m_grid->gridColumn(), row);
}

void TASever_log_ViewF::GridLeftRigth(int key)
{
    // Does the same for columns 0 to 7; an empty row says 登録なし.
    int column = m_grid->gridColumn();
    QString prefix;
    if (key == Qt::Key_Left) {
        if (column <= 0)
            prefix = QStringLiteral("ﾋﾀﾞﾘﾊｼ ");
        else
            --column;
    } else if (column >= operationlog::kColumnCount - 1) {
        prefix = QStringLiteral("ﾐｷﾞﾊｼ ");
    } else {
        ++column;
    }
    const QStringList cells = rowCells(m_grid->gridRow());
    VoiceQueue::current().Voice(prefix + u' '
                                + (cells.isEmpty() ? QStringLiteral("登録なし")
                                                   : logCellSpeech(cells, column, m_context.settings.dateReading)));
}

// Home and End go to the first and last column; with Ctrl to the first
// and last row too, which is then said whole.
void TASever_log_ViewF::GridHomeEnd(int key, bool ctrl)
{
    const bool home = key == Qt::Key_Home;
    const int column = home ? 0 : operationlog::kColumnCount - 1;
    // Without Ctrl the row stays where it is but is at least 1. Ctrl+End goes to the last data
    // row, or to row 1 when the period is empty.
    const int row = ctrl ? (home ? 1 : qMax(1, m_rowCount)) : qMax(1, m_grid->gridRow());
    m_grid->setGridCursor(column, row);
    const QString edge = home ? words::LeftEdge : words::RightEdge;
    if (ctrl) {
        // With Ctrl the row is said from the landing column, so Ctrl+Home says the whole row and
        // Ctrl+End only the operation column.
        GridYmiage(edge, column, row);
        return;
    }
    const QStringList cells = rowCells(row);
    VoiceQueue::current().Voice(edge
                                + (cells.isEmpty() ? QStringLiteral("登録なし")
                                                   : logCellSpeech(cells, column, m_context.settings.dateReading)));
}

bool TASever_log_ViewF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int key = event->key();
    // Only Shift, Ctrl and Alt are compared, so another modifier such as keypad does not stop a
    // match below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        const bool down = key == Qt::Key_PageDown;
        // Alt steps the enlargement, Ctrl sends tags 16/17, and no modifier sends 14/15. These
        // tags fall through to runListTag. Shift+Page goes on to closeAndHelpKeys.
        if (mods & Qt::AltModifier) {
            stepEnlargement(down ? 1 : -1);
            return true;
        }
        if (mods & Qt::ControlModifier) {
            HensyuCon(down ? 17 : 16);
            return true;
        }
        if (mods == Qt::NoModifier) {
            HensyuCon(down ? 15 : 14);
            return true;
        }
    }
    if (receiver == m_grid) {
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
            GridUpDown(key);
            // Returning false lets the grid move its own cursor. The speech has already been built
            // for the target cell.
            return false;
        }
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            GridLeftRigth(key);
            return false;
        }
        if (key == Qt::Key_Home || key == Qt::Key_End) {
            GridHomeEnd(key, mods & Qt::ControlModifier);
            // Home and End return true because setGridCursor has already moved the cursor.
            return true;
        }
    }
    return closeAndHelpKeys(event);
}

void TASever_log_ViewF::HensyuCon(int tag)
{
    StopSpeech();
    QString change;
    switch (tag) {
    case 18:
    case 19:
        // Tags 18 and 19 jump to the previous or next period that holds logged rows.
        Touroku_Hizuke_Move(tag == 18);
        return;
    case 101:
    case 102:
        // logsetsave changes both m_settings and the stored row, and checkMenus then checks the
        // new time item.
        logsetsave([seconds = tag == 101](LogViewSettings &s) { s.timeSeconds = seconds; });
        checkMenus();
        change = QStringLiteral("時間を") + (m_settings.timeSeconds ? QStringLiteral("時分秒") : QStringLiteral("時分"))
            + QStringLiteral("で読むに設定 ");
        break;
    case 103:
        columnWidth();
        return;
    case 111:
    case 112:
        m_context.settings.blankCellReading = tag == 111;
        checkMenus();
        // The blank-cell reading is saved with the client settings, not in the log settings row.
        SaveClientSettings(m_context);
        change = QStringLiteral("空白セルを")
            + (m_context.settings.blankCellReading ? QStringLiteral("読む") : QStringLiteral("読まない"))
            + QStringLiteral("に設定 ");
        break;
    case 999:
        close();
        return;
    default:
        // Every other tag goes to runListTag.
        runListTag(tag);
        return;
    }
    // Says the change, the title and the current row from the current column.
    GridYmiage(change + windowTitle(), m_grid->gridColumn(), m_grid->gridRow());
}

// ---- the shared Tags ----------------------------------------------------------

ListViewFields TASever_log_ViewF::listViewFields()
{
    // These are pointers into m_settings, so the shared list code changes the viewer's settings in
    // place.
    return {&m_settings.view, &m_settings.startWeekday, &m_settings.startMonth};
}

std::optional<int> TASever_log_ViewF::askJumpDate(int kind, const QString &)
{
    const QString t = kind == 1 ? QStringLiteral("日にち指定ジャンプ") : QStringLiteral("年月日指定ジャンプ");
    const QString y = kind == 1 ? QStringLiteral("数値") : QStringLiteral("日付");
    const std::optional<QString> answer = FormDispatcher::instance().open(
        InputParams{.formCaption = t, .labelCaption = t, .type = y, .keypress = QStringLiteral("0123456789-")});
    if (!answer)
        return std::nullopt;
    const int n = StrToIntSafe(*answer);
    // Kind 1 reads the answer as a day offset from DisplayPeriodFrom; the accepted keys include
    // '-'. An answer of "-3" gives three days before the period start. Any other kind takes the
    // answer as the date number itself.
    return kind == 1 ? YmdAddDays(DisplayPeriodFrom, n) : n;
}

void TASever_log_ViewF::viewChosen(int view)
{
    // The view is stored first, then the date-view menus are rebuilt around it.
    logsetsave([view](LogViewSettings &s) { s.view = view; });
    const MenuClickHandler click = [this](QAction *item) { HensyuCon(item->data().toInt()); };
    BuildDateViewMenus(QStringLiteral("1"), menuBar(), false, view, click);
}

void TASever_log_ViewF::listChanged(const ListChange &change)
{
    static const QStringList views = {QStringLiteral("日間表示"), QStringLiteral("週間表示"),
                                      QStringLiteral("月間表示"), QStringLiteral("年間表示")};
    QString text;
    switch (change.kind) {
    case ListChange::Unchanged:
        return;
    case ListChange::Period:
        DataHyoji(false);
        text = change.text;
        break;
    case ListChange::View:
        DataHyoji(false);
        // view runs from 1 to 4, hence the -1 to index the four names.
        text = views.value(m_settings.view - 1) + QStringLiteral("に変更");
        break;
    case ListChange::DateReading:
        text = dateReadingAnnouncement(m_context.settings.dateReading);
        break;
    case ListChange::Enlargement:
        text = enlargementAnnouncement(m_context.settings.enlargementLevel);
        // An enlargement change made by key says only the announcement, without re-reading the
        // row.
        if (change.byKey) {
            VoiceQueue::current().Voice(text);
            return;
        }
        break;
    case ListChange::Colours:
        text = colourAnnouncement(m_context.settings.colourScheme);
        break;
    }
    GridYmiage(text + windowTitle(), m_grid->gridColumn(), m_grid->gridRow());
}

void TASever_log_ViewF::Touroku_Hizuke_Move(bool up)
{
    const int found = up ? queries().previousDate(DisplayPeriodFrom) : queries().nextDate(DisplayPeriodTo);
    // previousDate and nextDate give 0 when no logged date exists beyond the period.
    if (found <= 0) {
        VoiceQueue::current().Voice(operationlog::kNoMore);
        return;
    }
    // The year view uses logYearPeriod so the period starts at the configured start month. The
    // other views get their range from GetPeriodRange.
    if (m_settings.view == 4)
        logYearPeriod(found, m_settings.startMonth, DisplayPeriodFrom, DisplayPeriodTo);
    else
        GetPeriodRange(m_settings.view, found, m_settings.startWeekday, DisplayPeriodTo, DisplayPeriodFrom,
                       m_settings.startMonth);
    DataHyoji();
}

void TASever_log_ViewF::logsetsave(const std::function<void(LogViewSettings &)> &change)
{
    // The change is applied to the in-memory settings first, then the same function is applied to
    // the stored text. The returned stored settings are not used.
    change(m_settings);
    queries().changeSettings(change);
}

void TASever_log_ViewF::columnWidth()
{
    // A negative column is clamped to 0 before its width is read.
    const int column = qMax(0, m_grid->gridColumn());
    const std::optional<QString> answer = FormDispatcher::instance().open(
                     InputParams{.formCaption = QStringLiteral("現在のセル幅変更"),
                                 .labelCaption = QStringLiteral("現在のセル幅"),
                                 .text = QString::number(m_grid->columnWidth(column)),
                                 .type = QStringLiteral("数値"),
                                 .keypress = QStringLiteral("1234567890"),
                                 .max = 500,
                                 .min = 50});
    if (!answer)
        return;
    const int width = StrToIntSafe(*answer);
    {
        // The flag stops the resize handler from saving as well. The width is saved once,
        // explicitly, just below.
        const QScopedValueRollback<bool> applying(m_applyingWidths, true);
        m_grid->setColumnWidth(column, width);
    }
    SaveColumnWidth(m_context, operationlog::kWidthSection, QStringLiteral("na,") + operationlog::kFieldList,
                    QString::number(width), m_context.settings.enlargementLevel, column + 1);
}

void registerOperationLogWindow()
{
    // Registers a factory under the kind サーバーログ一覧表, building the window with the dispatcher's
    // context.
    FormDispatcher::instance().registerForm(QStringLiteral("サーバーログ一覧表"),
                                            [] { return new TASever_log_ViewF(FormDispatcher::instance().context()); });
}

} // namespace quenlar
