#pragma once
// What the two extraction windows (簡易抽出 and 抽出入力) show alike: a
// database error in the operator's words, spoken too, and the digit filter
// of their number and phone edits.

#include <QString>

class QObject;
class QValidator;

namespace quenlar {

class DatabaseError;

namespace extractiontalk {

void tellDatabaseError(const DatabaseError &e);
// Digits, full-width ones too (an input method types them); withHyphen
// also lets "-" through, for phone numbers.
QValidator *digitsValidator(QObject *parent, bool withHyphen);

} // namespace extractiontalk
} // namespace quenlar
