#pragma once
// What a window test case starts from, in one piece: the run state as at
// program start, the services faked (speech and message boxes recorded, the
// clock standing still), and, for a _db case, the data module of the run on
// a fresh database of the engine of its data row.
//
//   std::unique_ptr<WindowFixture> m_fixture;
//   void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
//   void cleanup() { m_fixture.reset(); }
//
//   void opens_data() { addEngineRows(); }
//   void opens()
//   {
//       QFETCH(QString, engine);
//       QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
//       auto window = openWindow<TSomeF>(parameterText);
//       ...
//   }
//
// Other fakes a case needs go in through services (launcher, file chooser);
// they too are put back when the fixture goes.

#include "support/FakeServices.h"
#include "support/ModuleFixture.h"
#include "support/WindowTestHelpers.h"

#include "core/data/RunState.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/ScreenReader.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QWindow>

namespace quenlar::test {

// While it lives, the standard controls are spoken as in the program (no
// screen reader running): a control a window leaves unsaid is said for it.
class StandardSpeechOn
{
public:
    StandardSpeechOn()
    {
        setScreenReaderRunning(false);
        QApplication::instance()->installEventFilter(&m_filter);
    }
    ~StandardSpeechOn() { setScreenReaderRunning(std::nullopt); }
    StandardSpeechOn(const StandardSpeechOn &) = delete;
    StandardSpeechOn &operator=(const StandardSpeechOn &) = delete;

private:
    StandardControlSpeech m_filter;
};

// A box of its own takes the focus while it is up, as a real message box does.
inline void takeTheFocusAWhile(bool backLate)
{
    QWidget *beneath = QApplication::activeWindow();
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setFocusPolicy(Qt::StrongFocus);
    box.show();
    QApplication::setActiveWindow(&box);
    box.setFocus();
    // The box's activation is waited for whatever the machine's load: one
    // still on its way after the box has gone would take the window beneath
    // out of the front again. It is the platform's that is waited for:
    // setActiveWindow has already made the box active for the widgets, and
    // on a busy machine the platform's came after the hand-back below.
    (void)QTest::qWaitFor([&box] { return box.windowHandle() && QGuiApplication::focusWindow() == box.windowHandle(); },
                          30000);
    box.close();
    if (beneath && backLate) {
        // The window manager hands the focus back after the box's caller has gone on.
        QTimer::singleShot(50, beneath, [beneath] { QApplication::setActiveWindow(beneath); });
    } else if (beneath) {
        QApplication::setActiveWindow(beneath);
        (void)QTest::qWaitFor([beneath] { return beneath->isActiveWindow(); }, 30000);
    }
}

class WindowFixture
{
public:
    // The clock stands at that moment (10:00 for a day).
    explicit WindowFixture(const QDateTime &now)
        : WindowFixture()
    {
        clock = services.clock(std::make_unique<FakeClock>(now));
    }
    explicit WindowFixture(const QDate &today)
        : WindowFixture(QDateTime(today, QTime(10, 0)))
    {
    }
    // The system clock stays.
    WindowFixture()
    {
        ResetRunState();
        speech = services.speech(std::make_unique<FakeSpeech>());
        dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        dialogs->takeFocus = takeTheFocusAWhile;
    }
    // Nothing a case left in the run state reaches the next one.
    ~WindowFixture() { ResetRunState(); }

    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    // Puts another stand-in in place of the recorded message boxes (dialogs
    // is null from then on).
    template <class T> T *replaceDialogs(std::unique_ptr<T> other)
    {
        dialogs = nullptr;
        return services.dialogs(std::move(other));
    }

    // Everything said since the last call, the voice queue's pending
    // announcement first.
    QStringList said() { return takeSpoken(*speech, VoiceQueue::current()); }

    // A key pressed where the focus is, as the operator presses it; what it
    // made the program say (speech deferred to the next turn of the event
    // loop included), the stops left out.
    QStringList press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        said();
        if (QWidget *focus = QApplication::focusWidget())
            QTest::keyClick(focus, key, modifiers);
        QTest::qWait(20);
        QStringList words = said();
        words.removeAll(QStringLiteral("<stop>"));
        return words;
    }

    ScopedServices services;
    FakeSpeech *speech = nullptr;
    FakeDialogs *dialogs = nullptr;
    FakeClock *clock = nullptr;  // null: the system clock
};

} // namespace quenlar::test
