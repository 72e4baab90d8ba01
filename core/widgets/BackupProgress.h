#pragma once
// The progress window of a backup or a restore (the automatic backup at
// close, the backup and restore windows), and what it says.
//
// The work runs on the GUI thread, so the window is painted directly at
// each figure: no event loop turns while one of the work's statements runs.
// The operator hears the start at once and then the figure now and then:
// only when it grew by ten since the last one spoken and three seconds went
// by, so short work is not talked over and the notice that follows is
// heard whole; a figure that grows more slowly is said after eight seconds,
// so a long work is never silent for ten.

#include "core/widgets/SpokenWindow.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;

namespace quenlar {

class BackupAnnouncer
{
public:
    // prefix goes before the figure ("抽出中 40パーセント"); step and gapMs
    // are how much it must grow and how long to wait between two figures.
    explicit BackupAnnouncer(const QString &prefix = QString(), int step = 10, qint64 gapMs = 3000);

    // The text to speak for the figure after elapsedMs since the start, or
    // nothing when it is too soon or too little.
    std::optional<QString> progress(int percent, qint64 elapsedMs);

private:
    QString m_prefix;
    int m_step = 10;
    qint64 m_gapMs = 3000;
    int m_lastPercent = 0;
    qint64 m_lastMs = 0;
};

// The event filter of a long work on the GUI thread: an Esc sets escape and
// is taken; other keys and clicks reach no window and timers wait (the voice
// queue aside), so nothing else touches the database connection in the
// middle of the work. True for an event taken.
bool holdDuringLongWork(QObject *watched, QEvent *event, bool &escape);

// Esc while a long work runs on the GUI thread, from the watch's making to
// its end: an Esc is caught wherever the events turn meanwhile; other keys
// and clicks reach no window and timers wait (the voice queue aside), so
// nothing else touches the database connection in the middle of the work.
class EscapeWatch : public QObject
{
public:
    EscapeWatch();
    ~EscapeWatch() override;

    // Whether Esc was pressed; the events turn (and the windows are
    // painted) every 50 ms at most.
    bool pressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_sinceLook;
    bool m_pressed = false;
};

class BackupProgressWindow : public SpokenDialog
{
public:
    // caption: the window's title; startText: shown and said at the start.
    BackupProgressWindow(const QString &caption, const QString &startText, QWidget *parent = nullptr);

    // The automatic backup's window.
    static QString autoBackupCaption() { return QStringLiteral("オートバックアップ"); }
    static QString autoBackupStartText() { return QStringLiteral("オートバックアップ中です。しばらくお待ちください。"); }

    // Shows the window and says that the work has started.
    void begin();
    void setPercent(int percent);
    // Shows and says what the work waits for now.
    void setText(const QString &text);
    int percent() const;

private:
    QString m_startText;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    BackupAnnouncer m_announcer;
    QElapsedTimer m_clock;
};

} // namespace quenlar
