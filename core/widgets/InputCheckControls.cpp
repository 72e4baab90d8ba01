// Input checks and edit commands on the controls of the input windows.

#include "core/widgets/InputCheckControls.h"

#include "core/data/DataModule.h"
#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "core/helpers/InputChecks.h"
#include "core/speech/OperatorTalk.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quenlar {

namespace {

// Empty text says nothing; other text goes to AD4's Voice when AD4 is set, else to Speak.
void speak(const QString &text)
{
    if (text.isEmpty())
        return;
    if (AD4)
        AD4->Voice(text);
    else
        Speak(text);
}

// Applies a check result in a fixed order. The date is written back even when the check fails,
// then the corrected text, the message and the refocus follow, and the spoken words come last;
// returns the check's verdict.
bool apply(QLineEdit *edit, const InputCheckResult &result, int &date)
{
    date = result.date;
    if (result.textChanged)
        edit->setText(result.newText);
    if (!result.message.isEmpty())
        tell(result.message);
    if (result.refocus)
        edit->setFocus();
    speak(result.spoken);
    return result.ok;
}

QString clipboardText()
{
    const QClipboard *clipboard = QApplication::clipboard();
    // No clipboard gives empty text, so clipboardHasText is then false.
    return clipboard ? clipboard->text() : QString();
}

bool isMemo(QWidget *control)
{
    return qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control);
}

} // namespace

bool ValidateDateTimeInput(QLineEdit *edit, const QString &kind, int &date)
{
    // A null edit fails and leaves date untouched.
    if (!edit)
        return false;
    return apply(edit, checkDateTimeText(edit->text(), kind, date), date);
}

bool ValidateInputControl(QLineEdit *edit, int &date)
{
    if (!edit)
        return false;
    // The check is chosen by the edit's object name and is also given the text and whether the
    // operator changed it.
    return apply(edit, checkControlExit(edit->objectName(), edit->text(), edit->isModified(), date), date);
}

void GetEditCommandState(QWidget *control, bool &cut, bool &copy, bool &paste, bool &selectAll)
{
    EditControlState state;
    state.name = control ? control->objectName() : QString();
    state.clipboardHasText = !clipboardText().isEmpty();
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        state.kind = EditControlKind::LineEdit;
        state.hasSelection = edit->hasSelectedText();
        // An empty edit counts as all selected, since its selected text and its text are both
        // empty.
        state.allSelected = edit->selectedText() == edit->text();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        state.kind = EditControlKind::Memo;
        state.hasSelection = plain->textCursor().hasSelection();
        // Memos compare the lengths of the selection and the whole text, not the texts themselves.
        state.allSelected = plain->textCursor().selectedText().size() == plain->toPlainText().size();
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        state.kind = EditControlKind::Memo;
        state.hasSelection = rich->textCursor().hasSelection();
        state.allSelected = rich->textCursor().selectedText().size() == rich->toPlainText().size();
    } else if (auto *combo = qobject_cast<QComboBox *>(control); combo && combo->lineEdit()) {
        state.kind = EditControlKind::ComboBox;
        state.hasSelection = combo->lineEdit()->hasSelectedText();
        state.allSelected = combo->lineEdit()->selectedText() == combo->currentText();
    }
    // Seeded with the caller's values and copied back only when editCommandStateFor accepts the
    // state, so for unknown controls the flags stay as they were.
    EditCommandState out{cut, copy, paste, selectAll};
    if (editCommandStateFor(state, out)) {
        cut = out.cut;
        copy = out.copy;
        paste = out.paste;
        selectAll = out.selectAll;
    }
}

void RunEditCommand(QWidget *control, int command)
{
    if (!control)
        return;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        switch (command) {
        case EditCut: edit->cut(); break;
        case EditCopy: edit->copy(); break;
        case EditPaste: edit->paste(); break;
        case EditSelectAll: edit->selectAll(); break;
        // Command numbers other than the four are ignored.
        default: break;
        }
        return;
    }
    if (auto *combo = qobject_cast<QComboBox *>(control)) {
        QLineEdit *line = combo->lineEdit();
        switch (command) {
        case EditCut:
            if (line) {
                // Cut on a combo box copies the selection to the clipboard, then del() removes it
                // from the line edit.
                QApplication::clipboard()->setText(line->selectedText());
                line->del();
            }
            break;
        case EditCopy:
            if (line)
                QApplication::clipboard()->setText(line->selectedText());
            break;
        case EditPaste:
            // Paste works even on a combo without a line edit, appending the clipboard text to the
            // current text.
            combo->setEditText(combo->currentText() + clipboardText());
            break;
        case EditSelectAll:
            if (line)
                line->selectAll();
            break;
        default: break;
        }
        return;
    }
    // Memos run commands only when their object name contains "memo"; other controls are left
    // alone.
    if (!isMemo(control) || !control->objectName().contains(QStringLiteral("memo")))
        return;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
        switch (command) {
        case EditCut: plain->cut(); break;
        case EditCopy: plain->copy(); break;
        case EditPaste: plain->paste(); break;
        case EditSelectAll: plain->selectAll(); break;
        default: break;
        }
    } else if (auto *rich = qobject_cast<QTextEdit *>(control)) {
        switch (command) {
        case EditCut: rich->cut(); break;
        case EditCopy: rich->copy(); break;
        case EditPaste: rich->paste(); break;
        case EditSelectAll: rich->selectAll(); break;
        default: break;
        }
    }
}

} // namespace quenlar
