/*
 * Holds the steps every spoken window shares. start marks the window with a property and makes
 * sure one application-wide filter is installed. That filter hands a spoken dialog's early FocusIn
 * straight to its control, so the window's own filters see only the second one. The other
 * functions wrap the key hook, the Esc and F1 keys, the stored help opener, the discard question,
 * and the colour and enlargement calls.
 */
#include "core/widgets/SpokenWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/speech/Speech.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace quenlar::spokenwindow {

namespace {

constexpr char kSpokenWindowProperty[] = "quenlarSpokenWindow";

// A dialog being shown tells its first control of the focus before the
// window manager has made it active, and again once it has. A spoken
// dialog says its control at the second: the first goes to the control
// alone (it still selects its text), past the window's own filters.
class EarlyFocusGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto *control = static_cast<QWidget *>(watched);
        const QWidget *window = control->window();
        // Lets the event pass unless it is the early one: a control other than the window itself,
        // not yet the focus widget, inside an inactive QDialog that start has marked.
        if (control == window || holdsFocus(control) || window->isActiveWindow() || !qobject_cast<const QDialog *>(window)
            || !window->property(kSpokenWindowProperty).toBool())
            return false;
        // The cast reaches the public QObject::event(). Delivering the event here and returning
        // true ends its dispatch, so no later filter sees it.
        static_cast<QObject *>(control)->event(event);
        return true;
    }
};

void guardEarlyFocus()
{
    // The QPointer lets a new guard be made if the old one was destroyed along with its
    // application; without an application nothing is installed.
    static QPointer<EarlyFocusGuard> guard;
    if (!guard && QCoreApplication::instance()) {
        guard = new EarlyFocusGuard(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(guard);
    }
}

} // namespace

void start(QWidget *window, const QString &objectName)
{
    // Whatever the previous window was saying stops as soon as this one is made.
    StopSpeech();
    guardEarlyFocus();
    window->setProperty(kSpokenWindowProperty, true);
    window->setObjectName(objectName);
}

void hookKeys(QWidget *window, std::function<bool(QWidget *, QKeyEvent *)> handler)
{
    installChildKeyHandler(window, std::move(handler));
}

namespace {

HelpOpener &helpOpener()
{
    static HelpOpener opener;
    return opener;
}

} // namespace

void setHelpOpener(HelpOpener opener)
{
    helpOpener() = std::move(opener);
}

bool closeAndHelpKeys(QWidget *window, const QString &helpTopic, QKeyEvent *event)
{
    const int key = windowsVirtualKey(*event);
    if (key == VK_ESCAPE) {
        window->close();
        return true;
    }
    if (key == VK_F1) {
        // F1 is swallowed even when no help opener has been set.
        if (const HelpOpener &opener = helpOpener())
            opener(helpTopic);
        return true;
    }
    return false;
}

bool operatorMovedFocus(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::MenuBarFocusReason;
}

bool holdsFocus(const QObject *control)
{
    return control && control == QApplication::focusWidget();
}

bool discardAgreed(const QString &question)
{
    // Any answer but Yes counts as a refusal.
    return AppContext::instance().dialogs().question(question, QStringLiteral("破棄確認")) == DialogAnswer::Yes;
}

void paintColours(QWidget *control)
{
    PaintSchemeColours(control);
}

void enlargeGrid(QTableView *grid)
{
    ApplyEnlargementToGrid(grid);
}

} // namespace quenlar::spokenwindow
