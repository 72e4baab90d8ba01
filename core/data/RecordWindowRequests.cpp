/*
 * Writes the quick-extraction and data-table requests as parameter text and reads them back.
 */
#include "core/data/RecordWindowRequests.h"

namespace quenlar {

QString QuickExtractionRequest::toText() const
{
    return RecordRequest{.gindex = gindex, .date = date}.toText();
}

QuickExtractionRequest QuickExtractionRequest::fromText(const QString &parameterText)
{
    const RecordRequest request = RecordRequest::fromText(parameterText);
    return {request.gindex, request.date};
}

namespace {
const QString kFromAppointment = QStringLiteral("予定to患者");
}

QString DataTableRequest::toText() const
{
    // Example: patient 42 gives "42,予定to患者", while a zero or negative id gives empty text. The
    // quick-extraction fields never travel in the text.
    return patientId > 0 ? QString::number(patientId) + u',' + kFromAppointment : QString();
}

DataTableRequest DataTableRequest::fromText(const QString &parameterText)
{
    const QStringList items = parameterText.split(u',');
    // Any text whose second item is not the marker reads back as patient 0.
    return {items.value(1) == kFromAppointment ? items.value(0).toInt() : 0};
}

} // namespace quenlar
