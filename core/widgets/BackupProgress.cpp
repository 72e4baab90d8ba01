/*
 * Keeps the operator informed and the database untouched while a backup runs on the GUI thread.
 * BackupProgressWindow paints its label and bar directly and asks BackupAnnouncer whether a figure
 * is worth speaking. EscapeWatch filters every application event through holdDuringLongWork, which
 * takes user input and timers and records Esc, and pressed() lets events turn at most every 50 ms.
 */
#include "core/widgets/BackupProgress.h"

#include "core/speech/Speech.h"
#include "core/speech/VoiceQueue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// A rising figure is spoken after this much silence even when it grew by less than the step.
constexpr qint64 kLongestQuietMs = 8000;
constexpr qint64 kLookGapMs = 50;

// Close is held as well, so no window can be closed while the work runs.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

// Filtering on the application routes every object's events through eventFilter; without an
// application nothing is filtered.
EscapeWatch::EscapeWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

EscapeWatch::~EscapeWatch()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// Once Esc is seen, returns at once; within 50 ms of the last look, returns the cached answer.
// Called at 0, 20 and 60 ms, it turns the events at 0 and 60 only.
bool EscapeWatch::pressed()
{
    if (m_pressed || !QCoreApplication::instance()
        || (m_sinceLook.isValid() && m_sinceLook.elapsed() < kLookGapMs))
        return m_pressed;
    m_sinceLook.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return m_pressed;
}

// Timers of a voice queue pass, so delayed announcements are still spoken; paint and other events
// return false and go through.
bool holdDuringLongWork(QObject *watched, QEvent *event, bool &escape)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        escape = true;
        return true;
    }
    if (isUserInput(type))
        return true;
    // A timer would run its window's work (a poll, a mailbox) on the
    // connection in the middle of this one; it fires again afterwards.
    if (type == QEvent::Timer)
        return !VoiceQueue::isQueueTimer(watched);
    return false;
}

bool EscapeWatch::eventFilter(QObject *watched, QEvent *event)
{
    return holdDuringLongWork(watched, event, m_pressed);
}

BackupAnnouncer::BackupAnnouncer(const QString &prefix, int step, qint64 gapMs)
    : m_prefix(prefix)
    , m_step(step)
    , m_gapMs(gapMs)
{
}

// With the defaults (step 10, gap 3000): 12% at 2000 ms gives nothing; 12% at 3500 ms is spoken;
// then 15% at 12000 ms is spoken too, since it is rising after 8500 ms of quiet. 100% is never
// spoken here.
std::optional<QString> BackupAnnouncer::progress(int percent, qint64 elapsedMs)
{
    const bool slowButMoving = percent > m_lastPercent && elapsedMs - m_lastMs >= kLongestQuietMs;
    if (percent >= 100
        || (!slowButMoving && (percent - m_lastPercent < m_step || elapsedMs - m_lastMs < m_gapMs)))
        return std::nullopt;
    m_lastPercent = percent;
    m_lastMs = elapsedMs;
    return m_prefix + QStringLiteral("%1パーセント").arg(percent);
}

BackupProgressWindow::BackupProgressWindow(const QString &caption, const QString &startText, QWidget *parent)
    : SpokenDialog(QStringLiteral("BackupProgressF"), QString(), parent)
    , m_startText(startText)
{
    setWindowTitle(caption);
    setModal(true);
    m_label = new QLabel(startText, this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setAccessibleName(caption + QStringLiteral("の進み具合"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    resize(360, 100);
}

void BackupProgressWindow::begin()
{
    // The announcer's elapsed time counts from here, so begin must come before setPercent.
    m_clock.start();
    show();
    raise();
    // Once, before the backup's first statement: the window is mapped and
    // painted. Keys wait until the work is done.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Spoken directly rather than through the voice queue, so it starts at once.
    Speak(m_startText);
}

void BackupProgressWindow::setPercent(int percent)
{
    m_bar->setValue(percent);
    // repaint() paints now, since no event loop turns between the work's statements.
    m_bar->repaint();
    if (const std::optional<QString> text = m_announcer.progress(percent, m_clock.elapsed()))
        Speak(*text);
}

void BackupProgressWindow::setText(const QString &text)
{
    m_label->setText(text);
    m_label->repaint();
    // Unlike the figures, every text is spoken.
    Speak(text);
}

int BackupProgressWindow::percent() const
{
    return m_bar->value();
}

} // namespace quenlar
