/*
 * Builds and runs the print control editor window: one row per ControlEditor field, each a label
 * plus either a combo box or a line edit, then 決定 and キャンセル. Each widget change goes straight into
 * m_editor through select or setText, so the editor holds the values and the widgets only show
 * them. Focus moves the operator makes are spoken through entryWords, and m_textOnEntry keeps an
 * edit's text from when it was entered, for leaveEdit and for lighting 決定. 決定 asks the editor for
 * its answer and passes it to answerCaller. Closing while 決定 is lit asks before throwing changes
 * away.
 */
#include "printing/designer/ControlEditorWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/SpokenWords.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/print/FontMap.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace quenlar {

namespace {

// The run-time control slot for every label and input built here; closeEvent frees this slot.
constexpr int kSlot = 0;
constexpr int kRowHeight = 28;
const QString kDiscardQuestion = QStringLiteral("編集中の設定を登録せずに印刷設定に戻りますか");
const QString kDiscardCaption = QStringLiteral("破棄確認");

Dialogs &dialogs() { return AppContext::instance().dialogs(); }

// Fills only the sources the caller left empty, so tests can pass their own lists; the pictures
// lambda captures the folder by value and searches the "image" folder under it on each call.
ControlEditor::Sources withMachineDefaults(ControlEditor::Sources sources, const DBSeti_r &startup)
{
    if (!sources.fonts)
        sources.fonts = PrintFaceNames;   // the block editor's faces: the ones that print Japanese
    if (!sources.pictures) {
        // An empty program folder in the startup record falls back to programFolder().
        const QString folder = startup.programFolder.isEmpty() ? programFolder() : startup.programFolder;
        sources.pictures = [folder] {
            return ControlEditor::picturesIn(findFileNoCase(folder, QStringLiteral("image")));
        };
    }
    return sources;
}

} // namespace

// m_context is declared before m_editor, so it is already set when m_context.startup is read to
// build the editor's sources.
TInsatuControlF1::TInsatuControlF1(const ControlEditRequest &request, const WindowContext &context, QWidget *parent,
                                   const ControlEditor::Sources &sources)
    : SpokenDialog(QStringLiteral("InsatuControlF1"), QStringLiteral("印刷コントロール"), parent)
    , m_context(context)
    , m_editor(request, withMachineDefaults(sources, m_context.startup))
{
    StopSpeech();
    setWindowTitle(m_editor.caption());
    controlAdd();
}

// Kinds are counted apart (labels, edits, boxes) for the run-time index, while object names and
// tags use i + 1, so Edit3 or ComboBox3 both mean the third field.
void TInsatuControlF1::controlAdd()
{
    const QList<ControlField> &fields = m_editor.fields();
    int top = 10;
    int labelIndex = 0;
    int editIndex = 0;
    int boxIndex = 0;
    QWidget *previous = nullptr;
    for (int i = 0; i < fields.size(); ++i) {
        const ControlField &f = fields.at(i);
        AddRuntimeLabel(kSlot, this, 10, top, 80, 0, labelIndex++, f.name);
        QWidget *input = nullptr;
        if (f.kind == ControlInputKind::Choice) {
            QComboBox *box = AddRuntimeComboBox(kSlot, boxIndex, this, QStringLiteral("ComboBox%1").arg(i + 1), i + 1,
                                                i + 1, 0, f.width, top, 100);
            ++boxIndex;
            box->addItems(f.items);
            // A selected of -1 leaves the box blank.
            box->setCurrentIndex(f.selected);
            // activated comes only from the operator's choice, not from setCurrentIndex above, so
            // building the window does not light 決定.
            connect(box, &QComboBox::activated, this, [this, i](int item) {
                m_editor.select(i, item);
                Button1->setEnabled(true);
            });
            input = box;
        } else {
            QLineEdit *edit = AddRuntimeEdit(kSlot, editIndex, this, QStringLiteral("Edit%1").arg(i + 1), i + 1, i + 1,
                                             0, f.width, top, 100);
            ++editIndex;
            edit->setText(f.text);
            // The input method is on only for text fields; numeric fields take keys directly.
            edit->setAttribute(Qt::WA_InputMethodEnabled, f.kind == ControlInputKind::Text);
            // Lengths take a decimal point; counts are whole.
            if (f.kind != ControlInputKind::Text)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(f.kind == ControlInputKind::Count ? QStringLiteral("[0-9]*")
                                                                         : QStringLiteral("[0-9.]*")),
                    edit));
            // textEdited comes only from typing, not from setText in editLeave, so formatting on
            // leave does not light 決定; typing back the entry text does not turn it off again.
            connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &text) {
                m_editor.setText(i, text);
                if (text != m_textOnEntry)
                    Button1->setEnabled(true);
            });
            input = edit;
        }
        input->setAccessibleName(f.name);
        input->installEventFilter(this);
        if (previous)
            setTabOrder(previous, input);
        previous = input;
        // m_inputs is indexed by field, which fieldOf relies on.
        m_inputs << input;
        top += kRowHeight;
    }
    top += 10;
    Button1 = new QPushButton(QStringLiteral("決定"), this);
    Button2 = new QPushButton(QStringLiteral("キャンセル"), this);
    int tag = 1;
    // Tag 1 is 決定 and tag 2 キャンセル; both clicks go to Button1Click, and x is 10 + (tag - 1) * 110,
    // giving 10 and 120.
    for (QPushButton *b : {Button1, Button2}) {
        b->setObjectName(QStringLiteral("Button%1").arg(tag));
        b->setProperty("tag", tag);
        b->setAutoDefault(false);
        b->setGeometry(10 + (tag - 1) * 110, top, 100, 30);
        connect(b, &QPushButton::clicked, this, [this, tag] { Button1Click(tag); });
        b->installEventFilter(this);
        if (previous)
            setTabOrder(previous, b);
        previous = b;
        ++tag;
    }
    // 決定 starts off and only an edit or choice lights it, so closing an untouched window asks
    // nothing.
    Button1->setEnabled(false);
    // With three fields top ends at 10 + 3 * 28 + 10 = 104, so the height is 104 + 30 + 20 = 154.
    resize(700, top + 30 + 20);
}

// Gives -1 for buttons and any widget that is not a property input.
int TInsatuControlF1::fieldOf(const QObject *control) const
{
    for (int i = 0; i < m_inputs.size(); ++i)
        if (m_inputs.at(i) == control)
            return i;
    return -1;
}

// Buttons say their spoken caption and " ボタン"; edits say the property, whether text or a number is
// typed, and the current text; boxes say the current item; anything else gives empty, which
// ControlEnter leaves unsaid.
QString TInsatuControlF1::entryWords(QWidget *control) const
{
    const int field = fieldOf(control);
    if (field < 0) {
        auto *button = qobject_cast<QPushButton *>(control);
        return button ? spokenCaption(button->text()) + QStringLiteral(" ボタン") : QString();
    }
    const QString &name = m_editor.fields().at(field).name;
    if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        const bool text = m_editor.fields().at(field).kind == ControlInputKind::Text;
        return name + (text ? QStringLiteral("の文字入力 ") : QStringLiteral("の数値入力 ")) + edit->text();
    }
    if (auto *box = qobject_cast<QComboBox *>(control))
        return name + QStringLiteral("の選択 ") + box->currentText();
    return QString();
}

void TInsatuControlF1::ControlEnter(QWidget *control)
{
    const QString words = entryWords(control);
    if (words.isEmpty())
        return;
    // Only property edits record the entry text that leaveEdit falls back to.
    if (auto *edit = qobject_cast<QLineEdit *>(control); edit && fieldOf(control) >= 0)
        m_textOnEntry = edit->text();
    StopSpeech();
    say(words);
}

void TInsatuControlF1::FormActivate()
{
    // Runs its body once per window, and not for a window with no properties.
    if (m_activated || m_inputs.isEmpty())
        return;
    m_activated = true;
    // The window says what it edits, then the first property.
    QWidget *first = m_inputs.first();
    first->setFocus(Qt::OtherFocusReason);
    // The entry text is recorded here directly for the first edit.
    if (auto *edit = qobject_cast<QLineEdit *>(first))
        m_textOnEntry = edit->text();
    StopSpeech();
    say(windowTitle() + u' ' + entryWords(first));
}

void TInsatuControlF1::editLeave(int field)
{
    // A field of -1 gives a null pointer from value(), so buttons and boxes return here.
    auto *edit = qobject_cast<QLineEdit *>(m_inputs.value(field).data());
    if (!edit)
        return;
    // The widget's text is stored first so leaveEdit formats what is shown; the edit is rewritten
    // only when the result differs.
    m_editor.setText(field, edit->text());
    const QString text = m_editor.leaveEdit(field, m_textOnEntry);
    if (text != edit->text())
        edit->setText(text);
}

bool TInsatuControlF1::eventFilter(QObject *watched, QEvent *event)
{
    auto *control = qobject_cast<QWidget *>(watched);
    if (control && event->type() == QEvent::FocusIn) {
        // The inputs freed as the window closes hand the focus on to a
        // button: nothing of a window that goes is said over the row the
        // designer says.
        if (!closing() && spokenwindow::operatorMovedFocus(static_cast<QFocusEvent *>(event)->reason()))
            ControlEnter(control);
    } else if (control && event->type() == QEvent::FocusOut) {
        // Every operator focus move out of a widget calls editLeave, which ignores non-edits.
        if (spokenwindow::operatorMovedFocus(static_cast<QFocusEvent *>(event)->reason()))
            editLeave(fieldOf(control));
    } else if (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return
                                                     || static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter)) {
        // Enter in a millimetre input takes the value as a leave would and
        // says it.
        const int field = fieldOf(watched);
        // Only millimetre inputs take Enter; returning true consumes the key, and other Enters go
        // on to SpokenDialog.
        if (field >= 0 && m_editor.fields().at(field).kind == ControlInputKind::Millimetres) {
            editLeave(field);
            StopSpeech();
            say(m_editor.fields().at(field).text);
            return true;
        }
    }
    return SpokenDialog::eventFilter(watched, event);
}

void TInsatuControlF1::Button1Click(int tag)
{
    if (tag == 2) {
        // Turning 決定 off first keeps closeEvent from asking the discard question.
        Button1->setEnabled(false);
        close();
        return;
    }
    // The edit holding the focus is taken as if it were left.
    const int focused = fieldOf(focusWidget());
    // The edit still holding the focus is formatted and stored before the answer is built.
    if (focused >= 0 && qobject_cast<QLineEdit *>(m_inputs.value(focused).data()))
        editLeave(focused);
    QString refusal;
    const std::optional<ControlEditAnswer> answer = m_editor.answer(&refusal);
    // A refusal is both said and shown, and the window stays open for correction.
    if (!answer) {
        say(refusal);
        dialogs().message(refusal, words::Confirm);
        return;
    }
    answerCaller(*answer);
    // A focused button that is disabled hands the focus on, and the control
    // it reaches would be said as the window closes.
    Button1->clearFocus();
    // Off before close, so the stored answer does not trigger the discard question.
    Button1->setEnabled(false);
    close();
}

void TInsatuControlF1::closeEvent(QCloseEvent *event)
{
    // A lit 決定 means unsaved changes; any reply but Yes keeps the window open.
    if (Button1 && Button1->isEnabled()
        && dialogs().question(kDiscardQuestion, kDiscardCaption) != DialogAnswer::Yes) {
        event->ignore();
        return;
    }
    FreeRuntimeControls(kSlot, false);
    SpokenDialog::closeEvent(event);
}

void registerControlEditor()
{
    // Until this runs the dispatcher cannot open a window for a ControlEditRequest; each window is
    // made without a parent.
    FormDispatcher::instance().registerRequest<ControlEditRequest>(
        [](const ControlEditRequest &request, const WindowContext &context) {
            return new TInsatuControlF1(request, context);
        });
}

} // namespace quenlar
