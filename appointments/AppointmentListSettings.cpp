#include "appointments/AppointmentListSettings.h"

#include "core/data/FieldDefinitions.h"

#include <QStringList>

namespace quenlar {

void AppointmentListSettings::load(const QList<mmc> &patientFields, const QString &setting)
{
    const QStringList named = setting.split(u',');
    m_fields.clear();
    for (const mmc &f : patientFields)
        m_fields << PatientListField{f.fieldName, FieldTitle(f), named.contains(f.fieldName)};
    m_changed = false;
}

bool AppointmentListSettings::toggle(int index)
{
    if (index < 0 || index >= m_fields.size())
        return false;
    PatientListField &f = m_fields[index];
    if (f.shown && (f.fieldName == u"furigana1" || f.fieldName == u"namae1"))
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
