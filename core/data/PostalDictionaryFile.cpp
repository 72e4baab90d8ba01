/*
 * Finds the postal dictionary under the program folder and accepts it only when it opens read-only
 * and a query on its tiku_t table returns a row; every other outcome returns an empty string
 * instead of the path.
 */
#include "core/data/PostalDictionaryFile.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QFileInfo>

namespace quenlar {

QString usablePostalDictionary(const QString &programFolder)
{
    const QString file = schema::postalDatabasePath(programFolder);
    if (!QFileInfo(file).isFile())
        return QString();
    DbSession dictionary;
    DbParams params;
    params.sqlitePath = file;
    params.readOnly = true;
    if (!dictionary.open(params))
        return QString();
    try {
        // A file without the table is no dictionary: the query then fails.
        if (!dictionary.firstRow(QStringLiteral("SELECT 1 FROM tiku_t LIMIT 1")))
            return QString();
    } catch (const DatabaseError &) {
        return QString();
    }
    return file;
}

} // namespace quenlar
