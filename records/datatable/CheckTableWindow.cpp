// The check-change table window.

#include "records/datatable/CheckTableWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/ListGridRowSource.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"
#include "platform/db/DatabaseError.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>

namespace quenlar {

namespace {

const QString kCaption = QStringLiteral("チェック変更表");

// Titles centred, numbers right, flags centred, texts left.
class CheckTableDelegate final : public QStyledItemDelegate
{
public:
    // Column 0 is the row number and column c shows m_fields[c - 1]. The delegate reads the
    // window's list through the pointer, so it follows each GridSet() without being rebuilt.
    CheckTableDelegate(QObject *parent, const QList<CheckTableField> *fields)
        : QStyledItemDelegate(parent)
        , m_fields(fields)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int column = index.column();
        Qt::Alignment horizontal = Qt::AlignLeft;
        // Columns beyond the listed fields fall through to left.
        if (column == 0)
            horizontal = Qt::AlignRight;
        else if (column <= m_fields->size() && m_fields->at(column - 1).flag())
            horizontal = Qt::AlignHCenter;
        option->displayAlignment = Qt::AlignVCenter | horizontal;
    }

private:
    const QList<CheckTableField> *m_fields;
};

} // namespace

// GridSet() must run before DataHyoji(): it fills m_fields, which the query, the column kinds and
// the delegate all read.
TMain_chkhenjoF::TMain_chkhenjoF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("Main_chkhenjoF"), kCaption, parent)
    , m_context(context)
    , m_queries(m_context.session)
{
    StopSpeech();
    setWindowTitle(kCaption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(this);
    QMenu *file = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    connect(file->addAction(QStringLiteral("終了(&X)")), &QAction::triggered, this, [this] { close(); });
    QMenu *view = menuBar->addMenu(QStringLiteral("表示(&V)"));
    QMenu *active = view->addMenu(QStringLiteral("稼働"));
    const QStringList filters{QStringLiteral("全て表示"), QStringLiteral("チェック表示"), QStringLiteral("チェックナシ表示")};
    // Tags 0 to 2 are stored in each action's data; only the first starts ticked.
    for (int tag = 0; tag < 3; ++tag) {
        QAction *a = active->addAction(filters.at(tag));
        a->setData(tag);
        a->setCheckable(true);
        a->setChecked(tag == 0);
        // The table always lists every patient; the tick stays where it is.
        connect(a, &QAction::triggered, a, [a, tag] { a->setChecked(tag == 0); });
    }
    layout->setMenuBar(menuBar);
    m_grid = new SpokenGrid(this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(kCaption);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_grid->setItemDelegate(new CheckTableDelegate(m_grid, &m_fields));
    layout->addWidget(m_grid);
    GridSet();
    DataHyoji();
    resize(640, 480);
}

// Only the field names, without the number column, joined by ","; the grid and the row speech both
// take this list.
QString TMain_chkhenjoF::columnKinds() const
{
    QStringList names;
    for (const CheckTableField &f : m_fields)
        names << f.name;
    return names.join(u',');
}

void TMain_chkhenjoF::GridSet()
{
    // The definitions are those at index 1 of TeigiGdat, passed as the patient definitions. A
    // field missing from them or from user_t gives no column, so the titles and the columns stay
    // in step.
    m_fields = m_queries.fields(TeigiGdat[1]);
    QStringList titles{QStringLiteral("No")};
    for (const CheckTableField &f : m_fields)
        titles << f.title;
    enlargeGrid(m_grid);
    paintColours(m_grid);
    m_grid->setGridColumnCount(int(titles.size()));
    m_grid->setTitles(titles);
    m_grid->setColumnKinds(columnKinds());
    // Two rows stand until DataHyoji() fills the grid.
    m_grid->setGridRowCount(2);
    m_grid->setColumnWidth(0, 50);
    // Every field column takes the width the data table keeps for the name.
    const int stored =
        GetColumnWidths(QStringLiteral("namae1,furigana1,kadouchk,chk1"), QStringLiteral("MainF_1"),
                        QStringLiteral("定義設定"), m_context.settings.enlargementLevel)
            .split(u',')
            .value(0)
            .toInt();
    // The first stored width serves every field column: a stored list "120,80,60,40" gives 120 to
    // each, and a stored 0 or unreadable text gives 50, the width of the number column.
    for (int column = 1; column < titles.size(); ++column)
        m_grid->setColumnWidth(column, stored > 0 ? stored : 50);
}

void TMain_chkhenjoF::DataHyoji()
{
    // m_kkids[r] holds the patient of grid row r + 1, the same index toggleCell() uses to find
    // whom to write.
    const QList<CheckTableRow> rows = m_queries.rows(m_fields);
    m_kkids.clear();
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        m_kkids << rows.at(r).kkid;
        cells << (QStringList{QString::number(r + 1)} << rows.at(r).cells);
    }
    // Painting stays off while the grid swaps its rows, and the old source is detached before
    // clearContents().
    m_grid->setUpdatesEnabled(false);
    m_grid->setRowSource(nullptr);
    m_grid->clearContents();
    // Every patient at once, taken into the grid as it is shown or read.
    if (rows.isEmpty())
        m_grid->setGridRowCount(2);
    else
        m_grid->setRowSource(std::make_shared<ListGridRowSource>(std::move(cells)));
    // The count comes from m_kkids, so an empty table reports 0 though the grid keeps two blank
    // rows.
    m_grid->setRecordCount(rowCount());
    ApplyEnlargementToGrid(m_grid);
    m_grid->setUpdatesEnabled(true);
    // The cursor starts on the first field column of the first row.
    m_grid->setGridCursor(1, 1);
    setWindowTitle(kCaption + u' ' + QString::number(rowCount()) + QStringLiteral("件 "));
    speakRow(windowTitle());
}

void TMain_chkhenjoF::speakRow(const QString &prefix)
{
    SpeakGridRow(prefix, m_grid, m_grid->gridColumn(), columnKinds(), rowCount(), m_grid->gridRow());
}

void TMain_chkhenjoF::toggleCell()
{
    const int row = m_grid->gridRow();
    const int column = m_grid->gridColumn();
    // The blank row of an empty table and the text columns have nothing to switch.
    if (row < 1 || row > rowCount() || column < 1 || column > m_fields.size() || !m_fields.at(column - 1).flag())
        return;
    const QString before = m_grid->cell(column, row);
    // An empty cell means off, so Space turns it on. The cell changes before the write and goes
    // back to its earlier text when nothing is written or an error comes back.
    const bool on = before.isEmpty();
    m_grid->setCell(column, row, on ? QStringLiteral("●") : QString());
    try {
        if (!m_queries.setFlag(m_fields, m_fields.at(column - 1).name, m_kkids.at(row - 1), on)) {
            // Deleted on another computer: nothing was written, the cell goes back.
            m_grid->setCell(column, row, before);
            StopSpeech();
            tell(QStringLiteral("変更できませんでした。他のコンピュータで削除されています。"));
            return;
        }
    } catch (const DatabaseError &e) {
        // Not written: the cell shows what the database still holds.
        m_grid->setCell(column, row, before);
        StopSpeech();
        // The log gets the loggable form of the message, and the operator hears the operator form.
        qWarning("quenlar: database error: %s", qUtf8Printable(loggableDatabaseMessage(e.message())));
        tell(QStringLiteral("変更できませんでした。") + operatorDatabaseMessage(e.message()));
        return;
    }
    // The table answers Stored once anything was written; a later change
    // that stored nothing leaves that answer as it is.
    answerCaller(WriteAnswer::Stored);
    StopSpeech();
    // The voice says the new state only after a write that changed a row.
    AD4->Voice(SpokenCheckText(on));
}

bool TMain_chkhenjoF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    // Space switches whatever the modifiers. F1 opens help only without them and then reads the
    // current row again. Other keys go to closeAndHelpKeys().
    const int key = windowsVirtualKey(*event);
    switch (key) {
    case VK_SPACE:
        toggleCell();
        return true;
    case VK_F1:
        if (event->modifiers() != Qt::NoModifier)
            return false;
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle());
        return true;
    default:
        return closeAndHelpKeys(event);
    }
}

} // namespace quenlar
