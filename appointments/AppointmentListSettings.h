#pragma once
// The patient-list settings without widgets (TYotei_add_kanjya_setF): which
// patient fields the candidate list shows while an appointment is added
// (setting 予約追加時一覧設定 of kihon).

#include <QList>
#include <QString>

namespace quenlar {

struct mmc;

struct PatientListField {
    QString fieldName;
    QString title;
    bool shown = false;
};

class AppointmentListSettings
{
public:
    // One entry per patient field in definition order, ticked when named in
    // the setting; furigana1 and namae1 always ticked.
    void load(const QList<mmc> &patientFields, const QString &setting);
    const QList<PatientListField> &fields() const { return m_fields; }
    // Toggles a field; false (nothing changes) for furigana1 and namae1,
    // which the list always shows.
    bool toggle(int index);
    bool changed() const { return m_changed; }
    // The ticked field names in order, joined by ",".
    QString setting() const;

private:
    QList<PatientListField> m_fields;
    bool m_changed = false;
};

} // namespace quenlar
