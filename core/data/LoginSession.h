#pragma once
// Who is logged in for this run: the user's number (9999 the server's own
// administrator, 0 nobody) and name. Kept apart from the computer's
// settings, which are stored; the login is not.

#include <QString>

namespace quenlar {

struct LoginSession {
    int userNumber = 0;
    QString userName;
};

// The login of the run (stored and reset with the run state).
extern LoginSession loginSession;

} // namespace quenlar
