// The hand-over texts of the totals window and the period dialog.
#include "core/data/AccountRequests.h"

#include "core/helpers/ParamText.h"

namespace quenlar {

TotalsRequest TotalsRequest::fromText(const QString &parameterText)
{
    return {StrToIntSafe(parameterText)};
}

QString ReceiptRequest::toText() const
{
    return escapeListValue(title) + u',' + escapeListValue(name) + u',' + escapeListValue(amount);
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
