#pragma once
// The settings rows the receipt windows read and write: the print layout a
// receipt is printed with, and the '印刷設定' row named "予約領収書" that
// holds the layout of the appointment receipts (MEMO1) and their defaults
// (MEMO2; older rows keep year and amount in S2). Every value is bound.

#include <QString>

namespace quenlar {

class DbSession;

class ReceiptQueries
{
public:
    explicit ReceiptQueries(DbSession &session);

    // MEMO1 of the print layout row (empty when there is none).
    QString layoutText(int idno);

    struct AppointmentLayout {
        bool found = false;
        int idno = 0;
        QString memo1;
        QString memo2;
        QString s2;
    };
    AppointmentLayout appointmentLayout();
    // MEMO2 := the defaults text, on the named row or a new one; one
    // transaction (throws "ロールバックしました:" after rolling back).
    void saveAppointmentDefaults(const QString &defaultsText);

private:
    DbSession &m_session;
};

} // namespace quenlar
