// The main window's start and end of a run: the activation sequence up to
// the login, the menus it fills and sets, and the automatic backup at close.

#include "core/shell/MainMenuWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"
#include "core/data/ListSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/SettingsRows.h"
#include "core/data/SettingsSnapshot.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/InputDialog.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/shell/AutoBackup.h"
#include "core/shell/GuardedApplication.h"
#include "core/shell/MainMenuLogic.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/BackupProgress.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/AppContext.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/SystemSettings.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

#include <memory>

namespace quenlar {

// On the first show only, this focuses button 1 and queues the activation sequence on a zero-delay
// timer. FormActivate therefore runs through runGuarded once the event loop resumes, after the
// window is on screen. A later show, such as after a minimise, starts nothing.
void TAMinmenuF::showEvent(QShowEvent *event)
{
    SpokenMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_buttons.value(1)->setFocus();
        QTimer::singleShot(0, this, [this] { quenlar::runGuarded([this] { FormActivate(); }); });
    }
}

// m_terminationRequested makes FormActivate return at once and makes closeEvent skip the automatic
// backup. Stopping timers 1 and 2 keeps polling from going on after the end is decided. The
// m_terminate callback runs only when one has been set.
void TAMinmenuF::requestTermination()
{
    m_terminationRequested = true;
    m_timer1.stop();
    m_timer2.stop();
    if (m_terminate)
        m_terminate();
}

// Shared by the menu commands that open a window by kind name. Each such command passes its kind
// name and an empty parameter text.
void TAMinmenuF::openWindow(const QString &kind, const QString &parameters)
{
    AD4->EtcFormOpen(kind, parameters);
    // The main window becomes active again: the activation sequence runs.
    FormActivate();
}

void TAMinmenuF::FormActivate()
{
    // This blocks re-entry while a sequence is already running, for example when a dialog opened
    // inside it makes the window active again. It also blocks any run at all once termination has
    // been requested.
    if (m_activating || m_terminationRequested)
        return;
    m_activating = true;
    // The flag is cleared by a destructor, so it also drops when runActivationSteps returns early
    // or throws. Without this, one failed run would block every later activation.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_activating};
    runActivationSteps();
}

// The steps run in a fixed order: connect, check the own row, apply the stored settings, log in,
// then finish. Each step can end the sequence with false, and the later steps are then skipped for
// this activation.
bool TAMinmenuF::runActivationSteps()
{
    // The connect step yields a stop only when the sequence must not go on. stopsHere shows its
    // message and decides between terminating and polling.
    if (stopsHere(m_activation.connect(*AD4, m_context.startup, m_reconnector)))
        return false;
    // The settings rows are read once for the whole sequence: each read
    // would be a round trip to the server.
    quenlar::SettingsSnapshot settingsCopy(m_context.session, m_context.startup.computerSettingName);
    SettingsRows rows(m_context.session, m_context.startup.computerSettingName);
    // The own row of this computer setting name must pass the check for the current mode before
    // any stored setting is applied.
    if (stopsHere(MainMenuActivation::checkOwnRow(rows, m_context.startup.mode)))
        return false;
    applyStoredSettings(rows);
    // The startup password is taken from the own row's s3 only in networked mode. Otherwise the
    // value already in kihon stays.
    if (networked())
        kihon.startupPassword = rows.ownText(QStringLiteral("s3"));
    kihon.inputWidthsText = inputWidthsFromMemo2(rows.ownText(QStringLiteral("memo2")));
    // login returns false only when the operator cancels the question, and termination has then
    // already been requested.
    if (!login(settingsCopy))
        return false;
    finishActivation(rows);
    return true;
}

// A return of true tells the caller to stop the sequence. A stop that does not terminate leaves
// the polling timers in their networked state, so a later tick can act again.
bool TAMinmenuF::stopsHere(const std::optional<ActivationStop> &stop)
{
    if (!stop)
        return false;
    if (!stop->message.isEmpty())
        tell(stop->message, stop->caption);
    if (stop->terminates)
        requestTermination();
    else
        startPollingTimers();
    return true;
}

// The order matters. CommonPrintSettings is set before insatusetMenuAdd reads it. The client
// settings are loaded before their text is kept and before the menus show them. applySiteSettings
// runs after applyMenuStates and makes verup1 and verup4 visible in mode 0 as well.
void TAMinmenuF::applyStoredSettings(SettingsRows &rows)
{
    m_actions.value(QStringLiteral("insatusetg"))->setEnabled(true);
    TeigiDataSet(QStringLiteral("12345"), SettingsRows::ownRowCondition(), QStringLiteral("memo1"),
                 {settingkey::Definition, m_context.startup.computerSettingName});
    ConnectRecordKindTitles();
    buildDataMenus();
    CommonPrintSettings = rows.commonPrintSettings();
    insatusetMenuAdd();
    teigisyusei(m_context.session, m_context.startup.programFolder, m_context.startup.computerSettingName, kihon);
    LoadClientSettings();
    // This text is what saveSettings restores into kihon when a save throws, so it must be taken
    // right after loading.
    m_savedSettings = ClientSettingsText(kihon);
    applyMenuStates();
    SetSchemeColours();
    SetEnlargementLevel(kihon.enlargementLevel);
    applyFiscalLock();
    applySiteSettings();
}

bool TAMinmenuF::login(quenlar::SettingsSnapshot &settingsCopy)
{
    const LoginQuestion question =
        m_activation.takeLoginQuestion(m_context.session, m_context.startup.mode, kihon.startupPassword);
    if (question.asked()) {
        // With byUsers the answer is checked against the login users. Otherwise it is checked
        // against the startup password read from the own row.
        quenlar::SetNextPasswordVerifier(question.byUsers ? quenlar::VerifierForLoginUsers()
                                                          : quenlar::VerifierForStoredPassword(kihon.startupPassword));
        // The dialog waits on the operator while timers run.
        settingsCopy.end();
        const std::optional<QString> answer = FormDispatcher::instance().open(
            quenlar::InputParams{.formCaption = question.caption,
                                 .labelCaption = question.caption,
                                 .type = question.type,
                                 .keypress = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                            ":*@.^\\_<>{}()[]=-+/|~0123456789")});
        // Cancelling the login question ends the program, not just this activation.
        if (!answer) {
            requestTermination();
            return false;
        }
        MainMenuActivation::keepStartupPasswordHashed(m_context.session, m_context.startup, kihon);
        // The answer is the user's key: a user added while the dialog
        // waited shifts no one.
        if (question.byUsers)
            showLoginUser(loginUserByKey(m_context.session, StrToIntSafe(*answer)));
    }
    // This is reached both when a question was answered and when none was asked.
    // refusedBeforeLogin depends on it.
    m_activation.passLogin();
    return true;
}

void TAMinmenuF::showLoginUser(const std::optional<LoginUser> &user)
{
    // An unknown user leaves the previous user number, name and menu text in place.
    if (!user)
        return;
    m_context.login.userNumber = user->number;
    m_context.login.userName = user->name;
    m_actions.value(QStringLiteral("siyosyajohog"))->setText(QStringLiteral("使用者 クライアントユーザー ") + user->name);
}

void TAMinmenuF::finishActivation(SettingsRows &rows)
{
    // A refusal is shown only as a message; the rest of the activation still runs.
    const QString refusal = m_activation.importPrintDefinition(m_context.session, m_context.startup);
    if (!refusal.isEmpty())
        tell(refusal);
    setWindowTitle(MainWindowCaption(m_context.startup.productName, m_context.startup.mode));
    // The extraction work table name is derived from the own row's id number, so each computer
    // setting gets its own table.
    kihon.extractionWorkTable = quenlar::schema::extractionTableName(rows.ownIdno());
    startPollingTimers();
    m_actions.value(QStringLiteral("pcnameg"))->setText(QStringLiteral("コンピュータ設定名 ") + kihon.clientName);
    versave();
    helpnamechk(QDir::currentPath());
    // Timer 3 is started last, once the version has been stored and the help names checked.
    m_timer3.start();
}

// Polling runs only in networked mode. In any other mode, both timers are stopped even if they
// were running.
void TAMinmenuF::startPollingTimers()
{
    if (networked()) {
        m_timer1.start();
        m_timer2.start();
    } else {
        m_timer1.stop();
        m_timer2.stop();
    }
}

// This returns false once passLogin has been called in this run. Before that, every command that
// calls it is refused with the same spoken message.
bool TAMinmenuF::refusedBeforeLogin()
{
    if (m_activation.loginPassed())
        return false;
    tell(QStringLiteral("接続されていません。"), QString());
    return true;
}

void TAMinmenuF::buildDataMenus()
{
    // The selection lists of the record kinds, by the loaded definitions,
    // as the list windows build them.
    BuildSelectionSettingsMenu(m_menus.value(QStringLiteral("selectset0")), [this](QAction *item) { SelectClick(item); });
    // The totals by patient, item and staff member.
    QMenu *totals = m_menus.value(QStringLiteral("syubetu0"));
    // The totals menu is cleared first because this runs on every activation; without it, the
    // items would pile up. For example, the second name, 施術別, becomes S_2 with tag 31, and
    // etcClick opens TotalsRequest{2} for it.
    totals->clear();
    const QStringList names = QStringLiteral("患者別,施術別,担当別").split(u',');
    for (int i = 0; i < names.size(); ++i)
        addItem(totals, QStringLiteral("S_%1").arg(i + 1), names.at(i), 30 + i, &TAMinmenuF::etcClick);
}

void TAMinmenuF::applyMenuStates()
{
    // Each pair of radio items is checked by tag, for example 1 when text is shown and 2 when it
    // is not. The memo mode 0 to 2 maps to tags 117 to 119.
    CheckMenuItemByTag(m_menus.value(QStringLiteral("N1")), kihon.textShown ? 1 : 2);
    // The server computer's database lives in the database server, not in
    // its data folder: only a local installation needs the folder.
    m_actions.value(QStringLiteral("menteg"))
        ->setEnabled(m_context.startup.mode == 1 || (m_context.startup.mode == 0 && QFileInfo(m_context.startup.dataFolder).isDir()));
    m_actions.value(QStringLiteral("henkomsg"))->setVisible(networked());
    if (networked())
        CheckMenuItemByTag(m_menus.value(QStringLiteral("henkomsg")), kihon.noticeSpeech ? 113 : 114);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("sejyutu_ryosyuNohyoji")), kihon.receiptNumberShown ? 115 : 116);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("inputkakudaig")), kihon.enlargedInput ? 103 : 104);
    // The outside accessible editor is a setting of the installation.
    m_actions.value(QStringLiteral("memo3g"))->setEnabled(!SystemSetting(QStringLiteral("editor"), QString()).isEmpty());
    CheckMenuItemByTag(m_menus.value(QStringLiteral("memo0g")), 117 + kihon.memoDisplayMode);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("hizukeyobi0")), kihon.weekdayWithDates ? 121 : 122);
    // These set verup1 and verup4 visible only in mode 1; applySiteSettings runs after this and
    // shows them in mode 0 too.
    m_actions.value(QStringLiteral("verup1"))->setVisible(m_context.startup.mode == 1);
    m_actions.value(QStringLiteral("verup4"))->setVisible(m_context.startup.mode == 1);
    m_actions.value(QStringLiteral("cellwsetg"))->setChecked(kihon.cellWidthMenu);
    m_actions.value(QStringLiteral("insatuheng"))->setChecked(kihon.printChangeMode);
    m_actions.value(QStringLiteral("nyuryokuyomig"))->setChecked(kihon.typingEcho);
}

void TAMinmenuF::applyFiscalLock()
{
    AD4->nendojikokuset();
    QAction *item = m_actions.value(QStringLiteral("nendog"));
    // fiscalLockFrom is compared as a yyyymmdd number: the item is visible only for dates after
    // 19000101. A value above 0 but not after that date still gets the text, but the item stays
    // hidden.
    item->setVisible(kihon.fiscalLockFrom > 19000101);
    if (kihon.fiscalLockFrom > 0) {
        item->setText(QStringLiteral("年度設定 ")
                      + (kihon.fiscalLockOn ? FormatYmd(kihon.fiscalLockFrom, QStringLiteral("年月日")) + QStringLiteral("～")
                                                  + FormatYmd(kihon.fiscalLockTo, QStringLiteral("年月日"))
                                            : QStringLiteral("しないに設定")));
    }
}

void TAMinmenuF::applySiteSettings()
{
    // The server row gives the backup name (s), the shared folder (s2), the number of backups kept
    // (n1) and the automatic backup flag (chk1). Without that row, the folder and name are empty,
    // 3 backups are kept and automatic backup is off.
    const std::optional<QSqlRecord> sever = settingsRows().firstRow(
        settingkey::Server, {QStringLiteral("s"), QStringLiteral("s2"), QStringLiteral("n1"), QStringLiteral("chk1")});
    kihon.sharedFolder = sever ? sever->value(QStringLiteral("s2")).toString() : QString();
    m_actions.value(QStringLiteral("verup2"))->setText(QStringLiteral("共有　") + kihon.sharedFolder);
    if (m_context.startup.mode == 0 || m_context.startup.mode == 1) {
        // What a killed backup left goes at the start, not only when the
        // next backup is made into the same folder.
        if (kihon.sharedFolder != m_leftoversRemovedFrom) {
            m_leftoversRemovedFrom = kihon.sharedFolder;
            quenlar::removeAutoBackupLeftovers(kihon.sharedFolder);
        }
        m_actions.value(QStringLiteral("verup1"))->setVisible(true);
        m_actions.value(QStringLiteral("verup4"))->setVisible(true);
        const int kept = sever ? sever->value(QStringLiteral("n1")).toInt() : 0;
        // A stored 0, or no row, means 3 backups are kept; a stored 5 keeps 5.
        kihon.backupsKept = kept == 0 ? 3 : kept;
        kihon.automaticBackup = sever && quenlar::toBoolTolerant(sever->value(QStringLiteral("chk1")));
        kihon.backupName = sever ? sever->value(QStringLiteral("s")).toString() : QString();
    } else {
        m_actions.value(QStringLiteral("cliantveruposiraseg"))->setVisible(true);
        CheckMenuItemByTag(m_menus.value(QStringLiteral("cliantveruposiraseg")), kihon.versionUpNotice ? 123 : 124);
        m_actions.value(QStringLiteral("verup3"))->setVisible(true);
        if (kihon.versionUpNotice)
            programverhyoji();
    }
}

void TAMinmenuF::versave()
{
    const int stored = StrToIntSafe(GetSectionValue(basicDefinitionText, QStringLiteral("更新"), QStringLiteral("ver")));
    // A stored version at or above the program's version leaves the file and the row untouched.
    if (stored >= kProgramVersion)
        return;
    QString text = basicDefinitionText;
    SetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver"), QString::number(kProgramVersion));
    // The file that was read, in its own letter case, so no second file
    // appears beside it.
    const QString file = !basicDefinitionFile.isEmpty()
                             ? basicDefinitionFile
                             : quenlar::findFileNoCase(m_context.startup.programFolder, kBasicDefinitionFileName);
    // If the encrypted write fails, neither the kept text nor the row changes, so the next
    // activation tries again.
    if (!EncryptTextToFile(text, DefinitionFileKey(), file))
        return;
    // Written once a run: the kept text now carries the version too.
    basicDefinitionText = text;
    // The row's n value gets the program version only after the file has been written.
    settingsRows().setOwnValue(QStringLiteral("n"), kProgramVersion);
}

void TAMinmenuF::closeEvent(QCloseEvent *event)
{
    // All three timers stop before the backup, so no tick runs while the backup works.
    m_timer1.stop();
    m_timer2.stop();
    m_timer3.stop();
    saveWindowGeometry();
    // A close that follows requestTermination, such as a cancelled login or a failed start, makes
    // no backup.
    if (!m_terminationRequested) {
        quenlar::AutoBackupRequest request;
        // A lost connection fails the backup aloud, never silently.
        request.connected = kihon.connected;
        request.mode = m_context.startup.mode;
        request.automaticBackup = kihon.automaticBackup;
        request.changedInThisRun = kihon.changedInThisRun;
        request.sharedFolder = kihon.sharedFolder;
        request.productName = m_context.startup.productName;
        request.backupsKept = kihon.backupsKept;
        request.now = quenlar::AppContext::instance().clock().now();
        // The window comes up with the backup's first figure, so a close
        // without a backup shows nothing.
        std::unique_ptr<quenlar::BackupProgressWindow> progress;
        request.progress = [&](int percent) {
            if (!progress) {
                progress = std::make_unique<quenlar::BackupProgressWindow>(
                    quenlar::BackupProgressWindow::autoBackupCaption(),
                    quenlar::BackupProgressWindow::autoBackupStartText(), this);
                progress->begin();
            }
            progress->setPercent(percent);
        };
        const quenlar::AutoBackupResult result = quenlar::runAutoBackup(m_context.session, request);
        // The progress window, if one was made, is closed before the notice or message, so the two
        // never show together.
        progress.reset();
        if (result.notice)
            FormDispatcher::instance().open(*result.notice);
        else if (!result.message.isEmpty())
            tell(result.message, QString());
    }
    // The close is accepted in every case, whatever the backup result was.
    event->accept();
}

} // namespace quenlar
