#include "core/widgets/ChildKeyHook.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace quenlar {

ChildKeyHook::ChildKeyHook(QWidget *window, Handler handler)
    : QObject(window), m_handler(std::move(handler))
{
    hook(window);
}

void ChildKeyHook::hook(QObject *object)
{
    if (!object || object == this)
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
        // Passed on from a child that already had it: not a second key.
        if (event == m_lastPress && m_lastReceiver && m_lastReceiver != watched
            && widget->isAncestorOf(qobject_cast<QWidget *>(m_lastReceiver.data())))
            break;
        m_lastPress = event;
        m_lastReceiver = watched;
        if (m_handler(widget, static_cast<QKeyEvent *>(event)))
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
