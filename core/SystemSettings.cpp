/*
 * Reads one value from the system section of quenlar.ini in the root folder, opening the file
 * again on every read.
 */
#include "core/SystemSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

QString SystemSettingsPath()
{
    return quenlar::rootFolder() + QStringLiteral("/quenlar.ini");
}

QString SystemSetting(const QString &key, const QString &defaultValue)
{
    const quenlar::IniFile ini(SystemSettingsPath());
    return ini.readString(QStringLiteral("system"), key, defaultValue);
}
