#pragma once
// Where the focus is and what the focused control holds, written for the
// walk-throughs to hold the speech against. With QUENLAR_FOCUS_LOG naming a
// file, one line is appended a moment after each key and each focus change:
//   <kind>\t<control id>\t<window title>\t<control name>\t<value>
// kind: edit, password, combo, button, check, memo, grid, menu, other; the
// value of a password field is never written. A window that finishes work
// it does after opening, with nothing said, adds a line of kind "ready"
// (no control, its title), so a walk knows when to go on without waiting
// a fixed time; so does the program when its lost database connection is
// back (kind "connected"). Without the variable nothing is installed.

#include <QString>

class QWidget;

namespace quenlar {

// The line for a control (no newline); for tests.
QString focusTraceLine(const QWidget *focus);

void installFocusTrace();

// The "ready" line of a window; nothing without the trace.
void traceWindowReady(const QWidget *window);

// The "connected" line; nothing without the trace.
void traceConnectedAgain();

} // namespace quenlar
