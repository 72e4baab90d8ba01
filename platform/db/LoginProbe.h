#pragma once
// Why a PostgreSQL login fails, told apart by the server's own error codes
// (SQLSTATE), not by its message text, which the server may give in any
// language: a refused password is not an unreachable server.

#include "platform/db/DbSession.h"

#include <QString>

namespace quenlar {

enum class LoginOutcome {
    Ok,
    Unreachable,      // no answer, no such host, nothing listening
    PasswordRefused,  // 28P01: the server asked for the password and refused it
    AccessRefused,    // 28000: the server's access rules let this login not in
    NoDatabase,       // 3D000: the login was accepted, the database is not there
    Refused,          // any other answer of the server (its code in sqlstate)
};

struct LoginProbe {
    LoginOutcome outcome = LoginOutcome::Unreachable;
    QString sqlstate;
    QString engineMessage; // the engine's own words, for the log only
};

// Connects once with the session's options (TLS demand, time-outs) and
// closes again.
LoginProbe probePostgresLogin(const DbParams &params);

} // namespace quenlar
