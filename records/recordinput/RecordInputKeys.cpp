// The record input form: focus, keys and the input method.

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
#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/KanaNavigation.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputCheckControls.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"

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

// ---- focus, keys and the input method -------------------------------------

void TMDatainputF::focusEntered(Entry &entry)
{
    // The entry's index in m_entries is found by pointer difference, so entry must be an element
    // of m_entries and not a copy.
    m_focused = int(&entry - m_entries.data());
    StopSpeech();
    // The menu state follows the field name and control kind of the entry just entered, so the
    // edit menu and item 10's visibility and caption change as focus moves.
    const FocusMenuState s = focusMenuState(entry.plan.field, entry.plan.control, TeigiGdat[3].windowTitle,
                                            TeigiGdat[4].windowTitle);
    if (QMenu *edit = menuBar()->findChild<QMenu *>(QStringLiteral("hensyu")))
        edit->setEnabled(s.editEnabled);
    QAction *open = menuAction(10);
    open->setVisible(s.openItemVisible);
    if (s.openItemVisible)
        open->setText(s.openItemCaption);
    updateEditCommands();
    // The window title becomes the command plus the field label, and that same text plus the
    // entry's value is spoken once any speech in progress has stopped.
    const QString head = m_params.command + u' ' + entry.plan.label;
    setWindowTitle(head);
    Speak(head + valueText(entry));
    // A focused check box gets the configured font colour as its text colour. The FocusOut case in
    // eventFilter restores its palette.
    if (entry.check) {
        QPalette palette = entry.check->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(m_context.settings.fontColour)));
        entry.check->setPalette(palette);
    }
}

bool TMDatainputF::leaveEdit(Entry &entry)
{
    // Returns false only when a date or time field fails ValidateInputControl. Non-edit entries,
    // view mode and every other field always pass.
    if (!entry.edit || m_params.isView())
        return true;
    const QString &field = entry.plan.field;
    if (!(has(field, "hizuke") || field == u"timeline" || has(field, "gikoku") || field == u"birthday1"))
        return true;
    int date = entry.dateValue;
    // The check works on a copy of the stored date. Only birthday1 keeps the result, and a blank
    // edit stores 0, so clearing the field stores 0.
    const bool ok = ValidateInputControl(entry.edit, date);
    if (ok && field == u"birthday1")
        entry.dateValue = entry.edit->text().isEmpty() ? 0 : date;
    return ok;
}

void TMDatainputF::enterPressed(Entry &entry)
{
    const QString &field = entry.plan.field;
    // In a form that is not in view mode, Enter in a non-empty postcode1 looks the code up. The
    // text is converted to ASCII forms and cut down to digits first, and nothing below this branch
    // runs for that field.
    if (entry.edit && field == u"postcode1" && !entry.edit->text().isEmpty() && !m_params.isView()) {
        QString answer;
        const PostalLookup found = AD4 ? AD4->YoubinjyusyoSyutoku(DigitsOnly(ToAsciiForms(entry.edit->text())), answer)
                                       : PostalLookup::NoDictionary;
        if (found == PostalLookup::Found) {
            // Item 1 of the comma-separated answer goes back into the postcode edit. Everything
            // after the first comma fills jyusyo1 when that entry exists.
            entry.edit->setText(GetCommaItem(answer, 1));
            QString words = entry.plan.label + u' ' + entry.edit->text();
            if (Entry *address = entryOf(QStringLiteral("jyusyo1"))) {
                setEntryText(*address, answer.section(u',', 1));
                words += u' ' + address->plan.label + u' ' + entryText(*address);
            }
            // A lookup that finds a code changes the form, so action 2 is enabled and action 3
            // disabled. closeEvent reads an enabled action 2 as unsaved changes.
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
        // isModified is read before leaveEdit, so a valid change still reaches changed(). An
        // invalid value returns without speaking.
        const bool modified = entry.edit->isModified();
        if (leaveEdit(entry)) {
            StopSpeech();
            // gikoku fields are spoken through HhmmToText on their ASCII form. The other date
            // fields are spoken as typed.
            const QString text = has(field, "gikoku") ? HhmmToText(ToAsciiForms(entry.edit->text())) : entry.edit->text();
            Speak(entry.plan.label + u' ' + text);
            if (modified)
                changed();
            return;
        }
        return;
    }
    // Combo boxes, check boxes and view-mode memos speak the window title, which focusEntered set
    // to the command and label, followed by the value.
    if (entry.combo || entry.check || (entry.memo && m_params.isView())) {
        StopSpeech();
        Speak(windowTitle() + u' ' + (entry.check ? SpokenCheckText(entry.check->isChecked()) : entryText(entry)));
        return;
    }
    speakEntry(entry);
}

bool TMDatainputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // Escape closes the window for any receiver, before any entry is looked up.
    if (event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (closeAndHelpKeys(event))
        return true;
    Entry *entry = entryOfWidget(receiver);
    // Keys on widgets that are not form entries go on to normal handling.
    if (!entry)
        return false;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key == Qt::Key_Space && has(entry->plan.field, "clist")) {
        Hensyu(10);
        return true;
    }
    // On entries whose plan has timePopup, the context-menu key or Shift+F10 opens the time
    // ranges.
    if (entry->plan.timePopup && (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier))) {
        showTimeRanges();
        return true;
    }
    // In view mode a combo box swallows every key except Enter, Tab and Backtab, so its value
    // cannot change but focus can still move.
    if (entry->combo && m_params.isView() && !enter)
        return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    // Enter is swallowed in an editable, vertically scrolled koumoku memo, so it neither speaks
    // nor adds a line.
    if (entry->memo && !m_params.isView() && enter && has(entry->plan.field, "koumoku") && entry->plan.scroll == u"垂直")
        return true;
    // Enter in any non-memo entry is handled here and consumed. In an editable memo, other than
    // the koumoku case above, Enter falls through to the widget.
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
        // The key text is upper-cased first, so 'a' and 'A' pick the same item.
        SelectItemByKey(entry->combo, event->text().toUpper());
        return true;
    }
    return false;
}

bool TMDatainputF::eventFilter(QObject *watched, QEvent *event)
{
    // Every event, whether handled here or not, still goes on to the base class filter.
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
            // Another window taking the focus (a question asked over the
            // form) is no leaving of the field: its value was read by what
            // asked, and said now it would come after the question.
            if (entry->edit && !m_closeAgreed
                && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason && !leaveEdit(*entry)) {
                QLineEdit *edit = entry->edit;
                // Focus is given back on the next event-loop turn, so the focus change now under
                // way completes first.
                QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
            }
            break;
        case QEvent::MouseButtonPress:
            if (entry->plan.timePopup && !m_params.isView())
                QTimer::singleShot(0, this, [this] { showTimeRanges(); });
            break;
        case QEvent::InputMethod:
            // Only when adding a record: typing namae1 through an input method adds its kana
            // reading to furigana1.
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
                    // The reading is cleared at each commit, so every word starts afresh. For
                    // example, composing a word in kana and then committing its kanji appends that
                    // kana to furigana1.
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
    // Does nothing when there is no gikoku1 edit or the time menu is empty.
    if (!e || !e->edit || m_timeMenu->isEmpty())
        return;
    // The menu opens just below the bottom-left corner of the gikoku1 edit, whichever entry asked
    // for it.
    m_timeMenu->popup(e->edit->mapToGlobal(QPoint(0, e->edit->height())));
}

void TMDatainputF::closeEvent(QCloseEvent *event)
{
    // An enabled action 2 stands for unsaved changes. Answering no to the question keeps the
    // window open.
    if (menuAction(2)->isEnabled() && !ask(QStringLiteral("破棄しますか"), QStringLiteral("破棄確認"))) {
        event->ignore();
        return;
    }
    // This is set before the base close, so the FocusOut events caused by closing do not validate
    // a date edit and refocus it.
    m_closeAgreed = true;
    SpokenMainWindow::closeEvent(event);
}

} // namespace quenlar
