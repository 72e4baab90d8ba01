// The record input form: its commands and the windows they open.

#include "records/recordinput/RecordInputWindow.h"
#include "records/recordinput/RecordInputWindowParts.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/DialogRequests.h"
#include "core/data/RecordWindowRequests.h"
#include "core/data/SelectionLists.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/Speech.h"
#include "core/widgets/InputCheckControls.h"
#include "core/widgets/InputWidths.h"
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

// ---- commands -------------------------------------------------------------

void TMDatainputF::Hensyu(int tag)
{
    // focusedEntry can be null when no field has focus, so the edit, dial and width cases check it
    // before use.
    Entry *entry = focusedEntry();
    switch (tag) {
    case 1:
        switchToCorrection();
        return;
    case 2:
        // Register and delete run only while their menu actions are enabled, so a shortcut cannot
        // register before changed() enables action 2, nor delete once an edit has disabled action
        // 3.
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
        // Indexed by tag - 5: tag 5 says 切り取り, 6 コピー, 7 貼り付け and 8 全て選択.
        static const QStringList words = {QStringLiteral("切り取り"), QStringLiteral("コピー"), QStringLiteral("貼り付け"),
                                          QStringLiteral("全て選択")};
        QWidget *w = entry ? entry->widget() : nullptr;
        if (!w)
            return;
        // In view mode, copy puts the entry's whole text on the clipboard instead of running the
        // control's edit command; cut and paste are dropped, since they would change a record that
        // is only shown.
        if (tag == 6 && m_params.isView()) {
            QApplication::clipboard()->setText(entryText(*entry));
        } else {
            if ((tag == 5 || tag == 7) && m_params.isView())
                return;
            RunEditCommand(w, tag);
            // Cut and paste change the text, so they enable registering the way typing does.
            if (tag == 5 || tag == 7)
                changed();
        }
        StopSpeech();
        Speak(words.at(tag - 5));
        return;
    }
    case 10:
        // Open item runs only while the menu shows it; focusMenuState decides that per focused
        // field.
        if (menuAction(10)->isVisible())
            openItem();
        return;
    case 12:
        duplicateCheck();
        return;
    case 15:
        FormDispatcher::instance().open(
            DialRequest{entry && has(entry->plan.field, "tel") ? entryText(*entry) : QString()});
        return;
    case 17:
        if (entry && entry->widget()) {
            int width = 0;
            // A DatabaseError from changing the width is told to the operator, and the width
            // written back is not used here.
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
    // Nothing opens in view mode or when no field has focus.
    if (!entry || m_params.isView())
        return;
    const QString &field = entry->plan.field;
    // clist1 opens a check list and clist2 the picker in 予定施術 mode; both start with the ids
    // already held in listValue ticked.
    if (field == u"clist1" || field == u"clist2") {
        std::optional<QList<int>> ticked;
        if (field == u"clist1") {
            ticked = FormDispatcher::instance().open(
                CheckListRequest{.caption = entry->plan.label, .tickedIds = idListOf(entry->listValue)});
        } else {
            const std::optional<ListPickAnswer> answer = FormDispatcher::instance().open(
                ListPickerRequest{.mode = QStringLiteral("予定施術"), .tickedIds = idListOf(entry->listValue)});
            if (answer)
                ticked = answer->tickedIds;
        }
        // A cancelled picker leaves the ids and the shown text as they were.
        if (!ticked)
            return;
        // listValue keeps the comma list of ids and the control shows their names; an empty tick
        // list shows empty text.
        entry->listValue = idListText(*ticked);
        setEntryText(*entry, entry->listValue.isEmpty() ? QString() : GetListTextsForIds(entry->listValue));
        changed();
        speakEntry(*entry);
        return;
    }
    if (field == u"postcode1") {
        const std::optional<PostalRequest::Answer> answer = FormDispatcher::instance().open(PostalRequest{});
        if (!answer)
            return;
        // The dictionary may hand back the postcode or the address alone:
        // an empty item leaves its field as it was.
        const QString postcode = answer->postcode;
        const QString address = answer->address;
        if (!postcode.isEmpty())
            entry->edit->setText(postcode);
        // jyusyo1 may be absent from this record kind's fields, so the address is written only
        // when that entry exists.
        if (Entry *a = entryOf(QStringLiteral("jyusyo1")); a && !address.isEmpty())
            setEntryText(*a, address);
        changed();
        StopSpeech();
        Speak(entry->plan.label + u' ' + entry->edit->text() + QStringLiteral(" 住所 ") + address);
        return;
    }
    // Every other field picks from the word list, and the chosen text replaces the entry's text.
    const std::optional<ListPickAnswer> answer =
        FormDispatcher::instance().open(ListPickerRequest{.mode = QStringLiteral("単語リスト")});
    if (!answer)
        return;
    setEntryText(*entry, answer->text);
    changed();
    speakEntry(*entry);
}

} // namespace quenlar
