#pragma once
// The error guard at the event entry. Database errors (and any other
// exception that reaches an event handler) are shown in a message box
// captioned "確認" and spoken; the program goes on with the next event. A
// database error is said in the operator's words; the engine's text goes to
// the log (stderr).

#include <QApplication>
#include <QString>

#include <functional>

class QTimer;

namespace quenlar {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Speaks the message and shows it captioned "確認".
void reportGuardedError(const QString &message);

// Runs the work under the guard; false when it ended with an error (which
// was then shown and spoken).
bool runGuarded(const std::function<void()> &work);

// A timer tick under the guard: when the tick ends in an error, the timer
// stays stopped while the message is shown and runs again afterwards.
bool runGuardedTick(QTimer *timer, const std::function<void()> &tick);

} // namespace quenlar
