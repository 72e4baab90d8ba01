#pragma once
// The SQL of the itemised receipts: whether any listed patient has a
// treatment record in a period, and each patient's records of the period in
// date order with their amounts (num1 + num2 + num3, read as 64-bit
// integers, a missing amount counted as 0). Every value is bound.

#include "accounts/receipts/ItemisedReceipt.h"

#include <QList>

namespace quenlar {

class DbSession;

class ItemisedReceiptQueries
{
public:
    explicit ItemisedReceiptQueries(DbSession &session) : m_session(session) {}

    // True when one of the patients has a treatment record from..to (both included).
    bool anyTreatments(const QList<ItemisedPatient> &patients, int from, int to);
    // The records of one patient from..to by date, then by the order they were entered.
    QList<ItemisedLine> lines(int kkid, int from, int to);
    // Every patient in list order with its records and total; the treatment
    // texts come from the selection-list caches, which must be loaded.
    QList<ItemisedReceipt> receipts(const QList<ItemisedPatient> &patients, int from, int to);

private:
    DbSession &m_session;
};

} // namespace quenlar
