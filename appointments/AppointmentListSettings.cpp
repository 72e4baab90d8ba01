#include "appointments/AppointmentListSettings.h"

#include "core/data/FieldDefinitions.h"

#include <QStringList>

namespace quenlar {

namespace {
bool alwaysShown(const QString &field)
{
    return field == u"furigana1" || field == u"namae1";
}
} // namespace

void AppointmentListSettings::load(const QList<mmc> &patientFields, const QString &setting)
{
    const QStringList named = setting.split(u',');
    m_fields.clear();
    // The reading and the name are always shown, so the setting is never
    // emptied (an empty one would read back as the default).
    for (const mmc &f : patientFields)
        m_fields << PatientListField{f.fieldName, FieldTitle(f), named.contains(f.fieldName) || alwaysShown(f.fieldName)};
    m_changed = false;
}

bool AppointmentListSettings::toggle(int index)
{
    if (index < 0 || index >= m_fields.size())
        return false;
    PatientListField &f = m_fields[index];
    if (alwaysShown(f.fieldName))
        return false;
    f.shown = !f.shown;
    m_changed = true;
    return true;
}

QString AppointmentListSettings::setting() const
{
    QStringList names;
    for (const PatientListField &f : m_fields)
        if (f.shown)
            names << f.fieldName;
    return names.join(u',');
}

} // namespace quenlar
