// The main window's timers: the connection kept or won back, this
// computer's mailbox read, the date followed, the table names put in the
// menus after the start.

#include "core/shell/MainMenuWindow.h"

#include "core/data/ChangeNotices.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/LoginSession.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Dates.h"
#include "core/shell/GuardedApplication.h"
#include "core/shell/MainMenuLogic.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"

namespace quenlar {

void TAMinmenuF::Timer1Timer()
{
    if (!networked())
        return;
    if (!kihon.connected) {
        m_reconnector.tick(quenlar::AppContext::instance().clock().now());
        return;
    }
    if (m_mailboxReading)
        return;
    // The mailbox is read off the GUI thread; what it says is acted on here.
    m_mailboxReading = true;
    AD4->readOwnMailbox(this, m_context.startup.computerSettingName, [this](const BackgroundPoll::Outcome &read) {
        m_mailboxReading = false;
        quenlar::runGuardedTick(&m_timer1, [this, read] {
            if (!kihon.connected)
                return;
            if (!read.ok) {
                connectionLost();
                return;
            }
            try {
                pollMailbox(read.value.toString());
            } catch (const quenlar::DatabaseError &) {
                connectionLost();
            }
        });
    });
}

void TAMinmenuF::connectionLost()
{
    if (!AD4->noteConnectionLost())
        return;
    // One box, not one a second: the timers wait while it is shown.
    const bool running1 = m_timer1.isActive();
    const bool running2 = m_timer2.isActive();
    m_timer1.stop();
    m_timer2.stop();
    tell(QStringLiteral("切断されました。"), QString());
    if (running1)
        m_timer1.start();
    if (running2)
        m_timer2.start();
}

void TAMinmenuF::pollMailbox(const QString &s1)
{
    SettingsRows rows = settingsRows();
    if (s1.isEmpty()) {
        m_lastNotice.clear();
        return;
    }
    const bool command = s1 == u"復元処理" || s1 == u"共有フォルダ設定" || (s1 == u"年度時刻設定" && m_context.startup.mode == 2)
        || s1 == u"ユーザー設定";
    if (!command) {
        // Left for the data windows, which read and clear it.
        if (s1 != m_lastNotice)
            StopSpeech();
        m_lastNotice = s1;
        return;
    }
    StopSpeech();
    if (s1 == u"復元処理") {
        const bool wasActive = m_timer1.isActive();
        m_timer1.stop();
        struct Restart {
            QTimer &timer;
            bool on;
            ~Restart() { if (on) timer.start(); }
        } restart{m_timer1, wasActive};
        // Out of the mailbox before the box waits: an open list window polls
        // meanwhile and would show the same box a second time.
        rows.clearOwnMailboxIf(s1);
        if (!tellRestoreOnce([this] {
                tell(QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。"));
            }))
            return;
        SayThenWhereFocusIs(QStringLiteral("更新"));
        return;
    }
    if (s1 == u"共有フォルダ設定") {
        m_actions.value(QStringLiteral("verup2"))
            ->setText(QStringLiteral("共有　") + rows.firstText(settingkey::AuxDefinition, QStringLiteral("s1")));
    } else if (s1 == u"ユーザー設定") {
        // The logged-in user's name as the server settings left it.
        if (m_context.login.userNumber > 0 && m_context.login.userNumber != 9999) {
            if (const std::optional<LoginUser> u = loginUserByKey(m_context.session, m_context.login.userNumber)) {
                m_context.login.userName = u->name;
                m_actions.value(QStringLiteral("siyosyajohog"))
                    ->setText(QStringLiteral("使用者 クライアントユーザー ") + u->name);
            }
        }
    } else {
        applyFiscalLock();
    }
    // Each command is acted on as it is read, then taken out of the
    // mailbox (only when it is still the text read), so the same command
    // sent again is a new one.
    rows.clearOwnMailboxIf(s1);
}

void TAMinmenuF::Timer2Timer()
{
    if (kihon.connected && !m_checking) {
        // Checked cheaply off the GUI thread, the session keeping its state;
        // a server that does not answer is a lost connection, left to the
        // reconnection, which never blocks the window either.
        m_checking = true;
        AD4->polls().run(
            m_context.session, this,
            [](DbSession &session) {
                const bool alive = session.isPostgres() ? session.alive() : session.ensureOpen();
                if (!alive)
                    throw quenlar::DatabaseError(QStringLiteral("接続されていません。"));
                return QVariant(true);
            },
            [this](const BackgroundPoll::Outcome &check) {
                m_checking = false;
                if (!check.ok && kihon.connected)
                    quenlar::runGuarded([this] { connectionLost(); });
            });
    } else if (!kihon.connected) {
        m_reconnector.tick(quenlar::AppContext::instance().clock().now());
    }
    const int today = DateToYmd(quenlar::AppContext::instance().clock().today());
    if (today != kihon.today)
        kihon.today = today;
}

void TAMinmenuF::Timer3Timer()
{
    m_timer3.stop();
    formtitolmenuset();
}

} // namespace quenlar
