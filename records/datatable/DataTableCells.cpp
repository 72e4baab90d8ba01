// Cell texts of the data table's grids.

#include "records/datatable/DataTableCells.h"

#include "core/data/SelectionLists.h"
#include "core/helpers/Dates.h"

namespace quenlar {

// Null is false and a real bool is taken as it is. Anything else is lower-cased text, so "T", "1"
// and "true" count as set while "f", "0" or "yes" do not.
bool flagValue(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().toLower();
    return text == u"true" || text == u"1" || text == u"t";
}

DataTableCellKind DataTableCellKindOf(const mmc &field)
{
    const QString &name = field.fieldName;
    // The code letter is compared in upper case. H is a flag, C is sorted by name, E, N and M are
    // sorted by name, and any other letter keeps the stored value.
    const QString code = field.controlCode.toUpper();
    if (code == u"H")
        return DataTableCellKind::Flag;
    if (code == u"C") {
        if (name.contains(QStringLiteral("slists")))
            return DataTableCellKind::Stored;
        if (name == u"mlistb")
            return DataTableCellKind::DetailItem;
        // Of the C fields only the named lists are looked up; any other C field shows empty.
        const bool idList = name.contains(QStringLiteral("slistn")) || name == u"tanto" || name == u"mlista";
        return idList ? DataTableCellKind::ListId : DataTableCellKind::Empty;
    }
    if (code != u"E" && code != u"N" && code != u"M")
        return DataTableCellKind::Stored;
    // Date names are tested before birthday1 and clist1, so a name holding timeline or hizuke is
    // always a date.
    if (name.contains(QStringLiteral("timeline")) || name.contains(QStringLiteral("hizuke")))
        return DataTableCellKind::Date;
    if (name == u"birthday1")
        return DataTableCellKind::Birthday;
    if (name == u"clist1")
        return DataTableCellKind::ListTexts;
    if (name.contains(QStringLiteral("snum")) || name.contains(QStringLiteral("sstr")))
        return DataTableCellKind::WithUnit;
    return DataTableCellKind::Stored;
}

QList<DataTableCellKind> DataTableCellKindsOf(const QList<mmc> &fields)
{
    QList<DataTableCellKind> kinds;
    kinds.reserve(fields.size());
    for (const mmc &field : fields)
        kinds << DataTableCellKindOf(field);
    return kinds;
}

QString DataTableCellText(const mmc &field, const QVariant &value, bool weekday, int mlistaOfRow, const QDate &today)
{
    return DataTableCellText(DataTableCellKindOf(field), field, value, weekday, mlistaOfRow, today);
}

QString DataTableCellText(DataTableCellKind kind, const mmc &field, const QVariant &value, bool weekday,
                          int mlistaOfRow, const QDate &today)
{
    // A null value becomes the empty string before the kind is applied, so the kinds that read a
    // number see 0.
    const QString stored = value.isNull() ? QString() : value.toString();
    switch (kind) {
    case DataTableCellKind::Stored:
        return stored;
    case DataTableCellKind::Flag:
        return flagValue(value) ? QStringLiteral("●") : QString();
    case DataTableCellKind::Empty:
        return QString();
    case DataTableCellKind::ListId:
        return GetEtcListText(field.fieldName, stored.toInt());
    case DataTableCellKind::DetailItem: {
        QString text;
        GetMlistbText(mlistaOfRow, stored.toInt(), text);
        return text;
    }
    case DataTableCellKind::Date: {
        const int ymd = stored.toInt();
        // Zero, a negative number or unreadable text (toInt gives 0) is shown as stored instead of
        // as a date.
        if (ymd <= 0)
            return stored;
        QString text = FormatYmd(ymd, QStringLiteral("/"));
        // The weekday is only added when formatting gave text.
        if (weekday && !text.isEmpty())
            text += u'(' + YmdWeekdayName(ymd) + u')';
        return text;
    }
    case DataTableCellKind::Birthday:
        // An invalid today, the default, leaves the date to BirthdayText's own overload.
        return today.isValid() ? BirthdayText(stored.toInt(), today) : BirthdayText(stored.toInt());
    case DataTableCellKind::ListTexts:
        return GetListTextsForIds(stored);
    case DataTableCellKind::WithUnit:
        // An empty number shows no lone unit.
        return stored.isEmpty() ? stored : stored + field.unit;
    }
    return stored;
}

} // namespace quenlar
