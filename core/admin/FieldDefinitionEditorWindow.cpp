#include "core/admin/FieldDefinitionEditorWindow.h"

#include "core/admin/EditorGridMoves.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {
const QString kWidthSection = QStringLiteral("CTeigiSetF");
// This window's own word for the top edge.
const QString kTopEdge = QStringLiteral("上端 ");
Dialogs &dialogs() { return AppContext::instance().dialogs(); }
int blockOf(const QString &text)
{
    const int n = StrToIntSafe(text);
    return n >= 1 && n <= kDefinitionWindowCount ? n : 1;
}
} // namespace

TCTeigiSetF::TCTeigiSetF(QWidget *parent)
    : SpokenDialog(QStringLiteral("CTeigiSetF"), QStringLiteral("定義設定"), OkFlag::Clear, parent)
    , m_editor(blockOf(parameterText()))
{
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(TeigiGdat[m_editor.block()].windowTitle + QStringLiteral(" 定義設定"));
    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    auto add = [&](QMenu *menu, const QString &name, const QString &caption, int tag, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, tag] { FileClick(tag); });
        return a;
    };
    teiseig = add(file, QStringLiteral("teiseig"), QStringLiteral("訂正         "), 1, QKeySequence(Qt::Key_F3));
    tourokug = add(file, QStringLiteral("tourokug"), QStringLiteral("登録         "), 2, QKeySequence(Qt::Key_F5));
    Exit1 = add(file, QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 10);
    QMenu *sort = MainMenu1->addMenu(QStringLiteral("項目並び替え(&S)"));
    idoug = add(sort, QStringLiteral("idoug"), QStringLiteral("項目移動(&S)"), 4);
    hyoji = MainMenu1->addMenu(QStringLiteral("表示"));
    cellWg = add(hyoji, QStringLiteral("cellWg"), QStringLiteral("セル幅設定"), 12, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    hyoji->menuAction()->setVisible(kihon.cellWidthMenu);
    cellWg->setEnabled(kihon.cellWidthMenu);

    QString text;
    if (AD4)
        text = SettingsRows(AD4->session(), DBSeti.computerSettingName).ownText(QStringLiteral("memo1"));
    m_editor.load(text);

    const QList<DefinitionColumn> &columns = m_editor.columns();
    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(windowTitle());
    Grid1->setSpeaksMoves(false);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setColumnCount(columns.size());
    QStringList titles;
    for (const DefinitionColumn &c : columns)
        titles << c.title;
    Grid1->setHorizontalHeaderLabels(titles);
    Grid1->verticalHeader()->setVisible(false);
    if (kihon.rowHeight > 0)
        Grid1->verticalHeader()->setDefaultSectionSize(kihon.rowHeight);
    if (kihon.fontHeight > 0) {
        QFont font = Grid1->font();
        font.setPixelSize(kihon.fontHeight);
        Grid1->setFont(font);
    }
    QString widths;
    if (AD4) {
        try {
            widths = GetColumnWidths(m_editor.widthKeys(), kWidthSection, settingkey::Definition, kihon.enlargementLevel);
        } catch (const DatabaseError &) {
            // Default widths then.
        }
    }
    for (int i = 0; i + 1 < columns.size(); ++i) {
        const int w = StrToIntSafe(GetCommaItem(widths, i + 1));
        Grid1->setColumnWidth(i, w > 0 ? w : 60);
    }
    Grid1->setColumnHidden(int(columns.size()) - 1, true);
    Grid1->horizontalHeader()->setSectionResizeMode(kihon.cellWidthMenu ? QHeaderView::Interactive : QHeaderView::Fixed);
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_filling || !kihon.cellWidthMenu || section + 1 >= m_editor.columns().size())
            return;
        SaveColumnWidth(kWidthSection, m_editor.widthKeys(), QString::number(size), kihon.enlargementLevel, section + 1);
    });
    paintColours(Grid1);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Grid1);

    // A click on a check box (or Space on it) sets its attribute.
    connect(Grid1->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &at, const QModelIndex &, const QList<int> &roles) {
                if (m_filling || !roles.contains(Qt::CheckStateRole))
                    return;
                const int r = at.row() + 1;
                const int c = at.column();
                const bool checked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                if (checked != m_editor.isChecked(r, c) && m_editor.toggle(r, c)) {
                    say(m_editor.columns().at(c).title + u' ' + SpokenCheckText(m_editor.isChecked(r, c)));
                    fillGrid();
                }
            });
    // Typed keys must reach the grid as keys, never as a composition: the
    // names are typed in the input dialog, which opens the input method.
    // An item view turns it on by itself, so it is closed at every cell.
    Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
        if (Grid1->hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
        if (!m_filling)
            updateCommands();
    });

    StopSpeech();
    {
        const QScopedValueRollback<bool> filling(m_filling, true);
        fillGrid();
    }
    moveCursor(0, 1);
    Grid1->setFocus();
}

int TCTeigiSetF::row() const { return qBound(1, Grid1->gridRow(), qMax(1, m_editor.rowCount())); }
int TCTeigiSetF::column() const { return qBound(0, Grid1->gridColumn(), m_editor.lastSelectableColumn()); }

void TCTeigiSetF::FormActivate()
{
    speakRow(windowTitle());
}

void TCTeigiSetF::fillGrid()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    // Refilling the cells must not move the operator's cursor.
    const int keptRow = Grid1->gridRow();
    const int keptColumn = Grid1->gridColumn();
    Grid1->clearContents();
    Grid1->setRowCount(m_editor.rowCount());
    for (int r = 1; r <= m_editor.rowCount(); ++r) {
        for (int c = 0; c < m_editor.columns().size(); ++c) {
            Grid1->setCell(c, r, m_editor.cellText(r, c));
            if (m_editor.columns().at(c).kind == DefinitionColumn::Check)
                Grid1->gridModel()->setValue(r - 1, c, Qt::CheckStateRole,
                                             int(m_editor.isChecked(r, c) ? Qt::Checked : Qt::Unchecked));
        }
    }
    Grid1->setRecordCount(m_editor.rowCount());
    if (keptRow >= 1)
        Grid1->setGridCursor(qMax(0, keptColumn), qMin(keptRow, qMax(1, m_editor.rowCount())));
    updateCommands();
}

void TCTeigiSetF::moveCursor(int column, int row)
{
    {
        const QScopedValueRollback<bool> filling(m_filling, true);
        Grid1->setGridCursor(qBound(0, column, m_editor.lastSelectableColumn()), qBound(1, row, qMax(1, m_editor.rowCount())));
    }
    updateCommands();
}

void TCTeigiSetF::updateCommands()
{
    teiseig->setEnabled(m_editor.canCorrect(row(), column()));
    tourokug->setEnabled(m_editor.changed());
    idoug->setEnabled(m_editor.rowCount() >= 2);
}

void TCTeigiSetF::speakRow(const QString &prefix)
{
    if (m_editor.rowCount() > 0)
        say(m_editor.rowText(prefix, row(), column()));
    else
        say(prefix + u' ' + words::NoRecords);
}

void TCTeigiSetF::FileClick(int tag)
{
    switch (tag) {
    case 1: {
        const int r = row();
        const int c = column();
        if (!m_editor.canCorrect(r, c))
            return;
        int width = 200;
        if (AD4)
            width = AD4->controlwidthsyutoku(QStringLiteral("str"), kihon.inputWidthsText);
        const std::optional<QString> answer =
            FormDispatcher::instance().open(InputParams::parse(m_editor.inputParameters(r, c, width)));
        if (answer) {
            const QString typed = *answer;
            m_editor.setText(r, c, typed);
            fillGrid();
            if (FieldDefinitionEditor::safeValue(typed) != typed)
                say(QStringLiteral("カンマとイコールは全角にしました"));
        }
        speakRow(QString());
        break;
    }
    case 2:
        store();
        break;
    case 4:
        moveField();
        break;
    case 10:
        close();
        break;
    case 12:
        speakRow(QString());
        break;
    }
}

void TCTeigiSetF::moveField()
{
    if (m_editor.rowCount() < 2)
        return;
    const QString topic = kihon.helpTopicText;
    kihon.positionNumber = 0;
    kihon.helpTopicText = QStringLiteral("定義ソート");
    kihon.handOverNumber = row();
    kihon.okFlag = false;
    FormDispatcher::instance().EtcFormOpen(QStringLiteral("選択リスト"), m_editor.moveList());
    const bool answered = kihon.okFlag;
    kihon.okFlag = false;
    kihon.helpTopicText = topic;
    if (answered && kihon.handOverNumber >= 1) {
        const int moved = m_editor.move(row(), kihon.handOverNumber);
        fillGrid();
        moveCursor(column(), moved);
    }
    speakRow(QString());
}

void TCTeigiSetF::store()
{
    if (!m_editor.changed() || !AD4)
        return;
    if (!ask(QStringLiteral("定義を更新しますか"), words::Confirm)) {
        speakRow(QString());
        return;
    }
    try {
        StoreDefinitionBlock(AD4->session(), DBSeti.computerSettingName, m_editor);
    } catch (const DatabaseError &e) {
        // Nothing stored and nothing reloaded; the edits stay for another try.
        dialogs().message(operatorDatabaseMessage(e.message()), words::Confirm);
        speakRow(QString());
        return;
    }
    try {
        LoadOwnDefinitions(QString::number(m_editor.block()));
    } catch (const DatabaseError &e) {
        dialogs().message(operatorDatabaseMessage(e.message()), words::Confirm);
    }
    m_editor.registered();
    tourokug->setEnabled(false);
    kihon.okFlag = true;
    close();
}

bool TCTeigiSetF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (event->key() == Qt::Key_F1) {
        ShowTopicHelp(helpTopic());
        return true;
    }
    if (m_editor.rowCount() == 0)
        return false;
    const int r = row();
    const int c = column();
    const int rows = m_editor.rowCount();
    const int last = m_editor.lastSelectableColumn();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const EditorGridMoves moves{rows, last, kTopEdge,
                                [this](int col, int rw) { moveCursor(col, rw); },
                                [this](const QString &prefix) { speakRow(prefix); },
                                [this](int rw, int col) { return m_editor.cellSpeech(rw, col); },
                                [this](const QString &text) { say(text); }};
    if (moves.arrow(event->key(), r, c))
        return true;
    switch (event->key()) {
    case Qt::Key_Home:
        if (ctrl) {
            moveCursor(0, 1);
            say(words::LeftEdge + m_editor.cellText(1, 0));
        } else {
            moveCursor(0, r);
            say(words::LeftEdge + (r == 1 ? QString() : QStringLiteral("No ")) + m_editor.cellText(r, 0));
        }
        return true;
    case Qt::Key_End: {
        const int target = ctrl ? rows : r;
        moveCursor(last, target);
        say(words::RightEdge + m_editor.cellSpeech(target, last));
        return true;
    }
    case Qt::Key_Space:
        // Check boxes take Space themselves; 並び and ｽｸﾛｰﾙ cycle.
        if (m_editor.columns().at(c).kind == DefinitionColumn::Check)
            return false;
        if (m_editor.cycle(r, c)) {
            fillGrid();
            say(m_editor.cellText(r, c));
        }
        return true;
    default:
        return false;
    }
}

void TCTeigiSetF::closeEvent(QCloseEvent *event)
{
    if (m_editor.changed()
        && !ask(QStringLiteral("編集中の定義設定を登録せずにデータ表に戻りますか"), QStringLiteral("破棄確認"))) {
        event->ignore();
        speakRow(QString());
        return;
    }
    SpokenDialog::closeEvent(event);
}

void registerFieldDefinitionEditor()
{
    FormDispatcher::instance().registerForm(QStringLiteral("定義設定"), [] { return new TCTeigiSetF; });
}

} // namespace quenlar
