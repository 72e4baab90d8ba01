// The record input form (TMDatainputF): made, its menus, what a new record
// starts with and its mode.

#include "records/recordinput/RecordInputWindow.h"
#include "records/recordinput/RecordInputWindowParts.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "core/widgets/InputCheckControls.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>

namespace quenlar {

namespace recordinputwindow {

// Shows and speaks the operator wording of a database error; the caller decides whether to stop.
void tellDatabaseError(const DatabaseError &e)
{
    const QString text = operatorDatabaseMessage(e.message());
    tell(text);
    Speak(text);
}

// Builds a validator that accepts any text made only of the allowed characters, each digit also in
// its full-width form (U+FF10 plus its value).
QValidator *charsValidator(const QString &allowed, QObject *parent)
{
    QString set;
    for (const QChar c : allowed) {
        if (c == u'-' || c == u'.' || c == u'/' || c == u'\\')
            set += u'\\';
        set += c;
        if (c.isDigit())
            set += QChar(0xFF10 + c.digitValue());
    }
    // The pattern ends in *, so an empty text is accepted too.
    return new QRegularExpressionValidator(QRegularExpression(u'[' + set + QStringLiteral("]*")), parent);
}

// The new last item gets a TPMeisyoData record (id, text, key) through SetItemRecord and its
// amount under kAmountRole; currentInputs reads the id back with ItemRecord.
void addListItem(QComboBox *box, int id, const QString &text, const QString &key, int amount)
{
    box->addItem(text);
    TPMeisyoData record;
    record.id = id;
    record.name = text;
    record.key = key;
    SetItemRecord(box, box->count() - 1, record);
    box->setItemData(box->count() - 1, amount, kAmountRole);
}

int currentDate()
{
    // The computer's date as DateToYmd's number; add and correct put it into kosinbi and torokubi.
    return DateToYmd(AppContext::instance().clock().now().date());
}

} // namespace recordinputwindow

using namespace recordinput;
using namespace recordinputwindow;

// The first control the entry has, in the order edit, combo, memo, check box; null when it has
// none.
QWidget *TMDatainputF::Entry::widget() const
{
    if (edit)
        return edit;
    if (combo)
        return combo;
    if (memo)
        return memo;
    return check;
}

TMDatainputF::TMDatainputF(const RecordRequest &request, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("MDatainputF"), QStringLiteral("入力フォーム"), parent)
    , m_context(context)
{
    start(request);
}

TMDatainputF::TMDatainputF(const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("MDatainputF"), QStringLiteral("入力フォーム"), parent)
    , m_context(context)
{
    // Opened without a request object: the request is parsed from the parameter text.
    start(RecordRequest::fromText(parameterText()));
}

void TMDatainputF::start(const RecordRequest &request)
{
    if (AD4 && !AD4->connected())
        AD4->Connect();
    m_params = paramsOf(request);
    forgetCallRequest();
    // qBound keeps the TeigiGdat index in 1 to 5 even for a bad kind; such a kind then loses its
    // table below, e.g. gindex 0 reads entry 1 and is cleared.
    m_table = TeigiGdat[qBound(1, m_params.gindex, 5)].tableName;
    m_keyField = TeigiGdat[qBound(1, m_params.gindex, 5)].keyField;
    if (m_params.gindex < RecordKind::Patient || m_params.gindex > RecordKind::PhoneEntry)
        m_table.clear();
    if (m_params.isCorrect() && isDatedKind(m_params.gindex) && AD4) {
        // Opened straight in correction: a record of a closed year is only shown.
        const FiscalYearLock lock = AD4->fiscalYearLock();
        // The stored owner is read only when a lock is active; without one, or when the record
        // cannot be read, the form stays in correction.
        const RecordOwner owner = lock.active() ? storedOwner() : RecordOwner{};
        if (owner.found && !lock.allows(owner.timeline)) {
            tell(lock.refusal());
            // Switched before the controls are built, so applyModeState makes them read-only.
            m_params.command = kView;
        }
    }
    QString told;
    try {
        LoadEtcLists();
        LoadMlistbLists(true);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        // A failed list load is told once and its message kept, then handed to loadRecord.
        told = operatorDatabaseMessage(e.message());
    }
    // Appointments use clist2, every other kind clist1.
    LoadSingleEtcList(m_params.gindex == RecordKind::Appointment ? QStringLiteral("clist2") : QStringLiteral("clist1"));

    resize(820, 640);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(false);
    scroll->setFocusPolicy(Qt::NoFocus); // the box holds the fields; no silent Tab stop of its own
    m_panel = new QWidget;
    scroll->setWidget(m_panel);
    setCentralWidget(scroll);
    buildMenus();
    buildControls();
    buildSelectMenu();
    if (m_params.isAdd())
        prefill();
    applyModeState();
    if (m_params.gindex == RecordKind::Appointment)
        closedDayWarning();
    if (m_params.loadsRecord() && !loadRecord(told)) {
        // Empty fields shown as the record would be registered as such.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!m_params.loadsRecord())
        rememberShownValues(); // a patient's fields the form was filled with go back only where changed
    // The edit commands follow the clipboard, e.g. whether paste is possible.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { updateEditCommands(); });
    m_ready = true;
    if (!m_entries.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (QWidget *w = m_entries.first().widget())
                w->setFocus();
        });
}

TMDatainputF::~TMDatainputF()
{
    // Releases the runtime controls made under kSlot.
    FreeRuntimeControls(kSlot, true);
}

QWidget *TMDatainputF::controlOf(const QString &field) const
{
    for (const Entry &e : m_entries)
        if (e.plan.field == field)
            return e.widget();
    return nullptr;
}

// Tags are the action data set in buildMenus: 1 correct, 2 register, 3 delete, 12 duplicate check,
// 99 end, 5 to 8 the edit commands; unknown tags give null.
QAction *TMDatainputF::menuAction(int tag) const
{
    for (QAction *a : m_actions)
        if (a->data().toInt() == tag)
            return a;
    return nullptr;
}

TMDatainputF::Entry *TMDatainputF::entryOf(const QString &field)
{
    for (Entry &e : m_entries)
        if (e.plan.field == field)
            return &e;
    return nullptr;
}

TMDatainputF::Entry *TMDatainputF::entryOfWidget(const QObject *widget)
{
    for (Entry &e : m_entries) {
        const QWidget *w = e.widget();
        // An editable combo's line edit also maps to its entry, so focus inside the combo finds
        // the field.
        if (w && (w == widget || (e.combo && e.combo->lineEdit() == widget)))
            return &e;
    }
    return nullptr;
}

TMDatainputF::Entry *TMDatainputF::focusedEntry()
{
    if (Entry *e = entryOfWidget(QApplication::focusWidget()))
        return e;
    // When focus sits outside every entry, e.g. on a menu, the last remembered index is used if it
    // is still in range.
    return (m_focused >= 0 && m_focused < m_entries.size()) ? &m_entries[m_focused] : nullptr;
}

// ---- building -------------------------------------------------------------

void TMDatainputF::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto add = [this](QMenu *menu, const QString &caption, int tag, const QKeySequence &key = {}) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        if (!key.isEmpty())
            a->setShortcut(key);
        // Every action goes through Hensyu with its tag.
        connect(a, &QAction::triggered, this, [this, tag] { Hensyu(tag); });
        m_actions << a;
        return a;
    };
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    add(file, QStringLiteral("訂正"), 1, QKeySequence(Qt::Key_F3));
    add(file, QStringLiteral("登録"), 2, QKeySequence(Qt::Key_F5));
    add(file, QStringLiteral("削除"), 3);
    add(file, QStringLiteral("重複チェック(&C)"), 12);
    add(file, QStringLiteral("終了(&X)"), 99);
    QMenu *edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->setObjectName(QStringLiteral("hensyu"));
    add(edit, QStringLiteral("切り取り(&T)"), 5, QKeySequence(Qt::CTRL | Qt::Key_X));
    add(edit, QStringLiteral("コピー(&C)"), 6, QKeySequence(Qt::CTRL | Qt::Key_C));
    add(edit, QStringLiteral("貼り付け(&P)"), 7, QKeySequence(Qt::CTRL | Qt::Key_V));
    add(edit, QStringLiteral("すべて選択(&S)"), 8, QKeySequence(Qt::CTRL | Qt::Key_A));
    add(edit, QStringLiteral("アイテムを開く(&I)"), 10, QKeySequence(Qt::CTRL | Qt::Key_F4));
    add(edit, QStringLiteral("オートダイアル"), 15);
    // Window context, so the edit shortcuts work from any field of this form.
    for (QAction *a : edit->actions())
        a->setShortcutContext(Qt::WindowShortcut);
    m_selectMenu = bar->addMenu(QStringLiteral("選択設定"));
    QMenu *view = bar->addMenu(QStringLiteral("表示"));
    add(view, QStringLiteral("入力幅変更"), 17);
    // Shown only when both the cell-width menu and enlarged input are set.
    view->menuAction()->setVisible(m_context.settings.cellWidthMenu && m_context.settings.enlargedInput);
    m_timeMenu = new QMenu(this);
    // Each time range fills gikoku1; gikoku2 is filled and focused only when the range has an end
    // and the form has that field.
    for (const TimeRange &range : timeRanges(m_context.settings.timeSettingsText)) {
        QAction *a = m_timeMenu->addAction(range.caption);
        connect(a, &QAction::triggered, this, [this, range] {
            Entry *from = entryOf(QStringLiteral("gikoku1"));
            if (!from)
                return;
            from->edit->setText(range.from);
            Entry *to = entryOf(QStringLiteral("gikoku2"));
            if (!range.to.isEmpty() && to) {
                to->edit->setText(range.to);
                to->edit->setFocus();
            }
        });
    }
}

void TMDatainputF::buildSelectMenu()
{
    // The form's comma-separated field list picks the menu's items.
    BuildFormSelectionSettingsMenu(m_selectMenu, m_params.gindex, m_fieldList.split(u',', Qt::SkipEmptyParts),
                                   [this](QAction *item) { selectListEdited(item); });
}

void TMDatainputF::selectListEdited(QAction *item)
{
    // Nothing reloads when the editor was not confirmed.
    if (!OpenListEditor(item))
        return;
    // The editor told the other computers in its own registration.
    try {
        LoadMlistbLists(true);
        LoadSingleEtcList(m_params.gindex == RecordKind::Appointment ? QStringLiteral("clist2") : QStringLiteral("clist1"));
        LoadEtcLists();
        refillCombos();
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    // Not from inside the item's own signal: the rebuild deletes it.
    QTimer::singleShot(0, this, [this] { buildSelectMenu(); });
}


void TMDatainputF::prefill()
{
    const Params &p = m_params;
    if (Entry *e = entryOf(QStringLiteral("timeline")); e && e->edit) {
        // The date handed over wins; 0 or less falls back to the settings' today.
        const int date = p.date > 0 ? p.date : m_context.settings.today;
        e->edit->setText(FormatYmd(date, QStringLiteral("年月日")));
    }
    // A treatment posted from an appointment takes its times from gikanstr, items 1 and 2 split at
    // ';'.
    if (p.gindex == RecordKind::Treatment && p.yoteiid > 0) {
        if (Entry *e = entryOf(QStringLiteral("gikoku1")); e && e->edit)
            e->edit->setText(GetListItem(p.gikanstr, QStringLiteral(";"), 1));
        if (Entry *e = entryOf(QStringLiteral("gikoku2")); e && e->edit)
            e->edit->setText(GetListItem(p.gikanstr, QStringLiteral(";"), 2));
    }
    // A family addition copying cells skips the handed-over values, keeping only the date and
    // times above.
    if (p.kind == kFamilyAdd && p.cellCopy)
        return;
    for (auto it = p.prefill.cbegin(); it != p.prefill.cend(); ++it) {
        Entry *e = entryOf(it.key());
        // Only edits and memos take handed-over text; combos and check boxes keep their state.
        if (e && (e->edit || e->memo))
            setEntryText(*e, it.value());
    }
}

void TMDatainputF::applyModeState()
{
    const ModeMenuState s = modeMenuState(m_params.command, m_params.gindex);
    menuAction(1)->setVisible(s.correctVisible);
    menuAction(2)->setEnabled(s.registerEnabled);
    menuAction(3)->setEnabled(s.deleteEnabled);
    menuAction(12)->setEnabled(s.duplicateEnabled);
    menuAction(5)->setVisible(s.cutPasteVisible);
    menuAction(7)->setVisible(s.cutPasteVisible);
    for (Entry &e : m_entries) {
        // An edit is read-only when the mode is, or its plan says so; a memo goes by the mode
        // alone.
        const bool fixed = s.readOnly || e.plan.readOnly;
        if (e.edit)
            e.edit->setReadOnly(fixed);
        if (e.memo)
            e.memo->setReadOnly(s.readOnly);
    }
}

void TMDatainputF::closedDayWarning()
{
    if (!AD4)
        return;
    // The day the new appointment is for: the one handed over, else today.
    int date = m_context.settings.today;
    // The typed date counts only when adding and when TypedDateToYmd parses it to a positive date.
    if (Entry *e = entryOf(QStringLiteral("timeline")); e && e->edit && m_params.isAdd()) {
        if (const int shown = TypedDateToYmd(e->edit->text()); shown > 0)
            date = shown;
    }
    QString remark;
    try {
        // A closed day only warns; the appointment can still be entered.
        if (RecordInputQueries(m_context.session, m_params.gindex).closedDay(date, remark))
            tell(recordinput::closedDayWarning(date, remark));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

} // namespace quenlar
