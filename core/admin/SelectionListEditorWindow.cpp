#include "core/admin/SelectionListEditorWindow.h"

#include "core/admin/EditorGridMoves.h"
#include "core/admin/SelectionListEditorQueries.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace quenlar {

namespace {
const QString kDiscardCaption = QStringLiteral("破棄確認");
Dialogs &dialogs() { return AppContext::instance().dialogs(); }
} // namespace

TCetcselectF::TCetcselectF(QWidget *parent)
    : SpokenDialog(QStringLiteral("CetcselectF"), QStringLiteral("分類設定"), OkFlag::Clear, parent)
    , m_editor(ListEditorRequest::fromText(parameterText()))
{
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(m_editor.request().caption);
    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    auto addFile = [&](const QString &name, const QString &caption, int tag, const QKeySequence &key = {}) {
        QAction *a = file->addAction(caption);
        a->setObjectName(name);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, tag] { FileClick(tag); });
        return a;
    };
    addg = addFile(QStringLiteral("addg"), QStringLiteral("追加          "), 1, QKeySequence(Qt::Key_F2));
    teiseig = addFile(QStringLiteral("teiseig"), QStringLiteral("訂正           "), 2, QKeySequence(Qt::Key_F3));
    // Delete reaches keyDown; the caption names the key.
    accessclear = addFile(QStringLiteral("accessclear"), QStringLiteral("アクセスキークリア     \tDelete"), 5);
    tourokug = addFile(QStringLiteral("tourokug"), QStringLiteral("登録           "), 3, QKeySequence(Qt::Key_F5));
    Delete1 = addFile(QStringLiteral("Delete1"), QStringLiteral("削除"), 4);
    Exit1 = addFile(QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 10);
    QMenu *sort = MainMenu1->addMenu(QStringLiteral("並び替え(&S)"));
    idoug = sort->addAction(QStringLiteral("移動(&S)"));
    idoug->setObjectName(QStringLiteral("idoug"));
    connect(idoug, &QAction::triggered, this, [this] { idouClick(); });

    const QList<ListEditorColumn> &columns = m_editor.columns();
    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(m_editor.request().caption);
    Grid1->setSpeaksMoves(false);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setColumnCount(columns.size());
    QStringList titles;
    for (int i = 0; i < columns.size(); ++i) {
        titles << columns.at(i).title;
        const QString &field = columns.at(i).field;
        if (field == u"furi" || field == u"str")
            Grid1->setColumnWidth(i, 200);
        else if (field == u"kingaku")
            Grid1->setColumnWidth(i, 100);
    }
    Grid1->setHorizontalHeaderLabels(titles);
    Grid1->verticalHeader()->setVisible(false);
    if (kihon.rowHeight > 0)
        Grid1->verticalHeader()->setDefaultSectionSize(kihon.rowHeight);
    if (kihon.fontHeight > 0) {
        QFont font = Grid1->font();
        font.setPixelSize(kihon.fontHeight);
        Grid1->setFont(font);
    }
    paintColours(Grid1);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(Grid1);

    // A click on the 表示 box is the same edit as Space.
    connect(Grid1->gridModel(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &at, const QModelIndex &, const QList<int> &roles) {
                const int shown = m_editor.columnOf(QStringLiteral("chk"));
                if (m_filling || at.column() != shown || !roles.contains(Qt::CheckStateRole))
                    return;
                const int r = at.row() + 1;
                const bool checked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                if (r <= m_editor.rowCount() && checked != m_editor.row(r).chk && m_editor.toggleShown(r)) {
                    say(m_editor.columns().at(shown).title + u' ' + SpokenCheckText(m_editor.row(r).chk));
                    fillGrid();
                }
            });
    connect(Grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_filling)
            updateCommands();
    });

    StopSpeech();
    if (AD4)
        m_editor.load(listeditorqueries::load(AD4->session(), m_editor.request()));
    fillGrid();
    moveCursor(0, 1);
    Grid1->setFocus();
}

int TCetcselectF::row() const { return qBound(1, Grid1->gridRow(), m_editor.rowCount()); }
int TCetcselectF::column() const { return qBound(0, Grid1->gridColumn(), int(m_editor.columns().size()) - 1); }

void TCetcselectF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    speakRow(windowTitle());
}

void TCetcselectF::fillGrid()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    const int shown = m_editor.columnOf(QStringLiteral("chk"));
    // Refilling the cells must not move the operator's cursor.
    const int keptRow = Grid1->gridRow();
    const int keptColumn = Grid1->gridColumn();
    Grid1->clearContents();
    Grid1->setRowCount(m_editor.rowCount());
    for (int r = 1; r <= m_editor.rowCount(); ++r) {
        for (int c = 0; c < m_editor.columns().size(); ++c)
            Grid1->setCell(c, r, m_editor.cellText(r, c));
        const ListEditorRow &row = m_editor.row(r);
        if (shown >= 0 && !m_editor.isNoneRow(r) && row.state != ListRowState::None)
            Grid1->gridModel()->setValue(r - 1, shown, Qt::CheckStateRole, int(row.chk ? Qt::Checked : Qt::Unchecked));
    }
    Grid1->setRecordCount(m_editor.rowCount());
    if (keptRow >= 1)
        Grid1->setGridCursor(qMax(0, keptColumn), qMin(keptRow, m_editor.rowCount()));
    updateCommands();
}

void TCetcselectF::moveCursor(int column, int row)
{
    {
        const QScopedValueRollback<bool> filling(m_filling, true);
        Grid1->setGridCursor(column, qBound(1, row, m_editor.rowCount()));
    }
    updateCommands();
}

void TCetcselectF::updateCommands()
{
    const int r = row();
    teiseig->setEnabled(m_editor.canCorrect(r, column()));
    Delete1->setEnabled(m_editor.canDelete(r));
    Delete1->setText(m_editor.deleteWord(r));
    idoug->setEnabled(m_editor.canMove());
    accessclear->setVisible(m_editor.hasKeyColumn());
    accessclear->setEnabled(m_editor.canClearKey(r));
    tourokug->setEnabled(m_editor.changed());
}

void TCetcselectF::speakRow(const QString &prefix)
{
    say(m_editor.rowText(prefix, row(), column()));
}

void TCetcselectF::FileClick(int tag)
{
    const int r = row();
    const int c = column();
    switch (tag) {
    case 1:
    case 2: {
        const bool add = tag == 1;
        if (!add && !m_editor.canCorrect(r, c))
            return;
        const std::optional<QString> answer =
            FormDispatcher::instance().open(InputParams::parse(m_editor.inputParameters(add, r, c)));
        const QString refusal = answer ? m_editor.refusalOf(add, c, *answer) : QString();
        if (!refusal.isEmpty()) {
            dialogs().message(refusal, words::Confirm);
        } else if (answer) {
            if (add) {
                const int added = m_editor.add(*answer);
                fillGrid();
                moveCursor(1, added);
            } else {
                m_editor.correct(r, c, *answer);
                fillGrid();
            }
        }
        speakRow(QString());
        break;
    }
    case 3:
        store();
        break;
    case 4: {
        if (!m_editor.canDelete(r))
            return;
        if (ask(m_editor.deleteWord(r) + QStringLiteral("しますか"), words::Confirm)) {
            const int stay = m_editor.applyDelete(r);
            fillGrid();
            moveCursor(c, stay);
        }
        speakRow(QString());
        break;
    }
    case 5:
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
    if (!m_editor.canMove() || m_editor.isNoneRow(r) || m_editor.row(r).state == ListRowState::None)
        return;
    const QString topic = kihon.helpTopicText;
    kihon.helpTopicText = QStringLiteral("選択ソート");
    kihon.okFlag = false;
    FormDispatcher::instance().EtcFormOpen(QStringLiteral("選択リスト"), m_editor.moveList(r));
    const bool answered = kihon.okFlag;
    kihon.okFlag = false;
    kihon.helpTopicText = topic;
    if (answered) {
        const int moved = m_editor.move(r, StrToIntSafe(ExchangeString));
        fillGrid();
        moveCursor(column(), moved);
    }
    speakRow(QString());
}

void TCetcselectF::store()
{
    if (!m_editor.changed() || !AD4)
        return;
    if (!ask(QStringLiteral("設定を更新しますか"), words::Confirm)) {
        speakRow(QString());
        return;
    }
    try {
        listeditorqueries::store(AD4->session(), m_editor.request(), m_editor.writes(), DBSeti.computerSettingName);
    } catch (const listeditorqueries::ListEntryGone &e) {
        setWriteAnswer(WriteAnswer::NothingStored);
        dialogs().message(e.message(), words::Confirm);
        speakRow(QString());
        return;
    } catch (const DatabaseError &e) {
        // Nothing was written; the edits stay for another try.
        setWriteAnswer(WriteAnswer::Refused);
        dialogs().message(operatorDatabaseMessage(e.message()), words::Confirm);
        speakRow(QString());
        return;
    }
    m_editor.registered();
    tourokug->setEnabled(false);
    setWriteAnswer(WriteAnswer::Stored);
    close();
}

bool TCetcselectF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    Q_UNUSED(receiver);
    const int r = row();
    const int c = column();
    const int rows = m_editor.rowCount();
    const int lastColumn = int(m_editor.columns().size()) - 1;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const EditorGridMoves moves{rows, lastColumn - 1, words::TopEdge,
                                [this](int col, int rw) { moveCursor(col, rw); },
                                [this](const QString &prefix) { speakRow(prefix); },
                                [this](int rw, int col) { return m_editor.cellSpeech(rw, col); },
                                [this](const QString &text) { say(text); }};
    if (moves.arrow(event->key(), r, c))
        return true;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (!m_editor.changed()) {
            close();
        } else if (ask(QStringLiteral("設定を破棄しますか"), kDiscardCaption)) {
            m_closingAsked = true;
            close();
        } else {
            speakRow(QString());
        }
        return true;
    case Qt::Key_F1:
        ShowTopicHelp(helpTopic());
        speakRow(windowTitle());
        return true;
    case Qt::Key_Home:
        if (ctrl) {
            moveCursor(0, 1);
            say(words::LeftEdge + m_editor.numberText(1));
        } else {
            moveCursor(0, r);
            say(words::LeftEdge + (r == 1 ? QString() : m_editor.columns().first().title + u' ') + m_editor.numberText(r));
        }
        return true;
    case Qt::Key_End: {
        const int target = ctrl ? rows : r;
        moveCursor(qMax(0, lastColumn - 1), target);
        say(words::RightEdge + m_editor.stateSpeech(target));
        return true;
    }
    case Qt::Key_Space: {
        const int shown = m_editor.columnOf(QStringLiteral("chk"));
        if (c != shown || !m_editor.toggleShown(r))
            return true;
        fillGrid();
        say(m_editor.columns().at(shown).title + u' ' + SpokenCheckText(m_editor.row(r).chk));
        return true;
    }
    case Qt::Key_Delete:
        FileClick(5);
        return true;
    default:
        break;
    }
    if (!ctrl && !(event->modifiers() & Qt::AltModifier) && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z
        && m_editor.hasKeyColumn()) {
        if (m_editor.setAccessKey(r, QChar(u'A' + (event->key() - Qt::Key_A)))) {
            fillGrid();
            say(m_editor.cellSpeech(r, m_editor.columnOf(QStringLiteral("key"))));
        }
        return true;
    }
    return false;
}

void TCetcselectF::closeEvent(QCloseEvent *event)
{
    if (m_editor.changed() && !m_closingAsked
        && !ask(QStringLiteral("変更を破棄してメイン画面に戻りますか"), kDiscardCaption)) {
        event->ignore();
        speakRow(QString());
        return;
    }
    m_closingAsked = false;
    SpokenDialog::closeEvent(event);
}

void registerSelectionListEditor()
{
    FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), [] { return new TCetcselectF; });
}

} // namespace quenlar
