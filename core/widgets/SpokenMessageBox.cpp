/*
 * Shows a modal box with a text and Yes/No(/Cancel) or OK buttons, speaks it itself unless a
 * screen reader runs, and serves it as the Dialogs service. The constructor builds the buttons and
 * focuses the first one. showEvent then says the text and that button once. A filter on each
 * button says every button the focus reaches afterwards, clicks on Enter and moves between buttons
 * on arrows. A click or reject sets m_answer and m_closing, and SpokenDialogs reads answer() once
 * exec returns.
 */
#include "core/widgets/SpokenMessageBox.h"

#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"
#include "platform/ScreenReader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace quenlar {

namespace {

// Turns CRLF and lone CR line ends into \n so the label breaks each line once; CRLF is replaced
// first, or its \r would leave an extra blank line.
QString shownText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool speaking()
{
    return !screenReaderRunning();
}

} // namespace

// The answer starts as the one Esc gives, so until a button or reject sets it, answer() reports
// No, or Cancel when the box has a cancel button.
SpokenMessageBox::SpokenMessageBox(const QString &text, const QString &caption, Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_text(text)
    , m_kind(kind)
    , m_answer(kind == Kind::QuestionWithCancel ? DialogAnswer::Cancel : DialogAnswer::No)
{
    setObjectName(QStringLiteral("SpokenMessageBox"));
    setWindowTitle(caption);
    setModal(true);
    setAccessibleName(caption.isEmpty() ? text : caption);
    setAccessibleDescription(text);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(shownText(text), this);
    label->setObjectName(QStringLiteral("MessageText"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setMinimumWidth(260);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addStretch();
    layout->addLayout(row);
    // Buttons are added as Yes, No, Cancel, or OK alone; the first one added becomes the default
    // and takes the focus below.
    if (kind == Kind::Message) {
        addButton(boxwords::Ok, DialogAnswer::Yes);
    } else {
        addButton(boxwords::Yes, DialogAnswer::Yes);
        addButton(boxwords::No, DialogAnswer::No);
        if (kind == Kind::QuestionWithCancel)
            addButton(boxwords::Cancel, DialogAnswer::Cancel);
    }
    for (QPushButton *button : std::as_const(m_buttons))
        row->addWidget(button);
    row->addStretch();
    m_buttons.constFirst()->setDefault(true);
    m_buttons.constFirst()->setFocus();
}

void SpokenMessageBox::addButton(const QString &caption, DialogAnswer answer)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(QStringLiteral("Button%1").arg(m_buttons.size() + 1));
    button->setAccessibleName(caption);
    button->setMinimumWidth(90);
    // The box filters each button's events, so Enter, the arrows and focus speech are handled
    // before the button sees them.
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, answer] {
        // m_closing keeps focus moves made while the box goes from being spoken.
        m_closing = true;
        m_answer = answer;
        done(QDialog::Accepted);
    });
    m_buttons.append(button);
}

QPushButton *SpokenMessageBox::focusedButton() const
{
    auto *button = qobject_cast<QPushButton *>(focusWidget());
    // Falls back to the first button when the focus is on no button of the box, so the result is
    // never null (the constructor always adds at least one).
    return button && m_buttons.contains(button) ? button : m_buttons.constFirst();
}

QString SpokenMessageBox::openingWords() const
{
    return m_text + QStringLiteral("　") + focusedButton()->text() + boxwords::Button;
}

void SpokenMessageBox::reject()
{
    // Esc never answers yes.
    m_closing = true;
    m_answer = m_kind == Kind::QuestionWithCancel ? DialogAnswer::Cancel : DialogAnswer::No;
    QDialog::reject();
}

void SpokenMessageBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The opening words are said only on the first show; a box shown again stays quiet.
    if (m_spoken)
        return;
    m_spoken = true;
    if (!speaking())
        return;
    // What a window beneath was about to say is not said over the box.
    VoiceQueue::current().cancel();
    StopSpeech();
    // Recording the button named in the opening words keeps the FocusIn filter from saying it a
    // second time.
    m_lastSaid = focusedButton();
    Speak(openingWords());
}

void SpokenMessageBox::moveFocus(int step)
{
    const int at = m_buttons.indexOf(qobject_cast<QPushButton *>(focusWidget()));
    const int n = m_buttons.size();
    // Wraps around: with three buttons and the focus on the first (at 0), step -1 gives (0 - 1 +
    // 3) % 3 = 2, the last button; a focus on no button counts as the first.
    QPushButton *target = m_buttons.at(((at < 0 ? 0 : at) + step + n) % n);
    // A box of one button has nowhere to go: the button is said again, so
    // the key is not met with silence.
    if (target == focusWidget()) {
        if (speaking()) {
            m_lastSaid = target;
            StopSpeech();
            Speak(target->text() + boxwords::Button);
        }
        return;
    }
    target->setFocus(Qt::TabFocusReason);
}

bool SpokenMessageBox::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && m_buttons.contains(button)) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            // The button the opening words named is not said twice.
            if (m_spoken && !m_closing && speaking() && button != m_lastSaid && reason != Qt::PopupFocusReason) {
                // Focus arriving before the opening words, while the box closes, or on the box's
                // return from a popup is left unsaid.
                m_lastSaid = button;
                StopSpeech();
                Speak(button->text() + boxwords::Button);
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter and keypad Enter click the button under the focus, and the key goes no
                // further.
                button->click();
                return true;
            case Qt::Key_Left:
            case Qt::Key_Up:
                moveFocus(-1);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Down:
                moveFocus(1);
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

bool haveWidgets()
{
    // A process with only a QCoreApplication has no widgets to show a box in.
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

QWidget *boxParent()
{
    // A box opened over a modal window takes that window as its parent, else the active window;
    // null when neither exists.
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

class SpokenDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &caption) override
    {
        if (!haveWidgets()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
            return;
        }
        SpokenMessageBox box(text, caption, SpokenMessageBox::Kind::Message, boxParent());
        box.exec();
    }

    DialogAnswer question(const QString &text, const QString &caption, bool withCancel) override
    {
        if (!haveWidgets()) // nobody to ask: the careful answer
            return withCancel ? DialogAnswer::Cancel : DialogAnswer::No;
        SpokenMessageBox box(text, caption,
                             withCancel ? SpokenMessageBox::Kind::QuestionWithCancel : SpokenMessageBox::Kind::Question,
                             boxParent());
        // exec blocks until a button or reject ends the box; answer() then holds the choice.
        box.exec();
        return box.answer();
    }
};

} // namespace

std::unique_ptr<Dialogs> makeSpokenDialogs()
{
    return std::make_unique<SpokenDialogs>();
}

} // namespace quenlar
