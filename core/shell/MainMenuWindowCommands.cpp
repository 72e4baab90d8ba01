// The main window's commands: its buttons, the items of its menus, the
// print settings and table names it keeps in its menus, and the version-up.

#include "core/shell/MainMenuWindow.h"

#include "core/data/AccountRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/DialogRequests.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/FormRequests.h"
#include "core/data/ListEditorRequest.h"
#include "core/data/ListSettings.h"
#include "core/data/RestoreRequest.h"
#include "core/data/PrintRequests.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/dialogs/InputDialog.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/shell/ClientVersionUp.h"
#include "core/shell/MainMenuLogic.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/RuntimeControls.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace quenlar {

namespace {

// A menu item's tag is the integer in its data. A null item gives 0, which matches no command.
int tagOf(const QAction *item)
{
    return item ? item->data().toInt() : 0;
}

} // namespace

void TAMinmenuF::Buttonclk(int n)
{
    // Button 99 is the end and skips the login check. Like every other button, though, it is
    // refused while not connected.
    if (n != 99 && refusedBeforeLogin())
        return;
    if (!kihon.connected) {
        tell(QStringLiteral("接続されていません。"), QString());
        return;
    }
    m_timer1.stop();
    if (n == 99) {
        close();
        return;
    }
    // For buttons 1, 2 and 6, polling timer 1 keeps running while their window is opened. For the
    // others, it stays stopped until the open returns.
    if (networked() && (n == 1 || n == 2 || n == 6))
        m_timer1.start();
    static const QHash<int, QString> kinds{{1, QStringLiteral("データ表")}, {2, QStringLiteral("予定")},
                                           {3, QStringLiteral("データ表2")}, {4, QStringLiteral("集計")},
                                           {5, QStringLiteral("抽出入力")}, {6, QStringLiteral("電話帳")}};
    // Buttons 2 and 4 open through the dispatcher. All others open by kind name, and an unknown
    // number gives an empty kind.
    if (n == 2)
        FormDispatcher::instance().open(AppointmentBookRequest{});
    else if (n == 4)
        FormDispatcher::instance().open(TotalsRequest{});
    else
        AD4->EtcFormOpen(kinds.value(n), QString());
    if (networked())
        m_timer1.start();
    FormActivate();
}

void TAMinmenuF::checkTag(QAction *item)
{
    // The tag is checked within the item's parent menu, so the items of that menu act as one radio
    // group.
    if (item && item->parent())
        CheckMenuItemByTag(qobject_cast<QMenu *>(item->parent()), tagOf(item));
}

void TAMinmenuF::saveSettings()
{
    // On success the kept text follows the new settings. On any exception, kihon and the menus go
    // back to the last text that was really stored, and the exception is passed on.
    try {
        SaveClientSettings(m_context.startup.computerSettingName);
        m_savedSettings = ClientSettingsText(kihon);
    } catch (...) {
        // Not saved: the record and the menu show what is really stored.
        ApplyClientSettingsText(kihon, m_savedSettings);
        applyMenuStates();
        // The version-up notice menu is set in applySiteSettings, not in applyMenuStates, so it is
        // checked again here.
        if (QMenu *notice = m_menus.value(QStringLiteral("cliantveruposiraseg")))
            CheckMenuItemByTag(notice, kihon.versionUpNotice ? 123 : 124);
        throw;
    }
}

void TAMinmenuF::etcClick(QAction *item)
{
    const int tag = tagOf(item);
    // The help, the check marks kept in memory and the end need no database.
    static const QList<int> withoutDatabase{5, 6, 101, 102, 999};
    if (!withoutDatabase.contains(tag) && refusedBeforeLogin())
        return;
    // Radio settings and toggled marks are handled before the switch, so none of their tags reach
    // it.
    if (chooseSetting(item, tag) || toggleSetting(item, tag))
        return;
    switch (tag) {
    case 4:
        AD4->Tangohensyu(QStringLiteral("tango"));
        FormActivate();
        break;
    case 5:
        ShellOpenWithParams(m_context.startup.programFolder + u'/' + kihon.helpFileBaseName + QStringLiteral(".txt"), {});
        break;
    case 6:
        ShowTopicHelp(QString());
        // Settings changed while the help was open are read again.
        FormActivate();
        break;
    case 13:
        openWindow(QStringLiteral("抽出入力"), QString());
        break;
    case 20:
        openWindow(QStringLiteral("バックアップ"), QString());
        break;
    case 21:
        restoreFromAutomaticBackup();
        break;
    case 22:
        FormDispatcher::instance().open(RestoreRequest{});
        FormActivate();
        break;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
        // Tags 30 to 38 open totals 1 to 9; buildDataMenus makes only tags 30 to 32.
        FormDispatcher::instance().open(TotalsRequest{tag - 29});
        FormActivate();
        break;
    case 100:
        openPasswordSettings();
        break;
    case 110:
        chooseSharedFolder();
        break;
    case 111:
        cliantverup();
        break;
    case 112:
        typeSharedFolder();
        break;
    case 120:
        FormDispatcher::instance().open(DataPrintSettingsRequest{3});
        FormActivate();
        break;
    case 999:
        close();
        break;
    default:
        break;
    }
}

bool TAMinmenuF::chooseSetting(QAction *item, int tag)
{
    // Each case sets one field of kihon from which tag of its pair was clicked, for example 118
    // giving memo mode 1. Any other tag returns false so that etcClick goes on.
    switch (tag) {
    case 1:
    case 2:
        kihon.textShown = tag == 1;
        break;
    case 103:
    case 104:
        kihon.enlargedInput = tag == 103;
        break;
    case 113:
    case 114:
        kihon.noticeSpeech = tag == 113;
        break;
    case 115:
    case 116:
        kihon.receiptNumberShown = tag == 115;
        break;
    case 117:
    case 118:
    case 119:
        kihon.memoDisplayMode = tag - 117;
        break;
    case 121:
    case 122:
        kihon.weekdayWithDates = tag == 121;
        break;
    case 123:
    case 124:
        kihon.versionUpNotice = tag == 123;
        break;
    default:
        return false;
    }
    checkTag(item);
    // The check mark is set before the save. If the save throws, saveSettings puts both the mark
    // and the field back.
    saveSettings();
    return true;
}

// Toggled from the setting, not from the item: a click through the menu
// has already flipped the mark, a call from the code has not.
bool TAMinmenuF::toggleSetting(QAction *item, int tag)
{
    bool *setting = nullptr;
    switch (tag) {
    case 101:
        setting = &kihon.cellWidthMenu;
        break;
    case 102:
        setting = &kihon.printChangeMode;
        break;
    case 125:
        setting = &kihon.typingEcho;
        break;
    default:
        return false;
    }
    *setting = !*setting;
    item->setChecked(*setting);
    // The typing echo is stored at once; the other two marks are not.
    if (tag == 125)
        saveSettings();
    return true;
}

void TAMinmenuF::restoreFromAutomaticBackup()
{
    // Restoring needs a shared folder with at least one .bkp file in its AutoBackUp folder.
    // Otherwise only a message is given.
    const QDir autoFolder(AddTrailingBackslash(kihon.sharedFolder) + QStringLiteral("AutoBackUp"));
    if (kihon.sharedFolder.isEmpty() || autoFolder.entryList({QStringLiteral("*.bkp")}, QDir::Files).isEmpty()) {
        tell(QStringLiteral("自動バックアップファイルはありません"));
        return;
    }
    FormDispatcher::instance().open(RestoreRequest{.fromAutomaticBackups = true});
    FormActivate();
}

void TAMinmenuF::openPasswordSettings()
{
    // Mode 0 has only the startup password form. Every other mode guards the server settings with
    // the server row's s3 password.
    if (m_context.startup.mode == 0) {
        FormDispatcher::instance().open(quenlar::StartupPasswordRequest{});
        FormActivate();
        return;
    }
    const QString stored = settingsRows().firstText(settingkey::Server, QStringLiteral("s3"));
    bool accepted = false;
    // With no stored password, no question is asked and the server settings open directly.
    if (!stored.isEmpty()) {
        quenlar::SetNextPasswordVerifier(quenlar::VerifierForStoredPassword(stored));
        accepted = FormDispatcher::instance()
                       .open(quenlar::InputParams{.formCaption = QStringLiteral("サーバー設定パスワード"),
                                                  .labelCaption = QStringLiteral("サーバー設定パスワード"),
                                                  .type = QStringLiteral("パスワード"),
                                                  .controlW = 220})
                       .has_value();
    }
    // After a correct answer, HashClearServerPassword is called with the stored value before the
    // server settings open.
    if (accepted)
        HashClearServerPassword(m_context.session, stored);
    if (accepted || stored.isEmpty())
        openWindow(QStringLiteral("サーバー設定"), QString());
    else
        FormActivate();
}

void TAMinmenuF::chooseSharedFolder()
{
    QString folder = kihon.sharedFolder;
    // The chooser edits a copy. The folder changes only when one is chosen and the question is
    // confirmed.
    if (kyoyufolder(folder)
        && ask(QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしますか"))) {
        storeSharedFolder(folder);
    }
    FormActivate();
}

void TAMinmenuF::typeSharedFolder()
{
    const std::optional<QString> folder = FormDispatcher::instance().open(
        quenlar::InputParams{.formCaption = QStringLiteral("バージョンアップ用共有フォルダ"),
                             .labelCaption = QStringLiteral("バージョンアップ用共有フォルダ"),
                             .type = QStringLiteral("フォルダ設定"),
                             .data = kihon.sharedFolder,
                             .controlW = 400});
    // A cancelled answer, or text that is not an existing folder, is dropped without a message.
    if (folder && QFileInfo(*folder).isDir())
        storeSharedFolder(*folder);
    FormActivate();
}

void TAMinmenuF::storeSharedFolder(const QString &folder)
{
    // The folder is stored in memory and in the database, and shown in the verup2 item, before it
    // is announced.
    kihon.sharedFolder = folder;
    StoreSharedFolder(m_context.session, folder);
    m_actions.value(QStringLiteral("verup2"))->setText(QStringLiteral("共有　") + folder);
    tell(QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしました。"));
}

bool TAMinmenuF::kyoyufolder(QString &folder)
{
    return quenlar::AppContext::instance().fileChooser().chooseFolder(QStringLiteral("フォルダの指定"), folder);
}

void TAMinmenuF::SelectClick(QAction *item)
{
    if (refusedBeforeLogin())
        return;
    // The list editor of the item's selection list.
    quenlar::FormDispatcher::instance().open(
        quenlar::ListEditorRequest::forMenuItem(item->objectName(), tagOf(item), item->text()));
    // The main window becomes active again: the activation sequence runs.
    FormActivate();
    QPushButton *last = m_buttons.value(m_lastButton);
    quenlar::VoiceQueue::current().Voice((last ? last->text() : QString()) + QStringLiteral("の　確認"));
}

void TAMinmenuF::insatusetMenuAdd()
{
    QMenu *initial = m_menus.value(QStringLiteral("insatuadd"));
    // The item records under insatusetg are freed before the menus are cleared and rebuilt, so
    // records of removed items are not kept.
    FreeMenuItemRecords(m_menus.value(QStringLiteral("insatusetg")));
    initial->clear();
    const QString kinds = GetSectionValue(CommonPrintSettings, QStringLiteral("印刷種別"), QStringLiteral("名前"));
    // The kind names form a comma list in the 印刷種別 section. Each of the six direct items carries
    // id 0, so insatuClick gives it no stored parameter text.
    for (int i = 1; i <= 6; ++i) {
        QAction *item = initial->addAction(GetCommaItem(kinds, i));
        item->setObjectName(QStringLiteral("N_%1").arg(i));
        SetMenuItemRecord(item, TPMeisyoData{0, GetCommaItem(kinds, i), QString()});
        connect(item, &QAction::triggered, this, [this, item] { insatuClick(item); });
    }
    const QString letters = QStringLiteral("A,B,C,D,E");
    for (int j = 1; j <= 6; ++j) {
        QMenu *set = m_menus.value(QStringLiteral("set%1").arg(j));
        set->clear();
        const QString kind = GetCommaItem(kinds, j);
        const QList<PrintMenuEntry> rows = kind.isEmpty() ? QList<PrintMenuEntry>() : PrintSettingRows(kind);
        for (int k = 0; k < rows.size(); ++k) {
            QAction *item = set->addAction(rows.at(k).title);
            item->setObjectName(GetCommaItem(letters, j) + QStringLiteral("_%1").arg(k + 1));
            SetMenuItemRecord(item, TPMeisyoData{rows.at(k).idno, kind, rows.at(k).title});
            connect(item, &QAction::triggered, this, [this, item] { insatuClick(item); });
        }
        // A kind with no name or no setting rows leaves its submenu disabled.
        set->menuAction()->setEnabled(!rows.isEmpty());
    }
}

void TAMinmenuF::insatuClick(QAction *item)
{
    if (refusedBeforeLogin())
        return;
    const TPMeisyoData record = MenuItemRecord(item);
    PrintDesignRequest request;
    request.layout = PrintJobParameter{record.key, record.id, record.name};
    // record.key is the print kind, which selects both the stored parameters and the kind's block
    // of the common print settings.
    request.parameterText = record.id == 0 ? QString() : settingsRows().printSettingText(record.id);
    request.recordData = GetSectionBlock(CommonPrintSettings, record.key, QStringLiteral("<>"));
    // The menus are rebuilt only when the design was stored, so a new or renamed setting appears.
    if (FormDispatcher::instance().open(request) == WriteAnswer::Stored)
        insatusetMenuAdd();
    FormActivate();
}

void TAMinmenuF::formtitolmenuset()
{
    for (int n = 1; n <= 5; ++n) {
        const QString title = TeigiGdat[n].windowTitle;
        if (QAction *item = m_actions.value(QStringLiteral("titol%1").arg(n)))
            item->setText(title);
    }
    // Tables 4 and 5 also name buttons 2 and 6 and the data3 and N8 items, but only when their
    // title is not empty.
    if (!TeigiGdat[4].windowTitle.isEmpty()) {
        m_buttons.value(2)->setText(TeigiGdat[4].windowTitle);
        m_actions.value(QStringLiteral("data3"))->setText(TeigiGdat[4].windowTitle);
    }
    if (!TeigiGdat[5].windowTitle.isEmpty()) {
        m_buttons.value(6)->setText(TeigiGdat[5].windowTitle);
        m_actions.value(QStringLiteral("N8"))->setText(TeigiGdat[5].windowTitle);
    }
}

void TAMinmenuF::Formtitolhenkoclick(QAction *item)
{
    if (refusedBeforeLogin())
        return;
    // The item's tag is the table number. The new title, without line breaks and at most 16
    // characters, is kept under that number in the formtitol section of memo1.
    const int n = tagOf(item);
    const std::optional<QString> answer = FormDispatcher::instance().open(
                     quenlar::InputParams{.formCaption = QStringLiteral("表の名前変更"),
                                          .labelCaption = QString::number(n) + QStringLiteral("の変更"),
                                          .text = StripLineBreaks(item->text()),
                                          .type = QStringLiteral("文字"),
                                          .ime = true,
                                          .controlW = 200,
                                          .max = 16});
    if (answer) {
        const QString title = StripLineBreaks(*answer);
        item->setText(title);
        settingsRows().changeOwnText(QStringLiteral("memo1"), [&](QString memo1) {
            SetSectionValue(memo1, QStringLiteral("formtitol"), QString::number(n), title);
            return memo1;
        });
        TeigiGdat[n].windowTitle = title;
        // Unlike formtitolmenuset, an empty title is applied to the buttons here as well.
        if (n == 4) {
            m_buttons.value(2)->setText(title);
            m_actions.value(QStringLiteral("data3"))->setText(title);
        } else if (n == 5) {
            m_buttons.value(6)->setText(title);
            m_actions.value(QStringLiteral("N8"))->setText(title);
        }
    }
    FormActivate();
}

void TAMinmenuF::programverhyoji()
{
    const quenlar::VersionUpNotice notice = quenlar::checkSharedVersion(kihon.sharedFolder, kProgramVersion);
    // The verup3 item is enabled only while the notice says a newer version is ready, and the
    // message is spoken only then.
    m_actions.value(QStringLiteral("verup3"))->setEnabled(notice.enabled);
    if (notice.enabled)
        tell(notice.message);
}

void TAMinmenuF::cliantverup()
{
    // The shared folder is read from the server row, not from kihon.
    const QString shared = settingsRows().firstText(settingkey::Server, QStringLiteral("s2"));
    if (!ask(QStringLiteral("クライアントのバージョンアップをしますか")))
        return;
    quenlar::writeUpdaterIni(m_context.startup.programFolder, shared);
    // The updater is installed with the program; nothing is copied from the
    // shared folder to be run.
    const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/cliantverup");
    if (!quenlar::AppContext::instance().launcher().startDetached(updater, {QStringLiteral("--root"), quenlar::rootFolder()},
                                                                   m_context.startup.programFolder)) {
        tell(QStringLiteral("バージョンアップを開始できませんでした。"));
        return;
    }
    // close() goes through closeEvent, so the automatic backup runs before the window closes for
    // the update.
    close();
}

} // namespace quenlar
