/*
 * Offers two buttons that decide how an appointment's treatment is posted: onto the current chief
 * complaint, or after adding a new one. Each click runs one posting call, answers true to the
 * caller only when that call succeeded, and closes the window either way; a button that takes
 * focus has its label spoken.
 */
#include "appointments/PostingChoiceWindow.h"

#include "appointments/AppointmentPosting.h"
#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlar {

TYoyakutenkibtnF::TYoyakutenkibtnF(int kkid, int karteid, int yoteiid, const QString &times, int date, QWidget *parent)
    : SpokenDialog(QStringLiteral("YoyakutenkibtnF"), QStringLiteral("予約の施術転記の選択"), parent)
{
    setWindowTitle(QStringLiteral("YoyakutenkibtnF"));
    m_kkid = kkid;
    m_karteid = karteid;
    m_yoteiid = yoteiid;
    m_times = times;
    m_date = date;
    // The button labels are built from the window titles of field definitions 2 and 3, so they
    // follow whatever those windows are called.
    const QString complaint = TeigiGdat[2].windowTitle;
    const QString treatment = TeigiGdat[3].windowTitle;
    btn1 = new QPushButton(QStringLiteral("現在の") + complaint + QStringLiteral("に") + treatment, this);
    btn2 = new QPushButton(complaint + QStringLiteral("に追加後") + treatment, this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn2->setObjectName(QStringLiteral("btn2"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(btn1);
    layout->addWidget(btn2);
    // Each button's accessible name is its label, autoDefault lets Enter press it, and the dialog
    // filters its events so its label is spoken on focus.
    for (QPushButton *b : {btn1, btn2}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(true);
        b->installEventFilter(this);
    }
    connect(btn1, &QPushButton::clicked, this, [this] { btn2Click(1); });
    connect(btn2, &QPushButton::clicked, this, [this] { btn2Click(2); });
    StopSpeech();
}

void TYoyakutenkibtnF::btn2Click(int tag)
{
    // Tag 1 posts onto the chief complaint this window was made with; any other tag adds a chief
    // complaint first, with times, and does not pass the karte id.
    const bool posted = tag == 1
        ? appointmentposting::addTreatment(m_kkid, m_karteid, m_yoteiid, m_times, m_date)
        : appointmentposting::addChiefComplaintThenTreatment(m_kkid, m_yoteiid, m_times, true, m_date);
    // A failed post sends no answer, yet the window still closes.
    if (posted)
        answerCaller(true);
    close();
}

bool TYoyakutenkibtnF::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus entering a push button is voiced; every event still goes on to SpokenDialog's own
    // filter.
    if (event->type() == QEvent::FocusIn)
        if (auto *button = qobject_cast<QPushButton *>(watched))
            VoiceQueue::current().Voice(button->text());
    return SpokenDialog::eventFilter(watched, event);
}

} // namespace quenlar
