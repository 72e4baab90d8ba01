#pragma once
// What the files of the record input form's window share: the slot of its
// run-time controls, its message caption and the small steps every part
// of the window uses.

#include "core/speech/OperatorTalk.h"

#include <QString>
#include <QtCore/qnamespace.h>

class QComboBox;
class QObject;
class QValidator;

namespace quenlar {

class DatabaseError;

namespace recordinputwindow {

inline constexpr int kSlot = 1;
// Besides its record (id, key, text), a list item keeps the entry's amount.
inline constexpr int kAmountRole = Qt::UserRole + 1;

// Told and said in the operator's words; the engine's text stays in the log.
void tellDatabaseError(const DatabaseError &e);

inline bool has(const QString &field, const char *part)
{
    return field.contains(QLatin1String(part));
}

// The validator of a field whose edit takes only some characters: typing
// and pasting alike (full-width digits count as digits).
QValidator *charsValidator(const QString &allowed, QObject *parent);
void addListItem(QComboBox *box, int id, const QString &text, const QString &key, int amount);
// Today by the clock (not the practice day).
int currentDate();

} // namespace recordinputwindow
} // namespace quenlar
