/*
 * The appointment book window shows the appointments of one period in a SpokenGrid and runs every
 * menu item and key through HensyuCon by numeric Tag. Grid row r shows m_rows[r-1], and row 0
 * holds the column titles. Column 0 is "No", and each shown appointment field follows in
 * definition order. GridSet fixes the columns (m_fields, m_alignments, m_selectList) and must run
 * before DataHyoji, which queries AppointmentQueries for DisplayPeriodFrom..DisplayPeriodTo and
 * refills the grid, the row menus and the caption. Each setting a command changes is saved and
 * re-checked in the menus. The poll timer's notices reach noticeRead, and closing answers the
 * caller when a patient-scoped book wrote data.
 */
#include "appointments/AppointmentBookWindow.h"

#include "appointments/PostingChoiceWindow.h"
#include "appointments/AppointmentPosting.h"
#include "appointments/AppointmentRequests.h"
#include "core/data/ChangeNotices.h"
#include "core/data/FormRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>

namespace quenlar {

namespace {

// Names the dialog and keys the stored column widths, so SaveColumnWidth and GetColumnWidths must
// both use it with the same "No,"+m_selectList list.
const QString kFormName = QStringLiteral("YoteiF");

Dialogs &dialogs()
{
    return AppContext::instance().dialogs();
}

void openWindow(const QString &kind, const QString &text)
{
    FormDispatcher::instance().EtcFormOpen(kind, text);
}

} // namespace

// Menus are built before GridSet because GridSet sets add2g's visibility. The lists are loaded
// before the first DataHyoji so that list-coded cells can be resolved.
TYoteiF::TYoteiF(const AppointmentBookRequest &request, const WindowContext &context, QWidget *parent)
    : ListDialog(kFormName, QStringLiteral("予定"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowState(Qt::WindowMaximized);
    // Kept as a pointer to the poll's own timer, so recordCommand and closeEvent can stop and
    // restart polling around modal forms.
    Timer2 = &m_poll.timer();

    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("予定"));
    Grid1->setSpeaksMoves(false);   // the book announces its own moves
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);
    // Only a change of row refreshes the row menus; moving across the cells of one row leaves them
    // as they are.
    connect(Grid1, &SpokenGrid::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (row != previousRow)
                    updateRowMenus();
            });
    // Code-driven width changes also raise this signal. m_settingWidths is raised while
    // applyColumnWidths or Shift+F3 set widths, so those are not saved here a second time. The
    // stored index is column+1 to match the "No,"-prefixed key.
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Only a width the operator dragged is stored.
        if (!m_settingWidths && Grid1->horizontalHeader()->sectionResizeMode(column) == QHeaderView::Interactive
            && isVisible() && m_context.settings.cellWidthMenu)
            SaveColumnWidth(kFormName, QStringLiteral("No,") + m_selectList, QString::number(width),
                            m_context.settings.enlargementLevel, column + 1);
    });

    buildMenus();
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Grid1);

    // A book opened for quick extraction cannot open the patient (Ctrl+Enter, Tag 71).
    usersyosaig->setEnabled(!request.quickExtraction);
    LoadSingleEtcList(QStringLiteral("clist2"));
    LoadEtcLists();
    LoadMlistbLists(false);
    GridSet();

    m_patientId = request.patientId;
    m_scope = request.scope;
    // For a patient-scoped book, the caption name comes from the namae1 contact field. It stays
    // empty if the patient has no such field.
    if (m_patientId != 0) {
        for (const auto &[name, value] : AppointmentQueries(m_context.session).contactFields(1, m_patientId))
            if (name == u"namae1")
                m_patientName = value;
    }
    // The first period is built around today. DataHyoji(0) then puts the cursor on row 1.
    setPeriodAround(RunToday());
    m_poll.startWhenShared();
    DataHyoji(0);
    sejyututenkighyoji(1);
    speakCurrentRow(QString());
}

TYoteiF::~TYoteiF() = default;

// The Tag is stored in the action's data, where checkMenus reads it back. Every item, whatever
// menu it sits in, dispatches through HensyuCon.
QAction *TYoteiF::addItem(QMenu *menu, const QString &caption, int tag, const QString &name)
{
    QAction *action = menu->addAction(caption);
    action->setData(tag);
    if (!name.isEmpty())
        action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, tag] { HensyuCon(tag); });
    return action;
}

// View, enlargement, colour, weekday and month items come from DateViewMenuItems kinds 2 to 6, and
// the date menu comes from kind 1. AddkomokuSet0 must exist before rebuildQuickSearchMenu, and
// checkMenus runs last because it scans every action of the bar.
void TYoteiF::buildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    tenkig = addItem(file, TeigiGdat[1].windowTitle + QStringLiteral("に新規に転記"), 70, QStringLiteral("tenkig"));
    usersyosaig = addItem(file, QStringLiteral("患者を開く  Ctrl+Enter"), 71, QStringLiteral("usersyosaig"));
    sejyututenkig = addItem(file, QString(), 113, QStringLiteral("sejyututenkig"));
    knajyaopeng = addItem(file, QStringLiteral("患者情報なし"), 7, QStringLiteral("knajyaopeng"));
    ryosyug = addItem(file, QStringLiteral("領収書発行"), 114, QStringLiteral("ryosyug"));
    // The receipt item stays disabled until Space checks a row.
    ryosyug->setEnabled(false);
    addItem(file, QStringLiteral("終了(&X)"), 99, QStringLiteral("Exit1"));

    QMenu *edit = MainMenu1->addMenu(TeigiGdat[4].windowTitle + QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("Edit1"));
    addg = addItem(edit, QStringLiteral("データ追加(&A)\tF2"), 1, QStringLiteral("addg"));
    add2g = addItem(edit, QStringLiteral("追加時セルｺﾋﾟｰをする\tCtrl+F2"), 4, QStringLiteral("add2g"));
    teiseig = addItem(edit, QStringLiteral("データ訂正(&U)\tF3"), 2, QStringLiteral("teiseig"));
    addItem(edit, QStringLiteral("データ閲覧        ENTER"), 3, QStringLiteral("enterg"));
    gyocopyg = addItem(edit, QStringLiteral("行コピー\tCtrl+C"), 6, QStringLiteral("gyocopyg"));
    gyocopyg->setEnabled(false);

    hizukehen = MainMenu1->addMenu(QStringLiteral("日付操作(&J)"));
    hizukehen->setObjectName(QStringLiteral("hizukehen"));
    rebuildDateMenu();

    QMenu *show = MainMenu1->addMenu(QStringLiteral("表示(&V)"));
    show->setObjectName(QStringLiteral("show0"));
    // These items are checkable so that checkMenus can mark the choice in force within each Tag
    // group.
    auto addSpecs = [&](QMenu *menu, int kind) {
        for (const MenuItemEntry &entry : DateViewMenuItems(kind, m_context.settings.appointmentView, false)) {
            QAction *a = addItem(menu, entry.caption, entry.tag, entry.name);
            a->setCheckable(true);
        }
    };
    QMenu *views = show->addMenu(QStringLiteral("表示形式(&T)            Ctrl+F1"));
    views->setObjectName(QStringLiteral("hyojikeisikig"));
    addSpecs(views, 2);
    QMenu *levels = show->addMenu(QStringLiteral("拡大率切替(&K)          F6"));
    levels->setObjectName(QStringLiteral("show1"));
    addSpecs(levels, 5);
    QMenu *colours = show->addMenu(QStringLiteral("表示色変更(&C)"));
    colours->setObjectName(QStringLiteral("show2"));
    addSpecs(colours, 6);
    QMenu *weekdays = show->addMenu(QStringLiteral("週間表示の基準曜日(&W)"));
    weekdays->setObjectName(QStringLiteral("kijunyoubig"));
    addSpecs(weekdays, 3);
    QMenu *months = show->addMenu(QStringLiteral("年間表示の基準月(&C)"));
    months->setObjectName(QStringLiteral("SyukeiTukiHen"));
    addSpecs(months, 4);
    QMenu *calendar = show->addMenu(QStringLiteral("カレンダー(&C)"));
    addItem(calendar, QStringLiteral("えとカレンダー(&C)"), 37, QStringLiteral("calender1"));
    addItem(calendar, QStringLiteral("マイカレンダー編集(&E)"), 38, QStringLiteral("calender2"));
    QMenu *myCalendar = show->addMenu(QStringLiteral("マイカレンダーをタイトル表示(&T)"));
    myCalendar->setObjectName(QStringLiteral("mycalender0"));
    addItem(myCalendar, QStringLiteral("表示する"), 8, QStringLiteral("mycalender1"))->setCheckable(true);
    addItem(myCalendar, QStringLiteral("表示しない"), 9, QStringLiteral("mycalender2"))->setCheckable(true);
    // The item is only visible when width editing is on. Tag 200 tests that visibility, so
    // Shift+F3 does nothing otherwise.
    cellWg = addItem(show, QStringLiteral("現在のセル幅\tShift+F3"), 200, QStringLiteral("cellWg"));
    cellWg->setVisible(m_context.settings.cellWidthMenu);

    QMenu *settings = MainMenu1->addMenu(QStringLiteral("環境設定(&M)"));
    settings->setObjectName(QStringLiteral("kankyo0"));
    addItem(settings, QStringLiteral("定義設定(&D)"), 10, QStringLiteral("kankyo1"));
    QMenu *lists = settings->addMenu(QStringLiteral("各選択設定(&S)"));
    lists->setObjectName(QStringLiteral("selectset0"));
    BuildSelectionSettingsMenu(lists, [this](QAction *item) { SelectClick(item); });
    addItem(settings, QStringLiteral("休診日設定"), 5, QStringLiteral("kyusinSetF"));
    QMenu *reading = settings->addMenu(QStringLiteral("日付読み設定"));
    reading->setObjectName(QStringLiteral("Kan5"));
    addItem(reading, QStringLiteral("曜日も読む"), 26, QStringLiteral("kani1"))->setCheckable(true);
    addItem(reading, QStringLiteral("通常"), 27, QStringLiteral("kani2"))->setCheckable(true);
    addItem(reading, QStringLiteral("年は省く"), 28, QStringLiteral("kani3"))->setCheckable(true);
    QMenu *blank = settings->addMenu(QStringLiteral("空白のせるを読む"));
    blank->setObjectName(QStringLiteral("kuhakucellyomi0"));
    addItem(blank, QStringLiteral("読む"), 111, QStringLiteral("kuhakucellyomi1"))->setCheckable(true);
    addItem(blank, QStringLiteral("読まない"), 112, QStringLiteral("kuhakucellyomi2"))->setCheckable(true);
    addItem(settings, QStringLiteral("患者一覧時表示設定"), 90, QStringLiteral("N1"));
    AddkomokuSet0 = settings->addMenu(QStringLiteral("追加時の項目設定チェック"));
    AddkomokuSet0->setObjectName(QStringLiteral("AddkomokuSet0"));
    rebuildQuickSearchMenu();
    checkMenus();
}

// After the list editor reports a change, the lists are reloaded and the book is refilled on the
// same appointment. Either way the current row is spoken with the title as prefix.
void TYoteiF::SelectClick(QAction *item)
{
    StopSpeech();
    if (OpenListEditor(item)) {
        // The lists the book's cells name may have changed.
        LoadSingleEtcList(QStringLiteral("clist2"));
        LoadEtcLists();
        LoadMlistbLists(false);
        DataHyoji(currentYoteiid());
    }
    speakCurrentRow(windowTitle());
}

// The menu is cleared before it is refilled, so calling this again does not duplicate the items.
void TYoteiF::rebuildDateMenu()
{
    hizukehen->clear();
    for (const MenuItemEntry &entry : DateViewMenuItems(1, m_context.settings.appointmentView, false))
        addItem(hizukehen, entry.caption, entry.tag, entry.name);
}

// Passes each field of patient definition 1 as a (field name, title) pair in definition order. The
// helper picks the searchable ones and marks those named in the saved selection.
QList<appointmentbook::QuickSearchItem> TYoteiF::quickSearchItems() const
{
    QList<std::pair<QString, QString>> fields;
    for (const mmc &field : TeigiGdat[1].fields)
        fields << std::pair{field.fieldName, FieldTitle(field)};
    return appointmentbook::quickSearchItems(fields, m_context.settings.appointmentSearchFields);
}

// Rebuilt after each toggle, so the checks always follow appointmentSearchFields.
void TYoteiF::rebuildQuickSearchMenu()
{
    AddkomokuSet0->clear();
    for (const appointmentbook::QuickSearchItem &item : quickSearchItems()) {
        QAction *action = addItem(AddkomokuSet0, item.caption, item.tag, item.name);
        action->setCheckable(true);
        action->setChecked(item.checked);
    }
}

// Each setting maps to the Tag of its item by a fixed offset. For example, appointmentView 3
// checks Tag 23 and unchecks 21, 22 and 24, and startMonth 4 checks Tag 42. Checkable items whose
// Tag lies outside every group, such as the quick-search items 75 to 80, are left alone.
void TYoteiF::checkMenus()
{
    const TKihon &settings = m_context.settings;
    const QList<int> checked = {settings.dateReading + 25,
                                settings.blankCellReading ? 111 : 112,
                                settings.enlargementLevel + 50,
                                settings.colourScheme + 60,
                                settings.appointmentView + 20,
                                settings.startWeekday + 30,
                                settings.startMonth + 38,
                                settings.myCalendar ? 8 : 9};
    // Groups of Tags whose items are checked one at a time.
    const QList<std::pair<int, int>> groups = {{26, 28}, {111, 112}, {51, 58}, {61, 68}, {21, 24}, {31, 36}, {39, 50}, {8, 9}};
    for (QAction *action : MainMenu1->findChildren<QAction *>()) {
        if (!action->isCheckable())
            continue;
        const int tag = action->data().toInt();
        for (const auto &[low, high] : groups)
            if (tag >= low && tag <= high)
                action->setChecked(checked.contains(tag));
    }
}

// Client settings are written under this computer's setting name from the startup record.
void TYoteiF::saveSettings()
{
    SaveClientSettings(m_context.startup.computerSettingName);
}

// m_cellCopy is tested before the shown check, so a hidden copy field still enables cell copy.
// m_nameColumn is namae1's grid column (1 for the first shown field), or 0 when namae1 is not
// shown.
void TYoteiF::GridSet()
{
    m_nameColumn = 0;
    m_cellCopy = false;
    m_fields.clear();
    m_alignments.clear();
    QStringList names;
    QStringList titles{QStringLiteral("No")};
    for (const mmc &field : TeigiGdat[4].fields) {
        m_cellCopy = m_cellCopy || field.copy;
        if (!field.shown)
            continue;
        m_fields << AppointmentField{field.fieldName, field.controlCode};
        m_alignments << field.alignment;
        names << field.fieldName;
        titles << FieldTitle(field);
        if (field.fieldName == u"namae1")
            m_nameColumn = int(m_fields.size());
    }
    // The key list always ends with timeline and gikoku1, even when they are hidden. For example,
    // shown "namae1,memo" gives "namae1,memo,timeline,gikoku1". With no shown fields it starts as
    // ",timeline", and the leading comma is then removed.
    m_selectList = names.join(u',');
    if (!m_selectList.contains(QLatin1String("timeline")))
        m_selectList += QStringLiteral(",timeline");
    if (!m_selectList.contains(QLatin1String("gikoku1")))
        m_selectList += QStringLiteral(",gikoku1");
    if (m_selectList.startsWith(u','))
        m_selectList.remove(0, 1);
    m_titleList = titles.join(u',');
    Grid1->clear();
    Grid1->setColumnCount(int(m_fields.size()) + 1);
    Grid1->setRowCount(1);
    Grid1->setTitles(titles);
    Grid1->setColumnKinds(names.join(u','));
    Grid1->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                     : QHeaderView::Fixed);
    applyColumnWidths();
    enlargeGrid(Grid1);
    paintColours(Grid1);
    add2g->setVisible(m_cellCopy);
}

// Item c+1 of the stored list is column c's width, because the list starts at the No column. A
// missing or non-positive width falls back to 60. The rollback guard keeps sectionResized from
// saving these widths.
void TYoteiF::applyColumnWidths()
{
    const QScopedValueRollback<bool> setting(m_settingWidths, true);
    const QString widths = GetColumnWidths(QStringLiteral("No,") + m_selectList, kFormName, settingkey::Definition,
                                           m_context.settings.enlargementLevel);
    for (int c = 0; c < Grid1->columnCount(); ++c) {
        const int width = StrToIntSafe(GetCommaItem(widths, c + 1));
        Grid1->setColumnWidth(c, width > 0 ? width : 60);
    }
}

// Re-reads the period and rebuilds every cell, then puts the cursor on the first row whose yoteiid
// is targetYoteiid. With 0, or no match, it goes to row 1. Row checks are reset, since the rows
// are rewritten, so copy and receipt go disabled.
void TYoteiF::DataHyoji(int targetYoteiid)
{
    AppointmentQueries queries(m_context.session);
    QStringList shown;
    for (const AppointmentField &f : m_fields)
        shown << f.name;
    // The scope is matched on its exact text; any other scope shows all patients' appointments.
    const bool onlyPatient = m_scope == QStringLiteral("特定患者のみ");
    m_rows = queries.appointments({shown, DisplayPeriodFrom, DisplayPeriodTo, m_patientId, onlyPatient});
    m_rowCount = int(m_rows.size());
    const int columns = int(m_fields.size()) + 1;
    Grid1->clearContents();
    // One row is kept even when the period is empty.
    Grid1->setRowCount(qMax(1, m_rowCount));
    // The rows' texts go to the grid at once; the ids of list-coded cells
    // and of each row's date after them.
    appointmentbook::CellTexts texts(m_fields, m_context.settings.weekdayWithDates);
    QList<QStringList> cells;
    cells.reserve(m_rowCount);
    struct CellId {
        int column, row, id;
    };
    QList<CellId> ids;
    int target = 0;
    for (int r = 1; r <= m_rowCount; ++r) {
        const AppointmentRow &row = m_rows.at(r - 1);
        // Only the first match counts, and a target below 1 never matches.
        if (target == 0 && targetYoteiid >= 1 && row.yoteiid == targetYoteiid)
            target = r;
        QStringList rowCells;
        rowCells.reserve(columns);
        rowCells << QString::number(r);
        for (int c = 1; c < columns; ++c) {
            int listId = 0;
            // row.values is indexed like m_fields. QList::value gives an empty string where a row
            // has fewer values.
            rowCells << texts.text(c - 1, row.values.value(c - 1), listId);
            if (listId > 0)
                ids << CellId{c, r, listId};
        }
        // Column 1 carries each row's timeline date as its id, whatever field that column shows.
        if (columns > 1)
            ids << CellId{1, r, row.timeline};
        cells << std::move(rowCells);
    }
    Grid1->gridModel()->setRowTexts(0, cells);
    for (const CellId &id : ids)
        SetGridCellId(Grid1, id.column, id.row, id.id);
    // Column 0 right-aligned, the others by 並び of their field.
    Grid1->gridModel()->setColumnAlignment(0, int(Qt::AlignRight | Qt::AlignVCenter));
    for (int c = 1; c < columns; ++c)
        Grid1->gridModel()->setColumnAlignment(c, int(m_alignments.value(c - 1) == 1   ? Qt::AlignLeft | Qt::AlignVCenter
                                                      : m_alignments.value(c - 1) == 2 ? Qt::AlignCenter
                                                                                       : Qt::AlignRight | Qt::AlignVCenter));
    Grid1->setRecordCount(m_rowCount);
    // Text is hidden only when the setting turns it off and there are rows to hide.
    Grid1->setTextHidden(!m_context.settings.textShown && m_rowCount > 0);
    // The current column is kept, clamped at 0 when the grid has none.
    Grid1->setGridCursor(qMax(0, Grid1->gridColumn()), target > 0 ? target : 1);
    m_checkedCount = 0;
    teiseig->setEnabled(m_rowCount > 0);
    add2g->setEnabled(m_rowCount > 0);
    gyocopyg->setEnabled(false);
    ryosyug->setEnabled(false);
    updateRowMenus();

    // The closed-day remark only exists in day view (view 1), where the period is a single day.
    m_remark = m_context.settings.appointmentView == 1 ? queries.closedDayRemark(DisplayPeriodFrom) : QString();
    appointmentbook::CaptionParts parts;
    parts.patientName = m_patientName;
    parts.windowTitle = TeigiGdat[4].windowTitle;
    parts.periodText = FormatPeriodText(m_context.settings.appointmentView, DisplayPeriodFrom, DisplayPeriodTo);
    parts.closedDayRemark = m_remark;
    parts.myCalendar = appointmentbook::myCalendarText(
        AD4->programFolder(), DisplayPeriodFrom, m_context.settings.myCalendar, m_context.settings.appointmentView);
    parts.rowCount = m_rowCount;
    parts.productName = m_context.startup.productName;
    setWindowTitle(appointmentbook::caption(parts));
}

// Grid rows 1..m_rowCount map to m_rows indexes 0..m_rowCount-1. Any other row, including every
// row of an empty book, gives -1.
int TYoteiF::currentIndex() const
{
    const int row = Grid1->gridRow();
    return row >= 1 && row <= m_rowCount ? row - 1 : -1;
}

// 0 when no appointment row is current, so DataHyoji then falls back to row 1.
int TYoteiF::currentYoteiid() const
{
    const int index = currentIndex();
    return index >= 0 ? m_rows.at(index).yoteiid : 0;
}

// Posting to a new patient (Tag 70) is offered only for a row that has no patient (kkid 0).
void TYoteiF::updateRowMenus()
{
    const int index = currentIndex();
    const bool hasPatient = index >= 0 && m_rows.at(index).kkid != 0;
    tenkig->setEnabled(m_rowCount > 0 && index >= 0 && !hasPatient);
    sejyututenkighyoji(Grid1->gridRow());
}

// The name is read from the shown namae1 cell, so it is empty when that column is hidden. The
// posting caption is rebuilt even while the item is disabled.
void TYoteiF::sejyututenkighyoji(int row)
{
    const bool hasPatient = row >= 1 && row <= m_rowCount && m_rows.at(row - 1).kkid != 0;
    const QString name = m_nameColumn > 0 && row >= 1 ? Grid1->cell(m_nameColumn, row) : QString();
    knajyaopeng->setEnabled(hasPatient);
    knajyaopeng->setText(hasPatient && !name.isEmpty() ? name + QStringLiteral("さんの詳細情報を開く")
                                                       : QStringLiteral("患者情報なし"));
    sejyututenkig->setEnabled(hasPatient);
    sejyututenkig->setText(name + QStringLiteral("さんの") + TeigiGdat[3].windowTitle + QStringLiteral("に転記 "));
}

void TYoteiF::speakCurrentRow(const QString &prefix)
{
    SpeakGridRow(prefix + windowTitle(), Grid1, 1, Grid1->columnKinds(), m_rowCount, Grid1->gridRow());
}

// Finds the grid column of a field by name. A hidden field gives an empty string, and so do
// gikoku1, gikoku2 or namae1 when they are not shown.
QString TYoteiF::cellOfField(int row, const QString &field) const
{
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields.at(c).name == field)
            return Grid1->cell(c + 1, row);
    return QString();
}

// ---- commands ---------------------------------------------------------------

void TYoteiF::HensyuCon(int tag)
{
    // Each command starts with speaking on and an empty announcement. A case may set m_changeText
    // to be spoken as the prefix of the current row, or switch speaking off. Exit returns before
    // anything is spoken.
    StopSpeech();
    m_changeText.clear();
    m_speakAfterCommand = true;
    // Sunday comes first. Tag 33 stores startWeekday 3 and announces character 2, the third of the
    // list.
    static const QString weekdayWords = QStringLiteral("日月火水木金土");
    switch (tag) {
    case 1: case 2: case 3: case 4:
        recordCommand(tag);
        break;
    case 5:
        FormDispatcher::instance().open(ClosedDaysRequest{});
        break;
    case 6:
        copyCheckedRows();
        break;
    case 7: {
        const int index = currentIndex();
        if (index < 0)
            break;
        // After the patient window, the book refills on the id its answer gives.
        if (const auto answer = FormDispatcher::instance().open(appointmentbook::viewPatientRequest(m_rows.at(index).kkid)))
            DataHyoji(answer->id);
        break;
    }
    case 8: case 9:
        m_context.settings.myCalendar = tag == 8;
        saveSettings();
        checkMenus();
        DataHyoji(currentYoteiid());
        m_changeText = QStringLiteral("マイカレンダーをタイトル表示するに")
                       + (tag == 8 ? QStringLiteral(" ﾁｪｯｸ ") : QStringLiteral(" ﾁｪｯｸ　ﾅｼ "));
        break;
    case 10:
        // The grid is laid out again only when the definitions were stored. GridSet must come
        // before DataHyoji, which reads m_fields.
        if (FormDispatcher::instance().open(FieldDefinitionRequest{4}) == WriteAnswer::Stored) {
            GridSet();
            DataHyoji(0);
        }
        break;
    case 18: case 19:
        Touroku_Hizuke_Move(tag == 19);
        break;
    case 31: case 32: case 33: case 34: case 35: case 36:
        m_context.settings.startWeekday = tag - 30;
        saveSettings();
        checkMenus();
        // The period is worked out again around its current start with the new base weekday.
        setPeriodAround(DisplayPeriodFrom);
        m_changeText = QStringLiteral("基準曜日 ") + weekdayWords.mid(tag - 31, 1) + QStringLiteral("曜日 ");
        DataHyoji(0);
        break;
    case 37:
        openWindow(QStringLiteral("カレンダー"), QString());
        break;
    case 38:
        // The calendar file is written from the template when missing, then opened.
        ShellOpenWithParams(appointmentbook::ensureMyCalendarFile(AD4->programFolder()), {});
        break;
    case 70:
        postToNewPatient();
        break;
    case 71: {
        const int index = currentIndex();
        if (index < 0)
            break;
        // The same appointment stays current after the data table closes with an answer.
        if (FormDispatcher::instance().open(DataTableRequest{m_rows.at(index).kkid}))
            DataHyoji(m_rows.at(index).yoteiid);
        break;
    }
    case 90:
        FormDispatcher::instance().open(AppointmentListSettingsRequest{});
        break;
    case 99:
        close();
        return;
    case 111: case 112:
        m_context.settings.blankCellReading = tag == 111;
        saveSettings();
        checkMenus();
        m_changeText = QStringLiteral("空白セルを") + (tag == 111 ? QStringLiteral("読む") : QStringLiteral("読まない"))
                       + QStringLiteral("に設定 ");
        break;
    case 113:
        postToTreatment();
        break;
    case 114:
        receipts();
        break;
    case 200: {
        if (!cellWg->isVisible()) {
            m_speakAfterCommand = false;
            break;
        }
        const int column = Grid1->gridColumn();
        int width = Grid1->columnWidth(column);
        // The column's title (row 0) and its current width are offered. Only a confirmed input
        // changes width.
        if (controlWidthinput(Grid1->cell(column, 0), QString::number(width), width)) {
            {
                // The guard stops sectionResized from saving; the explicit save below stores the
                // width once under the same key.
                const QScopedValueRollback<bool> setting(m_settingWidths, true);
                Grid1->setColumnWidth(column, width);
            }
            SaveColumnWidth(kFormName, QStringLiteral("No,") + m_selectList, QString::number(width),
                            m_context.settings.enlargementLevel, column + 1);
        }
        break;
    }
    case 75: case 76: case 77: case 78: case 79: case 80:
        // The toggled selection is saved, and the menu is rebuilt so its checks follow it.
        m_context.settings.appointmentSearchFields = appointmentbook::toggleQuickSearch(quickSearchItems(), tag);
        saveSettings();
        rebuildQuickSearchMenu();
        break;
    default:
        // Tags 39 to 50 are months 1 to 12; for example, Tag 42 sets startMonth 4 and announces
        // "基準月 4月".
        if (tag >= 39 && tag <= 50) {
            m_context.settings.startMonth = tag - 38;
            saveSettings();
            checkMenus();
            setPeriodAround(DisplayPeriodFrom);
            m_changeText = QStringLiteral("基準月 ") + QString::number(tag - 38) + QStringLiteral("月 ");
            DataHyoji(0);
        } else {
            // Tags not handled here go to the shared list code, which reports back through
            // listChanged and askJumpDate.
            runListTag(tag);
        }
        break;
    }
    if (m_speakAfterCommand && isVisible())
        speakCurrentRow(m_changeText);
}

// Tags: 1 add, 2 correct, 3 view, 4 add with cell copy. Only an add works with no current row.
void TYoteiF::recordCommand(int tag)
{
    const int index = currentIndex();
    if (tag != 1 && index < 0)
        return;
    // A correction is refused silently when the row's timeline date fails the check.
    if (tag == 2 && !AD4->nendojikokuchk(m_rows.at(index).timeline, false)) {
        m_speakAfterCommand = false;
        return;
    }
    int date = 0;
    int idno = 0;
    int kkid = 0;
    if (tag == 1) {
        kkid = m_patientId;
        // In day view a new appointment starts on the shown day; otherwise date stays 0.
        if (m_context.settings.appointmentView == 1)
            date = DisplayPeriodFrom;
    } else {
        idno = m_rows.at(index).yoteiid;
        kkid = m_rows.at(index).kkid;
    }
    const int keep = currentYoteiid();
    // Polling stops while the modal form is open. It restarts only when AD4->mode() is above 0.
    Timer2->stop();
    // The answer of this form alone: the new appointment's id, or that one was written.
    std::optional<int> written;
    auto openForm = [&](RecordRequest request) {
        request.date = date;
        if (const auto answer = FormDispatcher::instance().open(request))
            written = answer->id;
    };
    // An add for a patient-scoped book is prefilled with that patient's contact fields. An add
    // without a patient goes to the quick-extraction form instead.
    if (tag == 1 && kkid > 0) {
        openForm(
            appointmentbook::addForPatientRequest(kkid, AppointmentQueries(m_context.session).contactFields(1, kkid)));
    } else if (tag == 2 || tag == 3) {
        openForm(appointmentbook::correctOrViewRequest(tag, idno, kkid));
    } else if (tag == 4) {
        openForm(appointmentbook::addWithCopyRequest(idno, m_cellCopy));
    } else {
        written = FormDispatcher::instance().open(appointmentbook::simpleExtractionRequest(date));
    }
    if (AD4->mode() > 0)
        Timer2->start();
    const bool ok = written.has_value();
    // Makes closeEvent answer the caller true.
    if (ok && m_patientId > 0)
        m_patientChanged = true;
    // A cancelled add keeps the appointment the cursor was on.
    DataHyoji(ok && (tag == 1 || tag == 4) ? *written : (ok ? idno : keep));
    sejyututenkighyoji(Grid1->gridRow());
}

// Works only on a row without a patient. The new-patient form is prefilled from the appointment's
// contact fields (kind 4), and the new patient's id is then written into the appointment.
void TYoteiF::postToNewPatient()
{
    const int index = currentIndex();
    if (index < 0 || m_rows.at(index).kkid != 0)
        return;
    const int yoteiid = m_rows.at(index).yoteiid;
    AppointmentQueries queries(m_context.session);
    const auto answer =
        FormDispatcher::instance().open(appointmentbook::postToNewPatientRequest(queries.contactFields(4, yoteiid)));
    if (!answer || answer->id <= 0)
        return;
    if (queries.setPatient(yoteiid, answer->id) != WriteAnswer::Stored) {
        // The patient is stored; the appointment it was made from is gone.
        dialogs().message(words::DeletedElsewhere, words::Confirm);
        DataHyoji(0);
        return;
    }
    DataHyoji(yoteiid);
    // The row now has a patient, so posting to a new patient is no longer offered.
    tenkig->setEnabled(false);
}

void TYoteiF::postToTreatment()
{
    const int index = currentIndex();
    if (index < 0 || m_rows.at(index).kkid == 0)
        return;
    // Kept as a copy, so the ids used after the modal window do not depend on m_rows.
    const AppointmentRow row = m_rows.at(index);
    // The stored date of the appointment, whatever form its cell shows.
    const int date = row.timeline > 0 ? row.timeline : 0;
    AppointmentQueries queries(m_context.session);
    const int karteid = queries.latestChiefComplaint(row.kkid);
    const int r = index + 1;
    // The times are "gikoku1;gikoku2" from the shown cells; a hidden gikoku2 gives "10:00;".
    const QString times = cellOfField(r, QStringLiteral("gikoku1")) + u';' + cellOfField(r, QStringLiteral("gikoku2"));
    bool posted = false;
    // With an existing chief complaint the posting choice window decides. Without one, a chief
    // complaint and then a treatment are added directly.
    if (karteid > 0) {
        FormCall call;
        TYoyakutenkibtnF *choice = nullptr;
        {
            // The window is built inside the scope so that it answers into call. A missing answer
            // counts as not posted.
            FormCallScope scope(call);
            choice = new TYoyakutenkibtnF(row.kkid, karteid, row.yoteiid, times, date);
        }
        FormDispatcher::showModalAndWait(choice);
        posted = call.answer<bool>().value_or(false);
    } else {
        posted = appointmentposting::addChiefComplaintThenTreatment(row.kkid, row.yoteiid, times, false, date);
    }
    if (!posted)
        return;
    // The form linked the treatment to the appointment in its own commit.
    DataHyoji(row.yoteiid);
}

// A row counts as checked when its number cell contains a C. Each cell is paired with its column
// title from row 0. The message reports m_checkedCount together with the copied text.
void TYoteiF::copyCheckedRows()
{
    QList<appointmentbook::CopiedRow> copied;
    for (int r = 1; r <= m_rowCount; ++r) {
        if (!Grid1->cell(0, r).contains(u'C'))
            continue;
        appointmentbook::CopiedRow row;
        row.numberCell = Grid1->cell(0, r);
        for (int c = 1; c < Grid1->columnCount(); ++c)
            row.cells << std::pair{Grid1->cell(c, 0), Grid1->cell(c, r)};
        copied << row;
    }
    const QString text =
        appointmentbook::copiedRowsText(m_context.settings.appointmentView == 1 ? DisplayPeriodFrom : 0, copied);
    QGuiApplication::clipboard()->setText(text);
    dialogs().message(QString::number(m_checkedCount) + QStringLiteral("件の予約をコピーしました") + QStringLiteral("\r\n")
                          + text,
                      words::Confirm);
}

// Each checked row gives its shown namae1 cell (empty when hidden) and its timeline date.
void TYoteiF::receipts()
{
    QList<std::pair<QString, int>> items;
    for (int r = 1; r <= m_rowCount; ++r)
        if (Grid1->cell(0, r).contains(u'C'))
            items << std::pair{cellOfField(r, QStringLiteral("namae1")), m_rows.at(r - 1).timeline};
    FormDispatcher::instance().open(appointmentbook::receiptRequest(items));
}

// ---- the shared Tags ----------------------------------------------------------

ListViewFields TYoteiF::listViewFields()
{
    // The shared list code changes these three settings in place through the pointers.
    return {&m_context.settings.appointmentView, &m_context.settings.startWeekday, &m_context.settings.startMonth};
}

// For kind 1 the typed number is a day offset from the period's start, so -3 goes three days back.
// For other kinds the number is returned as typed.
std::optional<int> TYoteiF::askJumpDate(int kind, const QString &)
{
    const std::optional<QString> typed =
        FormDispatcher::instance().open(InputParams::parse(appointmentbook::dateJumpText(kind)));
    if (!typed)
        return std::nullopt;
    const int answer = StrToIntSafe(*typed);
    return kind == 1 ? YmdAddDays(DisplayPeriodFrom, answer) : answer;
}

void TYoteiF::listChanged(const ListChange &change)
{
    static const QStringList viewWords = {QStringLiteral("にっかん"), QStringLiteral("週間"), QStringLiteral("月間"),
                                          QStringLiteral("年間")};
    switch (change.kind) {
    case ListChange::Unchanged:
        // A jump given up says nothing; the choice in force says the row.
        if (change.tag >= 11 && change.tag <= 13)
            m_speakAfterCommand = false;
        return;
    case ListChange::Period:
        m_changeText = change.text;
        DataHyoji(0);
        return;
    case ListChange::View:
        // views are numbered from 1, so view 2 gives "週間表示 ". A view outside 1 to 4 gives only "表示
        // ".
        m_changeText = viewWords.value(m_context.settings.appointmentView - 1) + QStringLiteral("表示 ");
        DataHyoji(0);
        return;
    case ListChange::DateReading:
        m_changeText = dateReadingAnnouncement(m_context.settings.dateReading);
        return;
    case ListChange::Enlargement: {
        // A change made by key is spoken at once through AD4->Voice. A change from the menu is
        // spoken before the row after the command.
        const QString text = enlargementAnnouncement(m_context.settings.enlargementLevel) + u' ';
        if (change.byKey)
            AD4->Voice(text);
        else
            m_changeText = text;
        return;
    }
    case ListChange::Colours:
        m_changeText = colourAnnouncement(m_context.settings.colourScheme);
        return;
    }
}

// Ctrl+Up/Down (Tags 18 and 19) look for the nearest date with appointments before or after the
// shown period, limited to the patient under "特定患者のみ". A result of 0 only sets the announcement,
// leaving the period as it was.
void TYoteiF::Touroku_Hizuke_Move(bool down)
{
    const bool onlyPatient = m_scope == QStringLiteral("特定患者のみ");
    const int found = AppointmentQueries(m_context.session)
                          .adjacentDate(down, DisplayPeriodFrom, DisplayPeriodTo, onlyPatient ? m_patientId : 0);
    if (found == 0) {
        m_changeText = QStringLiteral("これより先はありません");
        return;
    }
    // Both bounds move to the period of the current view that contains found.
    appointmentbook::periodOfFoundDate(m_context.settings.appointmentView, found, m_context.settings.startWeekday,
                                       m_context.settings.startMonth, DisplayPeriodFrom, DisplayPeriodTo);
    DataHyoji(0);
}

// ---- the mailbox ------------------------------------------------------------

void TYoteiF::noticeRead(const QString &mailbox)
{
    switch (appointmentbook::pollAction(mailbox)) {
    case appointmentbook::PollAction::Select:
        LoadSingleEtcList(QStringLiteral("clist2"));
        LoadEtcLists();
        DataHyoji(currentYoteiid());
        if (m_context.settings.noticeSpeech)
            say(QStringLiteral("選択データ更新"));
        break;
    case appointmentbook::PollAction::Appointment: {
        // A notice names the appointment or the date it concerns; a
        // deleted appointment names neither, so the book refreshes then.
        int date = appointmentbook::noticeDate(mailbox);
        // The book refills when the date falls in the shown period, when a deletion names no date,
        // or when the id is one of the shown rows.
        const int id = parseChangeNotice(mailbox).id;
        if (date == 0 && id > 0)
            date = AppointmentQueries(m_context.session).appointmentDate(id);
        const bool deleted = mailbox.contains(QStringLiteral("削除"));
        if ((date >= DisplayPeriodFrom && date <= DisplayPeriodTo) || (deleted && date == 0)
            || m_rows.end() != std::find_if(m_rows.begin(), m_rows.end(),
                                            [id](const AppointmentRow &r) { return id > 0 && r.yoteiid == id; })) {
            DataHyoji(currentYoteiid());
            if (m_context.settings.noticeSpeech)
                say(QStringLiteral("データ更新"));
        }
        break;
    }
    case appointmentbook::PollAction::PatientDeleted: {
        // Rows of a patient deleted elsewhere lose their patient: the
        // book must neither show nor post to them.
        const int kkid = appointmentbook::noticeDeletedPatient(mailbox);
        // The patient's own name is cleared from the caption when the deleted patient is the one
        // the book was opened for.
        if (kkid == m_patientId
            || std::any_of(m_rows.begin(), m_rows.end(), [kkid](const AppointmentRow &r) { return r.kkid == kkid; })) {
            if (kkid == m_patientId)
                m_patientName.clear();
            DataHyoji(currentYoteiid());
            if (m_context.settings.noticeSpeech)
                say(QStringLiteral("データ更新"));
        }
        break;
    }
    case appointmentbook::PollAction::Restore:
        // The restore message is shown with polling held, then the book is refilled.
        m_poll.holdWhile([this] {
            tellRestoreOnce([this] {
                dialogs().message(QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。"), words::Confirm);
            });
        });
        // The data were replaced: appointments shown may be gone.
        DataHyoji(currentYoteiid());
        break;
    case appointmentbook::PollAction::None:
        break;
    }
}

// ---- keys -------------------------------------------------------------------

bool TYoteiF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool alt = mods & Qt::AltModifier;
    // Ctrl and Shift count only without Alt. plain means that none of the three is held.
    const bool ctrl = !alt && (mods & Qt::ControlModifier);
    const bool shift = !alt && (mods & Qt::ShiftModifier);
    const bool plain = !alt && !ctrl && !shift;
    const QString kinds = Grid1->columnKinds();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        HensyuCon(ctrl ? 71 : 3);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_F1:
        if (ctrl) {
            // Ctrl+F1 steps through the views: view 1 gives Tag 22, view 2 gives 23, view 3 gives
            // 24, and view 4 wraps to 21.
            HensyuCon(m_context.settings.appointmentView % 4 + 21);
        } else {
            ShowTopicHelp(helpTopic());
            speakCurrentRow(QString());
        }
        return true;
    case Qt::Key_F2:
        HensyuCon(ctrl ? 4 : 1);
        return true;
    case Qt::Key_F3:
        HensyuCon(shift ? 200 : 2);
        return true;
    case Qt::Key_F6:
        stepEnlargement(1);
        return true;
    case Qt::Key_Space:
        if (m_rowCount > 0) {
            QString status;
            // Space toggles the current row's check, shows the status in the caption, and enables
            // copy and receipts while any row is checked.
            ToggleRowCheck(Grid1, m_checkedCount, 4, status, m_rowCount);
            setWindowTitle(status);
            gyocopyg->setEnabled(m_checkedCount > 0);
            ryosyug->setEnabled(m_checkedCount > 0);
        }
        return true;
    case Qt::Key_C:
        if (ctrl) {
            // Ctrl+C is consumed even with nothing checked.
            if (m_checkedCount > 0)
                HensyuCon(6);
            return true;
        }
        return false;
    case Qt::Key_J:
        if (ctrl) {
            HensyuCon(12);
            return true;
        }
        return false;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool up = event->key() == Qt::Key_PageUp;
        if (alt)
            stepEnlargement(up ? -1 : 1);
        else
            HensyuCon((up ? 14 : 15) + (ctrl ? 2 : 0));
        return true;
    }
    case Qt::Key_Home:
        // Ctrl+Shift+Home is Tag 13. Any other Home falls through to the corner speech with the
        // key still Home.
        if ((mods & Qt::ControlModifier) && (mods & Qt::ShiftModifier)) {
            HensyuCon(13);
            return true;
        }
        [[fallthrough]];
    case Qt::Key_End:
        SpeakGridCorner(ctrl ? ModifierCtrl : ModifierNone, event->key() == Qt::Key_Home ? KeyHome : KeyEnd,
                        Grid1->columnCount() - 1, Grid1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrl) {
            HensyuCon(event->key() == Qt::Key_Up ? 18 : 19);
            return true;
        }
        // Only a plain move in the grid is spoken. Returning false lets the grid move the cursor
        // itself.
        if (plain && receiver == Grid1)
            SpeakRowAfterMove(QString(), Grid1, event->key() == Qt::Key_Up ? KeyUp : KeyDown, kinds, m_rowCount);
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (receiver == Grid1)
            SpeakCellAfterMove(QString(), Grid1, event->key() == Qt::Key_Left ? KeyLeft : KeyRight, kinds,
                               m_rowCount);
        return false;
    default:
        return false;
    }
}

void TYoteiF::closeEvent(QCloseEvent *event)
{
    Timer2->stop();
    // The caller gets true only when a patient-scoped book wrote an appointment.
    if (m_patientId >= 1 && m_patientChanged)
        answerCaller(true);
    ListDialog::closeEvent(event);
}

} // namespace quenlar
