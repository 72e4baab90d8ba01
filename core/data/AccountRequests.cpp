// The hand-over texts of the totals window and the period dialog.
#include "core/data/AccountRequests.h"

#include "core/helpers/ParamText.h"

namespace quenlar {

// The kind is parsed as it is, with no range check, so a value outside 1 to 3 is passed on
// unchanged.
TotalsRequest TotalsRequest::fromText(const QString &parameterText)
{
    return {StrToIntSafe(parameterText)};
}

QString ReceiptRequest::toText() const
{
    // Each field is escaped, so a comma inside it cannot split the list that fromText reads back
    // as items 1 to 3. layout and treatmentIds are not in the text.
    return escapeListValue(title) + u',' + escapeListValue(name) + u',' + escapeListValue(amount);
}

QString AppointmentReceiptRequest::toText() const
{
    QStringList list;
    // Only the name needs escaping; the date is a plain number after the ';'.
    for (const AppointmentReceiptItem &item : items)
        list << escapeListValue(item.name) + u';' + QString::number(item.date);
    return list.join(u',');
}

AppointmentReceiptRequest AppointmentReceiptRequest::fromText(const QString &parameterText)
{
    AppointmentReceiptRequest request;
    // An empty text gives no items; splitting it would otherwise give one item with an empty name.
    if (parameterText.isEmpty())
        return request;
    // Splitting on raw commas is sound because the names were escaped by toText.
    for (const QString &item : parameterText.split(u','))
        request.items << AppointmentReceiptItem{unescapeListValue(item.section(u';', 0, 0)),
                                                StrToIntSafe(item.section(u';', 1, 1))};
    return request;
}

ReceiptRequest ReceiptRequest::fromText(const QString &parameterText)
{
    ReceiptRequest request;
    request.title = unescapeListValue(GetCommaItem(parameterText, 1));
    request.name = unescapeListValue(GetCommaItem(parameterText, 2));
    request.amount = unescapeListValue(GetCommaItem(parameterText, 3));
    return request;
}

} // namespace quenlar
