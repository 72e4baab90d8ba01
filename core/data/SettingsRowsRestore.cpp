// The settings rows' part in a restore: the computer rows it keeps, and
// how far the receipt numbers had gone.
#include "core/data/SettingsRows.h"

#include "core/data/InitialDatabase.h"

#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QHash>
#include <QSqlQuery>

namespace quenlar {

namespace {

const QString kTable = QStringLiteral("set_t");

// Values compared as the engine gave them; null apart from every value.
QString cell(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("\x01null") : value.toString();
}

// A computer row whose field definitions and widths are still those a
// fresh installation writes.
bool untouchedTemplate(const KeptComputerRows::Row &row, const QStringList &columns)
{
    const qsizetype definitions = columns.indexOf(QStringLiteral("memo1"));
    const qsizetype widths = columns.indexOf(QStringLiteral("memo2"));
    if (definitions < 0 || widths < 0)
        return false;
    const SeedTexts fresh = coreSeedTexts();
    return row.values.at(definitions).toString() == fresh.definitionText
        && row.values.at(widths).toString() == fresh.widthText;
}

} // namespace

void SettingsRows::lockForRestore()
{
    if (m_session.isPostgres() && m_session.transactionDepth() > 0)
        m_session.exec(QStringLiteral("LOCK TABLE set_t IN ACCESS EXCLUSIVE MODE"));
}

KeptComputerRows SettingsRows::computerRowsToKeep()
{
    KeptComputerRows kept;
    if (!m_session.hasTable(kTable))
        return kept;
    const TableDef *settingsTable = schema::findTable(kTable);
    kept.columns << settingsTable->key;
    for (const QString &column : m_session.columns(kTable))
        if (column != settingsTable->key && isPlainIdentifier(column))
            kept.columns << column;
    const qsizetype nameAt = kept.columns.indexOf(QStringLiteral("s"));
    if (nameAt < 0) {
        kept.columns.clear();
        return kept;
    }
    QSqlQuery rows = m_session.exec(QStringLiteral("SELECT ") + kept.columns.join(u',')
                                        + QStringLiteral(" FROM set_t WHERE key = ? ORDER BY idno"),
                                    {settingkey::Definition});
    while (rows.next()) {
        KeptComputerRows::Row row;
        for (qsizetype i = 0; i < kept.columns.size(); ++i)
            row.values << rows.value(int(i));
        row.idno = row.values.constFirst().toLongLong();
        row.name = row.values.at(nameAt).toString();
        kept.rows << row;
    }
    return kept;
}

void SettingsRows::putBackComputerRows(const KeptComputerRows &kept, qint64 keysGiven)
{
    if (kept.rows.isEmpty())
        return;
    using Row = KeptComputerRows::Row;
    DbSession &into = m_session;
    const QString &key = settingkey::Definition;
    // The live columns the restored table has (it may have gained the
    // backup's, never lost its own); the key stays first.
    const QStringList there = into.columns(kTable);
    QStringList columns;
    QList<qsizetype> from;
    for (qsizetype i = 0; i < kept.columns.size(); ++i)
        if (there.contains(kept.columns.at(i))) {
            columns << kept.columns.at(i);
            from << i;
        }
    const auto keptValues = [&](const Row &row) {
        QVariantList values;
        for (const qsizetype i : from)
            values << row.values.at(i);
        return values;
    };

    // The backup's rows of each kept computer give way, unless they are
    // the live rows already (a restore onto the installation that made it).
    QStringList names;
    for (const Row &row : kept.rows)
        if (!names.contains(row.name))
            names << row.name;
    QList<const Row *> toInsert;
    QHash<const Row *, QPair<QVariant, QVariant>> templateTaken;
    for (const QString &name : names) {
        QList<const Row *> ofName;
        for (const Row &row : kept.rows)
            if (row.name == name)
                ofName << &row;
        QSqlQuery restored = into.exec(QStringLiteral("SELECT ") + columns.join(u',')
                                           + QStringLiteral(" FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                                       {key, name});
        qsizetype at = 0;
        bool same = true;
        while (same && restored.next()) {
            if (at >= ofName.size()) {
                same = false;
                break;
            }
            const QVariantList values = keptValues(*ofName.at(at++));
            for (qsizetype c = 0; c < values.size() && same; ++c)
                same = cell(restored.value(int(c))) == cell(values.at(c));
        }
        if (same && at == ofName.size())
            continue;
        // A computer set up after the backup was made still holds the fresh
        // installation's field definitions and widths: the practice's own,
        // as the backup has them, are what it works with from now on.
        if (const std::optional<QSqlRecord> backup =
                into.firstRow(QStringLiteral("SELECT memo1, memo2 FROM set_t WHERE key = ? AND s = ? ORDER BY idno"),
                              {key, name})) {
            for (const Row *row : std::as_const(ofName))
                if (untouchedTemplate(*row, kept.columns))
                    templateTaken.insert(row, {backup->value(0), backup->value(1)});
        }
        into.exec(QStringLiteral("DELETE FROM set_t WHERE key = ? AND s = ?"), {key, name});
        toInsert << ofName;
    }
    if (toInsert.isEmpty())
        return;

    // Keys for rows that have to move: after every key restored, kept or
    // given before.
    qint64 next = into.scalar(QStringLiteral("SELECT COALESCE(MAX(idno), 0) FROM set_t")).toLongLong();
    for (const Row &row : kept.rows)
        next = qMax(next, row.idno);
    next = qMax(next, keysGiven);
    ++next;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT INTO set_t (") + columns.join(u',') + QStringLiteral(") VALUES (")
                           + marks.join(u',') + u')';
    for (const Row *row : std::as_const(toInsert)) {
        qint64 idno = row->idno;
        if (const std::optional<QSqlRecord> holder =
                into.firstRow(QStringLiteral("SELECT key FROM set_t WHERE idno = ?"), {idno})) {
            // A computer only the backup has moves aside; any other
            // restored row keeps its key and the kept row moves.
            if (holder->value(0).toString() == key)
                into.exec(QStringLiteral("UPDATE set_t SET idno = ? WHERE idno = ?"), {next++, idno});
            else
                idno = next++;
        }
        QVariantList values = keptValues(*row);
        values[0] = idno;
        if (const auto taken = templateTaken.constFind(row); taken != templateTaken.constEnd()) {
            if (const qsizetype at = columns.indexOf(QStringLiteral("memo1")); at >= 0)
                values[at] = taken->first;
            if (const qsizetype at = columns.indexOf(QStringLiteral("memo2")); at >= 0)
                values[at] = taken->second;
        }
        into.exec(insert, values);
    }
}

qint64 SettingsRows::receiptNumberMark()
{
    if (!m_session.hasTable(kTable))
        return 0;
    return m_session
        .scalar(QStringLiteral("SELECT COALESCE(MAX(n), 0) FROM set_t WHERE key = ?"), {settingkey::ReceiptNumbers})
        .toLongLong();
}

qint64 SettingsRows::receiptNumbersGiven()
{
    qint64 given = receiptNumberMark();
    if (m_session.hasTable(QStringLiteral("sejyutu_t")))
        given = qMax(given, m_session.scalar(QStringLiteral("SELECT COALESCE(MAX(ryosyu), 0) FROM sejyutu_t"))
                                .toLongLong());
    return given;
}

void SettingsRows::keepReceiptNumbersGiven(qint64 given, qint64 keysGiven)
{
    if (given <= 0 || !m_session.hasTable(kTable) || given <= receiptNumberMark())
        return;
    const QString &key = settingkey::ReceiptNumbers;
    if (m_session.exec(QStringLiteral("UPDATE set_t SET n = ? WHERE key = ?"), {given, key}).numRowsAffected() > 0)
        return;
    const qint64 idno =
        qMax(m_session.scalar(QStringLiteral("SELECT COALESCE(MAX(idno), 0) FROM set_t")).toLongLong(), keysGiven) + 1;
    m_session.exec(QStringLiteral("INSERT INTO set_t (idno, key, n) VALUES (?, ?, ?)"), {idno, key, given});
}

} // namespace quenlar
