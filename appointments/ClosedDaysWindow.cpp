/*
 * The closed-day settings dialog: a year box, a month list and a grid of the month's days, backed
 * by a ClosedDays object. Choosing a year or month reloads through HizukeDataHyoji. Space, a check
 * box click or the remark form edit ClosedDays, and fillGrid redraws. setEditing locks year, month
 * and the settings menu until 更新 or キャンセル. Focus and moves are spoken by this class, with the
 * grid's own move speech off. On close the caller gets Stored when a store took place.
 */
#include "appointments/ClosedDaysWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {
const QString kWeekdays = QStringLiteral("日月火水木金土");
Dialogs &dialogs() { return AppContext::instance().dialogs(); }
} // namespace

TYoteikyusinSetF::TYoteikyusinSetF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("YoteikyusinSetF"), QStringLiteral("休診日設定"), parent)
    , m_context(context)
    , m_days(std::make_unique<ClosedDays>(m_context.session))
{
    setWindowState(Qt::WindowMaximized);
    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    // Each File action calls FileClick with its tag, so these tags must match FileClick's cases.
    auto addFile = [&](const QString &caption, int tag, const QKeySequence &key = {}) {
        QAction *a = file->addAction(caption);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, tag] { FileClick(tag); });
        return a;
    };
    N6 = addFile(QStringLiteral("備考訂正"), 2, QKeySequence(Qt::Key_F3));
    kousing = addFile(QStringLiteral("更新"), 3, QKeySequence(Qt::Key_F5));
    cancekg = addFile(QStringLiteral("キャンセル"), 4);
    addFile(QStringLiteral("終了(&X)"), 10);
    N1 = MainMenu1->addMenu(QStringLiteral("設定"));
    kyusinyobi0 = N1->addMenu(QStringLiteral("休診曜日設定(&W)"));
    const QStringList days = {"日曜日(&S)", "月曜日(&M)", "火曜日(&T)", "水曜日(&W)", "木曜日(&S)", "金曜日(&F)", "土曜日(&S)"};
    for (int i = 0; i < days.size(); ++i) {
        QAction *a = kyusinyobi0->addAction(days.at(i));
        a->setObjectName(QStringLiteral("youbi") + QString::number(i + 1));
        // Action i carries weekday i+1 (1 Sunday to 7 Saturday), the numbering of closedWeekday.
        a->setData(i + 1);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] { youbiClick(i + 1); });
    }
    QMenu *set = N1->addMenu(QStringLiteral("休診曜日一括セット(&S)"));
    QMenu *clear = N1->addMenu(QStringLiteral("休診曜日一括解除(&K)"));
    auto addBulk = [&](QMenu *menu, const QString &caption, int tag) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { kyusinSet(tag); });
    };
    // kyusinSet reads these tags: 1 and 2 set, 10 and 11 clear, and 1 and 10 cover the whole year.
    addBulk(set, QStringLiteral("年間"), 1);
    addBulk(set, QStringLiteral("月間"), 2);
    addBulk(clear, QStringLiteral("年間"), 10);
    addBulk(clear, QStringLiteral("月間"), 11);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setAccessibleName(QStringLiteral("年"));
    // A configured date overrides the clock.
    const int today = m_context.settings.today > 0 ? m_context.settings.today
                                                   : DateToYmd(AppContext::instance().clock().now().date());
    const int thisYear = YmdYear(today);
    for (int y = 2001; y <= 2099; ++y)
        ComboBox1->addItem(QString::number(y) + QStringLiteral("年"));
    // Index 0 is 2001. A year outside 2001–2099 leaves no selection, and HizukeDataHyoji then
    // loads year 0.
    ComboBox1->setCurrentIndex(thisYear >= 2001 && thisYear <= 2099 ? thisYear - 2001 : -1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("月"));
    for (int m = 1; m <= 12; ++m)
        ListBox1->addItem(QString::number(m) + QStringLiteral("月"));
    ListBox1->setCurrentRow(qMax(0, YmdMonth(today) - 1));

    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("休診日"));
    Grid1->setSpeaksMoves(false);
    // Columns 4 and 5 hold the yyyymmdd date and the change mark but stay hidden. The spoken text
    // comes from ClosedDays, not from the cells.
    Grid1->setColumnCount(6);
    Grid1->setHorizontalHeaderLabels({"日", "曜", "備考", "休み", "hizuke", "変更"});
    Grid1->setColumnWidth(2, 150);
    Grid1->setColumnHidden(4, true);
    Grid1->setColumnHidden(5, true);
    // No cell editing: the remark changes only through the input form and the mark only through
    // Grid1CheckBoxClick.
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);
    QFont font = Grid1->font();
    font.setPointSize(12);
    Grid1->setFont(font);
    paintColours(ComboBox1);
    paintColours(ListBox1);
    paintColours(Grid1);

    auto *left = new QVBoxLayout;
    auto *yearRow = new QHBoxLayout;
    yearRow->addWidget(new QLabel(QStringLiteral("年"), this));
    yearRow->addWidget(ComboBox1);
    left->addLayout(yearRow);
    left->addWidget(ListBox1);
    auto *main = new QHBoxLayout;
    main->addLayout(left);
    main->addWidget(Grid1, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setMenuBar(MainMenu1);
    outer->addLayout(main);

    ComboBox1->installEventFilter(this);
    ListBox1->installEventFilter(this);
    Grid1->installEventFilter(this);
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Click(); });
    // A click on a check box reaches the same edit as Space.
    connect(Grid1->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &at, const QModelIndex &, const QList<int> &roles) {
                // Skips check states written by fillGrid, other columns and roles, and rows past
                // the month. A toggle is forwarded only when the state differs from the day's
                // mark, so the redraw inside Grid1CheckBoxClick does not toggle again.
                if (m_filling || at.column() != 3 || !roles.contains(Qt::CheckStateRole)
                    || at.row() >= m_days->days().size())
                    return;
                const bool checked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                if (checked != m_days->days().at(at.row()).day.closed)
                    Grid1CheckBoxClick(at.row() + 1);
            });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { if (!m_filling) ListBox1Click(); });

    StopSpeech();
    HizukeDataHyoji();
    // Grid rows are 1-based, with row n being day n; the cursor starts on the closed column of
    // today's day.
    Grid1->setGridCursor(3, qMax(1, YmdDay(today)));
    for (QAction *a : kyusinyobi0->actions())
        a->setChecked(a->data().toInt() == m_context.settings.closedWeekday);
    updateCaption();
}

TYoteikyusinSetF::~TYoteikyusinSetF() = default;

void TYoteikyusinSetF::updateCaption()
{
    // qBound keeps the index inside the seven characters; for example 0 becomes 1.
    setWindowTitle(QStringLiteral("休診日設定 (") + kWeekdays.mid(qBound(1, m_context.settings.closedWeekday, 7) - 1, 1)
                   + QStringLiteral("曜日)"));
}

void TYoteikyusinSetF::HizukeDataHyoji()
{
    const int year = ComboBox1->currentIndex() >= 0 ? 2001 + ComboBox1->currentIndex() : 0;
    // Loading drops pending edits, which is why editing ends below.
    m_days->load(year, ListBox1->currentRow() + 1);
    fillGrid();
    setEditing(false);
}

void TYoteikyusinSetF::fillGrid()
{
    // m_filling stays true until return, so the dataChanged handler ignores the check states set
    // here.
    const QScopedValueRollback<bool> filling(m_filling, true);
    const auto &days = m_days->days();
    // The cursor row is kept across refills and clamped to the new length; for example row 31
    // becomes row 30 in April.
    const int row = Grid1->gridRow();
    Grid1->setRowCount(days.size());
    for (int i = 0; i < days.size(); ++i) {
        const ClosedDay &d = days.at(i).day;
        Grid1->setCell(0, i + 1, QString::number(YmdDay(d.date)));
        Grid1->setCell(1, i + 1, YmdWeekdayName(d.date));
        Grid1->setCell(2, i + 1, d.remark);
        // The closed mark is a check state on the 0-based model row, while setCell takes 1-based
        // rows.
        Grid1->gridModel()->setValue(i, 3, Qt::CheckStateRole, int(d.closed ? Qt::Checked : Qt::Unchecked));
        Grid1->setCell(4, i + 1, QString::number(d.date));
        Grid1->setCell(5, i + 1, days.at(i).changed ? QStringLiteral("変更") : QString());
    }
    Grid1->setRecordCount(days.size());
    if (row >= 1)
        Grid1->setGridCursor(Grid1->gridColumn() < 0 ? 0 : Grid1->gridColumn(), qMin(row, int(days.size())));
}

void TYoteikyusinSetF::setEditing(bool editing)
{
    // While edits are pending, the year, month and bulk menu are locked, because each of them
    // reloads the month and would drop the edits.
    kousing->setEnabled(editing);
    cancekg->setEnabled(editing);
    ComboBox1->setEnabled(!editing);
    ListBox1->setEnabled(!editing);
    N1->setEnabled(!editing);
}

void TYoteikyusinSetF::GridYmiage(const QString &prefix, int row, int firstColumn)
{
    say(m_days->rowText(prefix, row - 1, firstColumn));
}

void TYoteikyusinSetF::speakRow(const QString &prefix)
{
    // The grid column is -1 when none is current, so it is raised to 0.
    GridYmiage(prefix, Grid1->gridRow(), qMax(0, Grid1->gridColumn()));
}

void TYoteikyusinSetF::ComboBox1Click()
{
    say(ComboBox1->currentText());
    HizukeDataHyoji();
}

void TYoteikyusinSetF::ListBox1Click()
{
    HizukeDataHyoji();
    say(ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString());
}

void TYoteikyusinSetF::Grid1CheckBoxClick(int row)
{
    // The grid row is 1-based; the day index is 0-based.
    const int index = row - 1;
    if (index < 0 || index >= m_days->days().size())
        return;
    const bool closed = !m_days->days().at(index).day.closed;
    m_days->setClosed(index, closed);
    fillGrid();
    setEditing(true);
    say(ClosedDays::checkWord(closed));
}

void TYoteikyusinSetF::FileClick(int tag)
{
    const int index = Grid1->gridRow() - 1;
    switch (tag) {
    case 2: {
        if (index < 0 || index >= m_days->days().size())
            break;
        // Line breaks are stripped before the remark is shown, with at most 30 characters. No
        // answer means the form was cancelled: nothing changes, but the row is still spoken.
        const std::optional<QString> answer = FormDispatcher::instance().open(
            InputParams{.formCaption = QStringLiteral("備考"),
                        .labelCaption = QStringLiteral("備考"),
                        .text = StripLineBreaks(m_days->days().at(index).day.remark),
                        .type = QStringLiteral("文字"),
                        .ime = true,
                        .max = 30});
        if (answer) {
            m_days->setRemark(index, *answer);
            fillGrid();
            setEditing(true);
        }
        speakRow(QString());
        break;
    }
    case 3:
        if (!ask(QStringLiteral("設定を更新しますか"), words::Confirm)) {
            speakRow(QString());
            break;
        }
        // Throws on a database error, which skips the message and redraw; the edits stay pending.
        m_days->store();
        dialogs().message(QStringLiteral("更新が完了しました"), words::Confirm);
        fillGrid();
        setEditing(false);
        speakRow(QString());
        break;
    case 4:
        if (ask(QStringLiteral("設定をキャンセルして元に戻しますか"), words::Confirm)) {
            m_days->cancel();
            fillGrid();
            setEditing(false);
        }
        speakRow(QString());
        break;
    case 10:
        close();
        break;
    }
}

void TYoteikyusinSetF::youbiClick(int tag)
{
    // Writes through the shared settings and saves them under this computer's setting name; no day
    // is written.
    m_context.settings.closedWeekday = tag;
    SaveClientSettings(m_context.startup.computerSettingName);
    for (QAction *a : kyusinyobi0->actions())
        a->setChecked(a->data().toInt() == tag);
    updateCaption();
}

void TYoteikyusinSetF::kyusinSet(int tag)
{
    const bool set = tag == 1 || tag == 2;
    const bool wholeYear = tag == 1 || tag == 10;
    const int w = m_context.settings.closedWeekday;
    // A weekday outside 1 to 7 means none is set.
    if (w < 1 || w > 7) {
        dialogs().message(QStringLiteral("休診曜日が設定されていません"), words::Confirm);
        return;
    }
    const QString text = ClosedDays::bulkText(m_days->year(), m_days->month(), wholeYear, w);
    if (!ask(text + (set ? QStringLiteral("チェックを入れますか") : QStringLiteral("チェックをはずしますか")), words::Confirm))
        return;
    // Bulk changes are written at once rather than left pending, and the month is read again.
    m_days->bulk(w, wholeYear, set);
    dialogs().message(text + (set ? QStringLiteral("チェックが入りました") : QStringLiteral("チェックをはずしました")),
                      words::Confirm);
    fillGrid();
}

bool TYoteikyusinSetF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == ComboBox1) {
            StopSpeech();
            say(QStringLiteral("休診日 年の　選択 ") + ComboBox1->currentText());
        } else if (watched == ListBox1) {
            StopSpeech();
            say(QStringLiteral("月の　選択 ") + (ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString()));
        } else if (watched == Grid1) {
            speakRow(QString());
        }
    }
    return SpokenDialog::eventFilter(watched, event);
}

bool TYoteikyusinSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Without pending edits, Esc closes at once.
        if (!m_days->editing()) {
            close();
            return true;
        }
        // Discarded edits are read back from the table, so a later 更新
        // never stores what the operator chose to throw away.
        if (ask(QStringLiteral("この月の設定を登録せずに設定に戻りますか"), QStringLiteral("破棄確認"))) {
            m_days->discard();
            fillGrid();
            setEditing(false);
            speakRow(QStringLiteral("更新キャンセル"));
        } else {
            speakRow(QStringLiteral("更新継続"));
        }
        return true;
    }
    if (event->key() == Qt::Key_F1) {
        ShowTopicHelp(helpTopic());
        return true;
    }
    if (receiver != Grid1)
        return false;
    // row is 1-based, column is at least 0, and rows is the number of days in the month.
    const int row = Grid1->gridRow();
    const int column = qMax(0, Grid1->gridColumn());
    const int rows = m_days->days().size();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Space:   // the closed mark of the row
        Grid1CheckBoxClick(row);
        return true;
    case Qt::Key_Up:
        // At an edge the current row is spoken with the edge word and the cursor stays.
        if (row <= 1) {
            GridYmiage(words::TopEdge, row, column);
        } else {
            GridYmiage(QString(), row - 1, column);
            Grid1->setGridCursor(column, row - 1);
        }
        return true;
    case Qt::Key_Down:
        if (row >= rows) {
            GridYmiage(words::BottomEdge, row, column);
        } else {
            GridYmiage(QString(), row + 1, column);
            Grid1->setGridCursor(column, row + 1);
        }
        return true;
    case Qt::Key_Left:
        // Left and Right stay within columns 0 to 3, so the hidden columns are never reached.
        if (column <= 0) {
            say(words::LeftEdge + m_days->cellText(row - 1, 0));
        } else {
            say(m_days->cellText(row - 1, column - 1));
            Grid1->setGridCursor(column - 1, row);
        }
        return true;
    case Qt::Key_Right:
        if (column >= 3) {
            say(words::RightEdge + m_days->cellText(row - 1, 3));
        } else {
            say(m_days->cellText(row - 1, column + 1));
            Grid1->setGridCursor(column + 1, row);
        }
        return true;
    case Qt::Key_Home:
        // Ctrl+Home goes to the first row; Home stays on the current row.
        if (ctrl) {
            Grid1->setGridCursor(0, 1);
            say(words::LeftEdge + m_days->cellText(0, 0));
        } else {
            Grid1->setGridCursor(0, row);
            say(words::LeftEdge + m_days->cellText(row - 1, 0));
        }
        return true;
    case Qt::Key_End:
        Grid1->setGridCursor(3, ctrl ? rows : row);
        say(words::RightEdge + m_days->cellText((ctrl ? rows : row) - 1, 3));
        return true;
    default:
        return false;
    }
}

void TYoteikyusinSetF::closeEvent(QCloseEvent *event)
{
    // An enabled 更新 means edits are pending; answering No keeps the window open.
    if (kousing->isEnabled()
        && !ask(QStringLiteral("編集中のデータを登録せずにデータ表に戻りますか"), QStringLiteral("破棄確認"))) {
        event->ignore();
        return;
    }
    // Stored whenever a store took place and no キャンセル followed, even if later edits were
    // discarded.
    answerCaller(m_days->changeText() == u"変更" ? WriteAnswer::Stored : WriteAnswer::Cancelled);
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
