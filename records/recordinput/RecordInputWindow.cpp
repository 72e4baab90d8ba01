// The record input form (TMDatainputF).

#include "records/recordinput/RecordInputWindow.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/listwindows/ListMenus.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/InputWidths.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"
#include "core/widgets/InputCheckControls.h"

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
#include <QAbstractItemView>

namespace quenlar {

using namespace recordinput;

namespace {

constexpr int kSlot = 1;
void tellDatabaseError(const DatabaseError &e)
{
    const QString text = operatorDatabaseMessage(e.message());
    tell(text);
    Speak(text);
}

bool has(const QString &field, const char *part)
{
    return field.contains(QLatin1String(part));
}

// Hiragana, katakana and the long-vowel mark: a reading, not converted text.
bool isKanaReading(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool kana = (u >= 0x3041 && u <= 0x3096) || (u >= 0x30A1 && u <= 0x30FC) || (u >= 0xFF66 && u <= 0xFF9F)
                          || u == 0x3000 || u == u' ' || u == u'-';
        if (!kana)
            return false;
    }
    return true;
}

// The validator of a field whose edit takes only some characters: typing
// and pasting alike (full-width digits count as digits).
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
    return new QRegularExpressionValidator(QRegularExpression(u'[' + set + QStringLiteral("]*")), parent);
}

// Besides its record (id, key, text), a list item keeps the entry's amount.
constexpr int kAmountRole = Qt::UserRole + 1;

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
    return DateToYmd(AppContext::instance().clock().now().date());
}

} // namespace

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

TMDatainputF::TMDatainputF(QWidget *parent)
    : SpokenMainWindow(QStringLiteral("MDatainputF"), QStringLiteral("入力フォーム"), OkFlag::Clear, parent)
{
    if (AD4 && !AD4->connected())
        AD4->Connect();
    m_params = parseParams(parameterText());
    clearExchangeString();
    m_table = TeigiGdat[qBound(1, m_params.gindex, 5)].tableName;
    m_keyField = TeigiGdat[qBound(1, m_params.gindex, 5)].keyField;
    if (m_params.gindex < 1 || m_params.gindex > 5)
        m_table.clear();
    if (m_params.isCorrect() && m_params.gindex >= 2 && m_params.gindex <= 4 && AD4) {
        // Opened straight in correction: a record of a closed year is only shown.
        const FiscalYearLock lock = AD4->fiscalYearLock();
        const RecordOwner owner = lock.active() ? storedOwner() : RecordOwner{};
        if (owner.found && !lock.allows(owner.timeline)) {
            tell(lock.refusal());
            m_params.command = kView;
        }
    }
    try {
        LoadEtcLists();
        LoadMlistbLists(true);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    LoadSingleEtcList(m_params.gindex == 4 ? QStringLiteral("clist2") : QStringLiteral("clist1"));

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
    if (m_params.gindex == 4)
        closedDayWarning();
    if (m_params.loadsRecord())
        loadRecord();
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
    FreeRuntimeControls(kSlot, true);
}

QWidget *TMDatainputF::controlOf(const QString &field) const
{
    for (const Entry &e : m_entries)
        if (e.plan.field == field)
            return e.widget();
    return nullptr;
}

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
        if (w && (w == widget || (e.combo && e.combo->lineEdit() == widget)))
            return &e;
    }
    return nullptr;
}

TMDatainputF::Entry *TMDatainputF::focusedEntry()
{
    if (Entry *e = entryOfWidget(QApplication::focusWidget()))
        return e;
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
    for (QAction *a : edit->actions())
        a->setShortcutContext(Qt::WindowShortcut);
    m_selectMenu = bar->addMenu(QStringLiteral("選択設定"));
    QMenu *view = bar->addMenu(QStringLiteral("表示"));
    add(view, QStringLiteral("入力幅変更"), 17);
    view->menuAction()->setVisible(kihon.cellWidthMenu && kihon.enlargedInput);
    m_timeMenu = new QMenu(this);
    for (const TimeRange &range : timeRanges(kihon.timeSettingsText)) {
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
    BuildFormSelectionSettingsMenu(m_selectMenu, m_params.gindex, m_fieldList.split(u',', Qt::SkipEmptyParts),
                                   [this](QAction *item) { selectListEdited(item); });
}

void TMDatainputF::selectListEdited(QAction *item)
{
    if (!OpenListEditor(item))
        return;
    kihon.okFlag = false;
    // The editor told the other computers in its own registration.
    try {
        LoadMlistbLists(true);
        LoadSingleEtcList(m_params.gindex == 4 ? QStringLiteral("clist2") : QStringLiteral("clist1"));
        LoadEtcLists();
        refillCombos();
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    // Not from inside the item's own signal: the rebuild deletes it.
    QTimer::singleShot(0, this, [this] { buildSelectMenu(); });
}

void TMDatainputF::buildControls()
{
    if (m_table.isEmpty())
        return;
    const Gdat &defs = TeigiGdat[m_params.gindex];
    const bool view = m_params.isView();
    const int step = kihon.enlargedInput && kihon.rowHeight > 0 ? kihon.rowHeight : 25;
    const int fontHeight = kihon.enlargedInput && kihon.fontHeight > 0 ? kihon.fontHeight : 25;
    const int formWidth = width();
    int top = 10;
    int index[5] = {0, 0, 0, 0, 0};
    int position = 0;
    int widest = 0;
    QStringList fields;
    for (const FieldPlan &plan : buildPlan(defs.fields, view)) {
        Entry e;
        e.plan = plan;
        e.label = AddRuntimeLabel(kSlot, m_panel, 20, top, 0, 25, position, plan.label);
        const int left = e.label->width() + 35;
        int controlWidth = plainControlWidth(plan.field, formWidth, e.label->width());
        if (kihon.enlargedInput && AD4)
            controlWidth = AD4->controlwidthsyutoku(plan.field, kihon.inputWidthsText);
        controlWidth = qMax(controlWidth, 60);
        ++position;
        switch (plan.control) {
        case ControlKind::Edit: {
            int &i = index[0];
            e.edit = AddRuntimeEdit(kSlot, i, m_panel, plan.field, position, position, fontHeight, controlWidth, top, left);
            ++i;
            e.edit->setReadOnly(plan.readOnly);
            e.edit->setAttribute(Qt::WA_InputMethodEnabled, plan.imeOpen);
            if (plan.maxLength > 0)
                e.edit->setMaxLength(plan.maxLength);
            if (!plan.allowedChars.isEmpty())
                e.edit->setValidator(charsValidator(plan.allowedChars, e.edit));
            if (!plan.unit.isEmpty()) {
                e.unitLabel = new QLabel(plan.unit, m_panel);
                e.unitLabel->move(left + controlWidth + 20, top);
                e.unitLabel->show();
            }
            connect(e.edit, &QLineEdit::textEdited, this, [this] { changed(); });
            break;
        }
        case ControlKind::Combo: {
            int &i = index[1];
            e.combo = AddRuntimeComboBox(kSlot, i, m_panel, plan.field, position, position, fontHeight, controlWidth, top, left);
            ++i;
            e.combo->setEditable(plan.editableCombo);
            e.combo->setAttribute(Qt::WA_InputMethodEnabled, plan.imeOpen);
            if (e.combo->lineEdit())
                e.combo->lineEdit()->installEventFilter(this);
            break;
        }
        case ControlKind::Memo: {
            int &i = index[2];
            e.memo = AddRuntimeMemo(kSlot, i, m_panel, plan.field, position, position, fontHeight, step * 7, controlWidth, top, left);
            ++i;
            e.memo->setReadOnly(plan.readOnly);
            e.memo->setAttribute(Qt::WA_InputMethodEnabled, plan.imeOpen);
            e.memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            e.memo->setHorizontalScrollBarPolicy(plan.scroll == u"両方" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            connect(e.memo, &QPlainTextEdit::textChanged, this, [this] { changed(); });
            top += step * 6;
            break;
        }
        case ControlKind::Check: {
            int &i = index[3];
            e.check = AddRuntimeCheckBox(kSlot, i, m_panel, plan.field, position, position, 50, top, left);
            ++i;
            e.check->setChecked(plan.checkedAtStart);
            connect(e.check, &QCheckBox::clicked, this, [this, field = plan.field](bool) {
                Entry *entry = entryOf(field);
                if (!entry)
                    return;
                if (m_params.isView()) {
                    const QSignalBlocker block(entry->check);
                    entry->check->setChecked(entry->storedCheck);
                    return;
                }
                changed();
            });
            break;
        }
        case ControlKind::LabelOnly:
            break;
        }
        if (QWidget *w = e.widget()) {
            w->setAccessibleName(plan.label);
            w->installEventFilter(this);
            widest = qMax(widest, w->geometry().right());
        }
        fields << plan.field;
        top += step + 10;
        m_entries << e;
    }
    m_fieldList = fields.join(u',');
    m_panel->resize(qMax(formWidth - 30, widest + 80), top + 20);
    for (Entry &e : m_entries) {
        if (e.combo && e.plan.field == u"mlistb")
            fillDetailCombo(e, 0);
        else if (e.combo && m_params.isAdd())
            fillCombo(e, 0, QString());
        if (e.combo)
            connect(e.combo, &QComboBox::currentIndexChanged, this, [this, field = e.plan.field](int) {
                if (!m_ready)
                    return;
                if (field == u"mlista") {
                    if (Entry *d = entryOf(QStringLiteral("mlistb")))
                        fillDetailCombo(*d, 0);
                } else if (field == u"mlistb") {
                    Entry *d = entryOf(QStringLiteral("mlistb"));
                    Entry *amount = entryOf(QStringLiteral("num1"));
                    if (d && amount && amount->edit && d->combo->currentIndex() >= 0) {
                        amount->edit->setText(QString::number(d->combo->currentData(kAmountRole).toInt()));
                        // The fee filled is said with the choice: queued after
                        // the box's own word of its value, which it replaces.
                        QComboBox *box = d->combo;
                        const bool byOperator = box->hasFocus() || (box->view() && box->view()->isVisible());
                        if (byOperator) {
                            const QString text = box->currentText() + u' ' + amount->plan.label + u' '
                                                 + amount->edit->text() + amount->plan.unit;
                            QMetaObject::invokeMethod(
                                this, [text] { VoiceQueue::current().Voice(text); }, Qt::QueuedConnection);
                        }
                    }
                }
                changed();
            });
        if (e.combo && e.combo->isEditable())
            connect(e.combo, &QComboBox::editTextChanged, this, [this] { changed(); });
    }
}

void TMDatainputF::prefill()
{
    const Params &p = m_params;
    if (Entry *e = entryOf(QStringLiteral("timeline")); e && e->edit) {
        const int handed = TypedDateToYmd(HandOverText);
        const int date = handed > 0 ? handed : kihon.today;
        e->edit->setText(FormatYmd(date, QStringLiteral("年月日")));
    }
    if (p.gindex == 3 && p.yoteiid > 0) {
        if (Entry *e = entryOf(QStringLiteral("gikoku1")); e && e->edit)
            e->edit->setText(GetListItem(p.gikanstr, QStringLiteral(";"), 1));
        if (Entry *e = entryOf(QStringLiteral("gikoku2")); e && e->edit)
            e->edit->setText(GetListItem(p.gikanstr, QStringLiteral(";"), 2));
    }
    if (p.kind == kFamilyAdd && p.cellCopy)
        return;
    for (auto it = p.prefill.cbegin(); it != p.prefill.cend(); ++it) {
        Entry *e = entryOf(it.key());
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
    int date = kihon.today;
    if (Entry *e = entryOf(QStringLiteral("timeline")); e && e->edit && m_params.isAdd()) {
        if (const int shown = TypedDateToYmd(e->edit->text()); shown > 0)
            date = shown;
    }
    QString remark;
    try {
        if (RecordInputQueries(AD4->session(), m_params.gindex).closedDay(date, remark))
            tell(recordinput::closedDayWarning(date, remark));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

// ---- combo boxes ----------------------------------------------------------

void TMDatainputF::fillCombo(Entry &entry, int selectedId, const QString &currentText)
{
    QComboBox *box = entry.combo;
    const QSignalBlocker block(box);
    FreeItemRecords(box);
    box->clear();
    const bool view = m_params.isView();
    const bool freeText = has(entry.plan.field, "slists");
    const int group = FindEtcList(entry.plan.field);
    QList<SSmmc> shown;
    if (group > 0)
        for (const SSmmc &s : EtcListCache().at(group - 1).entries)
            if (s.chk)
                shown << s;
    auto addItem = [box](const SSmmc &s) { addListItem(box, s.id, s.str, s.key, s.kingaku); };
    if (view) {
        SSmmc only;
        only.str = freeText ? currentText : words::NoRecords;
        if (!freeText && selectedId > 0 && group > 0)
            for (const SSmmc &s : EtcListCache().at(group - 1).entries)
                if (s.id == selectedId) {
                    only = s;
                    break;
                }
        addItem(only);
        box->setCurrentIndex(0);
        return;
    }
    for (const SSmmc &s : shown)
        addItem(s);
    if (freeText) {
        int at = box->findText(currentText);
        if (at < 0 && !currentText.isEmpty()) {
            SSmmc extra;
            extra.str = currentText;
            addItem(extra);
            at = box->count() - 1;
        }
        box->setCurrentIndex(at);
        box->setEditText(currentText);
        return;
    }
    int at = -1;
    for (int i = 0; i < box->count(); ++i)
        if (selectedId > 0 && ItemRecord(box, i).id == selectedId)
            at = i;
    if (at < 0 && !m_params.isAdd()) {
        // A stored entry that is hidden now, or none at all, stays as stored.
        SSmmc kept;
        kept.id = selectedId;
        kept.str = selectedId > 0 ? GetEtcListText(entry.plan.field, selectedId) : words::NoRecords;
        addItem(kept);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
}

void TMDatainputF::fillDetailCombo(Entry &entry, int selectedId)
{
    QComboBox *box = entry.combo;
    const QSignalBlocker block(box);
    FreeItemRecords(box);
    box->clear();
    int aid = 0;
    if (Entry *a = entryOf(QStringLiteral("mlista")); a && a->combo && a->combo->currentIndex() >= 0)
        aid = ItemRecord(a->combo, a->combo->currentIndex()).id;
    const int group = FindMlistbGroup(aid);
    auto addItem = [box](int id, const QString &text, int amount) { addListItem(box, id, text, QString(), amount); };
    if (m_params.isView()) {
        QString text = words::NoRecords;
        int id = 0;
        if (group > 0 && selectedId > 0)
            for (const SSmmc &s : MlistbListCache().at(group - 1).entries)
                if (s.id == selectedId) {
                    text = s.str;
                    id = s.id;
                }
        addItem(id, text, 0);
        box->setCurrentIndex(0);
        return;
    }
    addItem(0, words::NoRecords, 0);
    int at = 0;
    bool found = selectedId <= 0;
    if (group > 0)
        for (const SSmmc &s : MlistbListCache().at(group - 1).entries) {
            if (!s.chk && s.id != selectedId)
                continue;
            addItem(s.id, s.str, s.kingaku);
            if (selectedId > 0 && s.id == selectedId) {
                at = box->count() - 1;
                found = true;
            }
        }
    if (!found) {
        addItem(selectedId, QString::number(selectedId), 0);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

void TMDatainputF::refillCombos()
{
    for (Entry &e : m_entries) {
        if (!e.combo || e.plan.field == u"mlistb")
            continue;
        const int id = e.combo->currentIndex() >= 0 ? ItemRecord(e.combo, e.combo->currentIndex()).id : 0;
        fillCombo(e, id, e.combo->currentText());
    }
    for (Entry &e : m_entries)
        if (e.combo && e.plan.field == u"mlistb")
            fillDetailCombo(e, e.combo->currentIndex() >= 0 ? ItemRecord(e.combo, e.combo->currentIndex()).id : 0);
}

// ---- loading --------------------------------------------------------------

void TMDatainputF::loadRecord()
{
    if (!AD4 || m_table.isEmpty())
        return;
    QStringList fields;
    for (const Entry &e : m_entries)
        fields << e.plan.field;
    LoadedRecord loaded;
    try {
        loaded = RecordInputQueries(AD4->session(), m_params.gindex).load(fields, m_params.idno);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (!loaded.found)
        return;
    const bool wasReady = m_ready;
    m_ready = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        const QString &field = e.plan.field;
        QVariant value = loaded.values.value(i);
        if (loaded.patient.contains(field))
            value = loaded.patient.value(field);
        const QString text = value.isNull() ? QString() : value.toString();
        if (e.check) {
            e.storedCheck = toBoolTolerant(value);
            e.check->setChecked(e.storedCheck);
        } else if (e.combo) {
            if (field == u"mlistb")
                fillDetailCombo(e, value.toInt());
            else
                fillCombo(e, has(field, "slists") ? 0 : value.toInt(), text);
        } else if (e.edit && (field == u"timeline" || has(field, "hizuke"))) {
            if (field == u"timeline")
                m_timeline = text;
            const int date = value.toInt();
            if (date > 0)
                e.edit->setText(FormatYmd(m_params.cellCopy ? currentDate() : date, QStringLiteral("年月日")));
        } else if (e.edit && field == u"birthday1") {
            e.dateValue = value.toInt();
            e.edit->setText(BirthdayText(e.dateValue));
        } else if (has(field, "clist")) {
            e.listValue = text;
            setEntryText(e, text.isEmpty() ? QString() : GetListTextsForIds(text));
        } else {
            setEntryText(e, text);
        }
    }
    // The detail item goes by the treatment item just filled.
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].plan.field == u"mlistb")
            fillDetailCombo(m_entries[i], loaded.values.value(i).toInt());
    for (Entry &e : m_entries)
        if (e.edit)
            e.edit->setModified(false);
    m_storedTexts.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QVariant value = loaded.patient.value(m_entries[i].plan.field, loaded.values.value(i));
        if (value.typeId() == QMetaType::QString)
            m_storedTexts.insert(m_entries[i].plan.field, value.toString());
    }
    rememberShownValues();
    m_ready = wasReady;
}

// ---- texts ----------------------------------------------------------------

QString TMDatainputF::entryText(const Entry &entry) const
{
    if (entry.edit)
        return entry.edit->text();
    if (entry.memo)
        return entry.memo->toPlainText();
    if (entry.combo)
        return entry.combo->currentText();
    return {};
}

void TMDatainputF::setEntryText(Entry &entry, const QString &text)
{
    if (entry.edit)
        entry.edit->setText(text);
    else if (entry.memo)
        entry.memo->setPlainText(text);
    else if (entry.combo && entry.combo->isEditable())
        entry.combo->setEditText(text);
}

QString TMDatainputF::valueText(const Entry &entry) const
{
    return focusValueText(entry.plan.control, entry.plan.field, m_params.isView(), entryText(entry), entry.plan.unit,
                          entry.check && entry.check->isChecked());
}

void TMDatainputF::speakEntry(const Entry &entry)
{
    StopSpeech();
    Speak(entry.plan.label + u' ' + entryText(entry) + entry.plan.unit);
}

void TMDatainputF::changed()
{
    if (!m_ready || m_params.isView())
        return;
    menuAction(2)->setEnabled(true);
    menuAction(3)->setEnabled(false);
}

void TMDatainputF::updateEditCommands()
{
    QWidget *w = QApplication::focusWidget();
    bool cut = false, copy = false, paste = false, all = false;
    GetEditCommandState(w, cut, copy, paste, all);
    menuAction(5)->setEnabled(cut);
    menuAction(6)->setEnabled(copy);
    menuAction(7)->setEnabled(paste);
    menuAction(8)->setEnabled(all);
}

// ---- focus, keys and the input method -------------------------------------

void TMDatainputF::focusEntered(Entry &entry)
{
    m_focused = int(&entry - m_entries.data());
    StopSpeech();
    const FocusMenuState s = focusMenuState(entry.plan.field, entry.plan.control, TeigiGdat[3].windowTitle,
                                            TeigiGdat[4].windowTitle);
    if (QMenu *edit = menuBar()->findChild<QMenu *>(QStringLiteral("hensyu")))
        edit->setEnabled(s.editEnabled);
    QAction *open = menuAction(10);
    open->setVisible(s.openItemVisible);
    if (s.openItemVisible)
        open->setText(s.openItemCaption);
    updateEditCommands();
    const QString head = m_params.command + u' ' + entry.plan.label;
    setWindowTitle(head);
    Speak(head + valueText(entry));
    if (entry.check) {
        QPalette palette = entry.check->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(kihon.fontColour)));
        entry.check->setPalette(palette);
    }
}

bool TMDatainputF::leaveEdit(Entry &entry)
{
    if (!entry.edit || m_params.isView())
        return true;
    const QString &field = entry.plan.field;
    if (!(has(field, "hizuke") || field == u"timeline" || has(field, "gikoku") || field == u"birthday1"))
        return true;
    int date = entry.dateValue;
    const bool ok = ValidateInputControl(entry.edit, date);
    if (ok && field == u"birthday1")
        entry.dateValue = entry.edit->text().isEmpty() ? 0 : date;
    return ok;
}

void TMDatainputF::enterPressed(Entry &entry)
{
    const QString &field = entry.plan.field;
    if (entry.edit && field == u"postcode1" && !entry.edit->text().isEmpty() && !m_params.isView()) {
        QString answer;
        const PostalLookup found = AD4 ? AD4->YoubinjyusyoSyutoku(DigitsOnly(ToAsciiForms(entry.edit->text())), answer)
                                       : PostalLookup::NoDictionary;
        if (found == PostalLookup::Found) {
            entry.edit->setText(GetCommaItem(answer, 1));
            QString words = entry.plan.label + u' ' + entry.edit->text();
            if (Entry *address = entryOf(QStringLiteral("jyusyo1"))) {
                setEntryText(*address, answer.section(u',', 1));
                words += u' ' + address->plan.label + u' ' + entryText(*address);
            }
            menuAction(2)->setEnabled(true);
            menuAction(3)->setEnabled(false);
            StopSpeech();
            Speak(words);
        } else if (found == PostalLookup::NoDictionary) {
            // A code the dictionary lacks was already told by the lookup.
            tell(QStringLiteral("郵便番号辞書がありません。"));
        }
        return;
    }
    if (entry.edit && (has(field, "hizuke") || field == u"timeline" || has(field, "gikoku") || field == u"birthday1")
        && !m_params.isView()) {
        const bool modified = entry.edit->isModified();
        if (leaveEdit(entry)) {
            StopSpeech();
            const QString text = has(field, "gikoku") ? HhmmToText(ToAsciiForms(entry.edit->text())) : entry.edit->text();
            Speak(entry.plan.label + u' ' + text);
            if (modified)
                changed();
            return;
        }
        return;
    }
    if (entry.combo || entry.check || (entry.memo && m_params.isView())) {
        StopSpeech();
        Speak(windowTitle() + u' ' + (entry.check ? SpokenCheckText(entry.check->isChecked()) : entryText(entry)));
        return;
    }
    speakEntry(entry);
}

bool TMDatainputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (closeAndHelpKeys(event))
        return true;
    Entry *entry = entryOfWidget(receiver);
    if (!entry)
        return false;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Space && has(entry->plan.field, "clist")) {
        Hensyu(10);
        return true;
    }
    if (entry->plan.timePopup && (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier))) {
        showTimeRanges();
        return true;
    }
    if (entry->combo && m_params.isView() && !enter)
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    if (entry->memo && !m_params.isView() && enter && has(entry->plan.field, "koumoku") && entry->plan.scroll == u"垂直")
        return true;
    if (enter && !entry->memo) {
        enterPressed(*entry);
        return true;
    }
    if (enter && entry->memo && m_params.isView()) {
        enterPressed(*entry);
        return true;
    }
    // Letters and digits pick list items by their key.
    if (entry->combo && !entry->combo->isEditable() && !m_params.isView()
        && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))
        && (has(entry->plan.field, "slistn") || has(entry->plan.field, "mlist") || entry->plan.field == u"tanto")
        && event->text().size() == 1 && event->text().at(0).isLetterOrNumber()) {
        SelectItemByKey(entry->combo, event->text().toUpper());
        return true;
    }
    return false;
}

bool TMDatainputF::eventFilter(QObject *watched, QEvent *event)
{
    Entry *entry = entryOfWidget(watched);
    if (entry) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Back from its own open list a box is the same field: its
            // value, new or kept, is said as the list closes.
            if (entry->combo && static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason)
                break;
            focusEntered(*entry);
            break;
        case QEvent::FocusOut:
            if (entry->check) {
                entry->check->setPalette(QPalette());
                PaintSchemeColours(entry->check);
            }
            if (entry->edit && !m_closing && !leaveEdit(*entry)) {
                QLineEdit *edit = entry->edit;
                QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
            }
            break;
        case QEvent::MouseButtonPress:
            if (entry->plan.timePopup && !m_params.isView())
                QTimer::singleShot(0, this, [this] { showTimeRanges(); });
            break;
        case QEvent::InputMethod:
            if (entry->plan.field == u"namae1" && m_params.isAdd()) {
                const auto *im = static_cast<QInputMethodEvent *>(event);
                // The reading is the composition before conversion: the last
                // preedit text that is still kana, or a kana commit typed as is.
                if (isKanaReading(im->preeditString()))
                    m_reading = im->preeditString();
                if (!im->commitString().isEmpty()) {
                    QString reading = m_reading;
                    if (reading.isEmpty() && isKanaReading(im->commitString()))
                        reading = im->commitString();
                    m_reading.clear();
                    if (Entry *furigana = entryOf(QStringLiteral("furigana1")); furigana && !reading.isEmpty())
                        setEntryText(*furigana, entryText(*furigana) + NormalizeKanaText(reading));
                }
            }
            break;
        default:
            break;
        }
    }
    return SpokenMainWindow::eventFilter(watched, event);
}

void TMDatainputF::showTimeRanges()
{
    Entry *e = entryOf(QStringLiteral("gikoku1"));
    if (!e || !e->edit || m_timeMenu->isEmpty())
        return;
    m_timeMenu->popup(e->edit->mapToGlobal(QPoint(0, e->edit->height())));
}

void TMDatainputF::closeEvent(QCloseEvent *event)
{
    if (menuAction(2)->isEnabled() && !ask(QStringLiteral("破棄しますか"), QStringLiteral("破棄確認"))) {
        event->ignore();
        return;
    }
    m_closing = true;
    SpokenMainWindow::closeEvent(event);
}

// ---- commands -------------------------------------------------------------

void TMDatainputF::Hensyu(int tag)
{
    Entry *entry = focusedEntry();
    switch (tag) {
    case 1:
        switchToCorrection();
        return;
    case 2:
        if (menuAction(2)->isEnabled())
            registerRecord();
        return;
    case 3:
        if (menuAction(3)->isEnabled())
            deleteRecord();
        return;
    case 5:
    case 6:
    case 7:
    case 8: {
        static const QStringList words = {QStringLiteral("切り取り"), QStringLiteral("コピー"), QStringLiteral("貼り付け"),
                                          QStringLiteral("全て選択")};
        QWidget *w = entry ? entry->widget() : nullptr;
        if (!w)
            return;
        if (tag == 6 && m_params.isView()) {
            QApplication::clipboard()->setText(entryText(*entry));
        } else {
            if ((tag == 5 || tag == 7) && m_params.isView())
                return;
            RunEditCommand(w, tag);
            if (tag == 5 || tag == 7)
                changed();
        }
        StopSpeech();
        Speak(words.at(tag - 5));
        return;
    }
    case 10:
        if (menuAction(10)->isVisible())
            openItem();
        return;
    case 12:
        duplicateCheck();
        return;
    case 15:
        AD4->EtcFormOpen(QStringLiteral("電話設定"),
                         entry && has(entry->plan.field, "tel") ? entryText(*entry) : QString());
        return;
    case 17:
        if (entry && entry->widget()) {
            int width = 0;
            try {
                Cinputwidthhenko1(entry->widget(), entry->widget()->width(), entry->plan.field, entry->plan.label, true,
                                  width);
            } catch (const DatabaseError &e) {
                tellDatabaseError(e);
            }
        }
        return;
    case 99:
        close();
        return;
    default:
        return;
    }
}

void TMDatainputF::openItem()
{
    Entry *entry = focusedEntry();
    if (!entry || m_params.isView())
        return;
    const QString &field = entry->plan.field;
    if (field == u"clist1" || field == u"clist2") {
        kihon.okFlag = false;
        if (field == u"clist1") {
            kihon.helpTopicText = entry->plan.label;
            AD4->EtcFormOpen(QStringLiteral("チェックリスト"), entry->listValue);
        } else {
            kihon.helpTopicText = QStringLiteral("予定施術");
            AD4->EtcFormOpen(QStringLiteral("選択リスト"), entry->listValue);
        }
        if (!kihon.okFlag)
            return;
        entry->listValue = ExchangeString;
        setEntryText(*entry, entry->listValue.isEmpty() ? QString() : GetListTextsForIds(entry->listValue));
        changed();
        kihon.okFlag = false;
        speakEntry(*entry);
        return;
    }
    if (field == u"postcode1") {
        kihon.okFlag = false;
        AD4->EtcFormOpen(QStringLiteral("郵便辞書"), QString());
        if (!kihon.okFlag)
            return;
        kihon.okFlag = false;
        const QString answer = ExchangeString;
        // The dictionary may hand back the postcode or the address alone:
        // an empty item leaves its field as it was.
        const QString postcode = GetCommaItem(answer, 1);
        const QString address = answer.section(u',', 1);
        if (!postcode.isEmpty())
            entry->edit->setText(postcode);
        if (Entry *a = entryOf(QStringLiteral("jyusyo1")); a && !address.isEmpty())
            setEntryText(*a, address);
        changed();
        StopSpeech();
        Speak(entry->plan.label + u' ' + entry->edit->text() + QStringLiteral(" 住所 ") + address);
        return;
    }
    kihon.okFlag = false;
    kihon.helpTopicText = QStringLiteral("単語リスト");
    AD4->EtcFormOpen(QStringLiteral("選択リスト"), QString());
    if (!kihon.okFlag)
        return;
    kihon.okFlag = false;
    setEntryText(*entry, ExchangeString);
    changed();
    speakEntry(*entry);
}

QList<QPair<QString, FieldInput>> TMDatainputF::currentInputs() const
{
    QList<QPair<QString, FieldInput>> inputs;
    for (const Entry &e : m_entries) {
        FieldInput input;
        input.text = entryText(e);
        input.checked = e.check && e.check->isChecked();
        if (e.combo && e.combo->currentIndex() >= 0)
            input.selectedId = ItemRecord(e.combo, e.combo->currentIndex()).id;
        input.listValue = e.listValue;
        input.dateValue = e.dateValue;
        inputs << qMakePair(e.plan.field, input);
    }
    return inputs;
}

void TMDatainputF::rememberShownValues()
{
    m_shownValues.clear();
    for (const auto &[field, input] : currentInputs())
        if (const auto value = boundValue(field, input))
            m_shownValues.insert(field, *value);
}

RecordOwner TMDatainputF::storedOwner()
{
    try {
        return RecordInputQueries(AD4->session(), m_params.gindex).owner(m_params.idno);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
    return {};
}

void TMDatainputF::switchToCorrection()
{
    if (!m_params.isView() || !AD4)
        return;
    if (m_params.gindex >= 2 && m_params.gindex <= 4) {
        // The lock goes by the record's own date, not the caller's.
        const RecordOwner owner = storedOwner();
        if (!AD4->nendojikokuchk(owner.found ? owner.timeline : m_params.hizuke, false))
            return;
    }
    m_params.command = kCorrect;
    m_ready = false;
    for (Entry &e : m_entries) {
        e.plan.readOnly = e.plan.control == ControlKind::Edit && isFixedField(e.plan.field);
        if (e.combo)
            e.combo->setEditable(has(e.plan.field, "slists"));
    }
    refillCombos();
    applyModeState();
    rememberShownValues();
    m_ready = true;
    Entry *entry = focusedEntry();
    const QString text = kCorrect + u' ' + (entry ? entry->plan.label : QString());
    setWindowTitle(text);
    if (AD4)
        AD4->Voice(text);
}

int TMDatainputF::duplicateSkipId() const
{
    // An appointment of a patient picked from the list names that patient:
    // she is not her own duplicate. A correction skips the record itself.
    if (m_params.gindex == 4)
        return m_params.kkid;
    return m_params.isAdd() ? 0 : m_params.idno;
}

void TMDatainputF::duplicateCheck()
{
    Entry *furigana = entryOf(QStringLiteral("furigana1"));
    Entry *name = entryOf(QStringLiteral("namae1"));
    if (!furigana || !name || !AD4)
        return;
    const QString reading = NormalizeKanaText(entryText(*furigana));
    try {
        if (FindDuplicatePerson(AD4->session(), reading, entryText(*name), duplicateSkipId(), m_params.gindex))
            tell(duplicateMessage(entryText(*furigana), entryText(*name)));
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
    }
}

void TMDatainputF::registerRecord()
{
    if (!AD4 || m_table.isEmpty())
        return;
    const bool add = m_params.isAdd();
    Entry *furigana = entryOf(QStringLiteral("furigana1"));
    Entry *name = entryOf(QStringLiteral("namae1"));
    try {
        if (add && (m_params.gindex == 1 || m_params.gindex == 4 || m_params.gindex == 5) && furigana && name
            && !m_params.cellCopy
            && FindDuplicatePerson(AD4->session(), NormalizeKanaText(entryText(*furigana)), entryText(*name),
                                   duplicateSkipId(), m_params.gindex)
            && !ask(duplicateQuestion(entryText(*furigana), entryText(*name))))
            return;
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    for (Entry &e : m_entries) {
        const QString &field = e.plan.field;
        if (e.edit && (field == u"timeline" || field == u"gikoku1" || field == u"gikoku2")) {
            e.edit->setModified(true);
            if (!leaveEdit(e)) {
                e.edit->setFocus();
                return;
            }
        }
        // A birthday typed and registered at once has not been read on
        // leaving its edit: read it now, or refuse with the reason.
        if (e.edit && field == u"birthday1" && e.edit->isModified() && !e.edit->text().isEmpty()
            && !leaveEdit(e)) {
            e.edit->setFocus();
            return;
        }
    }
    QString refused;
    auto values = collectValues(currentInputs(), &refused);
    if (!values) {
        Entry *e = entryOf(refused);
        const QString text = (e ? e->plan.label : refused) + QStringLiteral("は数字で入力して下さい");
        tell(text);
        Speak(text);
        if (e && e->widget())
            e->widget()->setFocus();
        return;
    }
    if (!ask(QStringLiteral("登録しますか")))
        return;
    if (!AD4->connected())
        AD4->Connect();
    WriteRequest request;
    request.gindex = m_params.gindex;
    request.idno = m_params.idno;
    request.kkid = m_params.kkid;
    request.krid = m_params.krid;
    request.yoteiid = m_params.yoteiid;
    request.today = kihon.today;
    request.currentDate = currentDate();
    request.values = add ? *values : changedValues(*values, m_shownValues, m_storedTexts);
    if (!add)
        request.fiscalLock = AD4->fiscalYearLock();
    ChangeNoticeService notices(AD4->session(), DBSeti.computerSettingName, AD4->mode());
    WriteResult result;
    try {
        RecordInputQueries queries(AD4->session(), m_params.gindex);
        result = add ? queries.add(request, &notices) : queries.correct(request, &notices);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (!result.written) {
        const QString text = result.refusal.isEmpty() ? QStringLiteral("このデータは他のパソコンで削除されています")
                                                      : result.refusal;
        tell(text);
        Speak(text);
        return;
    }
    kihon.lastAddedId = result.id;
    kihon.changedInThisRun = true;
    kihon.okFlag = true;
    menuAction(2)->setEnabled(false);
    close();
}

void TMDatainputF::deleteRecord()
{
    if (!AD4 || m_table.isEmpty())
        return;
    const int idno = m_params.idno;
    RecordInputQueries queries(AD4->session(), m_params.gindex);
    RecordOwner owner;
    bool appointments = false;
    try {
        owner = queries.owner(idno);
        if (!owner.found) {
            tell(QStringLiteral("このデータは他のパソコンで削除されています"));
            return;
        }
        const QString refusal = queries.deleteRefusal(idno, owner);
        if (!refusal.isEmpty()) {
            tell(refusal + QStringLiteral("ので削除できません"));
            return;
        }
        appointments = m_params.gindex == 1 && queries.hasAppointments(idno);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (!ask(deleteQuestion(appointments)))
        return;
    const QDateTime now = AppContext::instance().clock().now();
    LogEntry log;
    log.userNumber = loginSession.userNumber;
    log.userName = loginSession.userName;
    log.today = kihon.today;
    log.time = now.time().hour() * 10000 + now.time().minute() * 100 + now.time().second();
    log.computer = DBSeti.computerSettingName;
    ChangeNoticeService notices(AD4->session(), DBSeti.computerSettingName, AD4->mode());
    RemoveResult removed;
    try {
        removed = queries.remove(idno, log, AD4->mode() == 1 || AD4->mode() == 2, &notices);
    } catch (const DatabaseError &e) {
        tellDatabaseError(e);
        return;
    }
    if (removed.gone) {
        tell(QStringLiteral("このデータは他のパソコンで削除されています"));
        return;
    }
    if (!removed.refusal.isEmpty()) {
        tell(removed.refusal + QStringLiteral("ので削除できません"));
        return;
    }
    ExchangeString = QStringLiteral("削除");
    kihon.positionNumber = m_params.gindex == 1 ? idno : 0;
    kihon.okFlag = true;
    kihon.changedInThisRun = true;
    menuAction(2)->setEnabled(false);
    close();
}

} // namespace quenlar
