/*
 * Shows a small fixed-size notice whose only control is OK. The button and the single-shot timer
 * both lead to close, so whichever comes first ends the window.
 */
#include "core/dialogs/NoticeWindow.h"

#include "core/speech/Speech.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/speech/VoiceQueue.h"

#include <QKeyEvent>
#include <QPushButton>

namespace quenlar {

Tmsgf::Tmsgf(const NoticeRequest &request, QWidget *parent)
    : SpokenDialog(QStringLiteral("msgf"), QStringLiteral("メッセージ"), parent,
                   Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_params(request)
{
    setWindowTitle(m_params.title);
    setFixedSize(197, 115);
    paintColours(this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(60, 45, 75, 30);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);

    Timer1.setSingleShot(true);
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, &QWidget::close);
}

void Tmsgf::showEvent(QShowEvent *event)
{
    SpokenDialog::showEvent(event);
    Button1->setFocus();
    quenlar::VoiceQueue::current().Voice(m_params.title);
    // The isActive check keeps a second show from restarting a countdown already running; a zero
    // or negative interval starts no timer.
    if (m_params.interval > 0 && !Timer1.isActive())
        Timer1.start(m_params.interval);
}

} // namespace quenlar
