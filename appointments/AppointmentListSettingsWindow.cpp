/*
 * Shows an AppointmentListSettings as a four-column spoken grid (number, field name, title,
 * shown), where the operator ticks which patient fields the candidate list shows. The settings
 * object holds the state, and fill() redraws every row from it after each change. Both Space and a
 * mouse click on a check box go through Grid1CheckBoxClick, which toggles the field and speaks the
 * new state. Arrow keys are handled here rather than by the grid: each one speaks the cell it
 * moves to, or an edge word. On close, the setting is written back only if a toggle succeeded.
 */
#include "appointments/AppointmentListSettingsWindow.h"

#include "appointments/ClosedDays.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/HelpViewer.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {
const QStringList kTitles = {QStringLiteral("NO"), QStringLiteral("フィールド名"), QStringLiteral("項目名"),
                             QStringLiteral("表示")};
} // namespace

TYotei_add_kanjya_setF::TYotei_add_kanjya_setF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("Yotei_add_kanjya_setF"), QStringLiteral("予定時患者一覧表設定"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("患者一覧表示設定"));
    setWindowState(Qt::WindowMaximized);
    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("患者一覧表示設定"));
    // The grid speaks no moves of its own because keyDown speaks every move itself.
    Grid1->setSpeaksMoves(false);
    Grid1->setColumnCount(4);
    Grid1->setHorizontalHeaderLabels(kTitles);
    const int widths[] = {50, 150, 180, 50};
    for (int c = 0; c < 4; ++c)
        Grid1->setColumnWidth(c, widths[c]);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);
    Grid1->verticalHeader()->setDefaultSectionSize(35);
    QFont font = Grid1->font();
    font.setPointSize(14);
    Grid1->setFont(font);
    paintColours(Grid1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Grid1);
    // The filter lets eventFilter speak the current cell whenever the grid gains focus.
    Grid1->installEventFilter(this);
    // A click on a check box reaches the same edit as Space.
    connect(Grid1->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &at, const QModelIndex &, const QList<int> &roles) {
                // This handler ignores the check states written by fill(), changes in other
                // columns or roles, and rows past the fields, so only an operator's change gets
                // through.
                if (m_filling || at.column() != 3 || !roles.contains(Qt::CheckStateRole)
                    || at.row() >= m_settings.fields().size())
                    return;
                const bool checked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                // The model row is 0-based and the grid's rows are 1-based, hence the + 1. A state
                // that already matches the settings is not toggled again.
                if (checked != m_settings.fields().at(at.row()).shown)
                    Grid1CheckBoxClick(at.row() + 1);
            });
    // The fields come from the patient field definitions (entry 1 of TeigiGdat), ticked from the
    // stored comma-separated setting.
    m_settings.load(TeigiGdat[1].fields, m_context.settings.appointmentListFields);
    fill();
    // The cursor starts on the 表示 column of the first field, where Space toggles.
    Grid1->setGridCursor(3, 1);
}

void TYotei_add_kanjya_setF::fill()
{
    // The flag tells the dataChanged handler to skip the check states written below, and the
    // rollback clears it on every exit.
    const QScopedValueRollback<bool> filling(m_filling, true);
    const auto &fields = m_settings.fields();
    // At least one grid row is kept even with no fields, while setRecordCount below still records
    // the true count, 0 in that case.
    Grid1->setRowCount(qMax(1, int(fields.size())));
    for (int i = 0; i < fields.size(); ++i) {
        Grid1->setCell(0, i + 1, QString::number(i + 1));
        Grid1->setCell(1, i + 1, fields.at(i).fieldName);
        Grid1->setCell(2, i + 1, fields.at(i).title);
        // The model takes a 0-based row while setCell takes the grid's 1-based row, so field i
        // sits on grid row i + 1.
        Grid1->gridModel()->setValue(i, 3, Qt::CheckStateRole,
                                     int(fields.at(i).shown ? Qt::Checked : Qt::Unchecked));
    }
    Grid1->setRecordCount(fields.size());
}

QString TYotei_add_kanjya_setF::cellText(int row, int column) const
{
    const auto &fields = m_settings.fields();
    if (row < 1 || row > fields.size())
        return QString();
    const PatientListField &f = fields.at(row - 1);
    const QString value = column == 0 ? QString::number(row)
                          : column == 1 ? f.fieldName
                          : column == 2 ? f.title
                                        : ClosedDays::checkWord(f.shown);
    // A spoken cell is its column title followed by its value. For example, row 2 column 1 gives
    // "フィールド名 " plus the second field's name. The column is clamped to 0..3 only to pick the
    // title.
    return kTitles.at(qBound(0, column, 3)) + u' ' + value;
}

void TYotei_add_kanjya_setF::GridYomiage(const QString &prefix, int row, int column)
{
    say(prefix + cellText(row, column));
}

void TYotei_add_kanjya_setF::Grid1CheckBoxClick(int row)
{
    // toggle refuses furigana1, namae1 and out-of-range rows. fill() then restores any check box
    // state that a mouse click has already changed.
    if (!m_settings.toggle(row - 1)) {
        fill();
        AppContext::instance().dialogs().message(QStringLiteral("ﾌﾘｶﾞﾅと名前ははずせません"), words::Confirm);
        return;
    }
    fill();
    // The new state is read back from the settings after the toggle.
    say(ClosedDays::checkWord(m_settings.fields().at(row - 1).shown));
}

bool TYotei_add_kanjya_setF::eventFilter(QObject *watched, QEvent *event)
{
    // The cell under the cursor is spoken with no prefix, and a negative column is read as column
    // 0.
    if (watched == Grid1 && event->type() == QEvent::FocusIn)
        GridYomiage(QString(), Grid1->gridRow(), qMax(0, Grid1->gridColumn()));
    return SpokenDialog::eventFilter(watched, event);
}

bool TYotei_add_kanjya_setF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // Close and help keys are handled for every widget before the grid-only keys.
    if (closeAndHelpKeys(event))
        return true;
    if (receiver != Grid1)
        return false;
    const int row = Grid1->gridRow();
    const int column = qMax(0, Grid1->gridColumn());
    const int rows = m_settings.fields().size();
    switch (event->key()) {
    case Qt::Key_Space:
        Grid1CheckBoxClick(row);
        return true;
    case Qt::Key_Up:
        // At an edge, the edge word is spoken with the current cell and the cursor stays put.
        // Otherwise the target cell is spoken before the cursor moves.
        if (row <= 1)
            GridYomiage(words::TopEdge, row, column);
        else {
            GridYomiage(QString(), row - 1, column);
            Grid1->setGridCursor(column, row - 1);
        }
        return true;
    case Qt::Key_Down:
        // rows is the number of fields, so the last field is the bottom edge.
        if (row >= rows)
            GridYomiage(words::BottomEdge, row, column);
        else {
            GridYomiage(QString(), row + 1, column);
            Grid1->setGridCursor(column, row + 1);
        }
        return true;
    case Qt::Key_Left:
        if (column <= 0)
            GridYomiage(words::LeftEdge, row, column);
        else {
            GridYomiage(QString(), row, column - 1);
            Grid1->setGridCursor(column - 1, row);
        }
        return true;
    case Qt::Key_Right:
        if (column >= 3)
            GridYomiage(words::RightEdge, row, column);
        else {
            GridYomiage(QString(), row, column + 1);
            Grid1->setGridCursor(column + 1, row);
        }
        return true;
    default:
        return false;
    }
}

void TYotei_add_kanjya_setF::closeEvent(QCloseEvent *event)
{
    // Nothing is written unless a toggle succeeded. If one did, the joined setting is stored and
    // the client settings are saved under this computer's setting name.
    if (m_settings.changed()) {
        m_context.settings.appointmentListFields = m_settings.setting();
        SaveClientSettings(m_context.startup.computerSettingName);
    }
    SpokenDialog::closeEvent(event);
}

} // namespace quenlar
