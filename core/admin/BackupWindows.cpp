/*
 * Builds the spoken backup window (TBackupF) and restore window (TBRestoreF) on top of a
 * BackupRestore work object, which each window makes from the shared WindowContext. Both windows
 * share BackupFileList, a two-column grid of a folder's finished ".bkp" files whose cursor and
 * arrow-key speech come from fileListArrow. Each constructor loads the 'sever' settings, fills the
 * list and tells the operator when no folder is set or it is not reachable. Focus changes are said
 * through the event filters, but only after FormActivate has run once. Run shows a Progress
 * window, through which Esc can stop the work, and finally registerBackupWindows hands both
 * windows to the FormDispatcher.
 */
#include "core/admin/BackupWindows.h"

#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Files.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/StandardControlSpeech.h"
#include "core/widgets/BackupProgress.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace quenlar {

using namespace backupwork;

namespace {

// The application's dialog service; every message and yes/no question of both windows goes through
// it.
Dialogs &dialogs() { return AppContext::instance().dialogs(); }

// Labels are shown on screen and also used as accessible names and as the first words said when a
// control gains focus.
const QString kTablesLabel = QStringLiteral("バックアップ元データ");
const QString kFolderLabel = QStringLiteral("バックアップ先フォルダ");
const QString kNameLabel = QStringLiteral("バックアップに名前をつける(自分でわかるように)");
const QString kFilesLabel = QStringLiteral("過去のバックアップしたファイルリスト");
const QString kCommentLabel = QStringLiteral("コメント");
const QString kRestoreFolderLabel = QStringLiteral("保存フォルダ名");
const QString kDateLabel = QStringLiteral("日付");
const QString kSoftwareLabel = QStringLiteral("ソフト名");
const QString kSavedTablesLabel = QStringLiteral("保存データ");

// Menu Tags of the backup window besides 3–10 (kept), 1 and 2 (automatic).
constexpr int kTagFolder = 50;
// Kept apart from the values 1, 2, 3–10 and 50 so that menuClick can tell each menu item by its
// tag alone.
constexpr int kTagClose = 99;

// An empty setting counts as no folder; otherwise the path must be an existing directory. Used
// both to enable Run and, with isEmpty, to choose between the "not set" and "not connected"
// messages.
bool isFolder(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir();
}

// The tables are shown by their names and said by what they hold.
void addTables(QListWidget *list, const QStringList &tables)
{
    for (const QString &table : tables) {
        // The item is created with the list as its owner, so clearing the list deletes it.
        auto *item = new QListWidgetItem(table, list);
        // The spoken form sits in AccessibleTextRole, so a table named in the grid can be said as
        // what it holds.
        item->setData(Qt::AccessibleTextRole, backupwork::tableSpoken(table));
    }
}

// Falls back to the shown text when no spoken form was stored, so any item can be said.
QString itemSpoken(const QListWidgetItem *item)
{
    const QString spoken = item->data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? item->text() : spoken;
}

// The whole list said in one utterance, item after item separated by spaces, for the moment the
// list gains focus.
QString listText(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << itemSpoken(list->item(i));
    return names.join(u' ');
}

// A list says the item the operator moved to (not the first item it takes
// as it is entered: entering says the whole list).
void sayMoves(QListWidget *list)
{
    // `before` is invalid on the list's first current row (set in the constructor or on entering),
    // so only real moves are said; the whole list is said by focusText instead.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, list,
                     [list](const QModelIndex &now, const QModelIndex &before) {
                         if (list->hasFocus() && now.isValid() && before.isValid())
                             say(itemSpoken(list->item(now.row())));
                     });
}

// The buddy lets the label's text lead focus to the control, and the same text becomes the
// control's accessible name.
QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(text);
    return label;
}

// The work's progress window, shown at the first figure.
struct Progress {
    // The window the progress window belongs to.
    QWidget *owner;
    QString caption;
    QString startText;
    // Null until the first percent or an explicit begin(); its presence is what makes begin()
    // idempotent.
    std::unique_ptr<BackupProgressWindow> window;
    // Listens for Esc from the window's showing to its end.
    std::unique_ptr<EscapeWatch> escape;
    // Safe to call repeatedly: only the first call creates the Esc watch and the window, so the
    // watch is live from the moment the window shows.
    void begin()
    {
        if (!window) {
            escape = std::make_unique<EscapeWatch>();
            window = std::make_unique<BackupProgressWindow>(caption, startText, owner);
            window->begin();
        }
    }
    // The returned callback captures this, so the Progress must live until the work call returns;
    // both run() methods keep it as a local until after end().
    backup::BackupProgress callback()
    {
        return [this](int percent) {
            begin();
            window->setPercent(percent);
        };
    }
    // Before begin() there is no watch, so stop reports false and the work cannot be given up
    // until the window is shown.
    backup::BackupStop stop()
    {
        return [this] { return escape && escape->pressed(); };
    }
    // Removes the window and the watch; it works whether or not begin() was ever reached.
    void end()
    {
        window.reset();
        escape.reset();
    }
};

} // namespace

// ---- the file list -------------------------------------------------------------

BackupFileList::BackupFileList(QWidget *parent)
    : m_grid(new QTableWidget(parent))
{
    // Column 0 holds the backup's stamp and column 1 the file name, as state() and currentName()
    // read them.
    m_grid->setColumnCount(2);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid instead of stepping through cells, so the windows' tab order reaches the
    // next control.
    m_grid->setTabKeyNavigation(false);
    QFont font = m_grid->font();
    font.setPointSize(14);
    m_grid->setFont(font);
}

void BackupFileList::fill(const QString &folder)
{
    // The grid is filled by the shared helper; the rows it gives are then narrowed below.
    ListBackupFiles(m_grid, folder);
    // Only finished backups: a temporary file of a backup being written
    // also holds ".bkp" in its name.
    for (int row = m_grid->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem *name = m_grid->item(row, 1);
        if (name && !name->text().endsWith(QStringLiteral(".bkp"), Qt::CaseInsensitive))
            m_grid->removeRow(row);
    }
    // m_count counts only rows with a non-empty name, so a blank row never counts as a file.
    m_count = 0;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        if (m_grid->item(row, 1) && !m_grid->item(row, 1)->text().isEmpty())
            ++m_count;
    // An empty folder still gets one blank row, so the grid has a current cell; m_count stays 0
    // and marks the list as empty.
    if (m_grid->rowCount() == 0)
        m_grid->setRowCount(1);
    // The cursor starts on the last row, in the date column.
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
}

QString BackupFileList::currentName() const
{
    // A current row of -1 is clamped to 0. With m_count 0 the blank row gives no name, so callers
    // see "" and do nothing.
    const QTableWidgetItem *item = m_grid->item(std::max(0, m_grid->currentRow()), 1);
    return m_count > 0 && item ? item->text() : QString();
}

// Copies the first m_count rows into the pure state that fileListArrow works on; a current row or
// column of -1 becomes 0.
FileListState BackupFileList::state() const
{
    FileListState state;
    for (int row = 0; row < m_count; ++row) {
        state.stamps << (m_grid->item(row, 0) ? m_grid->item(row, 0)->text() : QString());
        state.names << (m_grid->item(row, 1) ? m_grid->item(row, 1)->text() : QString());
    }
    state.row = std::max(0, m_grid->currentRow());
    state.column = std::max(0, m_grid->currentColumn());
    return state;
}

// With no file, fileRowSpeech is told the list is empty and gives its "no file" text; value()
// yields "" for a row outside the lists.
QString BackupFileList::focusText() const
{
    const FileListState s = state();
    const bool empty = s.names.isEmpty();
    return kFilesLabel + u' '
           + fileRowSpeech(QString(), empty ? QString() : s.stamps.value(s.row), empty ? QString() : s.names.value(s.row),
                           empty);
}

// Gives none for any key but the four arrows, so the grid's own handling stays; for an arrow it
// moves the cell, says the move and returns the text so the caller can add to it.
std::optional<QString> BackupFileList::arrow(int key)
{
    const std::optional<FileListMove> move = fileListArrow(key, state());
    if (!move)
        return std::nullopt;
    m_grid->setCurrentCell(move->row, move->column);
    say(move->spoken);
    return move->spoken;
}

// ---- バックアップ ----------------------------------------------------------------

TBackupF::TBackupF(const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("BackupF"), QStringLiteral("バックアップ"), parent)
    , m_context(context)
    , m_work(context.session, context.settings, context.startup.computerSettingName, context.startup.mode,
             context.startup.productName)
    , m_files(this)
{
    // Silences any speech still running and drops the queued speech before the window opens.
    StopSpeech();
    // What the main window was about to say of its focus is no longer so.
    VoiceQueue::current().cancel();
    // The window frees itself on close; the dispatcher creates it with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("バックアップ"));

    m_tables = new QListWidget(this);
    m_folder = new QPlainTextEdit(this);
    m_folder->setReadOnly(true);
    // Tab moves on instead of being typed into the text, matching the tab order set below.
    m_folder->setTabChangesFocus(true);
    m_name = new QLineEdit(this);
    m_comment = new QPlainTextEdit(this);
    m_comment->setTabChangesFocus(true);
    m_run = new QPushButton(QStringLiteral("実行"), this);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    auto *bar = new QMenuBar(this);
    buildMenu(bar);

    auto *grid = new QGridLayout;
    grid->addWidget(labelFor(kTablesLabel, m_tables, this), 0, 0);
    grid->addWidget(m_tables, 1, 0, 5, 1);
    grid->addWidget(labelFor(kFolderLabel, m_folder, this), 0, 1);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(labelFor(kNameLabel, m_name, this), 2, 1);
    grid->addWidget(m_name, 3, 1);
    grid->addWidget(labelFor(kFilesLabel, m_files.grid(), this), 4, 1);
    grid->addWidget(m_files.grid(), 5, 1);
    grid->addWidget(labelFor(kCommentLabel, m_comment, this), 6, 1);
    grid->addWidget(m_comment, 7, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(m_cancel);
    auto *outer = new QVBoxLayout(this);
    outer->setMenuBar(bar);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    resize(760, 560);

    // Every control reports its focus events here, so eventFilter can say the control and watch
    // the name field being left.
    for (QWidget *control : std::initializer_list<QWidget *>{m_tables, m_folder, m_name, m_files.grid(), m_comment,
                                                             m_run, m_cancel}) {
        control->installEventFilter(this);
        paintColours(control);
    }
    for (QPushButton *button : {m_run, m_cancel}) {
        // Enter in a field does not press Run or Cancel on its own.
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }
    QWidget *order[] = {m_tables, m_folder, m_name, m_files.grid(), m_comment, m_run, m_cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    // textEdited fires only on the operator's edits, not on setText, so nameEdited's own roll-back
    // does not call it again.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { nameEdited(text); });

    // The loaded values are also copied into the shared settings, so the rest of the program sees
    // the same folder, name, count and mode.
    m_settings = m_work.loadSettings();
    m_context.settings.sharedFolder = m_settings.folder;
    m_context.settings.backupName = m_settings.name;
    m_context.settings.backupsKept = m_settings.kept;
    m_context.settings.automaticBackup = m_settings.automatic;

    addTables(m_tables, m_work.tableNames());
    sayMoves(m_tables);
    if (m_tables->count() > 0)
        m_tables->setCurrentRow(0);
    m_folder->setPlainText(m_settings.folder);
    m_name->setText(m_settings.name);
    // "lastText" holds the last acceptable text, which nameEdited restores when a paste brings in
    // a refused character.
    m_name->setProperty("lastText", m_settings.name);
    // The stored name; edits are measured against it to decide whether nameLeft must ask.
    m_acceptedName = m_settings.name;
    CheckMenuItemByTag(m_keptMenu, m_settings.kept);
    // Tag 1 means automatic on and tag 2 off, as in buildMenu.
    CheckMenuItemByTag(m_autoMenu, m_settings.automatic ? 1 : 2);
    refreshRunButton();
    if (!m_settings.folder.isEmpty())
        m_files.fill(m_settings.folder);
    // An empty folder gives the "not set" message and a non-directory gives "not connected"; in
    // both cases refreshRunButton has already left Run disabled.
    if (m_settings.folder.isEmpty())
        dialogs().message(folderNotSet(false), words::Confirm);
    else if (!isFolder(m_settings.folder))
        dialogs().message(folderNotConnected(m_settings.folder), words::Confirm);
}

void TBackupF::buildMenu(QMenuBar *bar)
{
    // Each action carries its tag both in data(), which CheckMenuItemByTag reads, and in the
    // captured value passed to menuClick.
    auto add = [this](QMenu *menu, const QString &caption, int tag, bool checkable) {
        QAction *action = menu->addAction(caption);
        action->setData(tag);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, [this, tag] { menuClick(tag); });
        return action;
    };
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    add(file, QStringLiteral("バックアップ先フォルダ設定"), kTagFolder, false);
    m_keptMenu = file->addMenu(QStringLiteral("バックアップ履歴数"));
    // The tags 3 to 10 are the kept count itself, so menuClick can store the tag directly.
    for (int kept = 3; kept <= 10; ++kept)
        add(m_keptMenu, QStringLiteral("%1個").arg(kept), kept, true);
    m_autoMenu = file->addMenu(QStringLiteral("ｵｰﾄﾊﾞｯｸｱｯﾌﾟ"));
    add(m_autoMenu, QStringLiteral("する"), 1, true);
    add(m_autoMenu, QStringLiteral("しない"), 2, true);
    add(file, QStringLiteral("終了(&X)"), kTagClose, false);
}

void TBackupF::refreshRunButton()
{
    // Run needs a reachable folder and at least one table to copy.
    m_run->setEnabled(isFolder(m_settings.folder) && m_tables->count() > 0);
}

void TBackupF::FormActivate()
{
    // Runs once; m_activated also opens eventFilter's focus speech, so focus moves made while the
    // window is being built are not said.
    if (m_activated)
        return;
    m_activated = true;
    if (m_tables->count() > 0) {
        m_tables->setFocus();
        say(kTablesLabel + u' ' + itemSpoken(m_tables->item(0)));
    }
}

void TBackupF::menuClick(int tag)
{
    StopSpeech();
    if (tag == kTagClose) {
        close();
        return;
    }
    if (tag == kTagFolder) {
        QString folder = m_settings.folder;
        // Giving up in the folder chooser, or answering anything but Yes, leaves the stored folder
        // and the window as they were.
        if (!ChooseFolder(folder)
            || dialogs().question(folderQuestion(folder), words::Confirm) != DialogAnswer::Yes)
            return;
        // Stored first, then shown; the file list is refilled for the new folder and the comment
        // cleared before the new folder is said.
        m_work.storeFolder(folder);
        m_settings.folder = folder;
        m_folder->setPlainText(folder);
        m_files.fill(folder);
        m_comment->clear();
        refreshRunButton();
        m_folder->setFocus();
        say(kFolderLabel + u' ' + folder);
        return;
    }
    // Tags 3–10 store the kept count, and the check mark moves to the same item.
    if (tag >= 3 && tag <= 10) {
        m_work.storeKept(tag);
        m_settings.kept = tag;
        CheckMenuItemByTag(m_keptMenu, tag);
        say(keptSpoken(tag));
        return;
    }
    // Tag 1 turns automatic backup on and tag 2 off.
    if (tag == 1 || tag == 2) {
        m_work.storeAutomatic(tag == 1);
        m_settings.automatic = tag == 1;
        CheckMenuItemByTag(m_autoMenu, tag);
        say(automaticSpoken(tag == 1));
    }
}

void TBackupF::nameEdited(const QString &text)
{
    // A pasted text may hold what cannot be typed: the field goes back.
    if (const std::optional<QChar> refused = refusedCharacterIn(text)) {
        const QString before = m_name->property("lastText").toString();
        m_name->setText(before);
        StopSpeech();
        say(refusedNameMessage(*refused));
        return;
    }
    m_name->setProperty("lastText", text);
    // Typing the field back to the stored name clears the flag, so no question is asked.
    m_nameChanged = text != m_acceptedName;
}

// Asks at most once per change, because the flag is reset before the question.
void TBackupF::nameLeft()
{
    if (!m_nameChanged)
        return;
    m_nameChanged = false;
    // The name is kept only on Yes and when storeName accepts it; otherwise the field and lastText
    // are emptied while m_acceptedName keeps the stored name.
    if (dialogs().question(kNameQuestion, words::Confirm) == DialogAnswer::Yes && m_work.storeName(m_name->text())) {
        m_acceptedName = m_name->text();
        m_settings.name = m_acceptedName;
        return;
    }
    m_name->clear();
    m_name->setProperty("lastText", QString());
}

void TBackupF::run()
{
    StopSpeech();
    // A name still being edited is settled first, so the backup uses the name the operator
    // confirmed or the emptied field.
    if (m_nameChanged)
        nameLeft();
    const QString folder = m_settings.folder;
    // Checked again here because the folder can be lost after the window opened.
    if (!isFolder(folder)) {
        dialogs().message(folderMissing(folder), words::Confirm);
        return;
    }
    if (dialogs().question(backupQuestion(folder), words::Confirm) != DialogAnswer::Yes)
        return;
    // The progress window shows only when the engine reports its first percent.
    Progress progress{this, QStringLiteral("バックアップ"), QStringLiteral("バックアップ中です。しばらくお待ちください。"), {}, {}};
    const BackupOutcome outcome =
        m_work.backup(folder, m_name->text(), m_comment->toPlainText(), m_settings.kept,
                      AppContext::instance().clock().now(), progress.callback(), progress.stop());
    // Closed before the outcome is shown, whether the work succeeded, failed or was stopped.
    progress.end();
    // The engine's error goes only to the log, in its loggable form; the operator hears
    // outcome.message.
    if (!outcome.error.isEmpty())
        qWarning("backup: %s", qUtf8Printable(loggableDatabaseMessage(outcome.error)));
    // Refilled after every attempt, so the list shows any new file and drops the pruned ones.
    m_files.fill(folder);
    dialogs().message(outcome.message, words::Confirm);
}

// A label followed by the control's content; buttons are said as caption plus "ボタン". Any other
// control gives "", which eventFilter does not say.
QString TBackupF::focusText(QObject *control) const
{
    if (control == m_tables)
        return kTablesLabel + u' ' + listText(m_tables);
    if (control == m_folder)
        return kFolderLabel + u' ' + m_folder->toPlainText();
    if (control == m_name)
        return kNameLabel + u' ' + m_name->text();
    if (control == m_files.grid())
        return m_files.focusText();
    if (control == m_comment)
        return kCommentLabel + u' ' + m_comment->toPlainText();
    if (auto *button = qobject_cast<QPushButton *>(control))
        return spokenCaption(button->text()) + QStringLiteral(" ボタン");
    return QString();
}

bool TBackupF::eventFilter(QObject *watched, QEvent *event)
{
    // FocusIn is said only after FormActivate, so focus set while building stays silent.
    if (event->type() == QEvent::FocusIn && m_activated) {
        const QString text = focusText(watched);
        if (!text.isEmpty())
            say(text);
    } else if (event->type() == QEvent::FocusOut && watched == m_name) {
        // The focus event's reason tells leaving the field apart from a menu or another window
        // taking focus.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A menu or another window taking the focus is no leaving of the field.
        // The question comes once the focus has moved, so the box hands it
        // back to where the operator went.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && m_nameChanged)
            QTimer::singleShot(0, this, [this] { nameLeft(); });
    }
    return SpokenDialog::eventFilter(watched, event);
}

// Each key first silences speech; the close and help keys are handled before anything else.
bool TBackupF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    StopSpeech();
    if (closeAndHelpKeys(event))
        return true;
    // Typed refused characters are stopped before insertion. With Ctrl or Alt held the key passes,
    // so a paste reaches nameEdited, which checks it there.
    if (receiver == m_name && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        for (const QChar ch : event->text()) {
            if (kRefusedNameCharacters.contains(ch)) {
                say(refusedNameMessage(ch));
                return true;
            }
        }
    }
    // Only unmodified keys in the grid are claimed, and only when they are arrows.
    if (receiver == m_files.grid() && event->modifiers() == Qt::NoModifier)
        return m_files.arrow(event->key()).has_value();
    return false;
}

// ---- リストア ------------------------------------------------------------------

TBRestoreF::TBRestoreF(const WindowContext &context, const RestoreRequest &request, QWidget *parent)
    : SpokenDialog(QStringLiteral("BRestoreF"), QStringLiteral("リストア"), parent)
    , m_context(context)
    , m_work(context.session, context.settings, context.startup.computerSettingName, context.startup.mode,
             context.startup.productName)
    , m_files(this)
{
    // Silences any speech still running and drops the queued speech before the window opens.
    StopSpeech();
    // What the main window was about to say of its focus is no longer so.
    VoiceQueue::current().cancel();
    setAttribute(Qt::WA_DeleteOnClose);
    // The caption depends on whether the request is for the automatic backups.
    setWindowTitle(restoreCaption(request.fromAutomaticBackups));

    m_folder = new QLineEdit(this);
    m_folder->setReadOnly(true);
    m_browse = new QPushButton(QStringLiteral("フォルダ参照"), this);
    m_date = new QLineEdit(this);
    m_date->setReadOnly(true);
    m_softwareField = new QLineEdit(this);
    m_softwareField->setReadOnly(true);
    m_comment = new QPlainTextEdit(this);
    m_comment->setReadOnly(true);
    m_comment->setTabChangesFocus(true);
    m_tables = new QListWidget(this);
    m_run = new QPushButton(QStringLiteral("実行"), this);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);

    auto *grid = new QGridLayout;
    grid->addWidget(labelFor(kRestoreFolderLabel, m_folder, this), 0, 0);
    grid->addWidget(m_folder, 0, 1);
    grid->addWidget(m_browse, 0, 2);
    grid->addWidget(labelFor(kFilesLabel, m_files.grid(), this), 1, 0, 1, 3);
    grid->addWidget(m_files.grid(), 2, 0, 1, 3);
    grid->addWidget(labelFor(kDateLabel, m_date, this), 3, 0);
    grid->addWidget(m_date, 3, 1, 1, 2);
    grid->addWidget(labelFor(kSoftwareLabel, m_softwareField, this), 4, 0);
    grid->addWidget(m_softwareField, 4, 1, 1, 2);
    grid->addWidget(labelFor(kCommentLabel, m_comment, this), 5, 0);
    grid->addWidget(m_comment, 5, 1, 1, 2);
    grid->addWidget(labelFor(kSavedTablesLabel, m_tables, this), 6, 0);
    grid->addWidget(m_tables, 6, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(m_cancel);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    resize(760, 600);

    for (QWidget *control : std::initializer_list<QWidget *>{m_folder, m_browse, m_files.grid(), m_date, m_softwareField,
                                                             m_comment, m_tables, m_run, m_cancel}) {
        control->installEventFilter(this);
        paintColours(control);
    }
    for (QPushButton *button : {m_browse, m_run, m_cancel}) {
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
    }
    QWidget *order[] = {m_folder, m_browse, m_files.grid(), m_date, m_softwareField, m_comment, m_tables, m_run, m_cancel};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    connect(m_run, &QPushButton::clicked, this, [this] { run(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { browseFolder(); });
    // Clicking a row reads its file; a file that cannot be read is said to be no backup.
    connect(m_files.grid(), &QTableWidget::cellClicked, this, [this] {
        if (!readInfo())
            say(kNotABackup);
    });
    sayMoves(m_tables);

    // Run stays off until readInfo finds a readable file that lists tables.
    m_run->setEnabled(false);
    // The shared folder, or its "AutoBackUp" sub-folder, is used only here and is not stored back.
    m_folderPath = restoreFolder(m_work.loadSettings().folder, request.fromAutomaticBackups);
    m_folder->setText(m_folderPath);
    // The list is filled only for an existing directory; the details of a file are read when a row
    // is clicked, reached with Up or Down, or after browsing.
    if (isFolder(m_folderPath))
        m_files.fill(m_folderPath);
    else if (m_folderPath.isEmpty())
        dialogs().message(folderNotSet(true), words::Confirm);
    else
        dialogs().message(folderNotConnected(m_folderPath), words::Confirm);
}

QString TBRestoreF::commentText() const
{
    return m_comment->toPlainText();
}

void TBRestoreF::FormActivate()
{
    // Runs once; it puts focus in the file list and says the caption with the current row.
    if (m_activated)
        return;
    m_activated = true;
    m_files.grid()->setFocus();
    say(windowTitle() + u' ' + m_files.focusText());
}

bool TBRestoreF::readInfo()
{
    // Everything is cleared first, so a failed read leaves no stale details, no product name and
    // Run disabled.
    m_software.clear();
    m_date->clear();
    m_softwareField->clear();
    m_comment->clear();
    m_tables->clear();
    m_run->setEnabled(false);
    const QString name = m_files.currentName();
    // No file selected is not a broken file: true, with the fields left empty.
    if (name.isEmpty())
        return true;
    QString error;
    const std::optional<BackupInfo> info = m_work.info(m_folderPath, name, &error);
    if (!info) {
        qWarning("restore: %s", qUtf8Printable(loggableDatabaseMessage(error)));
        return false;
    }
    // Kept for run(), which compares it with this program's product name.
    m_software = info->softwareName();
    m_softwareField->setText(m_software);
    m_comment->setPlainText(info->comment());
    m_date->setText(info->createdAt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    addTables(m_tables, info->tables);
    // A backup listing no tables cannot be restored, so Run stays off.
    m_run->setEnabled(!info->tables.isEmpty());
    return true;
}

void TBRestoreF::browseFolder()
{
    StopSpeech();
    QString folder = m_folderPath;
    // Giving up in the chooser, or answering anything but Yes, keeps the current folder.
    if (!ChooseFolder(folder) || dialogs().question(folderQuestion(folder), words::Confirm) != DialogAnswer::Yes)
        return;
    // A folder without any "*.bkp" file is reported and the window closes.
    if (QDir(folder).entryList({QStringLiteral("*.bkp")}, QDir::Files).isEmpty()) {
        dialogs().message(noBackupFilesIn(folder), words::Confirm);
        close();
        return;
    }
    m_folderPath = folder;
    m_folder->setText(folder);
    m_files.fill(folder);
    // The last row, where fill leaves the cursor, is read at once; focus goes to the folder field
    // before any "no backup" message is said.
    const bool readable = readInfo();
    m_folder->setFocus();
    if (!readable)
        say(kNotABackup);
}

void TBRestoreF::run()
{
    StopSpeech();
    const QString name = m_files.currentName();
    // Nothing happens without a selected file or while Run is off.
    if (name.isEmpty() || !m_run->isEnabled())
        return;
    // m_software comes from the last readInfo; a backup of another product is refused before any
    // question.
    if (m_software != m_context.startup.productName) {
        dialogs().message(wrongProduct(m_software), words::Confirm);
        return;
    }
    if (dialogs().question(restoreQuestion(name), words::Confirm) != DialogAnswer::Yes)
        return;
    Progress progress{this, QStringLiteral("リストア"), QStringLiteral("復元中です。しばらくお待ちください。"), {}, {}};
    // Shown at once, unlike the backup, so the waiting text has a window and Esc is watched from
    // the start.
    progress.begin();
    const RestoreOutcome outcome = m_work.restore(
        m_folderPath, name, progress.callback(),
        [&progress] {
            progress.begin();
            progress.window->setText(kRestoreWaiting);
        },
        progress.stop());
    // Closed before the outcome message, whatever the result.
    progress.end();
    if (!outcome.error.isEmpty())
        qWarning("restore: %s", qUtf8Printable(loggableDatabaseMessage(outcome.error)));
    dialogs().message(outcome.message, words::Confirm);
}

// Same scheme as the backup window: label and content, buttons with "ボタン", others "".
QString TBRestoreF::focusText(QObject *control) const
{
    if (control == m_folder)
        return kRestoreFolderLabel + u' ' + m_folder->text();
    if (control == m_files.grid())
        return m_files.focusText();
    if (control == m_date)
        return kDateLabel + u' ' + m_date->text();
    if (control == m_softwareField)
        return kSoftwareLabel + u' ' + m_softwareField->text();
    if (control == m_comment)
        return kCommentLabel + u' ' + m_comment->toPlainText();
    if (control == m_tables)
        return kSavedTablesLabel + u' ' + listText(m_tables);
    if (auto *button = qobject_cast<QPushButton *>(control))
        return spokenCaption(button->text()) + QStringLiteral(" ボタン");
    return QString();
}

bool TBRestoreF::eventFilter(QObject *watched, QEvent *event)
{
    // Only FocusIn is handled here; the restore window has no editable field to watch being left.
    if (event->type() == QEvent::FocusIn && m_activated) {
        const QString text = focusText(watched);
        if (!text.isEmpty())
            say(text);
    }
    return SpokenDialog::eventFilter(watched, event);
}

bool TBRestoreF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (closeAndHelpKeys(event))
        return true;
    // Ctrl+F4 in the folder field opens the chooser, as the button does.
    if (receiver == m_folder && event->key() == Qt::Key_F4 && event->modifiers() == Qt::ControlModifier) {
        browseFolder();
        return true;
    }
    if (receiver == m_files.grid() && event->modifiers() == Qt::NoModifier) {
        const int key = event->key();
        // Non-arrow keys give none and go to the grid unchanged.
        const std::optional<QString> said = m_files.arrow(key);
        if (!said)
            return false;
        // The cursor reached a row (the same one at an edge): its file is
        // read, and one that cannot be is said to be no backup.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !readInfo())
            say(*said + QStringLiteral("　") + kNotABackup);
        return true;
    }
    return false;
}

void registerBackupWindows()
{
    // The backup window is opened by name and built from the dispatcher's context; the restore
    // window is built per RestoreRequest, whose fromAutomaticBackups picks its folder and caption.
    FormDispatcher &dispatcher = FormDispatcher::instance();
    dispatcher.registerForm(QStringLiteral("バックアップ"),
                            [] { return new TBackupF(FormDispatcher::instance().context()); });
    dispatcher.registerRequest<RestoreRequest>(
        [](const RestoreRequest &request, const WindowContext &context) { return new TBRestoreF(context, request); });
}

} // namespace quenlar
