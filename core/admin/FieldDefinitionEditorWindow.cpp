/*
 * Puts the fields of one numbered definition block into a spoken grid and lets the operator edit,
 * reorder and store them, with FieldDefinitionEditor holding all the logic. The constructor builds
 * the menus, loads the block from this computer's own memo1 settings text, builds the grid, and
 * applies the stored column widths. Menu commands reach FileClick by their tag, and keys reach
 * keyDown. Each edit goes to m_editor, then fillGrid redraws the grid and the row or cell is
 * spoken. Storing writes the block, reloads the definitions of that block, clears the changed
 * flag, answers the caller Stored and closes the window.
 */
#include "core/admin/FieldDefinitionEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/data/DialogRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QGuiApplication>
#include <QInputMethod>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>

namespace quenlar {

namespace {
const QString kWidthSection = QStringLiteral("CTeigiSetF");
// A requested block outside 1..kDefinitionWindowCount opens block 1 instead, so 0 or a number
// above the count still indexes TeigiGdat and the editor with a real block.
int blockOf(int n)
{
    return n >= 1 && n <= kDefinitionWindowCount ? n : 1;
}
} // namespace

TCTeigiSetF::TCTeigiSetF(const FieldDefinitionRequest &request, const WindowContext &context, QWidget *parent)
    : EditorGridOf(QStringLiteral("CTeigiSetF"), QStringLiteral("定義設定"), blockOf(request.block), context, parent)
{
    // The caption comes from m_editor.block(), so it uses the clamped number rather than the raw
    // request.
    setWindowTitle(TeigiGdat[m_editor.block()].windowTitle + QStringLiteral(" 定義設定"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    // The number given to addCommand is the tag FileClick switches on: 1 訂正, 2 登録, 4 項目移動, 10 終了
    // and 12 セル幅設定.
    teiseig = addCommand(file, QStringLiteral("teiseig"), QStringLiteral("訂正         "), 1, QKeySequence(Qt::Key_F3));
    tourokug = addCommand(file, QStringLiteral("tourokug"), QStringLiteral("登録         "), 2, QKeySequence(Qt::Key_F5));
    Exit1 = addCommand(file, QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 10);
    QMenu *sort = MainMenu1->addMenu(QStringLiteral("項目並び替え(&S)"));
    idoug = addCommand(sort, QStringLiteral("idoug"), QStringLiteral("項目移動(&S)"), 4);
    hyoji = MainMenu1->addMenu(QStringLiteral("表示"));
    cellWg = addCommand(hyoji, QStringLiteral("cellWg"), QStringLiteral("セル幅設定"), 12,
                        QKeySequence(Qt::SHIFT | Qt::Key_F3));
    // The 表示 menu is always built, but it is shown and its command enabled only when the
    // cellWidthMenu setting is on; the same setting decides below whether header sections can be
    // dragged.
    hyoji->menuAction()->setVisible(m_context.settings.cellWidthMenu);
    cellWg->setEnabled(m_context.settings.cellWidthMenu);

    // The block must be loaded before buildGrid, because the grid's columns and rows come from the
    // editor.
    m_editor.load(
        SettingsRows(m_context.session, m_context.startup.computerSettingName).ownText(QStringLiteral("memo1")));

    buildGrid(windowTitle());
    const int columns = columnCount();
    QString widths;
    // A database error while reading the stored widths leaves widths empty, so every column falls
    // back to 60.
    try {
        widths = GetColumnWidths(m_context, m_editor.widthKeys(), kWidthSection, settingkey::Definition,
                                 m_context.settings.enlargementLevel);
    } catch (const DatabaseError &) {
        // Default widths then.
    }
    // Column i takes item i + 1 of the comma list, and a width that is not above zero gives 60.
    // The loop stops before the last grid column, which is hidden next; with 8 columns, columns 0
    // to 6 get widths and column 7 is hidden.
    for (int i = 0; i + 1 < columns; ++i) {
        const int w = StrToIntSafe(GetCommaItem(widths, i + 1));
        Grid1->setColumnWidth(i, w > 0 ? w : 60);
    }
    Grid1->setColumnHidden(columns - 1, true);
    Grid1->horizontalHeader()->setSectionResizeMode(m_context.settings.cellWidthMenu ? QHeaderView::Interactive
                                                                                     : QHeaderView::Fixed);
    // A resize is saved only when the grid is not being refilled, the width menu is on, and the
    // section lies before the editor's last column; the size is stored at position section + 1 of
    // the width-key list.
    connect(Grid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_filling || !m_context.settings.cellWidthMenu || section + 1 >= m_editor.columns().size())
            return;
        SaveColumnWidth(m_context, kWidthSection, m_editor.widthKeys(), QString::number(size),
                        m_context.settings.enlargementLevel, section + 1);
    });

    // Typed keys must reach the grid as keys, never as a composition: the
    // names are typed in the input dialog, which opens the input method.
    // An item view turns it on by itself, so it is closed at every cell.
    Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Each move to another cell switches the input method off again. While the grid has focus, the
    // input method is told to re-query ImEnabled so that it closes at once.
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        Grid1->setAttribute(Qt::WA_InputMethodEnabled, false);
        if (Grid1->hasFocus())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    });

    showRows();
}

// Only Check columns report a box state; every other column answers nullopt, so no box is drawn
// there.
std::optional<bool> TCTeigiSetF::box(int row, int column) const
{
    if (m_editor.columns().at(column).kind != DefinitionColumn::Check)
        return std::nullopt;
    return m_editor.isChecked(row, column);
}

// A click that matches the current state, or a toggle the editor refuses, changes nothing and
// answers nullopt; otherwise the new state is read back from the editor.
std::optional<bool> TCTeigiSetF::clickBox(int row, int column, bool checked)
{
    if (checked == m_editor.isChecked(row, column) || !m_editor.toggle(row, column))
        return std::nullopt;
    return m_editor.isChecked(row, column);
}

// This window's own word for the top edge.
QString TCTeigiSetF::topEdge() const
{
    return QStringLiteral("上端 ");
}

QString TCTeigiSetF::closeQuestion() const
{
    return QStringLiteral("編集中の定義設定を登録せずにデータ表に戻りますか");
}

void TCTeigiSetF::FormActivate()
{
    speakRow(windowTitle());
}

// 訂正 follows canCorrect for the cursor cell, 登録 is enabled only while edits are unsaved, and 項目移動
// needs at least two rows.
void TCTeigiSetF::updateCommands()
{
    teiseig->setEnabled(m_editor.canCorrect(row(), column()));
    tourokug->setEnabled(m_editor.changed());
    idoug->setEnabled(m_editor.rowCount() >= 2);
}

// An empty block speaks the prefix followed by the no-records word instead of a row.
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
        // The input box is 200 wide unless AD4 supplies a width from the inputWidthsText setting.
        int width = 200;
        if (AD4)
            width = AD4->controlwidthsyutoku(QStringLiteral("str"), m_context.settings.inputWidthsText);
        const std::optional<QString> answer =
            FormDispatcher::instance().open(InputParams::parse(m_editor.inputParameters(r, c, width)));
        if (answer) {
            const QString typed = *answer;
            m_editor.setText(r, c, typed);
            fillGrid();
            // setText stores the safe form of the answer, so any difference from the typed text
            // means a comma or an equals sign was widened. A cancelled dialog only re-speaks the
            // row.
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
    // セル幅設定 only re-speaks the row; widths themselves are saved by the header's resize handler.
    case 12:
        speakRow(QString());
        break;
    }
}

// The picker gets the display names split at commas, with the current row marked. A cancel or a
// position below 1 leaves the order alone. move answers the row the field landed on, and the
// cursor follows it in the same column.
void TCTeigiSetF::moveField()
{
    if (m_editor.rowCount() < 2)
        return;
    const std::optional<ListPickAnswer> answer = FormDispatcher::instance().open(ListPickerRequest{
        .mode = QStringLiteral("定義ソート"), .items = m_editor.moveList().split(u','), .current = row()});
    if (answer && answer->position >= 1) {
        const int moved = m_editor.move(row(), answer->position);
        fillGrid();
        moveCursor(column(), moved);
    }
    speakRow(QString());
}

// Storing does nothing without unsaved edits or without AD4. Declining the question only re-speaks
// the row.
void TCTeigiSetF::store()
{
    if (!m_editor.changed() || !AD4)
        return;
    if (!ask(QStringLiteral("定義を更新しますか"))) {
        speakRow(QString());
        return;
    }
    try {
        StoreDefinitionBlock(m_context.session, m_context.startup.computerSettingName, m_editor);
    } catch (const DatabaseError &e) {
        // Nothing stored and nothing reloaded; the edits stay for another try.
        tell(operatorDatabaseMessage(e.message()));
        speakRow(QString());
        return;
    }
    // The block is already stored at this point, so a failed reload is only reported; the window
    // still marks the edits registered, answers Stored and closes.
    try {
        LoadOwnDefinitions(QString::number(m_editor.block()));
    } catch (const DatabaseError &e) {
        tell(operatorDatabaseMessage(e.message()));
    }
    m_editor.registered();
    tourokug->setEnabled(false);
    answerCaller(WriteAnswer::Stored);
    close();
}

// Keys are tried in order: Escape closes, F1 opens help, and then the grid's movement keys. Only
// Space is handled further, and only when rows exist.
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
    if (moveKey(event))
        return true;
    if (m_editor.rowCount() == 0 || event->key() != Qt::Key_Space)
        return false;
    // Check boxes take Space themselves; 並び and ｽｸﾛｰﾙ cycle.
    const int r = row();
    const int c = column();
    if (m_editor.columns().at(c).kind == DefinitionColumn::Check)
        return false;
    // Space in any column other than a check box is consumed, even when cycle changes nothing.
    // When it does change, the grid is refilled and the cell's new text is spoken.
    if (m_editor.cycle(r, c)) {
        fillGrid();
        say(m_editor.cellText(r, c));
    }
    return true;
}

// Registers a factory so that a FieldDefinitionRequest opens this window.
void registerFieldDefinitionEditor()
{
    FormDispatcher::instance().registerRequest<FieldDefinitionRequest>(
        [](const FieldDefinitionRequest &request, const WindowContext &context) {
            return new TCTeigiSetF(request, context);
        });
}

} // namespace quenlar
