#pragma once
// What a backup and its restore must leave alike: every lasting table's rows
// as texts, values normalised by kind so both engines read the same; and a
// file's permission bits.

#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QSqlQuery>
#include <QStringList>

#include <sys/stat.h>

namespace quenlar::test {

// Whether the mailboxes (set_t.s1) are compared: a restore made through the
// windows writes its notice into them.
enum class Mailboxes { Compared, LeftOut };

// Every lasting table's rows in a fixed order, one text a row.
inline QStringList dumpLastingTables(DbSession &s, Mailboxes mailboxes = Mailboxes::Compared)
{
    QStringList out;
    for (const TableDef &table : schema::lastingTables()) {
        QStringList columns;
        for (const ColumnDef &c : table.columns)
            columns << c.name;
        QSqlQuery q = s.exec(QStringLiteral("SELECT ") + columns.join(u',') + QStringLiteral(" FROM ") + table.name
                             + QStringLiteral(" ORDER BY ") + (table.key.isEmpty() ? columns.join(u',') : table.key));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < table.columns.size(); ++i) {
                const QVariant v = q.value(i);
                if (mailboxes == Mailboxes::LeftOut && table.name == u"set_t" && columns.at(i) == u"s1")
                    cells << QStringLiteral("<mailbox>");
                else if (v.isNull())
                    cells << QStringLiteral("<null>");
                else if (table.columns.at(i).kind == ColumnKind::Flag)
                    cells << (toBoolTolerant(v) ? QStringLiteral("T") : QStringLiteral("F"));
                else if (table.columns.at(i).kind == ColumnKind::Text)
                    cells << u'"' + v.toString() + u'"';
                else
                    cells << QString::number(v.toLongLong());
            }
            out << table.name + u':' + cells.join(u'|');
        }
    }
    return out;
}

// The file's permission bits; -1 when it cannot be read.
inline int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace quenlar::test
