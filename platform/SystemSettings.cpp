/*
 * Reads installation settings from section "system" of quenlar.ini in the root folder, loading the
 * file anew on every SystemSetting call.
 */
#include "platform/SystemSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

namespace quenlar {

QString SystemSettingsPath()
{
    return quenlar::rootFolder() + QStringLiteral("/quenlar.ini");
}

QString SystemSetting(const QString &key, const QString &defaultValue)
{
    const quenlar::IniFile ini(SystemSettingsPath());
    return ini.readString(QStringLiteral("system"), key, defaultValue);
}

} // namespace quenlar
