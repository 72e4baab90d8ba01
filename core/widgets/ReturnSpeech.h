#pragma once
// What a window that speaks its own focus says when it comes back in front.
// A command ending while the window it opened is still going says its words
// once this window is back, and the focus coming back then says nothing
// more; back with nothing said meanwhile, the control that has the focus is
// said. Without this the operator hears the command's words and then the
// control's, or the window is taken for a silent one.

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace quenlar {

class ReturnSpeech
{
public:
    explicit ReturnSpeech(QWidget *window) : m_window(window) {}

    // Says text now, or keeps it for the window's return while another
    // window is in front.
    void say(const QString &text);
    // The focus left for another window.
    void away();
    // The focus came back to control from another window: once the command
    // that opened that window has ended, the kept words, or enter(control)
    // when nothing was said since the window went away.
    void back(QWidget *control, std::function<void(QWidget *)> enter);

private:
    QWidget *m_window;
    bool m_spokeSinceAway = false;
    QString m_sayWhenBack;
};

} // namespace quenlar
