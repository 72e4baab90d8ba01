#pragma once
// Phone numbers as searches compare them: the full-width digits and signs
// an input method types and the ASCII ones are one and the same, whichever
// form was stored and whichever was typed.

#include <QString>

namespace quenlar {

// Whether a field holds phone numbers (its name holds "tel").
bool isPhoneField(const QString &field);
// The SQL expression of a stored text in its ASCII form; expression is SQL
// of our own code (a checked column), never a value.
QString asciiPhoneSql(const QString &expression);

} // namespace quenlar
