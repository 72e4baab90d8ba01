#include "core/widgets/ChildKeyHook.h"

#include "core/widgets/StandardControlSpeech.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

namespace quenlar {

ChildKeyHook::ChildKeyHook(QWidget *window, Handler handler)
    : QObject(window), m_window(window), m_handler(std::move(handler))
{
    // Marks the window as one that handles its own keys: the application's
    // key rules for standard controls come after its handler (see
    // StandardControlSpeech).
    window->setProperty(kKeyHookProperty, true);
    hook(window);
}

void ChildKeyHook::hook(QObject *object)
{
    if (!object || object == this)
        return;
    // Another window made a child of this one (a message box) keeps its own keys.
    if (object != m_window && object->isWidgetType() && static_cast<QWidget *>(object)->isWindow())
        return;
    object->removeEventFilter(this); // never twice
    object->installEventFilter(this);
    for (QObject *child : object->children())
        hook(child);
}

bool ChildKeyHook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child && child->isWidgetType())
            hook(child);
        break;
    }
    case QEvent::KeyPress: {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !m_handler)
            break;
        // A message box or another window opened over this one takes its
        // keys alone, even while it is a child of this window.
        if (widget->window() != m_window)
            break;
        // The menu bar keeps its keys while it has the focus (after Alt):
        // Esc there leaves the menu and goes back to where the operator was.
        if (qobject_cast<QMenuBar *>(widget) || qobject_cast<QMenu *>(widget))
            break;
        // Passed on from a child that already had it: not a second key.
        if (event == m_lastPress && m_lastReceiver && m_lastReceiver != watched
            && widget->isAncestorOf(qobject_cast<QWidget *>(m_lastReceiver.data())))
            break;
        m_lastPress = event;
        m_lastReceiver = watched;
        if (m_handler(widget, static_cast<QKeyEvent *>(event)))
            return true;
        // Not the window's own key: Enter presses a focused button, Up and
        // Down leave it.
        if (widget == m_lastReceiver
            && (pressFocusedButton(widget, static_cast<QKeyEvent *>(event))
                || arrowLeavesButton(widget, static_cast<QKeyEvent *>(event))))
            return true;
        break;
    }
    case QEvent::KeyRelease:
        m_lastPress = nullptr;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

ChildKeyHook *installChildKeyHandler(QWidget *window, ChildKeyHook::Handler handler)
{
    if (!window)
        return nullptr;
    return new ChildKeyHook(window, std::move(handler));
}

} // namespace quenlar
