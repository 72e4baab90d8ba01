#pragma once
// The main window TAMinmenuF (caption the product name and the mode, see
// MainWindowCaption): six big buttons that open the main windows, the end
// button, and the main menu with this computer's settings, backup and
// restore, print settings, selection lists, version-up and help.
//
// Its activation sequence runs at start and each time a window opened from
// it has closed; it is guarded against re-entry. The timers keep the
// connection and read this computer's mailbox in the networked modes.

#include "core/data/Reconnector.h"
#include "core/data/WindowContext.h"
#include "core/shell/MainMenuLogic.h"
#include "core/shell/ProgramStart.h"
#include "core/widgets/SpokenWindow.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace quenlar {

class SettingsRows;
class SettingsSnapshot;

class TAMinmenuF : public SpokenMainWindow
{
    Q_OBJECT
public:
    TAMinmenuF(const StartupTexts &texts, const WindowContext &context, QWidget *parent = nullptr);
    ~TAMinmenuF() override;

    // The activation sequence. Safe to call again while it runs (ignored).
    void FormActivate() override;
    // What ends the program ("the program is asked to terminate"); tests
    // replace it. The default quits the event loop.
    void setTerminateHandler(std::function<void()> handler) { m_terminate = std::move(handler); }
    bool terminationRequested() const { return m_terminationRequested; }
    bool loginStarted() const { return m_activation.loginStarted(); }
    // True once an activation has reached and passed the login; until then
    // what needs the database or a logged-in user is refused.
    bool loginPassed() const { return m_activation.loginPassed(); }

    void Buttonclk(int n);
    void etcClick(QAction *item);
    void SelectClick(QAction *item);
    void insatuClick(QAction *item);
    void Formtitolhenkoclick(QAction *item);
    void insatusetMenuAdd();
    void formtitolmenuset();
    void versave();
    bool kyoyufolder(QString &folder);
    void cliantverup();
    void programverhyoji();

    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    QTimer &timer1() { return m_timer1; }
    QTimer &timer2() { return m_timer2; }
    QTimer &timer3() { return m_timer3; }
    Reconnector &reconnector() { return m_reconnector; }

    // The named controls, for the windows' own use and for tests.
    QAction *action(const QString &name) const { return m_actions.value(name); }
    QMenu *menu(const QString &name) const { return m_menus.value(name); }
    QPushButton *button(int tag) const { return m_buttons.value(tag); }
    int lastFocusedButton() const { return m_lastButton; }

protected:
    // The activation runs at start and after each window opened from here,
    // not when the operator comes back from another program.
    void windowActivated() override {}
    // The buttons and menus take their own keys (F1 is the help item's shortcut).
    bool keyDown(QWidget *, QKeyEvent *) override { return false; }
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the run is a server's or a client's: the timers then keep the
    // connection and read the mailbox.
    bool networked() const;
    // The settings rows of the session, with this computer's own row.
    SettingsRows settingsRows() const;
    void buildButtons(const StartupTexts &texts);
    void buildMenus(const StartupTexts &texts);
    QAction *addItem(QMenu *menu, const QString &name, const QString &caption, int tag,
                     void (TAMinmenuF::*handler)(QAction *));
    QMenu *addSubmenu(QMenu *parent, const QString &name, const QString &caption);
    void openWindow(const QString &kind, const QString &parameters);
    void requestTermination();
    bool runActivationSteps();
    // Tells where the activation stopped and ends the program or waits for
    // the connection; false when it goes on.
    bool stopsHere(const std::optional<ActivationStop> &stop);
    void applyStoredSettings(SettingsRows &rows);
    bool login(SettingsSnapshot &settingsCopy);
    void showLoginUser(const std::optional<LoginUser> &user);
    void finishActivation(SettingsRows &rows);
    void applyMenuStates();
    void applyFiscalLock();
    void pollMailbox(const QString &s1);
    // Says "切断されました。" when this window is the first to notice the loss.
    void connectionLost();
    void startPollingTimers();
    // Refuses (with the message) what needs the database before the login.
    bool refusedBeforeLogin();
    void applySiteSettings();
    void buildDataMenus();
    void checkTag(QAction *item);
    // The settings menus' items: a choice of one of a few values (stored),
    // a mark switched on and off. False when the tag is neither.
    bool chooseSetting(QAction *item, int tag);
    bool toggleSetting(QAction *item, int tag);
    void restoreFromAutomaticBackup();
    void openPasswordSettings();
    void chooseSharedFolder();
    void typeSharedFolder();
    void saveSettings();
    void storeSharedFolder(const QString &folder);
    void restoreWindowGeometry();
    void saveWindowGeometry();

    const WindowContext m_context;
    MainMenuActivation m_activation;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<int, QPushButton *> m_buttons;
    QLabel *m_label1 = nullptr;
    QLabel *m_label2 = nullptr;
    QTimer m_timer1;
    QTimer m_timer2;
    QTimer m_timer3;
    Reconnector m_reconnector;
    std::function<void()> m_terminate;
    bool m_activating = false;
    bool m_terminationRequested = false;
    bool m_shownOnce = false;
    bool m_captionSpoken = false;
    // The settings as last stored, put back when a save fails.
    QString m_savedSettings;
    // The notice left last in the mailbox for the data windows: speech is
    // stopped once for it, not at every tick.
    QString m_lastNotice;
    int m_lastButton = 1;
    // The shared folder whose backup leftovers this run has removed.
    QString m_leftoversRemovedFrom;
    // A read of the mailbox or a check of the connection still waiting on
    // the server: the ticks meanwhile start no other.
    bool m_mailboxReading = false;
    bool m_checking = false;
};

// The main window of the run (created by the program entry).
extern TAMinmenuF *AMinmenuF;

} // namespace quenlar
