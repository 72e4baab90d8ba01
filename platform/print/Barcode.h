#pragma once
// EAN-13 and EAN-8 bar codes as module texts of "0" and "1".

#include <QString>

namespace quenlar {

// The EAN check digit of the data digits (weights 3 and 1 from the right).
int EanCheckDigit(const QString &dataDigits);
// More than 8 characters: EAN-13 of the first 12 digits; otherwise EAN-8 of
// the first 7. The check digit is computed and appended. The modules are the
// start guard, the left half, the centre guard, the right half and the end
// guard followed by one light module (96 modules for EAN-13, 68 for EAN-8).
// Too few digits or a non-digit among them: empty, with *error set.
QString EncodeEanModules(const QString &digits, QString *error = nullptr);
// The digits the code carries, check digit included ("490123456789" ->
// "4901234567894"); empty when the digits cannot be encoded.
QString EanDigitsWithCheck(const QString &digits);

} // namespace quenlar
