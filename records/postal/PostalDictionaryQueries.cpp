/*
 * Runs the dictionary's read-only lookups over sigun_t and tiku_t through one DbSession, which
 * open must set up before any lookup. Each lookup turns its result rows into Municipality,
 * District or AddressHit values. The two address lookups share one column list, so districtOf and
 * hitsOf read every hit by the same column positions.
 */
#include "records/postal/PostalDictionaryQueries.h"

#include "core/helpers/TextHelpers.h"

#include <QSqlQuery>

namespace quenlar::postal {

namespace {

// A NULL column gives a null QString, so a district with no reading comes back with an empty one.
QString textOf(const QSqlQuery &q, int column)
{
    return q.value(column).isNull() ? QString() : q.value(column).toString();
}

District districtOf(const QSqlQuery &q)
{
    // Columns: kenno, kuno, tikufurigana, youbin, tikumei.
    District d;
    d.kenno = q.value(0).toInt();
    d.kuno = q.value(1).toInt();
    d.reading = textOf(q, 2);
    // youbin is read through a number and handed to PadNumber with fill "0" and width 7, which
    // gives the seven-digit text the District struct holds.
    d.postcode = PadNumber(q.value(3).toLongLong(), QStringLiteral("0"), 7);
    d.name = textOf(q, 4);
    return d;
}

// The municipality name comes last, in column 5, so districtOf can read columns 0 to 4 as in a
// plain district query. The LEFT JOIN keeps a district whose kuno has no sigun_t row, and its
// municipality name is then empty.
const QString kHitColumns = QStringLiteral(
    "SELECT tiku_t.kenno, tiku_t.kuno, tiku_t.tikufurigana, tiku_t.youbin, tiku_t.tikumei, sigun_t.kumei "
    "FROM tiku_t LEFT JOIN sigun_t ON sigun_t.kuno = tiku_t.kuno ");

QList<AddressHit> hitsOf(QSqlQuery q)
{
    QList<AddressHit> hits;
    while (q.next())
        hits << AddressHit{districtOf(q), textOf(q, 5)};
    return hits;
}

} // namespace

bool PostalDictionaryQueries::open(const QString &file, QString *error)
{
    DbParams params;
    params.sqlitePath = file;
    params.readOnly = true;
    return m_session.open(params, error);
}

QList<Municipality> PostalDictionaryQueries::municipalities(int kenno)
{
    QSqlQuery q = m_session.exec(QStringLiteral("SELECT kenno, kuno, kufurigana, kumei FROM sigun_t "
                                                "WHERE kenno = ? ORDER BY kufurigana, kuno"),
                                 {kenno});
    QList<Municipality> rows;
    while (q.next())
        rows << Municipality{q.value(0).toInt(), q.value(1).toInt(), textOf(q, 2), textOf(q, 3)};
    return rows;
}

QList<District> PostalDictionaryQueries::districts(int kuno)
{
    QSqlQuery q = m_session.exec(QStringLiteral("SELECT kenno, kuno, tikufurigana, youbin, tikumei FROM tiku_t "
                                                "WHERE kuno = ? ORDER BY kenno, kuno, tikufurigana, youbin, tikumei"),
                                 {kuno});
    QList<District> rows;
    while (q.next())
        rows << districtOf(q);
    return rows;
}

QList<AddressHit> PostalDictionaryQueries::byPostcode(const QString &postcode)
{
    return hitsOf(m_session.exec(kHitColumns + QStringLiteral("WHERE tiku_t.youbin = ? ORDER BY tiku_t.tikumei"),
                                 {postcode}));
}

QList<AddressHit> PostalDictionaryQueries::byDistrictName(const QString &name, int limit)
{
    if (name.isEmpty())
        return {};
    // A range on the name's index rather than LIKE, whose wildcards a typed
    // "%" or "_" would set off.
    const QString upper = name + QChar(0xFFFF);
    return hitsOf(m_session.exec(kHitColumns
                                     + QStringLiteral("WHERE tiku_t.tikumei >= ? AND tiku_t.tikumei < ? "
                                                      "ORDER BY tiku_t.youbin, tiku_t.tikumei LIMIT ?"),
                                 {name, upper, limit}));
}

QString hyphenatedPostcode(const QString &digits)
{
    // Shorter input is padded on the left with "0" to seven characters. Longer input is kept
    // whole, so "12345678" gives "123-45678".
    const QString seven = digits.size() >= 7 ? digits : QString(7 - digits.size(), u'0') + digits;
    return seven.left(3) + u'-' + seven.mid(3);
}

} // namespace quenlar::postal
