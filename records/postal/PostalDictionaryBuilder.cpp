/*
 * Turns a postal source into PostalRows and writes them out as a SQLite dictionary.
 * readZipcodePackage reads four JSON master files and readKenAll reads a KEN_ALL CSV file; each
 * builds into a local PostalRows and moves it into the caller's rows only on success, so a failed
 * read leaves the caller's rows unchanged. writeDictionary fills a hidden file beside the target
 * and renames it over the target only once it is complete and flushed. dictionaryInfo reads the
 * file back and treats another format, or no districts, as no dictionary.
 */
#include "records/postal/PostalDictionaryBuilder.h"

#include "records/postal/PostalDictionary.h"

#include "platform/TextCodec.h"
#include "platform/db/Schema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace quenlar::postal {

namespace {

// Raised when the layout of the file changes, so an older file is made again.
constexpr int kFormat = 1;

// Always returns false, so a caller can record the message and give up in one return; a null error
// pointer simply drops the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Requires exactly length ASCII digits: "1310" fails for length 5, and so does any full-width
// digit.
bool isDigits(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Keeps the first of each (municipality, code, area) and drops the rest.
class DistrictList
{
public:
    void add(const District &d)
    {
        // The reading is not part of the key, so a later row that differs only in its reading is
        // dropped.
        const QString key = QString::number(d.kuno) + u'\t' + d.postcode + u'\t' + d.name;
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_rows << d;
    }
    QList<District> take() { return std::move(m_rows); }

private:
    QSet<QString> m_seen;
    QList<District> m_rows;
};

std::optional<QJsonObject> readMaster(const QString &folder, const QString &name, QString *error)
{
    // The document must hold an object under a key equal to name, for example {"pref": {...}} in
    // pref.json; only that inner object is returned.
    QFile file(QDir(folder).filePath(name + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.fileName() + QStringLiteral(" cannot be read"));
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    const QJsonValue inner = doc.object().value(name);
    if (parse.error != QJsonParseError::NoError || !inner.isObject()) {
        fail(error, file.fileName() + QStringLiteral(" is not a master file: ") + parse.errorString());
        return std::nullopt;
    }
    return inner.toObject();
}

// The fields of one CSV line: quoted fields may hold commas and doubled quotes.
// The fields of a line; a quote left open (a line cut short) gives none.
QStringList csvFields(const QString &line)
{
    // For the line a,"b,""c""" the fields are a and b,"c": the comma inside the quotes stays in
    // the field, and each doubled quote inside gives one quote.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    if (quoted)
        return {};
    // The last field has no comma after it, so it is added here; an empty line gives one empty
    // field.
    fields << field;
    return fields;
}

// Every line of KEN_ALL has these fields; fewer is a line cut short.
constexpr int kKenAllFields = 15;

bool remarkOpen(const QString &name)
{
    // Counts full-width brackets only; more opening than closing brackets means the remark runs on
    // into the next line.
    return name.count(u'（') > name.count(u'）');
}

void flushToDisk(const QString &path, bool folder)
{
    // A directory is opened read-only for its fsync, which makes a finished rename last; an open
    // that fails is ignored.
    const int fd = ::open(QFile::encodeName(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AreaName cleanedArea(const QString &name, const QString &reading)
{
    // A name matching these fixed phrases becomes an empty area, so its code still gets one
    // district with an empty name and reading; a name that is exactly the last phrase is kept.
    if (name == QStringLiteral("以下に掲載がない場合") || name.endsWith(QStringLiteral("の次に番地がくる場合"))
        || (name.endsWith(QStringLiteral("一円")) && name != QStringLiteral("一円")))
        return {};
    // The name is cut at its first full-width bracket and the reading at its first ASCII one, so
    // A（B） becomes A.
    const qsizetype open = name.indexOf(u'（');
    const qsizetype openReading = reading.indexOf(u'(');
    return {open < 0 ? name : name.left(open), openReading < 0 ? reading : reading.left(openReading)};
}

bool readZipcodePackage(const QString &masterFolder, PostalRows &rows, QString *error)
{
    const auto pref = readMaster(masterFolder, QStringLiteral("pref"), error);
    // Each file is read only if the one before it was, so error holds the message of the first
    // failure.
    const auto city = pref ? readMaster(masterFolder, QStringLiteral("city"), error) : std::nullopt;
    const auto zip5 = city ? readMaster(masterFolder, QStringLiteral("zip5"), error) : std::nullopt;
    const auto zip7 = zip5 ? readMaster(masterFolder, QStringLiteral("zip7"), error) : std::nullopt;
    if (!zip7)
        return false;

    // Prefecture codes of the package to the numbers of the kana-order list.
    QHash<int, int> kenOfCode;
    // Each entry maps a package code to an array whose first element is the prefecture name; a
    // single name missing from the built-in list fails the whole read.
    for (auto it = pref->begin(); it != pref->end(); ++it) {
        const QString name = it.value().toArray().at(0).toString();
        const int kenno = prefectureNumber(name);
        if (kenno == 0)
            return fail(error, QStringLiteral("unknown prefecture in pref.json: ") + name);
        kenOfCode.insert(it.key().toInt(), kenno);
    }
    PostalRows made;
    for (auto it = city->begin(); it != city->end(); ++it) {
        const QJsonArray pair = it.value().toArray();
        const int kuno = it.key().toInt();
        // The prefecture code is the municipal code divided by 1000: 13101 gives 13, whose kenno
        // then comes from kenOfCode.
        const int kenno = kenOfCode.value(kuno / 1000);
        if (!isDigits(it.key(), 5) || kenno == 0)
            return fail(error, QStringLiteral("unknown municipality in city.json: ") + it.key());
        made.municipalities << Municipality{kenno, kuno, pair.at(1).toString(), pair.at(0).toString()};
    }

    // A code's areas: those its first five digits share, then its own; a
    // number names the municipality of the areas that follow it.
    DistrictList districts;
    for (auto it = zip7->begin(); it != zip7->end(); ++it) {
        const QString code = it.key();
        if (!isDigits(code, 7))
            return fail(error, QStringLiteral("malformed postcode in zip7.json: ") + code);
        // Shared by both rows of a code, so a number in the zip5 row carries on into the zip7 row;
        // strings that come before any number are dropped.
        int kuno = 0;
        auto parse = [&](const QJsonValue &value) {
            if (value.isDouble()) {
                kuno = value.toInt();
            } else if (value.isString() && kuno != 0) {
                districts.add(District{kenOfCode.value(kuno / 1000), kuno, QString(), code, value.toString()});
            }
        };
        auto parseRow = [&](const QJsonValue &row) {
            if (row.isArray()) {
                for (const QJsonValue &value : row.toArray())
                    parse(value);
            } else {
                parse(row);
            }
        };
        // With zip5 {"10000": [13101, "X"]} and zip7 {"1000001": "Y"}, code 1000001 gets areas X
        // and Y under municipality 13101; a code with no zip5 entry reads only its own row.
        parseRow(zip5->value(code.left(5)));
        parseRow(it.value());
    }
    made.districts = districts.take();
    rows = std::move(made);
    return true;
}

bool readKenAllText(const QString &text, PostalRows &rows, QString *error)
{
    const QStringList lines = splitTextLines(text);
    PostalRows made;
    QSet<int> municipalitySeen;
    DistrictList districts;
    // A name whose bracketed remark runs on over the next lines of its code.
    District pending;
    QString pendingReading;
    bool open = false;

    auto addArea = [&](District d, const QString &reading) {
        const AreaName area = cleanedArea(d.name, reading);
        d.name = area.name;
        d.reading = area.reading;
        districts.add(d);
    };
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines.at(n);
        // Blank lines are skipped, but the line numbers in messages still count them, starting
        // from 1.
        if (line.isEmpty())
            continue;
        const QStringList f = csvFields(line);
        const QString where = QStringLiteral("line %1: ").arg(n + 1);
        if (f.size() < kKenAllFields)
            return fail(error, where + QStringLiteral("fewer than %1 fields or a quote left open").arg(kKenAllFields));
        // Field 0 is the municipal code and field 2 the postcode; field 6 names the prefecture,
        // fields 4 and 7 the municipality, and fields 5 and 8 give the area's reading and name.
        if (!isDigits(f.at(0), 5) || !isDigits(f.at(2), 7))
            return fail(error, where + QStringLiteral("no municipal code or postcode"));
        const int kuno = f.at(0).toInt();
        const int kenno = prefectureNumber(f.at(6));
        if (kenno == 0)
            return fail(error, where + QStringLiteral("unknown prefecture ") + f.at(6));
        // Each municipality is added once, from its first line, in file order.
        if (!municipalitySeen.contains(kuno)) {
            municipalitySeen.insert(kuno);
            made.municipalities << Municipality{kenno, kuno, f.at(4), f.at(7)};
        }
        // A line with the same municipality and postcode while a remark is open continues the
        // name: A（B、 followed by C） becomes one area A（B、C）, added once and cleaned to A.
        if (open && pending.kuno == kuno && pending.postcode == f.at(2)) {
            pending.name += f.at(8);
            pendingReading += f.at(5);
        } else {
            // A remark still open when the code changes is added as it stands, and cleanedArea
            // cuts it at the bracket.
            if (open)
                addArea(pending, pendingReading);
            pending = District{kenno, kuno, QString(), f.at(2), f.at(8)};
            pendingReading = f.at(5);
        }
        open = remarkOpen(pending.name);
        if (!open)
            addArea(pending, pendingReading);
    }
    if (open)
        addArea(pending, pendingReading);
    made.districts = districts.take();
    rows = std::move(made);
    return true;
}

bool readKenAll(const QString &csvFile, PostalRows &rows, QString *error)
{
    QFile file(csvFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, csvFile + QStringLiteral(" cannot be read"));
    // The whole file is read at once and decoded with the system codec before parsing.
    return readKenAllText(decodeSystemText(file.readAll()), rows, error);
}

bool writeDictionary(const QString &file, const PostalRows &rows, const QString &source, QString *error)
{
    // Refused before any file or folder is made.
    if (rows.districts.isEmpty())
        return fail(error, QStringLiteral("no postcode to write"));
    const QFileInfo target(file);
    if (!QDir().mkpath(target.absolutePath()))
        return fail(error, target.absolutePath() + QStringLiteral(" cannot be made"));
    // The part file is hidden and sits in the target's own folder, so the rename stays on one file
    // system; the random 64-bit hex suffix makes it unlikely that two writers share one part file.
    const QString part = target.absolutePath() + QStringLiteral("/.") + target.fileName()
                         + QString::number(QRandomGenerator::global()->generate64(), 16) + QStringLiteral(".part");
    try {
        DbSession session;
        DbParams params;
        params.sqlitePath = part;
        params.scratchFile = true;
        QString message;
        // Thrown so that the catch below removes the part file, as it does for any other database
        // error.
        if (!session.open(params, &message))
            throw DatabaseError(message);
        schema::createPostalTables(session);
        session.runInTransaction([&] {
            session.exec(QStringLiteral("CREATE TABLE postal_info (source TEXT NOT NULL, made TEXT NOT NULL, "
                                        "districts INTEGER NOT NULL, format INTEGER NOT NULL) STRICT"));
            BulkInserter sigun(session, QStringLiteral("sigun_t"),
                               {QStringLiteral("kenno"), QStringLiteral("kuno"), QStringLiteral("kufurigana"),
                                QStringLiteral("kumei")});
            for (const Municipality &m : rows.municipalities)
                sigun.add({m.kenno, m.kuno, m.reading, m.name});
            sigun.flush();
            BulkInserter tiku(session, QStringLiteral("tiku_t"),
                              {QStringLiteral("kenno"), QStringLiteral("kuno"), QStringLiteral("tikufurigana"),
                               QStringLiteral("youbin"), QStringLiteral("tikumei")});
            for (const District &d : rows.districts)
                tiku.add({d.kenno, d.kuno, d.reading, d.postcode, d.name});
            tiku.flush();
            // postal_info keeps the source, the UTC time the file was made, the district count and
            // kFormat, which dictionaryInfo checks.
            session.exec(QStringLiteral("INSERT INTO postal_info (source, made, districts, format) VALUES (?, ?, ?, ?)"),
                         {source, QDateTime::currentDateTimeUtc().toString(Qt::ISODate), int(rows.districts.size()),
                          kFormat});
        });
        session.analyze();
        session.close();
    } catch (const DatabaseError &e) {
        QFile::remove(part);
        return fail(error, e.message());
    }
    // Read by every user of the computer; the data are public.
    QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The part file's data reach the disk before it can replace the target.
    flushToDisk(part, false);
    // A log left beside an older file must never be read into the new one.
    QFile::remove(target.absoluteFilePath() + QStringLiteral("-wal"));
    QFile::remove(target.absoluteFilePath() + QStringLiteral("-shm"));
    // rename replaces the target in one step, so a reader opens either the old file or the whole
    // new one.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(part);
        return fail(error, file + QStringLiteral(" cannot be written"));
    }
    // Flushing the folder makes the rename itself last.
    flushToDisk(target.absolutePath(), true);
    return true;
}

DictionaryInfo dictionaryInfo(const QString &file)
{
    // Every failure gives an empty DictionaryInfo: no file, a failed open, no postal_info, another
    // format, no districts or a database error.
    if (!QFileInfo(file).isFile())
        return {};
    DbSession session;
    DbParams params;
    params.sqlitePath = file;
    params.readOnly = true;
    if (!session.open(params))
        return {};
    try {
        if (!session.hasTable(QStringLiteral("postal_info")))
            return {};
        const auto row = session.firstRow(QStringLiteral("SELECT source, format FROM postal_info"));
        if (!row || row->value(1).toInt() != kFormat)
            return {};
        // Counted in tiku_t itself rather than taken from postal_info.
        const int districts = session.scalar(QStringLiteral("SELECT COUNT(*) FROM tiku_t")).toInt();
        if (districts == 0)
            return {};
        return {row->value(0).toString(), districts};
    } catch (const DatabaseError &) {
        return {};
    }
}

} // namespace quenlar::postal
