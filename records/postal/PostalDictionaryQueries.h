#pragma once
// The SQL of the postal-code dictionary: the read-only dictionary file in
// the program folder's "youbindic" folder (tables sigun_t and tiku_t), with
// a connection of its own, apart from the practice database.
//
// Prefecture numbers (kenno) follow the kana order of the built-in list
// (1 = 愛知県); kuno is the five-digit municipal code as a number; youbin is
// the postcode as a text of seven digits.

#include "platform/db/DbSession.h"

#include <QList>
#include <QString>

namespace quenlar::postal {

struct Municipality {
    int kenno = 0;
    int kuno = 0;
    QString reading;  // half-width katakana
    QString name;
};

struct District {
    int kenno = 0;
    int kuno = 0;
    QString reading;   // half-width katakana; empty where the source gives none
    QString postcode;  // seven digits
    QString name;      // empty for the code that covers the rest of a municipality
};

// A district with the names above it, as an address lookup answers it.
struct AddressHit {
    District district;
    QString municipalityName;
};

class PostalDictionaryQueries
{
public:
    // Opens the dictionary file read only; false (with the engine's
    // message) when it cannot be opened. Never throws.
    bool open(const QString &file, QString *error = nullptr);
    bool isOpen() const { return m_session.isOpen(); }
    void close() { m_session.close(); }

    // The municipalities of a prefecture in reading order. Throws DatabaseError.
    QList<Municipality> municipalities(int kenno);
    // The districts of a municipality in reading order (postcode order where
    // readings are equal). Throws DatabaseError.
    QList<District> districts(int kuno);
    // Every district of a seven-digit postcode. Throws DatabaseError.
    QList<AddressHit> byPostcode(const QString &postcode);
    // Districts whose name begins with the text, in postcode order, at most
    // limit of them. Throws DatabaseError.
    QList<AddressHit> byDistrictName(const QString &name, int limit = 100);

private:
    DbSession m_session;
};

// Seven digits as "123-4567"; a number given shorter is padded with "0" on
// the left first ("123" gives "000-0123").
QString hyphenatedPostcode(const QString &digits);

} // namespace quenlar::postal
