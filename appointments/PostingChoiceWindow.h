#pragma once
// The posting choice TYoyakutenkibtnF (caption "YoyakutenkibtnF"): a
// treatment posted from an
// appointment goes to the latest chief complaint (btn1) or to a new chief
// complaint added first (btn2). Made for the patient, the chief complaint,
// the appointment, its times "start;end" and its day (which the posted
// records start at); it answers true to the call it was made in when the
// treatment was posted.

#include "core/widgets/SpokenWindow.h"

class QPushButton;

namespace quenlar {

class TYoyakutenkibtnF : public SpokenDialog
{
    Q_OBJECT
public:
    TYoyakutenkibtnF(int kkid, int karteid, int yoteiid, const QString &times, int date, QWidget *parent = nullptr);
    void btn2Click(int tag);

    QPushButton *btn1 = nullptr;
    QPushButton *btn2 = nullptr;
    int kkid() const { return m_kkid; }
    int karteid() const { return m_karteid; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_kkid = 0;
    int m_karteid = 0;
    int m_yoteiid = 0;
    QString m_times;
    int m_date = 0;
};

} // namespace quenlar
