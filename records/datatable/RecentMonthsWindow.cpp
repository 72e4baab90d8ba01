// The recent-months dialog.

#include "records/datatable/RecentMonthsWindow.h"

#include "core/data/FormRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

namespace {
// Function keys by their Windows numbers.
constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;
constexpr int kF5 = VK_F1 + 4;
// The caption is the window title and the grid's accessible name, and FormActivate speaks it
// through windowTitle().
const QString kCaption = QStringLiteral("最近の患者表示の月設定");
}

// m_months is built from m_context's settings in the initializer list. This works because
// m_context is declared before m_months, and members are initialized in declaration order.
TNew_kanjya_setF::TNew_kanjya_setF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("New_kanjya_setF"), kCaption, parent)
    , m_context(context)
    , m_months(RecentMonthsList::fromSettings(m_context.settings.recentMonths, m_context.settings.recentMonthsChoice))
{
    StopSpeech();
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_menuBar = new QMenuBar(this);
    QMenu *edit = m_menuBar->addMenu(QStringLiteral("編集(&H)"));
    // Each tag is the value henclick switches on and menuItem looks up. setUnsaved toggles tags 2,
    // 3 and 5, and tag 5 also serves as the unsaved flag. The key after the tab is only shown;
    // keyDown handles the keys themselves.
    const struct { const char *caption; int tag; const char *key; } items[] = {
        {"追加", 1, "F2"}, {"訂正", 2, "F3"}, {"削除", 3, ""}, {"登録", 5, "F5"}, {"終了(&X)", 99, ""}};
    for (const auto &item : items) {
        const QString key = QString::fromUtf8(item.key);
        QAction *a = edit->addAction(QString::fromUtf8(item.caption) + (key.isEmpty() ? QString() : u'\t' + key));
        a->setData(item.tag);
        connect(a, &QAction::triggered, this, [this, a] { henclick(a->data().toInt()); });
    }
    layout->setMenuBar(m_menuBar);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(kCaption);
    m_grid->setColumnCount(3);
    // Column 0 holds the check box, column 1 the count with 月, and the hidden column 2 the text as
    // typed.
    m_grid->setHorizontalHeaderLabels({QStringLiteral("chk"), QStringLiteral("月"), QString()});
    m_grid->setColumnWidth(0, 50);
    m_grid->setColumnWidth(1, 60);
    m_grid->setColumnHidden(2, true);
    m_grid->verticalHeader()->hide();
    // There is no in-place editing. Counts change only through the 追加/訂正 input request, so every
    // change passes RecentMonthsList's checks.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    QFont font = m_grid->font();
    font.setPointSize(16);
    m_grid->setFont(font);
    paintColours(m_grid);
    // A click in column 0 toggles the row's choice, and choosing a row unchooses the others. The
    // blank row shown for an empty list is ignored.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == 0 && row < m_months.count()) {
            m_months.setChosen(row + 1, !m_months.entries().at(row).chosen);
            setUnsaved(true);
            fill(row + 1);
        }
    });
    layout->addWidget(m_grid);
    fill(1);
    // This comes after fill, so 登録 starts disabled while 訂正 and 削除 follow the loaded count.
    setUnsaved(false);
    resize(260, 420);
}

QAction *TNew_kanjya_setF::menuItem(int tag) const
{
    // The 編集 menu's own action carries a submenu and is skipped. Callers dereference the result
    // for tags 2, 3 and 5, which the constructor creates.
    for (QAction *a : m_menuBar->findChildren<QAction *>())
        if (a->data().toInt() == tag && !a->menu())
            return a;
    return nullptr;
}

bool TNew_kanjya_setF::unsaved() const
{
    // The enabled state of 登録 doubles as the dirty flag; there is no separate field for it.
    return menuItem(5)->isEnabled();
}

void TNew_kanjya_setF::setUnsaved(bool on)
{
    // This also refreshes 訂正 and 削除 from the count, so it must follow every change to m_months.
    menuItem(5)->setEnabled(on);
    menuItem(2)->setEnabled(m_months.count() > 0);
    menuItem(3)->setEnabled(m_months.count() > 0);
}

int TNew_kanjya_setF::cursorRow() const
{
    // Returns 0 when the grid has no current row.
    return m_grid->currentRow() + 1;
}

void TNew_kanjya_setF::fill(int row)
{
    // Without an entry one blank row stays.
    const int rows = std::max(1, m_months.count());
    m_grid->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const bool entry = r < m_months.count();
        // Every cell item is recreated. The blank row's check item gets no check state, so it
        // shows no box.
        auto *check = new QTableWidgetItem;
        if (entry)
            check->setCheckState(m_months.entries().at(r).chosen ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(r, 0, check);
        const QString text = entry ? m_months.entries().at(r).text : QString();
        m_grid->setItem(r, 1, new QTableWidgetItem(entry ? text + QStringLiteral("月") : QString()));
        m_grid->setItem(r, 2, new QTableWidgetItem(text));
        m_grid->setRowHeight(r, 35);
    }
    // The row is clamped to the rows present: after deleting the last of three rows, cursor row 3
    // becomes 2. A current column of -1 becomes 0.
    m_grid->setCurrentCell(std::clamp(row, 1, rows) - 1, std::max(0, m_grid->currentColumn()));
}

void TNew_kanjya_setF::FormActivate()
{
    Ymiage(windowTitle(), cursorRow());
}

void TNew_kanjya_setF::Ymiage(const QString &prefix, int row)
{
    // Rows outside the list, including the blank row, speak "登録なし" after the prefix.
    if (row < 1 || row > m_months.count()) {
        AD4->Voice(prefix + QStringLiteral(" 登録なし"));
        return;
    }
    const RecentMonthsList::Entry &e = m_months.entries().at(row - 1);
    AD4->Voice(prefix + u' ' + QStringLiteral("chk ") + SpokenCheckText(e.chosen) + QStringLiteral(" 月 ") + e.text
               + QStringLiteral("月"));
}

void TNew_kanjya_setF::askCount(int tag)
{
    if (tag == 1) {
        // This is checked before the input request, so a full list is refused before anything is
        // typed.
        const QString refusal = m_months.refuseAddition();
        if (!refusal.isEmpty()) {
            tell(refusal);
            return;
        }
    }
    const int row = cursorRow();
    // A correction needs a row holding an entry; on the blank row nothing happens.
    if (tag == 2 && (row < 1 || row > m_months.count()))
        return;
    const QString current = tag == 2 ? m_months.entries().at(row - 1).text : QString();
    const std::optional<QString> answer = openRequest(
                     InputParams{.formCaption = QStringLiteral("設定月"),
                                 .labelCaption = QStringLiteral("設定月"),
                                 .text = current,
                                 .type = QStringLiteral("文字"),
                                 .max = 9,
                                 .min = 1});
    if (!answer)
        return;
    const QString typed = *answer;
    // add writes at only on success. correct first sets it to row, so an unchanged value keeps the
    // cursor where it is.
    int at = row;
    const QString message = tag == 1 ? m_months.add(typed, &at) : m_months.correct(row, typed, &at);
    if (!message.isEmpty()) {
        tell(message);
        return;
    }
    // The cursor follows the text to the row it landed on after sorting.
    fill(at);
    setUnsaved(true);
    Ymiage(QString(), at);
}

void TNew_kanjya_setF::henclick(int tag)
{
    switch (tag) {
    case 1:
    case 2:
        askCount(tag);
        break;
    case 3:
        if (m_months.count() == 0)
            break;
        // remove ignores a row outside the list. fill then clamps the same cursor row to the rows
        // that are left.
        m_months.remove(cursorRow());
        fill(cursorRow());
        setUnsaved(true);
        Ymiage(QString(), cursorRow());
        break;
    case 5:
        if (!ask(QStringLiteral("登録しますか")))
            break;
        // The list and choice go into the context's settings, which are saved under the start-up
        // record's computer setting name.
        m_context.settings.recentMonths = m_months.listText();
        m_context.settings.recentMonthsChoice = m_months.choice();
        SaveClientSettings(m_context.startup.computerSettingName);
        menuItem(5)->setEnabled(false);
        answerCaller(true);
        // m_saved is set before close so that closeEvent does not ask about discarding.
        m_saved = true;
        close();
        break;
    case 99:
        close();
        break;
    }
}

bool TNew_kanjya_setF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const int key = windowsVirtualKey(*event);
    // Only Shift, Control and Alt count here. Up, down or F1 with any of them returns false and
    // goes to the default handling.
    const bool plain = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    const int row = cursorRow();
    const int rows = std::max(1, m_months.count());
    switch (key) {
    case VK_UP:
    case VK_DOWN: {
        if (!plain)
            return false;
        // The target is clamped to 1..rows, and rows is at least 1. At an end the target equals
        // the row, so the edge word is spoken, as with up on row 1.
        const int target = std::clamp(row + (key == VK_UP ? -1 : 1), 1, rows);
        const QString edge = target == row ? (key == VK_UP ? QStringLiteral("ｳｴﾊｼ ") : QStringLiteral("ｼﾀﾊｼ ")) : QString();
        m_grid->setCurrentCell(target - 1, m_grid->currentColumn());
        Ymiage(edge, target);
        return true;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const int column = std::max(0, m_grid->currentColumn());
        // The cursor reaches only columns 0 and 1, so it never lands on the hidden column 2.
        const int target = std::clamp(column + (key == VK_LEFT ? -1 : 1), 0, 1);
        const QString edge = target == column ? (key == VK_LEFT ? QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QStringLiteral("ﾐｷﾞﾊｼ ")) : QString();
        m_grid->setCurrentCell(row - 1, target);
        if (m_months.count() == 0) {
            AD4->Voice(QStringLiteral("登録なし"));
        } else {
            const RecentMonthsList::Entry &e = m_months.entries().at(row - 1);
            AD4->Voice(edge + (target == 0 ? QStringLiteral("chk ") + SpokenCheckText(e.chosen)
                                           : QStringLiteral("月 ") + e.text + QStringLiteral("月")));
        }
        return true;
    }
    case VK_SPACE:
        // Toggles the current row's choice. On the blank row the key is still swallowed.
        if (row >= 1 && row <= m_months.count()) {
            m_months.setChosen(row, !m_months.entries().at(row - 1).chosen);
            setUnsaved(true);
            fill(row);
            StopSpeech();
            AD4->Voice(SpokenCheckText(m_months.entries().at(row - 1).chosen));
        }
        return true;
    case kF2:
        henclick(1);
        return true;
    case kF3:
        henclick(2);
        return true;
    case kF5:
        // F5 saves only while something is unsaved, which matches 登録's enabled state.
        if (unsaved())
            henclick(5);
        return true;
    case VK_F1:
        if (!plain)
            return false;
        ShowTopicHelp(helpTopic());
        Ymiage(windowTitle(), row);
        return true;
    default:
        return closeAndHelpKeys(event);
    }
}

void TNew_kanjya_setF::closeEvent(QCloseEvent *event)
{
    // Closing after a save, or with nothing unsaved, goes through. Otherwise the close is ignored
    // unless the operator agrees to discard.
    if (!m_saved && unsaved() && !spokenwindow::discardAgreed(QStringLiteral("登録せずにデータ表に戻りますか"))) {
        event->ignore();
        return;
    }
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
