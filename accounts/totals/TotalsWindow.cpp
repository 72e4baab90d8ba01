/*
 * Shows one totals result in a spoken grid and turns menu items and keys into commands that change
 * the kind, order, detail, view or period and then rebuild the result. A menu item's Tag, mapped
 * by commandOf, goes to hensyu, which changes the state, rechecks the menus and calls
 * HizukeCaphionHyoji. That call builds the totals under a progress dialog and, only on success,
 * replaces m_result, m_fieldList, the title and the grid through GridSet and then DataHyoji.
 * Commands hensyu does not handle go to runListTag.
 */
#include "accounts/totals/TotalsWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/SelectionLists.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/ListExports.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/WorkProgress.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// Also part of sectionName, so stored column widths are kept per totals kind.
const QString kFormName = QStringLiteral("SyukeiViewF");
// viewChosen sets this title back on the views submenu.
const QString kViewsCaption = QStringLiteral("表示形式(&T)    Ctrl+F1");

// commandOf and findChild go by the object name, so menus that share Tags can be told apart.
QMenu *addSubmenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(name);
    return menu;
}

} // namespace

TSyukeiViewF::TSyukeiViewF(const TotalsRequest &request, const WindowContext &context, QWidget *parent)
    : ListDialog(kFormName, QStringLiteral("集計"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowState(Qt::WindowMaximized);
    // A kind outside 1 to 3, such as 0 or 4, opens the patient totals.
    m_kind = request.kind >= 1 && request.kind <= 3 ? request.kind : 1;
    m_detailKind = 1;
    m_sortOrder = 1;
    // A stored view outside 1 to 4 is reset to 1 before the menus are built from it.
    if (m_context.settings.totalsView < 1 || m_context.settings.totalsView > 4)
        m_context.settings.totalsView = 1;

    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("集計"));
    Grid1->setSpeaksMoves(false);   // the window says its own moves
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Grid1->verticalHeader()->setVisible(false);
    // The width is stored with the field list, the enlargement level and a 1-based column number;
    // m_settingWidths is true while the window sets widths itself.
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Only a width the operator dragged is stored.
        if (!m_settingWidths && isVisible() && m_context.settings.cellWidthMenu && !m_fieldList.isEmpty())
            SaveColumnWidth(sectionName(), m_fieldList, QString::number(width), m_context.settings.enlargementLevel,
                            column + 1);
    });

    // buildMenus creates MainMenu1, so it must run before the layout takes it as menu bar.
    buildMenus();
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Grid1);

    // The period and the lists are set before the first build at the end, which reads
    // DisplayPeriodFrom and DisplayPeriodTo and turns item and staff ids into list texts.
    setPeriodAround(RunToday());
    paintColours(Grid1);
    LoadEtcLists();
    LoadMlistbLists(false);
    HizukeCaphionHyoji(QString());
}

TSyukeiViewF::~TSyukeiViewF() = default;

int TSyukeiViewF::commandOf(const QAction *item)
{
    // addItem gives each item its menu as parent; a parent that is no QMenu gives an empty name,
    // and the Tag passes unchanged.
    const auto *menu = qobject_cast<const QMenu *>(item->parent());
    return totals::menuCommand(menu ? menu->objectName() : QString(), item->data().toInt());
}

void TSyukeiViewF::buildMenus()
{
    // Each item keeps its Tag in data and, when triggered, sends its command and text to hensyu,
    // which says the text with several changes.
    const MenuClickHandler click = [this](QAction *item) { hensyu(commandOf(item), item->text()); };
    auto addItem = [&](QMenu *menu, const QString &caption, int tag) {
        auto *item = new QAction(caption, menu);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [click, item] { click(item); });
        menu->addAction(item);
        return item;
    };

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    csvg = addItem(file, QStringLiteral("CSV書き出し"), 1);
    addItem(file, QStringLiteral("書き出し先フォルダを開く"), 2);
    addItem(file, QStringLiteral("終了(&X)"), 10);

    hizukehen = MainMenu1->addMenu(QStringLiteral("日付操作(&J)"));
    hizukehen->setObjectName(QStringLiteral("hizukehen"));
    syubetu0 = MainMenu1->addMenu(QStringLiteral("集計種別"));
    syubetu0->setObjectName(QStringLiteral("syubetu0"));

    QMenu *show = MainMenu1->addMenu(QStringLiteral("表示(&V)"));
    show->setObjectName(QStringLiteral("show0"));
    hyojikeisikig = addSubmenu(show, QStringLiteral("hyojikeisikig"), kViewsCaption);
    addSubmenu(show, QStringLiteral("show1"), QStringLiteral("拡大率切替(&K)          F6"));
    addSubmenu(show, QStringLiteral("show2"), QStringLiteral("表示色変更(&C)"));
    kijunyoubig = addSubmenu(show, QStringLiteral("kijunyoubig"), QStringLiteral("週間表示の基準曜日(&W)"));
    SyukeiTukiHen = addSubmenu(show, QStringLiteral("SyukeiTukiHen"), QStringLiteral("年間表示の基準月(&C)"));
    syukeisyug = addSubmenu(show, QStringLiteral("syukeisyug"), QStringLiteral("集計種別"));
    addItem(syukeisyug, QStringLiteral("施術"), 43);
    addItem(syukeisyug, QStringLiteral("施術詳細"), 44);
    sort0 = addSubmenu(show, QStringLiteral("sort0"), QStringLiteral("並び替え"));
    addItem(sort0, QStringLiteral("フリガナ順"), 40);
    addItem(sort0, QStringLiteral("金額の高い順"), 41);
    addItem(sort0, QStringLiteral("来院回数の多い順"), 42);

    QMenu *settings = MainMenu1->addMenu(QStringLiteral("環境設定(&M)"));
    QMenu *reading = addSubmenu(settings, QStringLiteral("Kan5"), QStringLiteral("日付読み設定"));
    addItem(reading, QStringLiteral("曜日も読む"), 26);
    addItem(reading, QStringLiteral("通常"), 27);
    addItem(reading, QStringLiteral("年は省く"), 28);

    BuildDateViewMenus(QString(), MainMenu1, true, m_context.settings.totalsView, click);
    BuildAggregationMenu(syubetu0, click);
    showKindMenus();
    hizukehen->setEnabled(m_context.settings.totalsView < 5);
    // checkMenus runs last so it finds the items the two builders above have added.
    checkMenus();
}

void TSyukeiViewF::rebuildDateMenu()
{
    const MenuClickHandler click = [this](QAction *item) { hensyu(commandOf(item), item->text()); };
    BuildDateViewMenus(QStringLiteral("1"), MainMenu1, true, m_context.settings.totalsView, click);
}

void TSyukeiViewF::showKindMenus()
{
    // Sort orders apply only to patients, detail kinds only to items.
    sort0->menuAction()->setVisible(m_kind == 1);
    syukeisyug->menuAction()->setVisible(m_kind == 2);
}

// Each setting maps to its item by the offset hensyu takes off: sort order 1 is Tag 40, date
// reading 1 Tag 26, kind 1 Tag 30, detail 1 Tag 43, view n Tag n+20, weekday n n+30, month n n+38.
void TSyukeiViewF::checkMenus()
{
    // Each submenu checks its own items, so the Tags one menu shares with another never mix.
    CheckMenuItemByTag(sort0, m_sortOrder + 39);
    CheckMenuItemByTag(findChild<QMenu *>(QStringLiteral("Kan5")), m_context.settings.dateReading + 25);
    CheckMenuItemByTag(findChild<QMenu *>(QStringLiteral("show1")), m_context.settings.enlargementLevel + 50);
    CheckMenuItemByTag(findChild<QMenu *>(QStringLiteral("show2")), m_context.settings.colourScheme + 60);
    CheckMenuItemByTag(hyojikeisikig, m_context.settings.totalsView + 20);
    CheckMenuItemByTag(kijunyoubig, m_context.settings.startWeekday + 30);
    CheckMenuItemByTag(SyukeiTukiHen, m_context.settings.startMonth + 38);
    CheckMenuItemByTag(syubetu0, m_kind + 29);
    CheckMenuItemByTag(syukeisyug, m_detailKind + 42);
}

void TSyukeiViewF::saveSettings()
{
    SaveClientSettings(m_context.startup.computerSettingName);
}

QString TSyukeiViewF::sectionName() const
{
    // Kind 2 gives 2_SyukeiViewF.
    return QString::number(m_kind) + u'_' + kFormName;
}

bool TSyukeiViewF::isTotalsRow(int row) const
{
    // With four data rows, grid row 5 is the totals row; without data, no row is.
    return dataRows() > 0 && row == dataRows() + 1;
}

// ---- the result -------------------------------------------------------------

void TSyukeiViewF::HizukeCaphionHyoji(const QString &text)
{
    // Built first: a failing statement or a cancel leaves the grid as it was.
    TotalsResult result;
    {
        // The progress dialog lives in its own block, so it is finished or cancelled before the
        // grid is touched; a cancel changes nothing else.
        WorkProgress progress(QStringLiteral("集計"));
        try {
            result = BuildTotals(m_context.session, m_kind, DisplayPeriodFrom, DisplayPeriodTo, m_sortOrder,
                                 m_detailKind, progress.step());
        } catch (const WorkCancelled &) {
            progress.cancelled();
            return;
        }
        progress.finish();
    }
    const QString caption = totals::caption(m_kind, m_context.settings.totalsView, DisplayPeriodFrom, DisplayPeriodTo);
    setWindowTitle(caption);
    m_result = std::move(result);
    // The comma-joined field list keys the stored widths and gives the grid its column kinds.
    m_fieldList = m_result.fields.join(u',');
    GridSet();
    DataHyoji();
    say(text.isEmpty() ? caption : text + u' ' + caption);
}

void TSyukeiViewF::GridSet()
{
    // Widths set while the grid is rebuilt are not stored; the flag is restored when the function
    // returns.
    const QScopedValueRollback<bool> setting(m_settingWidths, true);
    Grid1->clearSpans();
    Grid1->clear();
    Grid1->setRowCount(1);
    // Columns can be dragged only while the cell width menu setting is on.
    Grid1->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    // Without amount fields the grid keeps one empty cell to stand on.
    Grid1->setColumnCount(qMax(1, int(m_result.titles.size())));
    Grid1->setTitles(m_result.titles.isEmpty() ? QStringList{QString()} : m_result.titles);
    Grid1->setColumnKinds(m_fieldList);
    applyColumnWidths();
}

void TSyukeiViewF::applyColumnWidths()
{
    const QScopedValueRollback<bool> setting(m_settingWidths, true);
    // Width n of the stored comma list is for column n-1; a missing or non-positive width gives
    // 60.
    const QString widths = m_fieldList.isEmpty()
        ? QString()
        : GetColumnWidths(m_fieldList, sectionName(), settingkey::Definition, m_context.settings.enlargementLevel);
    for (int c = 0; c < Grid1->columnCount(); ++c) {
        const int width = StrToIntSafe(GetCommaItem(widths, c + 1));
        Grid1->setColumnWidth(c, width > 0 ? width : 60);
    }
}

void TSyukeiViewF::DataHyoji()
{
    // Grid row r holds result row r and is model row r-1, as row 0 holds the titles; without data
    // rows one empty row stays.
    const int rows = dataRows();
    const int columns = int(m_result.fields.size());
    Grid1->setRowCount(rows > 0 ? rows + 1 : 1);
    auto fill = [&](int row, const QStringList &cells) {
        for (int c = 0; c < columns; ++c) {
            Grid1->setCell(c, row, cells.value(c));
            Grid1->gridModel()->setValue(row - 1, c, Qt::TextAlignmentRole,
                                         int(totals::isRightAligned(m_result.fields.at(c))
                                                 ? Qt::AlignRight | Qt::AlignVCenter
                                                 : Qt::AlignLeft | Qt::AlignVCenter));
        }
    };
    for (int r = 1; r <= rows; ++r)
        fill(r, m_result.rows.at(r - 1));
    if (rows > 0) {
        fill(rows + 1, m_result.totalsRow);
        // Only the label merges: equal neighbouring labels (the patients'
        // label over three columns) span, equal totals stay apart.
        int start = 0;
        // Runs of equal labels merge: the patients' three 患者別合計 cells close at c=3 as one span of
        // 3, two different item headings give runs of 1 and no span, and the staff label is a run
        // of 1.
        for (int c = 1; c <= m_result.labelColumns; ++c) {
            if (c < m_result.labelColumns && m_result.totalsRow.value(c) == m_result.totalsRow.value(start))
                continue;
            if (c - start > 1)
                Grid1->setSpan(rows, start, 1, c - start);
            start = c;
        }
    }
    Grid1->setRecordCount(rows);
    enlargeGrid(Grid1);
    // The column is clamped because the new result may have fewer columns: column 6 goes to 3 when
    // four remain; the cursor goes back to the first data row.
    Grid1->setGridCursor(qBound(0, Grid1->gridColumn(), Grid1->columnCount() - 1), 1);
    // CSV export is offered only with data rows.
    csvg->setEnabled(rows > 0);
}

// ---- commands ---------------------------------------------------------------

void TSyukeiViewF::hensyu(int command, const QString &caption)
{
    // Commands: 1 CSV, 2 export folder, 10 close, 25 period dialog, 26 to 28 date reading, 30 to
    // 32 kind, 40 to 42 sort order, 43 and 44 detail kind, 131 to 137 start weekday, 151 to 162
    // start month. Each case that breaks out rechecks the menus and rebuilds, saying text before
    // the caption.
    StopSpeech();
    QString text;
    switch (command) {
    case 1:
        exportCsv();
        return;
    case 2:
        ShellOpen(GetSpecialFolder(5));
        return;
    case 10:
        close();
        return;
    case 25: {
        const std::optional<PeriodAnswer> period = FormDispatcher::instance().open(PeriodRequest{});
        // A dialog given up, or an end of 0 or less, leaves the period and the grid as they are.
        if (!period || period->from <= 0 || period->to <= 0)
            return;
        const int from = period->from;
        const int to = period->to;
        // The jumps step whole views; they wait until another view is chosen.
        hizukehen->setEnabled(false);
        DisplayPeriodFrom = from;
        DisplayPeriodTo = to;
        break;
    }
    case 26: case 27: case 28:
        // Tag 27 gives date reading 2.
        m_context.settings.dateReading = command - 25;
        text = caption;
        break;
    case 30: case 31: case 32:
        m_kind = command - 29;
        showKindMenus();
        // Clearing the field list means a width dragged before the new result arrives is not
        // stored under the new kind's section, even when the build is cancelled.
        m_fieldList.clear();
        text = caption;
        break;
    case 40: case 41: case 42:
        m_sortOrder = command - 39;
        text = caption;
        break;
    case 43: case 44:
        m_detailKind = command - 42;
        text = caption;
        break;
    default:
        // Command 133 gives start weekday 3 and 154 start month 4; the setting is saved and the
        // period is set again around its current start.
        if (command > totals::StartWeekdayCommand && command <= totals::StartWeekdayCommand + 7) {
            m_context.settings.startWeekday = command - totals::StartWeekdayCommand;
            text = QStringLiteral("基準曜日 ") + caption;
        } else if (command > totals::StartMonthCommand && command <= totals::StartMonthCommand + 12) {
            m_context.settings.startMonth = command - totals::StartMonthCommand;
            text = QStringLiteral("基準月 ") + caption;
        } else {
            // These commands are not rebuilt or rechecked here.
            runListTag(command, caption);
            return;
        }
        saveSettings();
        setPeriodAround(DisplayPeriodFrom);
        break;
    }
    checkMenus();
    HizukeCaphionHyoji(text);
}

// ---- the shared Tags ----------------------------------------------------------

ListViewFields TSyukeiViewF::listViewFields()
{
    // Pointers to the view, start weekday and start month settings, so writes through them change
    // this window's own settings.
    return {&m_context.settings.totalsView, &m_context.settings.startWeekday, &m_context.settings.startMonth};
}

std::optional<int> TSyukeiViewF::askJumpDate(int kind, const QString &)
{
    // Both jumps take a date here.
    const QString caption = kind == 1 ? QStringLiteral("日にち指定ジャンプ") : QStringLiteral("年月日指定ジャンプ");
    // The current period start is offered; only a non-empty all-digit answer such as 20240601
    // comes back, and 2024/6/1 gives none.
    const std::optional<QString> answer = FormDispatcher::instance().open(InputParams{
        .formCaption = caption, .labelCaption = caption, .text = QString::number(DisplayPeriodFrom), .type = QStringLiteral("日付")});
    if (answer && !answer->isEmpty() && IsAllDigits(*answer))
        return StrToIntSafe(*answer);
    return std::nullopt;
}

void TSyukeiViewF::viewChosen(int)
{
    // A chosen view makes the date jumps usable again after the period dialog turned them off.
    rebuildDateMenu();
    hizukehen->setEnabled(true);
    hyojikeisikig->setTitle(kViewsCaption);
}

void TSyukeiViewF::listChanged(const ListChange &change)
{
    switch (change.kind) {
    case ListChange::Unchanged:
        // A jump given up still shows the period again.
        if (change.tag >= 11 && change.tag <= 13)
            HizukeCaphionHyoji(QString());
        return;
    case ListChange::Period:
        // The change's text is said before the new caption.
        HizukeCaphionHyoji(change.text);
        return;
    case ListChange::View:
        HizukeCaphionHyoji(QString());
        return;
    // A new date reading is neither rebuilt nor spoken here.
    case ListChange::DateReading:
        return;
    case ListChange::Enlargement:
        say(enlargementAnnouncement(m_context.settings.enlargementLevel) + QStringLiteral("に変更 "));
        return;
    case ListChange::Colours:
        say(colourAnnouncement(m_context.settings.colourScheme));
        return;
    }
}

void TSyukeiViewF::exportCsv()
{
    // Without data rows nothing is asked; the chooser starts in the folder command 2 opens.
    if (dataRows() == 0)
        return;
    QString file = GetSpecialFolder(5);
    if (!AppContext::instance().fileChooser().chooseSaveFile(QStringLiteral("名前を付けて保存"),
                                                             QStringLiteral("Csv files (*.csv *.CSV)"), file)
        || file.isEmpty())
        return;
    // report becomes report.csv; a name with an extension is kept.
    file = totals::csvFileName(file);
    Dialogs &dialogs = AppContext::instance().dialogs();
    if (WriteCsvFile(file, totals::csvLines(m_result)))
        dialogs.message(file + QStringLiteral("に書き出しを完了しました。"), words::Confirm);
    else
        dialogs.message(QStringLiteral("書き出しができませんでした"), words::Confirm);
}

// ---- speech of the grid -------------------------------------------------------

void TSyukeiViewF::Ymiage(const QString &prefix, int row, int startColumn)
{
    if (dataRows() == 0) {
        say(prefix + words::NoRecords);
        return;
    }
    say(prefix + u' ' + totals::rowSpeech(m_result, m_kind, row, startColumn));
}

void TSyukeiViewF::UpDown(int key)
{
    // keyDown returns false, so the grid makes the move itself; this only says the row it is
    // heading for, and on the first or last row the same row is read after the edge word.
    const int current = Grid1->gridRow();
    const int last = Grid1->gridRowCount() - 1;
    QString prefix;
    int target = current;
    if (key == KeyUp) {
        if (current <= 1)
            prefix = words::TopEdge;
        else
            target = current - 1;
    } else {
        if (current >= last)
            prefix = words::BottomEdge;
        else
            target = current + 1;
    }
    Ymiage(prefix, target, Grid1->gridColumn());
}

void TSyukeiViewF::LeftRigth(int key)
{
    if (dataRows() == 0) {
        say(words::NoRecords);
        return;
    }
    const int row = Grid1->gridRow();
    const int current = Grid1->gridColumn();
    const int last = Grid1->columnCount() - 1;
    // The patients' totals row has one label cell over its first three columns.
    const int label = m_kind == 1 && isTotalsRow(row) ? m_result.labelColumns : 1;
    QString prefix;
    int target = current;
    // With the three-column label, Left from columns 1 to 3 goes to 0 and Right from 0 to 2 goes
    // to 3; on other rows label is 1, so both move one column.
    if (key == KeyLeft) {
        if (current == 0)
            prefix = words::LeftEdge;
        else
            target = current - 1 < label ? 0 : current - 1;
    } else if (current < label) {
        target = label;
    } else if (current >= last) {
        prefix = words::RightEdge;
    } else {
        target = current + 1;
    }
    // The title in row 0 is said before the cell.
    say(prefix + Grid1->cell(target, 0) + u' ' + Grid1->cell(target, row));
}

bool TSyukeiViewF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods & Qt::AltModifier;
    // Ctrl and Shift count only without Alt, so plain means no Alt, Ctrl or Shift.
    const bool ctrl = !alt && (mods & Qt::ControlModifier);
    const bool shift = !alt && (mods & Qt::ShiftModifier);
    const bool plain = !alt && !ctrl && !shift;
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F1:
        if (ctrl) {
            // Ctrl+F1 steps to the next view through its Tag: view 1 gives 22 (view 2), view 4
            // gives 21 (view 1).
            hensyu(m_context.settings.totalsView % 4 + 21, QString());
        } else if (plain) {
            ShowTopicHelp(helpTopic());
        }
        return true;
    case Qt::Key_F6:
        stepEnlargement(1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool up = event->key() == Qt::Key_PageUp;
        if (alt)
            stepEnlargement(up ? -1 : 1);
        else if (!shift)
            hensyu((up ? 14 : 15) + (ctrl ? 2 : 0), QString());
        return true;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        SpeakGridCorner(gridModifier(mods), event->key() == Qt::Key_Home ? KeyHome : KeyEnd,
                        Grid1->columnCount() - 1, Grid1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Up and Down speak only without modifiers and only on the grid; false leaves the move to
        // the grid.
        if (plain && receiver == Grid1)
            UpDown(event->key() == Qt::Key_Up ? KeyUp : KeyDown);
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (receiver == Grid1)
            LeftRigth(event->key() == Qt::Key_Left ? KeyLeft : KeyRight);
        return false;
    default:
        return false;
    }
}

} // namespace quenlar
