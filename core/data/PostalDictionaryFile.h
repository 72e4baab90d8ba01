#pragma once
// Whether the program folder holds a postal-code dictionary that can be
// used: the one check behind the dictionary window and the postcode lookup.
// The installation leaves an empty dictionary (its tables, no rows) until
// the real one is fetched; that one counts as missing, as does a file that
// is no dictionary at all.

#include <QString>

namespace quenlar {

// The dictionary file of program folder + "/youbindic" when it holds at
// least one district; empty otherwise. Never throws.
QString usablePostalDictionary(const QString &programFolder);

} // namespace quenlar
