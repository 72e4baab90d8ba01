#pragma once
// A window's one key handler for all of its children. The handler sees a
// key press before the child that has the focus acts on it (so a grid has
// not moved yet) and returns true to swallow the key. Children added later
// (run-time controls) are hooked as they arrive.

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace quenlar {

// The property a window with a key hook carries.
inline constexpr char kKeyHookProperty[] = "quenlarKeyHook";

class ChildKeyHook : public QObject {
    Q_OBJECT
public:
    // receiver: the widget the key was sent to.
    using Handler = std::function<bool(QWidget *receiver, QKeyEvent *event)>;

    ChildKeyHook(QWidget *window, Handler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hook(QObject *object);

    QPointer<QWidget> m_window;
    Handler m_handler;
    // A key the focused child ignores travels on to its parents; it is
    // handed to the handler once only.
    const QEvent *m_lastPress = nullptr;
    QPointer<QObject> m_lastReceiver;
};

// Installs the handler on the window and every child; the hook belongs to the window.
ChildKeyHook *installChildKeyHandler(QWidget *window, ChildKeyHook::Handler handler);

} // namespace quenlar
