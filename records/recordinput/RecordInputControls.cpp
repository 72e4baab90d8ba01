// The record input form: its controls, their lists, the record loaded into them
// and the texts they hold.

#include "records/recordinput/RecordInputWindow.h"
#include "records/recordinput/RecordInputWindowParts.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/AccessibleNames.h"
#include "core/widgets/InputCheckControls.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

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

using namespace recordinput;
using namespace recordinputwindow;

// ---- controls ------------------------------------------------------------

void TMDatainputF::buildControls()
{
    // A form without a table builds no controls, so m_entries stays empty.
    if (m_table.isEmpty())
        return;
    const Gdat &defs = TeigiGdat[m_params.gindex];
    const bool view = m_params.isView();
    // With enlarged input and a positive row height, that height is the step; otherwise 25. For
    // example, a row height of 40 moves each row down 50 (step + 10), and a memo is drawn 280
    // high.
    const int step =
        m_context.settings.enlargedInput && m_context.settings.rowHeight > 0 ? m_context.settings.rowHeight : 25;
    const int fontHeight =
        m_context.settings.enlargedInput && m_context.settings.fontHeight > 0 ? m_context.settings.fontHeight : 25;
    const int formWidth = width();
    int top = 10;
    // One running counter per control kind, numbered from 0, for the AddRuntime calls: edits,
    // combos, memos, then checks.
    int index[5] = {0, 0, 0, 0, 0};
    int position = 0;
    int widest = 0;
    QStringList fields;
    for (const FieldPlan &plan : buildPlan(defs.fields, view)) {
        Entry e;
        e.plan = plan;
        e.label = AddRuntimeLabel(kSlot, m_panel, 20, top, 0, 25, position, plan.label);
        const int left = e.label->width() + 35;
        // The plain width is replaced by the stored per-field width when enlarged input is on,
        // then raised to at least 60.
        int controlWidth = plainControlWidth(plan.field, formWidth, e.label->width());
        if (m_context.settings.enlargedInput && AD4)
            controlWidth = AD4->controlwidthsyutoku(plan.field, m_context.settings.inputWidthsText);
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
            // textEdited fires only on typing, not on setText, so loading a record does not count
            // as a change.
            connect(e.edit, &QLineEdit::textEdited, this, [this] { changed(); });
            break;
        }
        case ControlKind::Combo: {
            int &i = index[1];
            e.combo = AddRuntimeComboBox(kSlot, i, m_panel, plan.field, position, position, fontHeight, controlWidth, top, left);
            ++i;
            e.combo->setEditable(plan.editableCombo);
            e.combo->setAttribute(Qt::WA_InputMethodEnabled, plan.imeOpen);
            // An editable combo's keys go to its inner line edit, so that edit gets the form's
            // event filter too.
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
            // With scroll set to 両方, a horizontal bar appears as needed; otherwise lines wrap at
            // the control's width and no bar shows.
            e.memo->setHorizontalScrollBarPolicy(plan.scroll == u"両方" ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
            connect(e.memo, &QPlainTextEdit::textChanged, this, [this] { changed(); });
            // Together with the step + 10 added after the switch, a memo row takes step * 7 + 10,
            // matching its height.
            top += step * 6;
            break;
        }
        case ControlKind::Check: {
            int &i = index[3];
            e.check = AddRuntimeCheckBox(kSlot, i, m_panel, plan.field, position, position, 50, top, left);
            ++i;
            e.check->setChecked(plan.checkedAtStart);
            // In view mode a click is undone by restoring storedCheck, with signals blocked so the
            // restore does not fire again; in other modes a click marks the form changed.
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
        // A label-only field has no widget, but it still takes a row and an entry so entries stay
        // in field order.
        if (QWidget *w = e.widget()) {
            w->setAccessibleName(plan.label);
            linkLabel(e.label, w);
            w->installEventFilter(this);
            // widest tracks the rightmost control edge, so the panel can grow wider than the form
            // and scroll.
            widest = qMax(widest, w->geometry().right());
        }
        fields << plan.field;
        top += step + 10;
        m_entries << e;
    }
    // m_fieldList is the comma-joined field names in control order.
    m_fieldList = fields.join(u',');
    // The panel is at least formWidth - 30 wide, or widest + 80 when a control reaches further,
    // and top + 20 high.
    m_panel->resize(qMax(formWidth - 30, widest + 80), top + 20);
    for (Entry &e : m_entries) {
        // mlistb is always filled from mlista's current item. Other combos are filled now only in
        // add mode, since correction and view fill them from the loaded record.
        if (e.combo && e.plan.field == u"mlistb")
            fillDetailCombo(e, 0);
        else if (e.combo && m_params.isAdd())
            fillCombo(e, 0, QString());
        if (e.combo)
            connect(e.combo, &QComboBox::currentIndexChanged, this, [this, field = e.plan.field](int) {
                // m_ready is false while loading, so fills then do not refill the detail list or
                // mark the form changed.
                if (!m_ready)
                    return;
                // A new treatment item refills the detail list with nothing selected, the 登録なし
                // item first.
                if (field == u"mlista") {
                    if (Entry *d = entryOf(QStringLiteral("mlistb")))
                        fillDetailCombo(*d, 0);
                } else if (field == u"mlistb") {
                    Entry *d = entryOf(QStringLiteral("mlistb"));
                    Entry *amount = entryOf(QStringLiteral("num1"));
                    // Picking a detail item writes its amount (kAmountRole) into num1.
                    if (d && amount && amount->edit && d->combo->currentIndex() >= 0) {
                        amount->edit->setText(QString::number(d->combo->currentData(kAmountRole).toInt()));
                        // The fee filled is said with the choice: queued after
                        // the box's own word of its value, which it replaces.
                        QComboBox *box = d->combo;
                        // Speech is queued only when the operator is on the box (focused or popup
                        // open), so refills caused by mlista or by loading stay silent.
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

// ---- combo boxes ----------------------------------------------------------

void TMDatainputF::fillCombo(Entry &entry, int selectedId, const QString &currentText)
{
    QComboBox *box = entry.combo;
    // Signals are blocked so clearing and refilling does not fire currentIndexChanged and mark the
    // form changed.
    const QSignalBlocker block(box);
    FreeItemRecords(box);
    box->clear();
    const bool view = m_params.isView();
    const bool freeText = has(entry.plan.field, "slists");
    // A group of 0 or less means the field has no list and shows no items; groups are 1-based into
    // EtcListCache.
    const int group = FindEtcList(entry.plan.field);
    QList<SSmmc> shown;
    if (group > 0)
        for (const SSmmc &s : EtcListCache().at(group - 1).entries)
            if (s.chk)
                shown << s;
    auto addItem = [box](const SSmmc &s) { addListItem(box, s.id, s.str, s.key, s.kingaku); };
    // View mode shows a single item: the current text for slists, or else the stored item looked
    // up by id among all items, hidden ones included, falling back to 登録なし.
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
    // For slists free text, a text not in the list is appended as an extra item. For example,
    // 'abc' in a list of three becomes index 3, and the edit text is set either way.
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
    // The loop keeps the last item whose id matches, and only a positive id can match.
    int at = -1;
    for (int i = 0; i < box->count(); ++i)
        if (selectedId > 0 && ItemRecord(box, i).id == selectedId)
            at = i;
    // With an id of 0, the kept item is 登録なし with id 0. In add mode an unmatched id falls back to
    // the first item, or to -1 when the list is empty.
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
    // The detail group follows the item currently selected in mlista; with no mlista, aid stays 0
    // and is passed to FindMlistbGroup as is.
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
    // The 登録なし item with id 0 is always first, so index 0 is the default selection.
    addItem(0, words::NoRecords, 0);
    int at = 0;
    // No selected id counts as found, so no extra item is added for it.
    bool found = selectedId <= 0;
    if (group > 0)
        for (const SSmmc &s : MlistbListCache().at(group - 1).entries) {
            // Hidden items are skipped unless they are the stored one, so a record keeps an item
            // that was hidden later.
            if (!s.chk && s.id != selectedId)
                continue;
            addItem(s.id, s.str, s.kingaku);
            if (selectedId > 0 && s.id == selectedId) {
                at = box->count() - 1;
                found = true;
            }
        }
    // A stored id missing from the group is shown by its number. For example, id 12 under a
    // different mlista item adds an item whose text is "12".
    if (!found) {
        addItem(selectedId, QString::number(selectedId), 0);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
}

// The other combos are refilled first, then mlistb, so the detail group follows mlista's refilled
// selection. Each combo keeps its current id and text.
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

bool TMDatainputF::loadRecord(const QString &told)
{
    // Returns true and loads nothing without AD4 or a table. It returns false on a database error
    // or when the record no longer exists.
    if (!AD4 || m_table.isEmpty())
        return true;
    QStringList fields;
    for (const Entry &e : m_entries)
        fields << e.plan.field;
    LoadedRecord loaded;
    try {
        loaded = RecordInputQueries(m_context.session, m_params.gindex).load(fields, m_params.idno);
    } catch (const DatabaseError &e) {
        // An error whose operator message equals told has already been told, so it is not said
        // twice.
        if (operatorDatabaseMessage(e.message()) != told)
            tellDatabaseError(e);
        return false;
    }
    if (!loaded.found) {
        tell(words::DeletedElsewhere);
        Speak(words::DeletedElsewhere);
        return false;
    }
    // m_ready is cleared so the fills and setText calls below do not mark the form changed, then
    // restored to its earlier value.
    const bool wasReady = m_ready;
    m_ready = false;
    for (int i = 0; i < m_entries.size(); ++i) {
        Entry &e = m_entries[i];
        const QString &field = e.plan.field;
        // Loaded values go by entry index, and a value found in loaded.patient under the field's
        // name takes their place.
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
            // A date of 0 leaves the edit empty. With cell copy the copied record shows today's
            // date instead of its stored one.
            if (date > 0)
                e.edit->setText(FormatYmd(m_params.cellCopy ? currentDate() : date, QStringLiteral("年月日")));
        } else if (e.edit && field == u"birthday1") {
            // dateValue keeps the stored yyyymmdd that registration binds for birthday1.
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
    // Modified flags are cleared so only typing after the load counts as modified.
    for (Entry &e : m_entries)
        if (e.edit)
            e.edit->setModified(false);
    // Only string values are kept; changedValues uses them to write edited text back with the
    // stored line ends.
    m_storedTexts.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QVariant value = loaded.patient.value(m_entries[i].plan.field, loaded.values.value(i));
        if (value.typeId() == QMetaType::QString)
            m_storedTexts.insert(m_entries[i].plan.field, value.toString());
    }
    // The shown values are taken after every fill, as the baseline changedValues compares against
    // at correction.
    rememberShownValues();
    m_ready = wasReady;
    return true;
}

// ---- texts ----------------------------------------------------------------

QString TMDatainputF::entryText(const Entry &entry) const
{
    // Checks and label-only entries have no text and give an empty string.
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
    // A text is set only on edits, memos and editable combos; it is ignored for others.
    if (entry.edit)
        entry.edit->setText(text);
    else if (entry.memo)
        entry.memo->setPlainText(text);
    else if (entry.combo && entry.combo->isEditable())
        entry.combo->setEditText(text);
}

QString TMDatainputF::valueText(const Entry &entry) const
{
    // checked is true only for a check entry that is ticked.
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
    // Changes during loading or in view mode are ignored. Otherwise the first edit enables
    // registering and disables deleting.
    if (!m_ready || m_params.isView())
        return;
    menuAction(2)->setEnabled(true);
    menuAction(3)->setEnabled(false);
}

void TMDatainputF::updateEditCommands()
{
    // The state comes from whichever widget has focus, which may be outside the entries, and each
    // of the four commands is enabled from it.
    QWidget *w = QApplication::focusWidget();
    bool cut = false, copy = false, paste = false, all = false;
    GetEditCommandState(w, cut, copy, paste, all);
    menuAction(5)->setEnabled(cut);
    menuAction(6)->setEnabled(copy);
    menuAction(7)->setEnabled(paste);
    menuAction(8)->setEnabled(all);
}

} // namespace quenlar
