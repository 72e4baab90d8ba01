#pragma once
// Opening windows in tests as the program opens them: shown, made the
// active window and waited for, so their activation step has run and keys
// reach them.
//
//   auto window = openWindow<TSeverSet1F>(parameterText); // a call of its own
//   FormCall call;                                       // outlives the window
//   auto input = openWindowFor<TCInputF>(call, params);  // answers into call
//   QVERIFY(window);

#include "core/data/ComputerSettings.h"
#include "core/data/FormRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/data/WindowContext.h"
#include "core/dialogs/FormDispatcher.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace quenlar::test {

// For its life, the windows the dispatcher opens get a context of the
// test's own: the session given, with copies of the run's settings, login
// and start-up record that the test may change before it opens them.
class GivenContext {
public:
    explicit GivenContext(DbSession &session)
        : settings(kihon), login(loginSession), startup(DBSeti), m_session(session)
    {
        FormDispatcher::instance().setContextProvider(
            [this] { return WindowContext{m_session, settings, login, startup}; });
    }
    ~GivenContext() { FormDispatcher::instance().setContextProvider(nullptr); }
    GivenContext(const GivenContext &) = delete;
    GivenContext &operator=(const GivenContext &) = delete;

    TKihon settings;
    LoginSession login;
    DBSeti_r startup;

private:
    DbSession &m_session;
};

// Shows the window, makes it the active one and waits until it is; false
// when it never became active.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// A window of type T; one that takes a context gets the run's.
template <class T> std::unique_ptr<T> makeWindow()
{
    if constexpr (std::is_default_constructible_v<T>)
        return std::make_unique<T>();
    else
        return std::make_unique<T>(WindowContext::ofRun());
}

// Makes a window of type T and shows it active; a parameter text, when one
// is given, comes in a call of the window's own, which goes with the window.
// Null when it never became active.
template <class T> std::unique_ptr<T> openWindow(const std::optional<QString> &parameterText = std::nullopt)
{
    std::unique_ptr<T> window;
    if (parameterText) {
        auto *call = new FormCall(*parameterText);
        {
            FormCallScope scope(*call);
            window = makeWindow<T>();
        }
        QObject::connect(window.get(), &QObject::destroyed, [call] { delete call; });
    } else {
        window = makeWindow<T>();
    }
    if (!showActive(window.get()))
        return nullptr;
    return window;
}

// Makes a window of type T for one call, as the dispatcher makes it, and
// shows it active: what it answers lands in the call, which must outlive
// the window. Null when it never became active.
template <class T, class... Args> std::unique_ptr<T> openWindowFor(FormCall &call, Args &&...args)
{
    std::unique_ptr<T> window;
    {
        FormCallScope scope(call);
        window = std::make_unique<T>(std::forward<Args>(args)...);
    }
    if (!showActive(window.get()))
        return nullptr;
    return window;
}

// Waits (without blocking the caller's modal loop) until a visible top-level
// window of type T is up, then runs the steps on it. Gives up after about
// five seconds.
template <class T> void whenShown(QObject *context, std::function<void(T *)> steps)
{
    auto *driver = new QTimer(context);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(driver, &QTimer::timeout, context, [driver, ticks, steps] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<T *>(w); window && window->isVisible()) {
                driver->stop();
                driver->deleteLater();
                steps(window);
                return;
            }
        }
        if (++*ticks > 500) {
            driver->stop();
            driver->deleteLater();
        }
    });
    driver->start(10);
}

} // namespace quenlar::test
