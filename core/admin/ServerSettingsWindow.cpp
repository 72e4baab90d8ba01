/*
 * TSeverSet1F is the "サーバー設定" window: a page list on the left and a page area that showPage
 * rebuilds for each of five pages. Those pages are the password edits, the client grid, the
 * login-user grid, the time-range grid and the fiscal-lock date and choice. Grid pages hold their
 * rows in m_rows; the fill functions fill it and renderGrid draws it. Edits change m_rows and the
 * state column, and 登録 (tag 3) runs pageSave, which writes the current page through
 * ServerSettingsQueries or LoginUserQueries. Menu items are kept by tag in m_items, and the
 * visibility of 登録 is the editing state. Focus changes are spoken through eventFilter and
 * m_returnSpeech, and m_silent mutes them while controls are removed or the window closes.
 */
#include "core/admin/ServerSettingsWindow.h"

#include "core/admin/LoginUserForm.h"
#include "core/admin/LoginUserQueries.h"
#include "core/admin/LoginUserRequest.h"
#include "core/admin/NewPasswordDialog.h"
#include "core/admin/ServerSettingsQueries.h"
#include "core/data/FormRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/InputChecks.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QSqlRecord>

namespace quenlar {

namespace {

Dialogs &dialogs() { return AppContext::instance().dialogs(); }

const QString kDone = QStringLiteral("完了");

} // namespace

ServerSettingsQueries TSeverSet1F::queries() const
{
    // A fresh query object is built per call from the session and this computer's settings name;
    // it carries nothing between calls.
    return ServerSettingsQueries(m_context.session, m_context.startup.computerSettingName);
}

TSeverSet1F::TSeverSet1F(const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("SeverSet1F"), QStringLiteral("サーバー設定"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("サーバー設定"));
    buildMenus();

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    m_pageList = new QListWidget(central);
    m_pageList->setObjectName(QStringLiteral("severlist"));
    m_pageList->setAccessibleName(QStringLiteral("設定項目"));
    m_pageList->setFixedWidth(200);
    QFont listFont = m_pageList->font();
    listFont.setPixelSize(20);
    m_pageList->setFont(listFont);
    m_pageList->addItems(serversettings::pageNames());
    m_pageArea = new QWidget(central);
    layout->addWidget(m_pageList);
    layout->addWidget(m_pageArea, 1);
    setCentralWidget(central);

    // The time settings are read once here into m_context.settings. The time-range and fiscal
    // pages are later shown from these copies, not read again from the database.
    const ServerTimeSettings times = queries().timeSettings();
    m_context.settings.timeSettingsText = times.ranges.join(QStringLiteral("\r\n"));
    m_context.settings.fiscalLockOn = times.lockOn;
    m_context.settings.fiscalLockFrom = times.fiscalDate;

    SettingsRows rows(m_context.session, m_context.startup.computerSettingName);
    ensureLoginUserBlock(rows);
    // The definitions are loaded before any page is shown, because the users page builds its
    // columns from TeigiGdat[6].
    TeigiDataSet(QStringLiteral("6"), SettingsRows::ownRowCondition(), QStringLiteral("memo1"),
                 {settingkey::Definition, m_context.startup.computerSettingName});

    const bool autoOn = queries().autoUpdateOn();
    m_autoOn->setChecked(autoOn);
    m_autoOff->setChecked(!autoOn);

    // The first page is shown before currentRowChanged is connected, so setting the current row
    // does not rebuild it a second time.
    showPage(0);
    m_pageList->setCurrentRow(0);
    connect(m_pageList, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    watchFocus(m_pageList);
    m_pageList->setFocus();
}

TSeverSet1F::~TSeverSet1F() = default;

// Every control passed here reports its focus events to this window's eventFilter, which is what
// speaks entries.
void TSeverSet1F::watchFocus(QWidget *control) { control->installEventFilter(this); }

void TSeverSet1F::say(const QString &text)
{
    m_returnSpeech.say(text);
}

bool TSeverSet1F::eventFilter(QObject *watched, QEvent *event)
{
    const bool in = event->type() == QEvent::FocusIn;
    // Only FocusIn and FocusOut are handled, and none at all while m_silent is set.
    if (m_silent || (!in && event->type() != QEvent::FocusOut))
        return SpokenMainWindow::eventFilter(watched, event);
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    auto *control = static_cast<QWidget *>(watched);
    if (!in) {
        // Losing focus to another window is noted by m_returnSpeech, so the return can be handled
        // by back() below.
        if (reason == Qt::ActiveWindowFocusReason)
            m_returnSpeech.away();
        return SpokenMainWindow::eventFilter(watched, event);
    }
    // The focus coming back from a menu is no entry: the chosen command
    // speaks for itself, and 閉じる must leave nothing said after it. Back
    // from another window, the entry is said once the command that opened
    // it has ended, unless that command said where the operator is.
    const bool back = reason == Qt::ActiveWindowFocusReason;
    const bool speak = !back && reason != Qt::MenuBarFocusReason && reason != Qt::PopupFocusReason;
    enterControl(control, speak);
    if (back)
        m_returnSpeech.back(control, [this](QWidget *c) { enterControl(c, true); });
    return SpokenMainWindow::eventFilter(watched, event);
}

void TSeverSet1F::enterControl(QWidget *control, bool speak)
{
    // The grid, the page edits with the lock choice, and the page list each have their own entry
    // handling; the page list only resets the menus.
    if (control == m_grid)
        gridEnter(speak);
    else if (m_edits.contains(qobject_cast<QLineEdit *>(control)) || (m_lockCombo && control == m_lockCombo))
        ControlEnter(control, speak);
    else if (control == m_pageList)
        updateMenus();
}

void TSeverSet1F::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    // Each item stores its tag as data, takes an optional shortcut, is kept in m_items and calls
    // fileclk with the tag. The tags are 1 add, 2 correct, 3 save, 4 delete, 99 close, 10
    // definitions, 5 database log, 30 input width.
    auto item = [this](QMenu *menu, const QString &caption, int tag, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        m_items.insert(tag, a);
        connect(a, &QAction::triggered, this, [this, tag] { fileclk(tag); });
        return a;
    };
    item(file, QStringLiteral("追加"), 1, QKeySequence(Qt::Key_F2));
    item(file, QStringLiteral("訂正"), 2, QKeySequence(Qt::Key_F3));
    item(file, QStringLiteral("登録"), 3, QKeySequence(Qt::Key_F5));
    item(file, QStringLiteral("削除"), 4);
    // キャンセル is not kept in m_items. setEditing shows and hides it together with 登録, and it calls
    // ESC1Click.
    m_cancel = file->addAction(QStringLiteral("キャンセル　ESC"));
    connect(m_cancel, &QAction::triggered, this, [this] { ESC1Click(); });
    item(file, QStringLiteral("閉じる(&X)"), 99);

    QMenu *set = menuBar()->addMenu(QStringLiteral("設定"));
    item(set, QStringLiteral("定義設定"), 10);
    item(set, QStringLiteral("データベースログ参照"), 5);
    QAction *same = set->addAction(QStringLiteral("クライアントの定義設定を同じにする"));
    connect(same, &QAction::triggered, this, [this] { teigihenkogClick(); });
    QMenu *autoMenu = set->addMenu(QStringLiteral("別のパソコンから自動更新"));
    m_autoOn = autoMenu->addAction(QStringLiteral("する"));
    m_autoOff = autoMenu->addAction(QStringLiteral("しない"));
    // The two choices are checkable but not grouped; jidokosinclisk checks one and unchecks the
    // other.
    for (QAction *a : {m_autoOn, m_autoOff})
        a->setCheckable(true);
    connect(m_autoOn, &QAction::triggered, this, [this] { jidokosinclisk(1); });
    connect(m_autoOff, &QAction::triggered, this, [this] { jidokosinclisk(2); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("表示"));
    m_enlargement = view->addMenu(QStringLiteral("拡大率切替(&K)"));
    // Eight levels are built. Level 1 is "(0)標準" and level n is "(n-1)拡大n-1", so level 3 reads
    // "(2)拡大2".
    for (int level = 1; level <= 8; ++level) {
        QAction *a = m_enlargement->addAction(level == 1 ? QStringLiteral("(0)標準")
                                                         : QStringLiteral("(%1)拡大%1").arg(level - 1));
        a->setCheckable(true);
        a->setData(level);
        connect(a, &QAction::triggered, this, [this, level] { kakudaiClick(level); });
    }
    // The width item appears only while the cellWidthMenu setting is on.
    item(view, QStringLiteral("入力幅変更"), 30)->setVisible(m_context.settings.cellWidthMenu);
}

QAction *TSeverSet1F::menuItem(int tag) const { return m_items.value(tag); }

// Whatever shows or hides tag 3 also changes whether the window counts as having unsaved edits;
// saving and closeEvent both rely on this.
bool TSeverSet1F::editing() const { return m_items.value(3)->isVisible(); }

QLineEdit *TSeverSet1F::pageEdit(int index) const { return m_edits.value(index); }

QString TSeverSet1F::fieldOfColumn(int column) const { return m_columns.fields.value(column); }

// ---- pages ----------------------------------------------------------------

void TSeverSet1F::ListBoxClick()
{
    const int selected = m_pageList->currentRow();
    // A row of -1, meaning no selection, and the page already shown are ignored.
    if (selected < 0 || selected == m_page)
        return;
    showPage(selected);
    // The grid pages name themselves with their count; the others have
    // nothing to count, so the page reached is said by its name.
    if (selected == serversettings::Passwords || selected == serversettings::TimeRanges
        || selected == serversettings::FiscalLock)
        say(serversettings::pageNames().value(selected));
}

void TSeverSet1F::clearPage()
{
    // The controls being deleted would otherwise raise focus events that get spoken.
    m_silent = true;   // no focus speech while the controls go
    for (QObject *child : m_pageArea->children())
        if (child->isWidgetType())
            delete child;
    // Every page pointer is cleared along with the widgets, so nothing refers to a deleted
    // control.
    delete m_pageArea->layout();
    m_labels.clear();
    m_edits.clear();
    m_widthControl = nullptr;
    m_grid = nullptr;
    m_lockCombo = nullptr;
    m_rows.clear();
    m_columns = {};
    m_silent = false;
}

void TSeverSet1F::showPage(int page)
{
    // m_page is set before the page is built, because the fill functions and menu checks read it.
    m_page = page;
    clearPage();
    if (page == serversettings::Passwords)
        severpassset();
    else if (page == serversettings::FiscalLock)
        nendomatuLock();
    else
        GridAddset(page);
    // Every page starts out of edit mode. Enlargement applies only to the client and user grids,
    // and 定義設定 only to the users page.
    setEditing(false);
    m_enlargement->setEnabled(page == serversettings::Clients || page == serversettings::Users);
    m_items.value(10)->setVisible(page == serversettings::Users);
}

void TSeverSet1F::setEditing(bool on, bool lockList)
{
    m_items.value(3)->setVisible(on);
    m_cancel->setVisible(on);
    // The page list is disabled only while editing with lockList, so the page cannot change under
    // unsaved edits.
    m_pageList->setEnabled(!(on && lockList));
    if (!on) {
        // Leaving edit mode hides add, correct and delete as well; gridEnter shows them again on
        // the next entry into the grid.
        for (int tag : {1, 2, 4})
            m_items.value(tag)->setVisible(false);
    }
}

void TSeverSet1F::updateMenus()
{
    // From the page list, correct is hidden, save follows the editing state and add is offered
    // only on the users page.
    m_items.value(2)->setVisible(false);
    m_items.value(3)->setVisible(editing());
    m_items.value(1)->setVisible(m_page == serversettings::Users);
}

void TSeverSet1F::severpassset()
{
    const QStringList captions = {QStringLiteral("コンピュータ名"), QStringLiteral("設定パスワード"),
                                  QStringLiteral("起動パスワード")};
    const QStringList names = {QStringLiteral("pcedit"), QStringLiteral("setpassedit"), QStringLiteral("kidopassedit")};
    QFont font = m_pageArea->font();
    font.setPixelSize(25);
    int top = 10;
    // Three label and edit rows are placed 46 pixels apart (height 36 plus 10). Each edit's "tag"
    // property, 0 to 2, indexes its label in m_labels.
    for (int n = 0; n < 3; ++n) {
        auto *label = new QLabel(captions.at(n), m_pageArea);
        label->setFont(font);
        label->setGeometry(10, top, 200, 36);
        auto *edit = new QLineEdit(m_pageArea);
        edit->setObjectName(names.at(n));
        edit->setFont(font);
        edit->setGeometry(220, top, 250, 36);
        edit->setAccessibleName(captions.at(n));
        edit->setProperty("tag", n);
        paintColours(edit);
        watchFocus(edit);
        label->setBuddy(edit);
        label->show();
        edit->show();
        m_labels << label;
        m_edits << edit;
        top += 36 + 10;
    }
    m_edits.at(0)->setText(m_context.startup.serverComputerName);
    // The computer name can only be read. The two password edits are masked, and any typing in
    // them starts edit mode.
    m_edits.at(0)->setReadOnly(true);
    for (int n = 1; n < 3; ++n) {
        m_edits.at(n)->setEchoMode(QLineEdit::Password);
        connect(m_edits.at(n), &QLineEdit::textEdited, this, [this] { setEditing(true); });
    }
}

void TSeverSet1F::nendomatuLock()
{
    QFont font = m_pageArea->font();
    font.setPixelSize(25);
    auto *label = new QLabel(QStringLiteral("年度末年月日"), m_pageArea);
    label->setFont(font);
    label->setGeometry(10, 30, 200, 36);
    auto *edit = new QLineEdit(m_pageArea);
    edit->setObjectName(QStringLiteral("hizuke1"));
    edit->setFont(font);
    edit->setGeometry(220, 30, 250, 36);
    edit->setAccessibleName(label->text());
    edit->setProperty("tag", 0);
    // The date is shown from the settings copy made at construction. Tags 0 and 1 match the order
    // of label and lockLabel in m_labels.
    edit->setText(FormatYmd(m_context.settings.fiscalLockFrom, QStringLiteral("年月日")));
    paintColours(edit);
    watchFocus(edit);
    label->setBuddy(edit);
    connect(edit, &QLineEdit::textEdited, this, [this] { setEditing(true); });
    auto *lockLabel = new QLabel(QStringLiteral("ロック"), m_pageArea);
    lockLabel->setFont(font);
    lockLabel->setGeometry(10, 76, 200, 36);
    m_lockCombo = new QComboBox(m_pageArea);
    m_lockCombo->setObjectName(QStringLiteral("nendolock"));
    m_lockCombo->setFont(font);
    m_lockCombo->setGeometry(220, 76, 100, 36);
    m_lockCombo->setAccessibleName(lockLabel->text());
    m_lockCombo->setProperty("tag", 1);
    watchFocus(m_lockCombo);
    m_lockCombo->addItems({QStringLiteral("しない"), QStringLiteral("する")});
    // Index 0 is しない and index 1 is する; kaisiendsave reads index 1 as lock on.
    m_lockCombo->setCurrentIndex(m_context.settings.fiscalLockOn ? 1 : 0);
    lockLabel->setBuddy(m_lockCombo);
    connect(m_lockCombo, &QComboBox::activated, this, [this] { setEditing(true); });
    for (QWidget *w : std::initializer_list<QWidget *>{label, edit, lockLabel, m_lockCombo})
        w->show();
    m_labels << label << lockLabel;
    m_edits << edit;
}

void TSeverSet1F::GridAddset(int page)
{
    m_columns = serverGridColumns(page, TeigiGdat[6]);
    auto *layout = new QHBoxLayout(m_pageArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new SpokenGrid(m_pageArea);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setAccessibleName(serversettings::pageNames().value(page));
    m_grid->setSpeaksMoves(false);
    m_grid->setGridColumnCount(m_columns.fields.size());
    m_grid->setTitles(m_columns.titles);
    // The kinds name columns 1 on; column 0 holds the row number.
    m_grid->setColumnKinds(m_columns.fields.mid(1).join(u','));
    m_grid->setRowReader([this](int startColumn, int row) { return rowText(startColumn, row); });
    layout->addWidget(m_grid);
    paintColours(m_grid);
    // The time-range page always uses level 1; the other grids use the level chosen in 拡大率切替.
    const int level = page == serversettings::TimeRanges ? 1 : m_level;
    SetEnlargementLevel(level);
    ApplyEnlargementToGrid(m_grid);
    // Column widths of the page, kept per level; a width dragged with the
    // mouse (while the cell-width menu is on) is stored at once.
    const QString section = QStringLiteral("SeverSet1F_") + QString::number(page);
    // The width keys start with "na" ahead of the fields, so column c's width is item c+1. For
    // example, column 0 "no" reads item 1.
    const QString widthKeys = QStringLiteral("na,") + m_columns.fields.join(u',');
    m_grid->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                      : QHeaderView::Fixed);
    const QString widths = GetColumnWidths(m_context, widthKeys, section, QStringLiteral("定義設定"), level);
    for (int c = 0; c < m_columns.fields.size(); ++c)
        m_grid->setColumnWidth(c, ZeroToDefault(StrToIntSafe(GetCommaItem(widths, c + 1)), 60));
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this, section, widthKeys, level](int column, int, int size) {
                if (m_context.settings.cellWidthMenu)
                    SaveColumnWidth(m_context, section, widthKeys, QString::number(size), level, column + 1);
            });
    // A click toggles only in a check column; other columns are left to the grid.
    connect(m_grid, &SpokenGrid::cellClicked, this, [this](int, int) {
        if (fieldOfColumn(m_grid->gridColumn()).contains(QStringLiteral("chk")))
            toggleCheck();
    });
    watchFocus(m_grid);
    m_grid->show();
    // The grid is filled before the count is spoken, so m_rows.size() is the fresh count.
    fillGrid();
    // The count takes the voice from the page list's item, so the page is
    // named with it: both grid pages can say the same count.
    if (page != serversettings::TimeRanges)
        say(serversettings::pageNames().value(page) + QStringLiteral("　") + clientCountText(page, m_rows.size()));
}

void TSeverSet1F::fillGrid()
{
    // m_rows is rebuilt from the stored data on every fill, so unsaved grid edits are dropped; the
    // time page reads the settings copy.
    m_rows.clear();
    if (m_page == serversettings::Clients)
        clianthyoji();
    else if (m_page == serversettings::Users)
        usersethyoji();
    else if (m_page == serversettings::TimeRanges)
        kaisiendhyoji();
    renderGrid();
    // After every fill the cursor goes to column 1 of row 1.
    m_grid->setGridCursor(1, 1);
}

QString TSeverSet1F::cellText(const Row &row, int column) const
{
    const QString field = fieldOfColumn(column);
    if (field.contains(QStringLiteral("chk")))
        return row.checks.value(column) ? QStringLiteral("○") : QString();
    return row.cells.value(column);
}

void TSeverSet1F::renderGrid()
{
    m_filling = true;
    m_grid->clearContents();
    // Grid row 0 is the header, and there is always at least one data row, so an empty list still
    // shows a blank row. For example, 3 rows give 4 grid rows.
    m_grid->setGridRowCount(qMax(2, int(m_rows.size()) + 1));
    for (int r = 0; r < m_rows.size(); ++r)
        for (int c = 0; c < m_columns.fields.size(); ++c)
            m_grid->setCell(c, r + 1, cellText(m_rows.at(r), c));
    m_grid->setRecordCount(int(m_rows.size()));
    m_filling = false;
}

void TSeverSet1F::clianthyoji()
{
    const QList<ClientComputerRow> clients = queries().clients(m_context.startup.serverComputerName);
    // m_clients keeps the rows as read. cliantsave passes it to saveClients, so only changes made
    // since this read are written.
    m_clients = clients;
    for (int n = 0; n < clients.size(); ++n) {
        const ClientComputerRow &client = clients.at(n);
        Row row;
        row.id = client.idno;
        row.hasPassword = client.hasPassword;
        // The cells follow the columns no, pcmei, namae, pass, chk, jyotai. The chk cell is empty
        // text because its state lives in checks[4]; the state begins as 既存.
        row.cells = {QString::number(n + 1), client.computerName, client.displayName,
                     client.hasPassword ? serversettings::kPasswordSet : serversettings::kPasswordNotSet, QString(),
                     QStringLiteral("既存")};
        row.checks.insert(4, client.active);
        m_rows << row;
    }
}

void TSeverSet1F::usersethyoji()
{
    // Only the fields between "no" and "jyotai" are requested.
    const QStringList fields = m_columns.fields.mid(1, m_columns.fields.size() - 2);
    const QList<QSqlRecord> users = LoginUserQueries(m_context.session).rows(fields);
    for (int n = 0; n < users.size(); ++n) {
        const QSqlRecord &record = users.at(n);
        Row row;
        row.id = record.value(QStringLiteral("idno")).toInt();
        row.cells << QString::number(n + 1);
        for (int c = 1; c < m_columns.fields.size() - 1; ++c) {
            const QString f = m_columns.fields.at(c);
            // A field missing from the record is read as an empty QVariant.
            const QVariant value = record.contains(f) ? record.value(f) : QVariant();
            if (isDateField(f)) {
                const int d = value.toInt();
                // The raw yyyymmdd is kept in dates for saving, while the cell shows it with
                // slashes.
                row.dates.insert(c, d);
                row.cells << (d > 0 ? FormatYmd(d, QStringLiteral("/")) : QString());
            } else if (isCheckField(f)) {
                row.checks.insert(c, toBoolTolerant(value));
                row.cells << QString();
            } else if (isPasswordField(f)) {
                // A password is shown only as set or not set; the value itself is not kept in Row.
                row.hasPassword = !value.toString().isEmpty();
                row.cells << (row.hasPassword ? serversettings::kPasswordSet : serversettings::kPasswordNotSet);
            } else {
                row.cells << value.toString();
            }
        }
        row.cells << QStringLiteral("既存");
        m_rows << row;
    }
}

void TSeverSet1F::kaisiendhyoji()
{
    const QStringList lines = SplitLines(m_context.settings.timeSettingsText);
    // The page always has ten rows, with missing lines left blank. For example, the line
    // "0900,1200" gives start 0900 and end 1200.
    for (int i = 0; i < 10; ++i) {
        Row row;
        const QString line = lines.value(i);
        row.cells = {QString::number(i + 1), GetCommaItem(line, 1), GetCommaItem(line, 2), QString()};
        m_rows << row;
    }
}

// ---- speech -----------------------------------------------------------------

QString TSeverSet1F::rowText(int startColumn, int row) const
{
    // row is the 1-based grid row; anything outside m_rows is spoken as empty.
    if (m_rows.isEmpty() || row < 1 || row > m_rows.size())
        return QStringLiteral(" 登録なし");
    const Row &r = m_rows.at(row - 1);
    QStringList parts;
    // Cells are read from startColumn to the last column, so the speech starts at the cursor's
    // column.
    for (int c = qMax(0, startColumn); c < m_columns.fields.size(); ++c)
        parts << serverGridPart(c == 0 ? QStringLiteral("no") : fieldOfColumn(c), m_columns.titles.value(c),
                                r.cells.value(c), r.checks.value(c));
    return parts.join(u' ');
}

void TSeverSet1F::speakRow(const QString &prefix, int startColumn, int row)
{
    say(prefix + u' ' + rowText(startColumn, row));
}

void TSeverSet1F::GridUpDown(const QString &, int key)
{
    int r = m_grid->gridRow();
    QString prefix;
    // The row spoken is the one the grid will reach, since keyDown then lets the grid move. At row
    // 1, Up stays put and says the top-edge prefix.
    if (key == Qt::Key_Up || key == Qt::Key_PageUp) {
        if (r < 2)
            prefix = QStringLiteral("ｳｴ ﾊｼ ");
        else
            --r;
    } else if (r >= qMax(1, int(m_rows.size()))) {
        prefix = QStringLiteral("ｼﾀﾊｼ ");
    } else {
        ++r;
    }
    speakRow(prefix, m_grid->gridColumn(), r);
}

void TSeverSet1F::GridLeftRigth(const QString &, int key)
{
    if (m_rows.isEmpty()) {
        say(QStringLiteral(" 登録なし"));
        return;
    }
    int c = m_grid->gridColumn();
    QString prefix;
    // At column 0 Left stays and says the left-edge prefix; at the last column Right does the same
    // for the right edge.
    if (key == Qt::Key_Left) {
        if (c > 0)
            --c;
        else
            prefix = QStringLiteral("ﾋﾀﾞﾘﾊｼ ");
    } else if (c < m_columns.fields.size() - 1) {
        ++c;
    } else {
        prefix = QStringLiteral("ﾐｷﾞﾊｼ ");
    }
    const int r = m_grid->gridRow();
    // qBound keeps the index inside m_rows even when the cursor sits on a blank row.
    const Row &row = m_rows.at(qBound(0, r - 1, int(m_rows.size()) - 1));
    say(prefix + u' '
        + serverGridPart(c == 0 ? QStringLiteral("no") : fieldOfColumn(c), m_columns.titles.value(c), row.cells.value(c),
                         row.checks.value(c)));
    // On the client and time pages, correct is offered only when the column being reached can be
    // corrected.
    if (m_page == serversettings::Clients || m_page == serversettings::TimeRanges)
        m_items.value(2)->setVisible(!m_rows.isEmpty() && correctable(m_page, fieldOfColumn(c)));
}

void TSeverSet1F::gridEnter(bool speak)
{
    const QString field = fieldOfColumn(m_grid->gridColumn());
    // On the users page, correct is offered whenever there are rows, and correctCell checks the
    // column itself. Other pages decide by the column.
    m_items.value(2)->setVisible((m_page == serversettings::Users && !m_rows.isEmpty())
                                 || (m_page != serversettings::Users && correctable(m_page, field)));
    m_items.value(1)->setVisible(m_page == serversettings::Users);
    m_items.value(4)->setVisible(m_page == serversettings::Users && !m_rows.isEmpty());
    // The cursor's own row, so the operator hears where the cursor is.
    if (speak)
        speakRow(QString(), m_grid->gridColumn(), m_grid->gridRow());
}

void TSeverSet1F::ControlEnter(QWidget *control, bool speak)
{
    const int tag = control->property("tag").toInt();
    const QString caption = m_labels.value(tag) ? m_labels.value(tag)->text() : QString();
    m_items.value(2)->setVisible(false);
    m_widthControl = control;
    // The width item's caption shows the entered control's object name and current width.
    m_items.value(30)->setText(QStringLiteral("入力幅変更 ") + control->objectName() + u' '
                               + QString::number(control->width()));
    if (!speak)
        return;
    StopSpeech();
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        say(caption + QStringLiteral("の 選択　") + combo->currentText());
        return;
    }
    auto *edit = static_cast<QLineEdit *>(control);
    QString text = edit->text();
    if (edit->echoMode() != QLineEdit::Normal) {
        // A password is never said: only whether one is kept or typed.
        const bool stored = tag == 1 ? queries().serverPasswordSet() : queries().startupPasswordSet();
        text = !edit->text().isEmpty() ? QStringLiteral("入力あり")
                                        : (stored ? serversettings::kPasswordSet : serversettings::kPasswordNotSet);
    }
    say(caption + QStringLiteral("の 文字入力　") + text);
}

// ---- keys -------------------------------------------------------------------

bool TSeverSet1F::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int key = event->key();
    // Escape cancels the edits while キャンセル is visible and closes the window otherwise.
    if (key == Qt::Key_Escape) {
        if (m_cancel->isVisible())
            ESC1Click();
        else
            close();
        return true;
    }
    if (m_grid && receiver == m_grid && event->modifiers() == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            GridUpDown(QString(), key);
            // Returning false lets the grid carry out the move after the speech.
            return false;
        case Qt::Key_Left:
        case Qt::Key_Right:
            GridLeftRigth(QString(), key);
            return false;
        case Qt::Key_Space:
            toggleCheck();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter corrects when correct is offered, and always on the time-range page.
            if (m_items.value(2)->isVisible() || m_page == serversettings::TimeRanges)
                fileclk(2);
            return true;
        default:
            break;
        }
    }
    if (auto *edit = qobject_cast<QLineEdit *>(receiver); edit && m_edits.contains(edit)) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_page == serversettings::FiscalLock) {
            const int d = DateInputToYmd(edit->text());
            // A date that can be read is rewritten in 年月日 form and starts edit mode; an unreadable
            // one stays as typed. Either way the text is spoken.
            if (d > 0) {
                setEditing(true);
                edit->setText(FormatYmd(d, QStringLiteral("年月日")));
            }
            say(edit->text());
            return true;
        }
        const QString typed = event->text();
        // A single printable character the page does not allow is swallowed; control keys pass on.
        if (typed.size() == 1 && typed.at(0).isPrint() && !serverSettingsKeyAllowed(m_page, typed.at(0)))
            return true;
    }
    return closeAndHelpKeys(event);
}

void TSeverSet1F::toggleCheck()
{
    if (!m_grid || m_rows.isEmpty())
        return;
    const int c = m_grid->gridColumn();
    const int r = m_grid->gridRow();
    if (!fieldOfColumn(c).contains(QStringLiteral("chk")) || r < 1 || r > m_rows.size())
        return;
    Row &row = m_rows[r - 1];
    row.checks[c] = !row.checks.value(c);
    m_grid->setCell(c, r, cellText(row, c));
    // Any toggle marks the row 訂正 and starts edit mode.
    markRow(r, QStringLiteral("訂正"));
    setEditing(true);
    say(serverGridPart(fieldOfColumn(c), m_columns.titles.value(c), QString(), row.checks.value(c)));
}

void TSeverSet1F::markRow(int r, const QString &state)
{
    if (r < 1 || r > m_rows.size())
        return;
    const int last = m_columns.fields.size() - 1;
    Row &row = m_rows[r - 1];
    // A row marked for deletion stays so until the save or a cancel.
    if (row.cells.value(last) == u"削除" && state != u"削除")
        return;
    // The row's cells are padded up to the state column before it is written.
    while (row.cells.size() <= last)
        row.cells << QString();
    row.cells[last] = state;
    m_grid->setCell(last, r, state);
}

// ---- commands ---------------------------------------------------------------

void TSeverSet1F::fileclk(int tag)
{
    switch (tag) {
    case 1:
        if (m_page == serversettings::Users)
            addUser();
        break;
    case 2:
        if (m_grid)
            correctCell();
        break;
    case 3:
        // Saving happens only while editing; on success, edit mode ends and the run is flagged as
        // changed.
        if (editing() && pageSave()) {
            setEditing(false);
            m_context.settings.changedInThisRun = true;
        }
        break;
    case 4:
        if (m_page == serversettings::Users)
            deleteRow();
        break;
    case 5:
        AD4->EtcFormOpen(QStringLiteral("サーバーログ一覧表"), QString());
        break;
    case 10:
        if (m_page != serversettings::Users)
            break;
        // The users page's columns come from the window 6 definitions. After those are stored they
        // are reloaded and the page is rebuilt, then row 1 is spoken from column 0.
        if (FormDispatcher::instance().open(FieldDefinitionRequest{6}) == WriteAnswer::Stored) {
            TeigiDataSet(QStringLiteral("6"), SettingsRows::ownRowCondition(), QStringLiteral("memo1"),
                         {settingkey::Definition, m_context.startup.computerSettingName});
            showPage(m_page);
            speakRow(QString(), 0, 1);
        }
        break;
    case 30:
        changeInputWidth();
        break;
    case 99:
        close();
        break;
    default:
        break;
    }
}

// The width of the edit or choice last entered on the passwords or the
// fiscal-lock page; the password edits then line up again.
void TSeverSet1F::changeInputWidth()
{
    // Widths change only on the password and fiscal pages. m_widthControl is the control
    // ControlEnter last saw.
    if ((m_page != serversettings::Passwords && m_page != serversettings::FiscalLock) || !m_widthControl)
        return;
    QWidget *control = m_widthControl;
    const int tag = control->property("tag").toInt();
    const QString caption = m_labels.value(tag) ? m_labels.value(tag)->text() : QString();
    int width = 0;
    try {
        // A false return ends here, and a DatabaseError is shown and ends it too.
        if (!Cinputwidthhenko1(control, control->width(), control->objectName(), caption, true, width))
            return;
    } catch (const DatabaseError &e) {
        dialogs().message(e.message(), words::Confirm);
        return;
    }
    if (m_page == serversettings::Passwords)
        severpassitiset();
    m_items.value(30)->setText(QStringLiteral("入力幅変更 ") + control->objectName() + u' ' + QString::number(width));
    say(caption + u' ' + QString::number(width));
    control->setFocus();
}

// The password page's edits in one column just after the widest label.
void TSeverSet1F::severpassitiset()
{
    int labelWidth = 0;
    for (QLabel *label : std::as_const(m_labels))
        labelWidth = qMax(labelWidth, label->width());
    // For example, labels starting at x 10 with the widest 200 wide put the edits at 10 + 200 + 15
    // = 225.
    const int left = (m_labels.isEmpty() ? 0 : m_labels.constFirst()->x()) + labelWidth + 15;
    for (QLineEdit *edit : std::as_const(m_edits))
        edit->move(left, edit->y());
}

void TSeverSet1F::addUser()
{
    // The new user is given the next row number. After the refill, the last row is marked 追加. The
    // other computers are told at once, not at 登録.
    if (!FormDispatcher::instance().open(LoginUserRequest{int(m_rows.size()) + 1}))
        return;
    fillGrid();
    const int last = m_rows.size();
    m_grid->setGridCursor(1, last);
    markRow(last, QStringLiteral("追加"));
    speakRow(QString(), 0, last);
    queries().noticeLoginUsersChanged();
}

void TSeverSet1F::deleteRow()
{
    const int r = m_grid->gridRow();
    if (m_rows.isEmpty() || r < 1 || r > m_rows.size())
        return;
    const int id = m_rows.at(r - 1).id;
    // A user found in the log cannot be deleted, and this is checked before the question is asked.
    if (LoginUserQueries(m_context.session).isLogged(id)) {
        dialogs().message(QStringLiteral("ログに登録されていますので削除できません。"), words::Confirm);
        return;
    }
    if (!ask(QStringLiteral("削除しますか")))
        return;
    // The row is only marked 削除; useridsave deletes it through the deleted flag. The run is
    // flagged as changed at once.
    markRow(r, QStringLiteral("削除"));
    setEditing(true);
    m_context.settings.changedInThisRun = true;
}

void TSeverSet1F::correctCell()
{
    const int c = m_grid->gridColumn();
    const int r = m_grid->gridRow();
    const QString f = fieldOfColumn(c);
    if (m_rows.isEmpty() || r < 1 || r > m_rows.size() || !correctable(m_page, f))
        return;
    Row &row = m_rows[r - 1];
    const QString title = m_columns.titles.value(c);
    if (isPasswordField(f)) {
        // An empty answer changes nothing. A typed password is kept in newPassword, and the cell
        // shows only that one is set.
        const QString typed = NewPasswordDialog::ask(title);
        if (!typed.isEmpty()) {
            row.newPassword = typed;
            row.cells[c] = serversettings::kPasswordSet;
            m_grid->setCell(c, r, row.cells.at(c));
            markRow(r, QStringLiteral("訂正"));
            setEditing(true);
        }
        speakRow(QString(), c, r);
        return;
    }
    const QString type = correctionEditType(f);
    // IME input is on for memo and text inputs and off for dates and times.
    const bool imeOn = type == u"メモ" || type == u"文字";
    const std::optional<QString> answered = FormDispatcher::instance().open(
                     InputParams{.formCaption = title + QStringLiteral("編集"),
                                 .labelCaption = title,
                                 // Whole, line breaks too: the request escapes them.
                                 .text = type == u"メモ" ? row.cells.value(c) : StripLineBreaks(row.cells.value(c)),
                                 .type = type,
                                 .ime = imeOn});
    if (answered) {
        const QString answer = *answered;
        if (isDateField(f)) {
            // A date answer is read as yyyymmdd; zero clears the cell.
            const int d = StrToIntSafe(answer);
            row.dates[c] = d;
            row.cells[c] = d > 0 ? FormatYmd(d, QStringLiteral("/")) : QString();
        } else {
            row.cells[c] = answer;
        }
        m_grid->setCell(c, r, row.cells.at(c));
        markRow(r, QStringLiteral("訂正"));
        // A time range changed leaves the page list free.
        setEditing(true, m_page != serversettings::TimeRanges);
    }
    speakRow(QString(), c, r);
}

bool TSeverSet1F::pageSave()
{
    switch (m_page) {
    case serversettings::Passwords:
        return seversetsave();
    case serversettings::Clients:
        return cliantsave();
    case serversettings::Users:
        return useridsave();
    default:
        // Both the time-range page and the fiscal-lock page save through kaisiendsave.
        return kaisiendsave();
    }
}

bool TSeverSet1F::seversetsave()
{
    auto word = [](const QLineEdit *edit) {
        // Each password is described only as unchanged or new, so the typed text never appears in
        // the question.
        return edit->text().isEmpty() ? QStringLiteral("変更なし") : QStringLiteral("新しいパスワード");
    };
    if (!ask(QStringLiteral("サーバーのパスワード設定を\r\n") + m_labels.at(1)->text() + QStringLiteral("を ")
             + word(m_edits.at(1)) + QStringLiteral("\r\n") + m_labels.at(2)->text() + QStringLiteral("を ")
             + word(m_edits.at(2)) + QStringLiteral("\r\nで登録しますか")))
        return false;
    // The startup password's stored form is copied into the settings along with the save.
    m_context.settings.startupPassword = queries().savePasswords(m_edits.at(1)->text(), m_edits.at(2)->text());
    m_edits.at(1)->clear();
    m_edits.at(2)->clear();
    dialogs().message(kDone, QString());
    return true;
}

bool TSeverSet1F::cliantsave()
{
    if (!ask(QStringLiteral("更新しますか")))
        return false;
    QList<ClientComputerRow> rows;
    for (const Row &row : m_rows) {
        ClientComputerRow client;
        client.idno = row.id;
        // Each client is rebuilt from the grid: the name from cell 2 and the switch from
        // checks[4]. The order of m_rows becomes each row's stored position.
        client.computerName = row.cells.value(1);
        client.displayName = row.cells.value(2);
        client.newPassword = row.newPassword;
        client.active = row.checks.value(4);
        rows << client;
    }
    const ClientSaveAnswer answer = queries().saveClients(m_clients, rows);
    // The grid is refilled on failure too, so the list shows the computers as they stand.
    fillGrid();
    if (answer.answer != WriteAnswer::Stored) {
        // Nothing stored: the list shows the computers as they stand now.
        dialogs().message(clientGoneText(answer.goneComputer), words::Confirm);
        return false;
    }
    dialogs().message(kDone, QString());
    return true;
}

bool TSeverSet1F::useridsave()
{
    if (!ask(QStringLiteral("更新しますか")))
        return false;
    const int last = m_columns.fields.size() - 1;
    QList<LoginUserListRow> rows;
    for (const Row &row : m_rows) {
        LoginUserListRow user;
        user.idno = row.id;
        // A row counts as deleted when its state column reads 削除.
        user.deleted = row.cells.value(last) == u"削除";
        // The values line up with user.fields: checks as bool, dates as yyyymmdd, passwords as the
        // newly typed text and other fields as cell text.
        for (int c = 1; c < last; ++c) {
            const QString f = fieldOfColumn(c);
            user.fields << f;
            if (isCheckField(f))
                user.values << row.checks.value(c);
            else if (isDateField(f))
                user.values << row.dates.value(c);
            else if (isPasswordField(f))
                user.values << row.newPassword;
            else
                user.values << row.cells.value(c);
        }
        rows << user;
    }
    if (LoginUserQueries(m_context.session).save(rows) != WriteAnswer::Stored) {
        // Nothing stored: the list shows the users as they stand now.
        dialogs().message(words::DeletedElsewhere, words::Confirm);
        fillGrid();
        return false;
    }
    queries().noticeLoginUsersChanged();
    fillGrid();
    dialogs().message(kDone, QString());
    return true;
}

bool TSeverSet1F::kaisiendsave()
{
    const bool fiscal = m_page == serversettings::FiscalLock;
    if (!ask((fiscal ? QStringLiteral("年度設定") : QStringLiteral("開始終了時間設定")) + QStringLiteral("しますか")))
        return false;
    if (fiscal) {
        // Choice index 1 is する.
        const bool lockOn = m_lockCombo->currentIndex() == 1;
        bool ok = false;
        const int date = fiscalDateFromText(m_edits.at(0)->text(), lockOn, ok);
        if (!ok) {
            dialogs().message(kDateInputError, words::Confirm);
            m_edits.at(0)->setFocus();
            return false;
        }
        // The time ranges stay as stored: another computer may have changed them.
        queries().changeTimeSettings([&](ServerTimeSettings &settings) {
            settings.fiscalDate = date;
            settings.lockOn = lockOn;
        });
    } else {
        QList<QPair<QString, QString>> cells;
        for (const Row &row : m_rows)
            cells << qMakePair(row.cells.value(1), row.cells.value(2));
        const QStringList ranges = timeRangesFromRows(cells);
        queries().changeTimeSettings([&](ServerTimeSettings &settings) { settings.ranges = ranges; });
    }
    AD4->nendojikokuset();
    if (!fiscal)
        fillGrid();
    // The message reads the lock values from m_context.settings after AD4->nendojikokuset() has
    // run, not the values just written.
    dialogs().message(fiscalSaveMessage(m_context.settings.fiscalLockOn, m_context.settings.fiscalLockFrom,
                                        m_context.settings.fiscalLockTo),
                      QString());
    return true;
}

void TSeverSet1F::ESC1Click()
{
    if (!ask(QStringLiteral("編集を破棄して元に戻しますか")))
        return;
    // Rebuilding the page reads everything back from the stored data and the settings copy, which
    // discards the edits.
    const int page = m_page;
    setEditing(false);
    showPage(page);
}

void TSeverSet1F::teigihenkogClick()
{
    if (!ask(QStringLiteral("全てのクライアントの定義設定を同じにしますか。")))
        return;
    queries().copyDefinitionsToClients(m_context.startup.serverComputerName);
    dialogs().message(QStringLiteral("定義を同じにしました。\r\nクライアントは起動時に反映されます。"), QString());
}

void TSeverSet1F::jidokosinclisk(int tag)
{
    const bool on = tag == 1;
    // Both choices are set before the write, so exactly one stays checked.
    m_autoOn->setChecked(on);
    m_autoOff->setChecked(!on);
    queries().setAutoUpdate(on);
    dialogs().message(QStringLiteral("他のパソコン更新時の自動更新を") + (on ? QStringLiteral("する") : QStringLiteral("しない"))
                          + QStringLiteral("に設定"),
                      QString());
    m_context.settings.changedInThisRun = true;
}

void TSeverSet1F::kakudaiClick(int level)
{
    // The level is clamped to 1 through 8 and item level−1 is checked. Only the current grid
    // changes now; later grid pages take m_level when they are built.
    m_level = qBound(1, level, 8);
    const QList<QAction *> items = m_enlargement->actions();
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setChecked(i + 1 == m_level);
    SetEnlargementLevel(m_level);
    if (m_grid)
        ApplyEnlargementToGrid(m_grid);
}

void TSeverSet1F::closeEvent(QCloseEvent *event)
{
    // With unsaved edits, declining keeps the window open. Past that point m_silent mutes focus
    // speech while the window goes.
    if (editing() && !ask(QStringLiteral("変更がありますが破棄して閉じますか"))) {
        event->ignore();
        return;
    }
    m_silent = true;
    SpokenMainWindow::closeEvent(event);
}

void registerServerSettingsWindow()
{
    // Each open of "サーバー設定" builds a new window on the dispatcher's context.
    FormDispatcher::instance().registerForm(QStringLiteral("サーバー設定"),
                                            [] { return new TSeverSet1F(FormDispatcher::instance().context()); });
}

} // namespace quenlar
