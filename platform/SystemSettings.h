#pragma once
// Settings of the installation that are not the practice's data: built-in
// keys that an installation may change, outside programs, device names.
// They live in "quenlar.ini" in the root folder, section "system"; every
// setting has a default, so the file is optional.

#include <QString>

namespace quenlar {

QString SystemSetting(const QString &key, const QString &defaultValue);
// The file's path (root folder + "/quenlar.ini").
QString SystemSettingsPath();

} // namespace quenlar
