#pragma once
// The spoken window base: every window of the system starts the same way.
//
// Made, a window stops the speech of the window before it, takes the call
// it is made for (its request in, its answer out; a window made outside a
// call has no parameters and answers nobody), and hooks its key handler
// onto itself and every child (run-time controls too, as they arrive), so a
// key reaches keyDown before a grid or list has moved. Unless the window handles them
// itself, Esc closes it and F1 shows its help topic. FormActivate runs each
// time the window becomes the active window (the main window runs it after
// each window it opened instead); m_activated is the window's own record of
// its first activation. From a close request until the window is shown
// again (or the close was refused) closing() is true, so a control's leave
// step can keep quiet while the window goes. The colour scheme and
// enlargement level of kihon are put on controls through paintColours and
// enlargeGrid.
//
// SpokenDialog serves the dialogs and list windows, SpokenMainWindow the
// windows with a menu bar and status line of their own.

#include "core/data/FormRequests.h"

#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>

class QKeyEvent;
class QTableView;

namespace quenlar {

namespace spokenwindow {
// The shared steps, kept out of the template.
void start(QWidget *window, const QString &objectName);
void hookKeys(QWidget *window, std::function<bool(QWidget *, QKeyEvent *)> handler);
// What F1 opens: the help viewer, a floor above, hands itself over at start
// (registerCoreDialogs); without it F1 does nothing.
using HelpOpener = std::function<void(const QString &topic)>;
void setHelpOpener(HelpOpener opener);
// Esc closes the window, F1 shows the help topic; true when the key was one of them.
bool closeAndHelpKeys(QWidget *window, const QString &helpTopic, QKeyEvent *event);
void paintColours(QWidget *control);
void enlargeGrid(QTableView *grid);
// Whether a focus change of this reason is the operator's own move: the
// window coming back after a box, a menu or the menu bar (Alt) is none, so a
// control's entry or exit step must not run for it.
bool operatorMovedFocus(Qt::FocusReason reason);
// Whether a control told of the focus really holds it. A dialog being shown
// tells its first control before its window is active, and again when the
// window manager activates it; entry words wait for the second. A spoken
// window's own filters never see the first (start keeps it from them).
bool holdsFocus(const QObject *control);
// Asks the question of a close that throws edits away, captioned
// "破棄確認"; true when the operator answered はい.
bool discardAgreed(const QString &question);
} // namespace spokenwindow

template <class Base>
class SpokenWindow : public Base
{
public:
    SpokenWindow(const QString &objectName, const QString &helpTopic, QWidget *parent = nullptr,
                 Qt::WindowFlags flags = {})
        : Base(parent, flags)
        , m_helpTopic(helpTopic)
    {
        spokenwindow::start(this, objectName);
        m_call = FormCall::take();
        if (m_call)
            m_parameterText = m_call->parameterText();
        spokenwindow::hookKeys(this, [this](QWidget *receiver, QKeyEvent *event) { return keyDown(receiver, event); });
    }

protected:
    // The parameter text the caller handed over when the window was made.
    const QString &parameterText() const { return m_parameterText; }
    // Takes the handed-over request out of the call (it may hold a password
    // or a stored form the window must not leave behind).
    void forgetCallRequest()
    {
        if (m_call)
            m_call->forgetRequest();
    }
    // The typed request of the call, when the window was opened with one.
    template <class Request>
    const Request *callRequest() const
    {
        return m_call ? m_call->template request<Request>() : nullptr;
    }
    // Hands the window's answer to whoever opened it; a window made outside
    // a call has nobody to answer.
    template <class Answer>
    void answerCaller(Answer answer)
    {
        if (m_call)
            m_call->setAnswer(std::move(answer));
    }
    void withdrawAnswer()
    {
        if (m_call)
            m_call->clearAnswer();
    }
    const QString &helpTopic() const { return m_helpTopic; }
    void setHelpTopic(const QString &topic) { m_helpTopic = topic; }

    // Every key press of the window or a child, before the child acts on it;
    // true swallows the key. The default: Esc closes, F1 shows the help.
    virtual bool keyDown(QWidget *receiver, QKeyEvent *event)
    {
        Q_UNUSED(receiver);
        return closeAndHelpKeys(event);
    }
    bool closeAndHelpKeys(QKeyEvent *event) { return spokenwindow::closeAndHelpKeys(this, m_helpTopic, event); }

    // The window's activation step.
    virtual void FormActivate() {}
    // Runs each time the window becomes the active window: FormActivate,
    // unless the window runs its activation at moments of its own.
    virtual void windowActivated() { FormActivate(); }

    void paintColours(QWidget *control) { spokenwindow::paintColours(control); }
    void enlargeGrid(QTableView *grid) { spokenwindow::enlargeGrid(grid); }

    // Whether the window is on its way out: a focus leaving a control now is
    // the window going, not the operator moving on.
    bool closing() const { return m_closeUnderway; }

    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            windowActivated();
            break;
        case QEvent::Show:
            m_closeUnderway = false;
            break;
        case QEvent::Close: {
            // A dialog hides inside its close step, before the event returns.
            m_closeUnderway = true;
            const QPointer<QObject> alive(this);
            const bool handled = Base::event(event);
            if (alive && !event->isAccepted())
                m_closeUnderway = false;
            return handled;
        }
        default:
            break;
        }
        return Base::event(event);
    }

    bool m_activated = false;

private:
    bool m_closeUnderway = false;
    FormCall *m_call = nullptr;   // lives on the opener's stack until the window is gone
    QString m_parameterText;
    QString m_helpTopic;
};

using SpokenDialog = SpokenWindow<QDialog>;
using SpokenMainWindow = SpokenWindow<QMainWindow>;

} // namespace quenlar
