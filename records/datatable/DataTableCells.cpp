// Cell texts of the data table's grids.

#include "records/datatable/DataTableCells.h"

#include "core/data/SelectionLists.h"
#include "core/helpers/Dates.h"

namespace quenlar {

bool flagValue(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().toLower();
    return text == u"true" || text == u"1" || text == u"t";
}

QString DataTableCellText(const mmc &field, const QVariant &value, bool weekday, int mlistaOfRow, const QDate &today)
{
    const QString &name = field.fieldName;
    const QString code = field.controlCode.toUpper();
    const QString stored = value.isNull() ? QString() : value.toString();
    if (code == u"H")
        return flagValue(value) ? QStringLiteral("●") : QString();
    if (code == u"C") {
        if (name.contains(QStringLiteral("slists")))
            return stored;
        const bool idList = name.contains(QStringLiteral("slistn")) || name == u"tanto" || name == u"mlista"
            || name == u"mlistb";
        if (!idList)
            return QString();
        const int id = stored.toInt();
        if (name == u"mlistb") {
            QString text;
            GetMlistbText(mlistaOfRow, id, text);
            return text;
        }
        return GetEtcListText(name, id);
    }
    if (code != u"E" && code != u"N" && code != u"M")
        return stored;
    if (name.contains(QStringLiteral("timeline")) || name.contains(QStringLiteral("hizuke"))) {
        const int ymd = stored.toInt();
        if (ymd <= 0)
            return stored;
        QString text = FormatYmd(ymd, QStringLiteral("/"));
        if (weekday && !text.isEmpty())
            text += u'(' + YmdWeekdayName(ymd) + u')';
        return text;
    }
    if (name == u"birthday1")
        return today.isValid() ? BirthdayText(stored.toInt(), today) : BirthdayText(stored.toInt());
    if (name == u"clist1")
        return GetListTextsForIds(stored);
    if (name.contains(QStringLiteral("snum")) || name.contains(QStringLiteral("sstr"))) {
        // An empty number shows no lone unit.
        return stored.isEmpty() ? stored : stored + field.unit;
    }
    return stored;
}

} // namespace quenlar
