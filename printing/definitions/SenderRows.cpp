/*
 * Reads the sender rows for the print and its editors with every comma in names and texts turned
 * into "、". A sender's text is found by the name a block gives. An exact stored name is tried
 * first, then a name that only matches once its commas are converted.
 */
#include "printing/definitions/SenderRows.h"

#include "printing/definitions/PrintDefinition.h"

#include <QSqlRecord>

namespace quenlar {

QString SenderFreeName(const QString &name)
{
    return DefinitionFreeText(name);
}

QString SenderFreeMemo(const QString &memo)
{
    // Section and key names hold no comma: only the values change.
    return QString(memo).replace(u',', u'、');
}

QList<PrintSettingRow> SenderRowList(SettingsRows &rows)
{
    QList<PrintSettingRow> list = rows.senders();
    for (PrintSettingRow &row : list)
        row.name = SenderFreeName(row.name);
    return list;
}

QString SenderMemoByName(SettingsRows &rows, const QString &name)
{
    if (name.isEmpty())
        return QString();
    const QList<PrintSettingRow> stored = rows.senders();
    // An idno of 0 means no row has been found yet, so it decides both whether the second pass
    // runs and whether anything is returned. For a wanted name "A、B", a stored "A、B" is found in
    // the first loop, and a stored "A,B" only in the second.
    int idno = 0;
    for (const PrintSettingRow &row : stored) {
        if (row.name == name) {
            idno = row.idno;
            break;
        }
    }
    for (int i = 0; idno == 0 && i < stored.size(); ++i) {
        if (SenderFreeName(stored.at(i).name) == name)
            idno = stored.at(i).idno;
    }
    if (idno == 0)
        return QString();
    const auto row = rows.senderRow(idno);
    // The text returned is the row's second field with its commas converted. A row that cannot be
    // read gives an empty text.
    return row ? SenderFreeMemo(row->value(1).toString()) : QString();
}

} // namespace quenlar
