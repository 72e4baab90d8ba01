#pragma once
// What a window works with: the database session, this computer's
// settings, the login and the start-up record. The dispatcher hands it to
// each window's factory, and the window builds its logic objects from it
// rather than reading the run's globals; a test hands its own.

namespace quenlar {

class DbSession;
struct DBSeti_r;
struct LoginSession;
struct TKihon;

struct WindowContext {
    DbSession &session;
    TKihon &settings;         // this computer's settings (stored in SET_T)
    LoginSession &login;      // who is logged in for this run
    const DBSeti_r &startup;  // the start-up record (mode, names, folders)

    // The run's own: the data module's session and the run's records.
    static WindowContext ofRun();
};

} // namespace quenlar
