#pragma once
// A copy of the settings rows taken with one statement, for a sequence of
// reads that would otherwise each be a round trip (the main window's
// activation). Kept with SettingsRows, whose readers answer from it.

#include <QString>

namespace quenlar {

class DbSession;

// While one lives, the settings rows the main window's activation asks
// about (this computer's own row, the shared "sever" rows and the print
// settings rows, whose definition texts stay out but the common templates')
// are read with one statement, and the readers of SettingsRows on the same
// session answer from that copy instead of asking the database one question
// each: over a practice network every question is a round trip. A write
// through SettingsRows, or end(), drops the copy; readers then ask the
// database again. One thread's copy is never seen by another thread.
class SettingsSnapshot
{
public:
    SettingsSnapshot(DbSession &session, const QString &computerName);
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot &) = delete;
    SettingsSnapshot &operator=(const SettingsSnapshot &) = delete;
    void end();

private:
    bool m_started = false;
};

} // namespace quenlar
