#pragma once
// The progress window AutoBackupProgressWindow (caption "オートバックアップ")
// of the automatic backup at close, and what it says.
//
// The backup runs on the GUI thread while the main window closes, so the
// window is painted directly at each figure: no event loop turns while one
// of the backup's statements runs. The operator hears the start at once and then
// the figure now and then: only when it grew by ten since the last one
// spoken and three seconds went by, so a short backup is not talked over
// and the completion notice that follows is heard whole.

#include "core/widgets/SpokenWindow.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

class QLabel;
class QProgressBar;

namespace quenlar {

class AutoBackupAnnouncer
{
public:
    static QString startText();
    // The text to speak for the figure after elapsedMs since the start, or
    // nothing when it is too soon or too little.
    std::optional<QString> progress(int percent, qint64 elapsedMs);

private:
    int m_lastPercent = 0;
    qint64 m_lastMs = 0;
};

class AutoBackupProgressWindow : public SpokenDialog
{
public:
    explicit AutoBackupProgressWindow(QWidget *parent = nullptr);

    // Shows the window and says that the backup has started.
    void begin();
    void setPercent(int percent);
    int percent() const;

private:
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    AutoBackupAnnouncer m_announcer;
    QElapsedTimer m_clock;
};

} // namespace quenlar
