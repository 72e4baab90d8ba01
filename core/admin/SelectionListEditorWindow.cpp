/*
 * Edits one selection list in a grid provided by EditorGridOf. Row rules live in m_editor and the
 * SQL lives in listeditorqueries. The constructor builds the File and sort menus, widens the text
 * columns, loads the list and shows it. After that, each command asks m_editor whether it applies,
 * changes m_editor, refills the grid and speaks the cursor row. updateCommands re-reads the
 * editor's state to enable or hide menu items, and store writes every edit in one
 * listeditorqueries::store call. The caller is answered Stored, NothingStored or Refused, and the
 * window closes only after a store that threw nothing.
 */
#include "core/admin/SelectionListEditorWindow.h"

#include "core/admin/SelectionListEditorQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/data/DialogRequests.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenuBar>

namespace quenlar {

namespace {
} // namespace

TCetcselectF::TCetcselectF(const ListEditorRequest &request, const WindowContext &context, QWidget *parent)
    : EditorGridOf(QStringLiteral("CetcselectF"), QStringLiteral("分類設定"), request, context, parent)
{
    // The caption comes from the request, so each list opens under its own title.
    setWindowTitle(m_editor.request().caption);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    // The integer given to addCommand is the tag that FileClick switches on: 1 add, 2 correct, 5
    // clear access key, 3 store, 4 delete, 10 exit.
    addg = addCommand(file, QStringLiteral("addg"), QStringLiteral("追加          "), 1, QKeySequence(Qt::Key_F2));
    teiseig = addCommand(file, QStringLiteral("teiseig"), QStringLiteral("訂正           "), 2, QKeySequence(Qt::Key_F3));
    // Delete reaches keyDown; the caption names the key.
    accessclear = addCommand(file, QStringLiteral("accessclear"), QStringLiteral("アクセスキークリア     \tDelete"), 5);
    tourokug =
        addCommand(file, QStringLiteral("tourokug"), QStringLiteral("登録           "), 3, QKeySequence(Qt::Key_F5));
    // Delete has no shortcut here, and updateCommands replaces its caption per row with
    // deleteWord.
    Delete1 = addCommand(file, QStringLiteral("Delete1"), QStringLiteral("削除"), 4);
    Exit1 = addCommand(file, QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 10);
    QMenu *sort = MainMenu1->addMenu(QStringLiteral("並び替え(&S)"));
    // The sort item is added with addAction rather than addCommand, so it calls idouClick directly
    // instead of passing a tag to FileClick.
    idoug = sort->addAction(QStringLiteral("移動(&S)"));
    idoug->setObjectName(QStringLiteral("idoug"));
    connect(idoug, &QAction::triggered, this, [this] { idouClick(); });

    buildGrid(m_editor.request().caption);
    // Only the "furi", "str" and "kingaku" columns get a width here; every other column is left as
    // buildGrid made it.
    for (int i = 0; i < columnCount(); ++i) {
        const QString &field = m_editor.columns().at(i).field;
        if (field == u"furi" || field == u"str")
            Grid1->setColumnWidth(i, 200);
        else if (field == u"kingaku")
            Grid1->setColumnWidth(i, 100);
    }
    // The rows are read through the session for this request and then shown in the grid built just
    // above.
    m_editor.load(listeditorqueries::load(m_context.session, m_editor.request()));
    showRows();
}

// This is the check state of a cell drawn as a box. There is a box only in the "chk" column, on a
// real row whose state is not None; nullopt means no box.
std::optional<bool> TCetcselectF::box(int row, int column) const
{
    if (column != m_editor.columnOf(QStringLiteral("chk")) || m_editor.isNoneRow(row)
        || m_editor.row(row).state == ListRowState::None)
        return std::nullopt;
    return m_editor.row(row).chk;
}

// A click on the 表示 box is the same edit as Space.
std::optional<bool> TCetcselectF::clickBox(int row, int column, bool checked)
{
    // The click is refused when it is off the chk column, when the box already matches the row, or
    // when toggleShown declines. Comparing checked with chk first keeps a click that reports the
    // state already held from toggling the row back.
    if (column != m_editor.columnOf(QStringLiteral("chk")) || row > m_editor.rowCount()
        || checked == m_editor.row(row).chk || !m_editor.toggleShown(row))
        return std::nullopt;
    return m_editor.row(row).chk;
}

QString TCetcselectF::closeQuestion() const
{
    return QStringLiteral("変更を破棄してメイン画面に戻りますか");
}

void TCetcselectF::FormActivate()
{
    // m_activated limits the title announcement to the first activation, not every return to the
    // window.
    if (m_activated)
        return;
    m_activated = true;
    speakRow(windowTitle());
}

void TCetcselectF::updateCommands()
{
    // Every item is recomputed from the cursor cell, so this runs again whenever the cursor or the
    // list changes.
    const int r = row();
    teiseig->setEnabled(m_editor.canCorrect(r, column()));
    Delete1->setEnabled(m_editor.canDelete(r));
    Delete1->setText(m_editor.deleteWord(r));
    idoug->setEnabled(m_editor.canMove());
    accessclear->setVisible(m_editor.hasKeyColumn());
    accessclear->setEnabled(m_editor.canClearKey(r));
    // Registration stays disabled until the editor reports a change; store also returns early on
    // an unchanged list.
    tourokug->setEnabled(m_editor.changed());
}

void TCetcselectF::speakRow(const QString &prefix)
{
    // The prefix is spoken before the row: the window title on activation, and empty after a
    // command.
    say(m_editor.rowText(prefix, row(), column()));
}

void TCetcselectF::FileClick(int tag)
{
    const int r = row();
    const int c = column();
    switch (tag) {
    case 1:
    case 2: {
        // Tags 1 and 2 share one path. Add opens the input form for a new entry; correct opens it
        // for the cursor cell and must pass canCorrect first.
        const bool add = tag == 1;
        if (!add && !m_editor.canCorrect(r, c))
            return;
        const std::optional<QString> answer =
            FormDispatcher::instance().open(InputParams::parse(m_editor.inputParameters(add, r, c)));
        // A cancelled form gives no answer and no refusal, so nothing changes and only the row is
        // spoken again. A refusal from refusalOf is told and the typed value is dropped.
        const QString refusal = answer ? m_editor.refusalOf(add, c, *answer) : QString();
        if (!refusal.isEmpty()) {
            tell(refusal);
        } else if (answer) {
            if (add) {
                const int added = m_editor.add(*answer);
                fillGrid();
                // add returns the new row's index, and the cursor goes to column 1 of that row.
                moveCursor(1, added);
            } else {
                m_editor.correct(r, c, *answer);
                fillGrid();
            }
        }
        // Every outcome of add or correct, cancel included, ends by speaking the cursor row.
        speakRow(QString());
        break;
    }
    case 3:
        store();
        break;
    case 4: {
        if (!m_editor.canDelete(r))
            return;
        // The question is built from the same deleteWord that updateCommands puts on the menu
        // item, so the two always match.
        if (ask(m_editor.deleteWord(r) + QStringLiteral("しますか"))) {
            // applyDelete gives the row the cursor should stay on; the column is kept.
            const int stay = m_editor.applyDelete(r);
            fillGrid();
            moveCursor(c, stay);
        }
        speakRow(QString());
        break;
    }
    case 5:
        // A false return means nothing changed, so there is no refill and nothing is said.
        if (m_editor.clearAccessKey(r)) {
            fillGrid();
            say(QStringLiteral("ｱｸｾｽｷｰ　ｸﾘｱ"));
        }
        break;
    case 10:
        close();
        break;
    }
}

void TCetcselectF::idouClick()
{
    const int r = row();
    // Moving needs the editor to allow it and the cursor to be on a real row.
    if (!m_editor.canMove() || m_editor.isNoneRow(r) || m_editor.row(r).state == ListRowState::None)
        return;
    // The picker gets moveList split at commas. move returns the row the entry ended on, where the
    // cursor follows it.
    const std::optional<ListPickAnswer> answer = FormDispatcher::instance().open(
        ListPickerRequest{.mode = QStringLiteral("選択ソート"), .items = m_editor.moveList(r).split(u',')});
    if (answer) {
        const int moved = m_editor.move(r, answer->position);
        fillGrid();
        moveCursor(column(), moved);
    }
    speakRow(QString());
}

void TCetcselectF::store()
{
    // An unchanged list returns without a question; declining the question keeps the edits and
    // speaks the row.
    if (!m_editor.changed())
        return;
    if (!ask(QStringLiteral("設定を更新しますか"))) {
        speakRow(QString());
        return;
    }
    // Each of the three failures answers the caller, tells the message and leaves the window open.
    try {
        listeditorqueries::store(m_context.session, m_editor.request(), m_editor.writes(),
                                 m_context.startup.computerSettingName);
    } catch (const listeditorqueries::ListEntryGone &e) {
        // The editor is not reloaded here, so the edits remain on screen.
        answerCaller(WriteAnswer::NothingStored);
        tell(e.message());
        speakRow(QString());
        return;
    } catch (const listeditorqueries::ListEntryChanged &e) {
        // The list as it stands now; the edits made here are gone with it.
        answerCaller(WriteAnswer::NothingStored);
        m_editor.load(listeditorqueries::load(m_context.session, m_editor.request()));
        showRows();
        tell(e.message());
        speakRow(QString());
        return;
    } catch (const DatabaseError &e) {
        // Nothing was written; the edits stay for another try.
        answerCaller(WriteAnswer::Refused);
        tell(operatorDatabaseMessage(e.message()));
        speakRow(QString());
        return;
    }
    // Only a store that threw nothing reaches this point. The editor is told the rows are
    // registered, the caller gets Stored and the window closes.
    m_editor.registered();
    tourokug->setEnabled(false);
    answerCaller(WriteAnswer::Stored);
    close();
}

bool TCetcselectF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    // moveKey gets the first claim on each key, so cursor movement never reaches the cases below.
    if (moveKey(event))
        return true;
    const int r = row();
    const int c = column();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        // An unchanged list closes at once. A changed one asks first; yes closes through
        // closeAnswered, and no speaks the row again.
        if (!m_editor.changed()) {
            close();
        } else if (ask(QStringLiteral("設定を破棄しますか"), QStringLiteral("破棄確認"))) {
            closeAnswered();
        } else {
            speakRow(QString());
        }
        return true;
    case Qt::Key_F1:
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle());
        return true;
    case Qt::Key_Space: {
        const int shown = m_editor.columnOf(QStringLiteral("chk"));
        // Space is consumed even outside the chk column or when the toggle is refused; nothing is
        // said then.
        if (c != shown || !m_editor.toggleShown(r))
            return true;
        fillGrid();
        say(m_editor.columns().at(shown).title + u' ' + SpokenCheckText(m_editor.row(r).chk));
        return true;
    }
    case Qt::Key_Delete:
        // Delete goes through FileClick(5), the same path as the menu item, which has no shortcut
        // of its own.
        FileClick(5);
        return true;
    default:
        break;
    }
    // A plain letter with no Ctrl or Alt sets the access key when the list has a key column. For
    // example, Key_C gives 'A' + 2 = 'C'. A refused key is still consumed, and without a key
    // column the letter falls through as unhandled.
    if (!ctrl && !(event->modifiers() & Qt::AltModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z
        && m_editor.hasKeyColumn()) {
        if (m_editor.setAccessKey(r, QChar(u'A' + (event->key() - Qt::Key_A)))) {
            fillGrid();
            say(m_editor.cellSpeech(r, m_editor.columnOf(QStringLiteral("key"))));
        }
        return true;
    }
    // False hands every other key back for default handling.
    return false;
}

void registerSelectionListEditor()
{
    // The dispatcher builds a new window for each ListEditorRequest it is asked to open.
    FormDispatcher::instance().registerRequest<ListEditorRequest>(
        [](const ListEditorRequest &request, const WindowContext &context) {
            return new TCetcselectF(request, context);
        });
}

} // namespace quenlar
