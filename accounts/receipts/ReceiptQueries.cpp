/*
 * Reads and writes the receipt settings rows through a new SettingsRows helper on each call, all
 * sharing the one DbSession the object holds by reference. The session must therefore outlive this
 * object.
 */
#include "accounts/receipts/ReceiptQueries.h"

#include "accounts/receipts/Receipt.h"
#include "core/data/SettingsRows.h"

namespace quenlar {

ReceiptQueries::ReceiptQueries(DbSession &session)
    : m_session(session)
{
}

QString ReceiptQueries::layoutText(int idno)
{
    // An idno of zero or below means the request names no layout, so no query is made. The empty
    // text then leads ReceiptPrintJob to report that there is no layout.
    if (idno <= 0)
        return QString();
    return SettingsRows(m_session).printSettingText(idno);
}

ReceiptQueries::AppointmentLayout ReceiptQueries::appointmentLayout()
{
    AppointmentLayout layout;
    // The column list fixes the positional reads below: idno at 0, memo1 at 1, memo2 at 2 and s2
    // at 3. Changing one order without the other swaps the fields.
    const auto row = SettingsRows(m_session).namedRow(
        settingkey::PrintSettings, receipt::AppointmentLayoutName,
        {QStringLiteral("idno"), QStringLiteral("memo1"), QStringLiteral("memo2"), QStringLiteral("s2")});
    // With no named row, found stays false and every field keeps its default.
    if (!row)
        return layout;
    layout.found = true;
    layout.idno = row->value(0).toInt();
    layout.memo1 = row->value(1).toString();
    layout.memo2 = row->value(2).toString();
    layout.s2 = row->value(3).toString();
    return layout;
}

void ReceiptQueries::saveAppointmentDefaults(const QString &defaultsText)
{
    // Only MEMO2 is written, so the layout in MEMO1 and any older S2 values are left untouched.
    SettingsRows(m_session).upsertNamed(settingkey::PrintSettings, receipt::AppointmentLayoutName,
                                        {QStringLiteral("memo2")}, {defaultsText});
}

} // namespace quenlar
