#include "core/shell/MainMenuWindow.h"

#include "core/data/AccountRequests.h"
#include "core/data/PrintRequests.h"
#include "core/data/ChangeNotices.h"
#include "core/data/FormRequests.h"
#include "core/helpers/SpokenWords.h"

#include "core/data/DataModule.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/HelpViewer.h"
#include "core/speech/Speech.h"
#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/SettingsRows.h"
#include "core/data/SettingsSnapshot.h"
#include "core/shell/AutoBackup.h"
#include "core/widgets/BackupProgress.h"
#include "core/dialogs/InputDialog.h"
#include "core/shell/ClientVersionUp.h"
#include "core/data/DefinitionFileCipher.h"
#include "core/data/FieldDefinitions.h"
#include "core/shell/GuardedApplication.h"
#include "core/shell/MainMenuLogic.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/data/ListEditorRequest.h"
#include "core/data/SelectionLists.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/SystemSettings.h"
#include "core/helpers/Dates.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"
#include "platform/Crypto.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/db/Schema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFocusEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace quenlar {

TAMinmenuF *AMinmenuF = nullptr;

namespace {

const QString &kCaption = words::Confirm;

quenlar::Dialogs &dialogs()
{
    return quenlar::AppContext::instance().dialogs();
}

int tagOf(const QAction *item)
{
    return item ? item->data().toInt() : 0;
}

bool networked()
{
    return DBSeti.mode == 1 || DBSeti.mode == 2;
}

} // namespace

TAMinmenuF::TAMinmenuF(const StartupTexts &texts, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("AMinmenuF"), QStringLiteral("メイン画面"), OkFlag::Keep, parent)
    , m_terminate([] { QCoreApplication::exit(kExitStartFailed); })
{
    buildButtons(texts);
    buildMenus(texts);
    m_timer1.setInterval(1000);
    m_timer2.setInterval(18000);
    m_timer3.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] { quenlar::runGuardedTick(&m_timer1, [this] { Timer1Timer(); }); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { quenlar::runGuardedTick(&m_timer2, [this] { Timer2Timer(); }); });
    connect(&m_timer3, &QTimer::timeout, this, [this] { quenlar::runGuarded([this] { Timer3Timer(); }); });
    // Back after a failed start: the activation goes on to the login.
    connect(&m_reconnector, &Reconnector::reconnected, this, [this] {
        if (!m_loginPassed)
            quenlar::runGuarded([this] { FormActivate(); });
    });
    restoreWindowGeometry();
    if (!AMinmenuF)
        AMinmenuF = this;
}

TAMinmenuF::~TAMinmenuF()
{
    if (AMinmenuF == this)
        AMinmenuF = nullptr;
}

// ---- construction ---------------------------------------------------------

void TAMinmenuF::buildButtons(const StartupTexts &texts)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *grid = new QGridLayout;
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(15);
    for (int n = 1; n <= 6; ++n) {
        auto *button = new QPushButton(texts.buttonCaptions.value(n - 1), central);
        button->setObjectName(QStringLiteral("Button%1").arg(n));
        button->setFont(font);
        button->setMinimumSize(160, 60);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, n] { Buttonclk(n); });
        grid->addWidget(button, (n - 1) / 3, (n - 1) % 3);
        m_buttons.insert(n, button);
    }
    auto *endButton = new QPushButton(QStringLiteral("終了"), central);
    endButton->setObjectName(QStringLiteral("Button99"));
    endButton->setFont(font);
    endButton->installEventFilter(this);
    connect(endButton, &QPushButton::clicked, this, [this] { Buttonclk(99); });
    m_buttons.insert(99, endButton);
    layout->addLayout(grid);
    layout->addWidget(endButton);
    m_label1 = new QLabel(texts.label1, central);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label2 = new QLabel(texts.label2, central);
    m_label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(m_label1);
    layout->addWidget(m_label2);
    setCentralWidget(central);
    // Tab order: Button1 … Button6, then Button99.
    for (int n = 1; n < 6; ++n)
        setTabOrder(m_buttons.value(n), m_buttons.value(n + 1));
    setTabOrder(m_buttons.value(6), endButton);
}

QAction *TAMinmenuF::addItem(QMenu *menu, const QString &name, const QString &caption, int tag,
                             void (TAMinmenuF::*handler)(QAction *))
{
    auto *item = menu->addAction(caption);
    item->setObjectName(name);
    item->setData(tag);
    if (handler)
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    if (!name.isEmpty())
        m_actions.insert(name, item);
    return item;
}

QMenu *TAMinmenuF::addSubmenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *submenu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    submenu->setObjectName(name);
    m_menus.insert(name, submenu);
    m_actions.insert(name, submenu->menuAction());
    return submenu;
}

void TAMinmenuF::buildMenus(const StartupTexts &texts)
{
    using H = void (TAMinmenuF::*)(QAction *);
    const H etc = &TAMinmenuF::etcClick;
    const H data3Click = nullptr;

    QMenu *file = addSubmenu(nullptr, QStringLiteral("file0"), QStringLiteral("ファイル(&F)"));
    addItem(file, QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 999, etc);

    QMenu *data = addSubmenu(nullptr, QStringLiteral("data0"), QStringLiteral("データ表(&E)"));
    const QStringList dataNames{"data1", "data3", "data2", "N6", "N7", "N8"};
    for (int n = 1; n <= 6; ++n) {
        QAction *item = addItem(data, dataNames.at(n - 1), texts.buttonCaptions.value(n - 1), n, data3Click);
        connect(item, &QAction::triggered, this, [this, n] { Buttonclk(n); });
    }
    m_actions.value(QStringLiteral("data3"))->setText(QStringLiteral("予約"));

    QMenu *extract = addSubmenu(nullptr, QStringLiteral("tyusyutu0"), QStringLiteral("抽出(&S)"));
    addItem(extract, QStringLiteral("tyusyutug"), QStringLiteral("データの詳細抽出(&E)"), 13, etc);

    addSubmenu(nullptr, QStringLiteral("syubetu0"), QStringLiteral("集計(&C)"));

    QMenu *settings = addSubmenu(nullptr, QStringLiteral("kankyo0"), QStringLiteral("環境設定(&M)"));
    addSubmenu(settings, QStringLiteral("selectset0"), QStringLiteral("選択設定(&S)"));
    addItem(settings, QStringLiteral("tangog"), QStringLiteral("単語編集(&T)"), 4, etc);
    QMenu *print = addSubmenu(settings, QStringLiteral("insatusetg"), QStringLiteral("印刷設定(&P)"));
    addSubmenu(print, QStringLiteral("insatuadd"), QStringLiteral("初期設定"));
    const QStringList setCaptions{"葉書設定", "タックシール設定", "封筒設定", "領収書設定", "明細付領収書設定", "帳票1"};
    for (int j = 1; j <= 6; ++j)
        addSubmenu(print, QStringLiteral("set%1").arg(j), setCaptions.at(j - 1));
    addItem(print, QStringLiteral("dataprintSetg"), QStringLiteral("データプリント印刷設定"), 120, etc);

    QMenu *backup = addSubmenu(settings, QStringLiteral("menteg"), QStringLiteral("バックアップ・復元(&B)"));
    backup->menuAction()->setEnabled(false); // until the activation has seen the data folder and the mode
    addItem(backup, QStringLiteral("N3"), QStringLiteral("バックアップ"), 20, etc);
    addItem(backup, QStringLiteral("fukugen1g"), QStringLiteral("自動バックアップから復元"), 21, etc);
    addItem(backup, QStringLiteral("fukugen2g"), QStringLiteral("手動バックアップから復元"), 22, etc);
    QAction *password = addItem(settings, QStringLiteral("passwordset0"), QStringLiteral("起動パスワード設定(&P)"), 100, etc);
    if (!texts.passwordset0Caption.isEmpty()) {
        password->setText(texts.passwordset0Caption);
        password->setVisible(texts.passwordset0Visible);
    }

    const auto addChoice = [&](const QString &name, const QString &caption,
                               const QList<QPair<QString, int>> &items) {
        QMenu *submenu = addSubmenu(settings, name, caption);
        for (const auto &item : items)
            addItem(submenu, QString(), item.first, item.second, etc)->setCheckable(true);
        return submenu;
    };
    QMenu *memo = addChoice(QStringLiteral("memo0g"), QStringLiteral("拡大メモ"),
                            {{QStringLiteral("使用しない"), 117}, {QStringLiteral("使用する"), 118}});
    addItem(memo, QStringLiteral("memo3g"), QStringLiteral("マイエディットを使用"), 119, etc)->setCheckable(true);
    addChoice(QStringLiteral("N1"), QStringLiteral("データ表文字表示"),
              {{QStringLiteral("普通に表示"), 1}, {QStringLiteral("隠して表示(音声のみ)"), 2}});
    addChoice(QStringLiteral("henkomsg"), QStringLiteral("他のパソコンの変更時のメッセージ"),
              {{QStringLiteral("知らせる"), 113}, {QStringLiteral("知らせない"), 114}});
    addChoice(QStringLiteral("sejyutu_ryosyuNohyoji"), QStringLiteral("データ表の施術の領収NO表示"),
              {{QStringLiteral("する"), 115}, {QStringLiteral("しない"), 116}});
    addChoice(QStringLiteral("inputkakudaig"), QStringLiteral("抽出・データ入力拡大"),
              {{QStringLiteral("はい"), 103}, {QStringLiteral("いいえ"), 104}});
    addChoice(QStringLiteral("hizukeyobi0"), QStringLiteral("日付表示に曜日をつける"),
              {{QStringLiteral("つける"), 121}, {QStringLiteral("つけない"), 122}});
    addItem(settings, QStringLiteral("nyuryokuyomig"), QStringLiteral("入力文字読み上げ"), 125, etc)->setCheckable(true);
    QMenu *titles = addSubmenu(settings, QStringLiteral("formtitolg"), QStringLiteral("表の名前変更"));
    for (int n = 1; n <= 5; ++n)
        addItem(titles, QStringLiteral("titol%1").arg(n), QString::number(n), n, &TAMinmenuF::Formtitolhenkoclick);

    QMenu *user = addSubmenu(nullptr, QStringLiteral("info0"), QStringLiteral("使用者"));
    addItem(user, QStringLiteral("Verinfo"), texts.verinfoCaption, 0, nullptr);
    QMenu *verup = addSubmenu(user, QStringLiteral("verup0"), QStringLiteral("バージョンアップ用設定と実行"));
    addItem(verup, QStringLiteral("verup1"), QStringLiteral("バージョンアップ用共有フォルダ設定"), 110, etc)->setVisible(false);
    addItem(verup, QStringLiteral("verup4"), QStringLiteral("共有フォルダを直接入力"), 112, etc)->setVisible(false);
    addItem(verup, QStringLiteral("verup2"), QStringLiteral("共有フォルダ"), 0, nullptr);
    QAction *verup3 = addItem(verup, QStringLiteral("verup3"), QStringLiteral("クライアントバージョンアップ実行"), 111, etc);
    verup3->setVisible(false);
    verup3->setEnabled(false);
    QMenu *notice = addSubmenu(verup, QStringLiteral("cliantveruposiraseg"), QStringLiteral("クライアントバージョンアップお知らせ"));
    addItem(notice, QString(), QStringLiteral("する"), 123, etc)->setCheckable(true);
    addItem(notice, QString(), QStringLiteral("しない"), 124, etc)->setCheckable(true);
    notice->menuAction()->setVisible(false);
    addItem(user, QStringLiteral("pcnameg"), QStringLiteral("コンピュータ設定名"), 0, nullptr)->setVisible(false);
    addItem(user, QStringLiteral("nendog"), QStringLiteral("年度設定"), 0, nullptr)->setVisible(false);
    addItem(user, QStringLiteral("siyosyajohog"), texts.siyosyajohogCaption, 0, nullptr);
    addItem(user, QStringLiteral("help1"), QStringLiteral("ヘルプテキストファイルを開く(&M)"), 5, etc);
    QAction *help = addItem(user, QStringLiteral("help2"), QStringLiteral("ヘルプを開く(&H)"), 6, etc);
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *setup = addSubmenu(nullptr, QStringLiteral("settei0"), QStringLiteral("設定"));
    addItem(setup, QStringLiteral("cellwsetg"), QStringLiteral("セル幅の変更"), 101, etc)->setCheckable(true);
    QAction *printChange = addItem(setup, QStringLiteral("insatuheng"), QStringLiteral("印刷変更設定"), 102, etc);
    printChange->setCheckable(true);
    printChange->setVisible(false);
    addItem(setup, QStringLiteral("insatukakidasi"), QStringLiteral("印刷設定書出し"), 0, nullptr)->setVisible(false);
}

// ---- activation -----------------------------------------------------------

void TAMinmenuF::showEvent(QShowEvent *event)
{
    SpokenMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_buttons.value(1)->setFocus();
        QTimer::singleShot(0, this, [this] { quenlar::runGuarded([this] { FormActivate(); }); });
    }
}

void TAMinmenuF::requestTermination()
{
    m_terminationRequested = true;
    m_timer1.stop();
    m_timer2.stop();
    if (m_terminate)
        m_terminate();
}

void TAMinmenuF::openWindow(const QString &kind, const QString &parameters)
{
    AD4->EtcFormOpen(kind, parameters);
    // The main window becomes active again: the activation sequence runs.
    FormActivate();
}

void TAMinmenuF::FormActivate()
{
    if (m_activating || m_terminationRequested)
        return;
    m_activating = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_activating};
    runActivationSteps();
}

bool TAMinmenuF::runActivationSteps()
{
    kihon.quickExtractionActive = false;

    if (DBSeti.mode == 0 && !QFileInfo::exists(quenlar::schema::localDatabasePath(DBSeti.dataFolder))) {
        dialogs().message(QStringLiteral("データファイルがありません。"), kCaption);
        requestTermination();
        return false;
    }
    if (!AD4->Connect()) {
        // The timers retry the connection; the rest waits for it.
        m_reconnector.failed(quenlar::AppContext::instance().clock().now());
        startPollingTimers();
        return false;
    }
    m_reconnector.reset();
    if (DBSeti.mode == 1 && !SettingsRows::tableExists(AD4->session())) {
        dialogs().message(QStringLiteral("データファイルがありません。"), kCaption);
        requestTermination();
        return false;
    }

    // The settings rows are read once for the whole sequence: each read
    // would be a round trip to the server.
    quenlar::SettingsSnapshot settingsCopy(AD4->session(), DBSeti.computerSettingName);
    SettingsRows rows = SettingsRows::current();
    if (networked() && !rows.hasOwnRow()) {
        dialogs().message(QStringLiteral("データベースに設定されていません、インストールしてください。"), kCaption);
        requestTermination();
        return false;
    }
    if (DBSeti.mode == 2 && rows.ownRowStopped()) {
        dialogs().message(QStringLiteral("サーバー設定でこのパソコンは停止になっています。"), QString());
        requestTermination();
        return false;
    }

    m_actions.value(QStringLiteral("insatusetg"))->setEnabled(true);
    TeigiDataSet(QStringLiteral("12345"), SettingsRows::ownRowCondition(), QStringLiteral("memo1"),
                 {settingkey::Definition, DBSeti.computerSettingName});
    ConnectRecordKindTitles();
    buildDataMenus();
    CommonPrintSettings = rows.commonPrintSettings();
    insatusetMenuAdd();
    teigisyusei(DBSeti.programFolder, DBSeti.computerSettingName);
    LoadClientSettings();
    m_savedSettings = ClientSettingsText(kihon);
    applyMenuStates();
    SetSchemeColours();
    SetEnlargementLevel(kihon.enlargementLevel);
    applyFiscalLock();
    applySiteSettings();

    QStringList loginPasswords;
    QList<LoginUser> users;
    if (networked()) {
        kihon.startupPassword = rows.ownText(QStringLiteral("s3"));
        if (DBSeti.mode == 2 && kihon.startupPassword.isEmpty())
            users = userpasswordsyutoku();
    }
    const QString widths = rows.ownText(QStringLiteral("memo2"));
    kihon.inputWidthsText = QStringLiteral("[入力幅]\r\n") + GetSectionBlock(widths, QStringLiteral("入力用"), QStringLiteral("[]"));

    if (!m_loginStarted) {
        // The login belongs to the first activation that gets this far: a
        // password set later in the run is not asked for until the next
        // start, and a start without a connection still asks once it has one.
        m_loginStarted = true;
        bool anyUserPassword = false;
        for (const LoginUser &u : users)
            anyUserPassword = anyUserPassword || !u.password.isEmpty();
        // The list of users asks even when only some of them have passwords.
        if (!kihon.startupPassword.isEmpty() || (!users.isEmpty() && anyUserPassword)) {
            const QString type = kihon.startupPassword.isEmpty() ? QStringLiteral("ユーザーパスワード")
                                                                 : QStringLiteral("パスワード");
            quenlar::SetNextPasswordVerifier(kihon.startupPassword.isEmpty()
                                                 ? quenlar::VerifierForLoginUsers()
                                                 : quenlar::VerifierForStoredPassword(kihon.startupPassword));
            const QString caption = kihon.startupPassword.isEmpty() ? QStringLiteral("ユーザーパスワード")
                                                                    : QStringLiteral("起動パスワード");
            // The dialog waits on the operator while timers run.
            settingsCopy.end();
            const std::optional<QString> answer = FormDispatcher::instance().open(
                             quenlar::InputParams{.formCaption = caption,
                                                  .labelCaption = caption,
                                                  .type = type,
                                                  .keypress = QStringLiteral(
                                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                      ":*@.^\\_<>{}()[]=-+/|~0123456789")});
            if (!answer) {
                requestTermination();
                return false;
            }
            if (!kihon.startupPassword.isEmpty() && !quenlar::isPasswordHash(kihon.startupPassword)) {
                // Left in the clear by an old version: a hash from now on.
                if (networked())
                    HashClearStartupPassword(DBSeti.computerSettingName, kihon.startupPassword);
                else
                    SaveClientSettings(DBSeti.computerSettingName);
                kihon.startupPassword = quenlar::storedPasswordNoCase(kihon.startupPassword);
            }
            if (kihon.startupPassword.isEmpty()) {
                // The answer is the user's key: a user added while the
                // dialog waited shifts no one.
                if (const std::optional<LoginUser> u = loginUserByKey(StrToIntSafe(*answer))) {
                    loginSession.userNumber = u->number;
                    loginSession.userName = u->name;
                    m_actions.value(QStringLiteral("siyosyajohog"))
                        ->setText(QStringLiteral("使用者 クライアントユーザー ") + u->name);
                }
            }
        }
    }
    m_loginPassed = true;

    InsatuteigiSet(DBSeti.programFolder, DBSeti.mode);
    setWindowTitle(MainWindowCaption(DBSeti.productName, DBSeti.mode));
    const int ownIdno = rows.ownIdno();
    kihon.extractionWorkTable = quenlar::schema::extractionTableName(ownIdno);
    startPollingTimers();
    m_actions.value(QStringLiteral("pcnameg"))->setText(QStringLiteral("コンピュータ設定名 ") + kihon.clientName);
    versave();
    helpnamechk(QDir::currentPath());
    m_timer3.start();
    return true;
}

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

bool TAMinmenuF::refusedBeforeLogin()
{
    if (m_loginPassed)
        return false;
    dialogs().message(QStringLiteral("接続されていません。"), QString());
    return true;
}

void TAMinmenuF::buildDataMenus()
{
    // The selection lists of the record kinds, by the loaded definitions,
    // as the list windows build them.
    BuildSelectionSettingsMenu(m_menus.value(QStringLiteral("selectset0")), [this](QAction *item) { SelectClick(item); });
    // The totals by patient, item and staff member.
    QMenu *totals = m_menus.value(QStringLiteral("syubetu0"));
    totals->clear();
    const QStringList names = QStringLiteral("患者別,施術別,担当別").split(u',');
    for (int i = 0; i < names.size(); ++i)
        addItem(totals, QStringLiteral("S_%1").arg(i + 1), names.at(i), 30 + i, &TAMinmenuF::etcClick);
}

void TAMinmenuF::applyMenuStates()
{
    CheckMenuItemByTag(m_menus.value(QStringLiteral("N1")), kihon.textShown ? 1 : 2);
    // The server computer's database lives in the database server, not in
    // its data folder: only a local installation needs the folder.
    m_actions.value(QStringLiteral("menteg"))
        ->setEnabled(DBSeti.mode == 1 || (DBSeti.mode == 0 && QFileInfo(DBSeti.dataFolder).isDir()));
    m_actions.value(QStringLiteral("henkomsg"))->setVisible(networked());
    if (networked())
        CheckMenuItemByTag(m_menus.value(QStringLiteral("henkomsg")), kihon.noticeSpeech ? 113 : 114);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("sejyutu_ryosyuNohyoji")), kihon.receiptNumberShown ? 115 : 116);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("inputkakudaig")), kihon.enlargedInput ? 103 : 104);
    // The outside accessible editor is a setting of the installation.
    m_actions.value(QStringLiteral("memo3g"))->setEnabled(!SystemSetting(QStringLiteral("editor"), QString()).isEmpty());
    CheckMenuItemByTag(m_menus.value(QStringLiteral("memo0g")), 117 + kihon.memoDisplayMode);
    CheckMenuItemByTag(m_menus.value(QStringLiteral("hizukeyobi0")), kihon.weekdayWithDates ? 121 : 122);
    m_actions.value(QStringLiteral("verup1"))->setVisible(DBSeti.mode == 1);
    m_actions.value(QStringLiteral("verup4"))->setVisible(DBSeti.mode == 1);
    m_actions.value(QStringLiteral("cellwsetg"))->setChecked(kihon.cellWidthMenu);
    m_actions.value(QStringLiteral("insatuheng"))->setChecked(kihon.printChangeMode);
    m_actions.value(QStringLiteral("nyuryokuyomig"))->setChecked(kihon.typingEcho);
}

void TAMinmenuF::applyFiscalLock()
{
    AD4->nendojikokuset();
    QAction *item = m_actions.value(QStringLiteral("nendog"));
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
    const std::optional<QSqlRecord> sever = SettingsRows::current().firstRow(
        settingkey::Server, {QStringLiteral("s"), QStringLiteral("s2"), QStringLiteral("n1"), QStringLiteral("chk1")});
    kihon.sharedFolder = sever ? sever->value(QStringLiteral("s2")).toString() : QString();
    m_actions.value(QStringLiteral("verup2"))->setText(QStringLiteral("共有　") + kihon.sharedFolder);
    if (DBSeti.mode == 0 || DBSeti.mode == 1) {
        // What a killed backup left goes at the start, not only when the
        // next backup is made into the same folder.
        if (kihon.sharedFolder != m_leftoversRemovedFrom) {
            m_leftoversRemovedFrom = kihon.sharedFolder;
            quenlar::removeAutoBackupLeftovers(kihon.sharedFolder);
        }
        m_actions.value(QStringLiteral("verup1"))->setVisible(true);
        m_actions.value(QStringLiteral("verup4"))->setVisible(true);
        const int kept = sever ? sever->value(QStringLiteral("n1")).toInt() : 0;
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
    if (stored >= kProgramVersion)
        return;
    QString text = basicDefinitionText;
    SetSectionValue(text, QStringLiteral("更新"), QStringLiteral("ver"), QString::number(kProgramVersion));
    // The file that was read, in its own letter case, so no second file
    // appears beside it.
    const QString file = !basicDefinitionFile.isEmpty()
                             ? basicDefinitionFile
                             : quenlar::findFileNoCase(DBSeti.programFolder, kBasicDefinitionFileName);
    if (!EncryptTextToFile(text, DefinitionFileKey(), file))
        return;
    // Written once a run: the kept text now carries the version too.
    basicDefinitionText = text;
    SettingsRows::current().setOwnValue(QStringLiteral("n"), kProgramVersion);
}

// ---- buttons and menus ----------------------------------------------------

bool TAMinmenuF::eventFilter(QObject *watched, QEvent *event)
{
    // Once the program is closing, the focus coming back from the backup's
    // progress window is not news: the operator has just heard "終了".
    // The focus coming back as a menu closes is no news either: what the
    // menu opens speaks, and Esc says itself where the operator is.
    const bool fromMenu = event->type() == QEvent::FocusIn
        && (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason
            || static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason);
    if (event->type() == QEvent::FocusIn && !m_closing && !fromMenu) {
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
            if (it.value() == watched) {
                if (it.key() != 3)
                    m_lastButton = it.key();
                // The first focus says which window this is, once.
                QString words = it.value()->text();
                if (!m_captionSpoken) {
                    // The caption is known before the activation sets it.
                    m_captionSpoken = true;
                    words = MainWindowCaption(DBSeti.productName, DBSeti.mode).trimmed() + QStringLiteral("　") + words;
                }
                quenlar::VoiceQueue::current().Voice(words);
            }
        }
    }
    return SpokenMainWindow::eventFilter(watched, event);
}

void TAMinmenuF::Buttonclk(int n)
{
    if (n != 99 && refusedBeforeLogin())
        return;
    if (!kihon.connected) {
        dialogs().message(QStringLiteral("接続されていません。"), QString());
        return;
    }
    HandOverText.clear();
    ExchangeString.clear();
    m_timer1.stop();
    if (n == 99) {
        close();
        return;
    }
    kihon.handOverNumber = 0;
    if (networked() && (n == 1 || n == 2 || n == 6))
        m_timer1.start();
    static const QHash<int, QString> kinds{{1, QStringLiteral("データ表")}, {2, QStringLiteral("予定")},
                                           {3, QStringLiteral("データ表2")}, {4, QStringLiteral("集計")},
                                           {5, QStringLiteral("抽出入力")}, {6, QStringLiteral("電話帳")}};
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
    if (item && item->parent())
        CheckMenuItemByTag(qobject_cast<QMenu *>(item->parent()), tagOf(item));
}

void TAMinmenuF::saveSettings()
{
    try {
        SaveClientSettings(DBSeti.computerSettingName);
        m_savedSettings = ClientSettingsText(kihon);
    } catch (...) {
        // Not saved: the record and the menu show what is really stored.
        ApplyClientSettingsText(kihon, m_savedSettings);
        applyMenuStates();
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
    switch (tag) {
    case 1:
    case 2:
        checkTag(item);
        kihon.textShown = tag == 1;
        saveSettings();
        break;
    case 4:
        AD4->Tangohensyu(QStringLiteral("tango"));
        FormActivate();
        break;
    case 5:
        ShellOpenWithParams(DBSeti.programFolder + u'/' + kihon.helpFileBaseName + QStringLiteral(".txt"), {});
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
        kihon.handOverNumber = 0;
        openWindow(QStringLiteral("バックアップ"), QString());
        break;
    case 21: {
        kihon.handOverNumber = 1;
        const QDir autoFolder(AddTrailingBackslash(kihon.sharedFolder) + QStringLiteral("AutoBackUp"));
        if (kihon.sharedFolder.isEmpty() || autoFolder.entryList({QStringLiteral("*.bkp")}, QDir::Files).isEmpty()) {
            dialogs().message(QStringLiteral("自動バックアップファイルはありません"), kCaption);
            break;
        }
        openWindow(QStringLiteral("リストア"), QString());
        break;
    }
    case 22:
        kihon.handOverNumber = 2;
        openWindow(QStringLiteral("リストア"), QString());
        break;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
        FormDispatcher::instance().open(TotalsRequest{tag - 29});
        FormActivate();
        break;
    case 100:
        if (DBSeti.mode == 0) {
            openWindow(QStringLiteral("パスワード"), QString());
        } else {
            const QString stored = SettingsRows::current().firstText(settingkey::Server, QStringLiteral("s3"));
            bool accepted = false;
            if (!stored.isEmpty()) {
                quenlar::SetNextPasswordVerifier(quenlar::VerifierForStoredPassword(stored));
                accepted = FormDispatcher::instance()
                               .open(quenlar::InputParams{.formCaption = QStringLiteral("サーバー設定パスワード"),
                                                          .labelCaption = QStringLiteral("サーバー設定パスワード"),
                                                          .type = QStringLiteral("パスワード"),
                                                          .controlW = 220})
                               .has_value();
            }
            if (accepted)
                HashClearServerPassword(stored);
            if (accepted || stored.isEmpty())
                openWindow(QStringLiteral("サーバー設定"), QString());
            else
                FormActivate();
        }
        break;
    // Toggled from the setting, not from the item: a click through the menu
    // has already flipped the mark, a call from the code has not.
    case 101:
        kihon.cellWidthMenu = !kihon.cellWidthMenu;
        item->setChecked(kihon.cellWidthMenu);
        break;
    case 102:
        kihon.printChangeMode = !kihon.printChangeMode;
        item->setChecked(kihon.printChangeMode);
        break;
    case 103:
    case 104:
        checkTag(item);
        kihon.enlargedInput = tag == 103;
        saveSettings();
        break;
    case 110: {
        QString folder = kihon.sharedFolder;
        if (kyoyufolder(folder)
            && dialogs().question(QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしますか"),
                                  kCaption) == quenlar::DialogAnswer::Yes) {
            storeSharedFolder(folder);
        }
        FormActivate();
        break;
    }
    case 111:
        cliantverup();
        break;
    case 112: {
        const std::optional<QString> folder = FormDispatcher::instance().open(
            quenlar::InputParams{.formCaption = QStringLiteral("バージョンアップ用共有フォルダ"),
                                 .labelCaption = QStringLiteral("バージョンアップ用共有フォルダ"),
                                 .type = QStringLiteral("フォルダ設定"),
                                 .data = kihon.sharedFolder,
                                 .controlW = 400});
        if (folder && QFileInfo(*folder).isDir())
            storeSharedFolder(*folder);
        FormActivate();
        break;
    }
    case 113:
    case 114:
        checkTag(item);
        kihon.noticeSpeech = tag == 113;
        saveSettings();
        break;
    case 115:
    case 116:
        checkTag(item);
        kihon.receiptNumberShown = tag == 115;
        saveSettings();
        break;
    case 117:
    case 118:
    case 119:
        checkTag(item);
        kihon.memoDisplayMode = tag - 117;
        saveSettings();
        break;
    case 120:
        FormDispatcher::instance().open(DataPrintSettingsRequest{3});
        FormActivate();
        break;
    case 121:
    case 122:
        checkTag(item);
        kihon.weekdayWithDates = tag == 121;
        saveSettings();
        break;
    case 123:
    case 124:
        checkTag(item);
        kihon.versionUpNotice = tag == 123;
        saveSettings();
        break;
    case 125:
        kihon.typingEcho = !kihon.typingEcho;
        item->setChecked(kihon.typingEcho);
        saveSettings();
        break;
    case 999:
        close();
        break;
    default:
        break;
    }
}

void TAMinmenuF::storeSharedFolder(const QString &folder)
{
    kihon.sharedFolder = folder;
    StoreSharedFolder(folder);
    m_actions.value(QStringLiteral("verup2"))->setText(QStringLiteral("共有　") + folder);
    dialogs().message(QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしました。"), kCaption);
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
    const QString parameters = quenlar::ListEditorRequest::forMenuItem(item->objectName(), tagOf(item), item->text()).toText();
    openWindow(QStringLiteral("分類設定"), parameters);
    QPushButton *last = m_buttons.value(m_lastButton);
    quenlar::VoiceQueue::current().Voice((last ? last->text() : QString()) + QStringLiteral("の　確認"));
}

void TAMinmenuF::insatusetMenuAdd()
{
    QMenu *initial = m_menus.value(QStringLiteral("insatuadd"));
    FreeMenuItemRecords(m_menus.value(QStringLiteral("insatusetg")));
    initial->clear();
    const QString kinds = GetSectionValue(CommonPrintSettings, QStringLiteral("印刷種別"), QStringLiteral("名前"));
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
    request.parameterText = record.id == 0 ? QString() : SettingsRows::current().printSettingText(record.id);
    request.recordData = GetSectionBlock(CommonPrintSettings, record.key, QStringLiteral("<>"));
    PrintWindowSettings = CommonPrintSettings;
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
        SettingsRows::current().changeOwnText(QStringLiteral("memo1"), [&](QString memo1) {
            SetSectionValue(memo1, QStringLiteral("formtitol"), QString::number(n), title);
            return memo1;
        });
        TeigiGdat[n].windowTitle = title;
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

// ---- timers, version-up, close ---------------------------------------------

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
    AD4->readOwnMailbox(this, DBSeti.computerSettingName, [this](const BackgroundPoll::Outcome &read) {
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
    dialogs().message(QStringLiteral("切断されました。"), QString());
    if (running1)
        m_timer1.start();
    if (running2)
        m_timer2.start();
}

void TAMinmenuF::pollMailbox(const QString &s1)
{
    SettingsRows rows = SettingsRows::current();
    if (s1.isEmpty()) {
        m_lastNotice.clear();
        return;
    }
    const bool command = s1 == u"復元処理" || s1 == u"共有フォルダ設定" || (s1 == u"年度時刻設定" && DBSeti.mode == 2)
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
                dialogs().message(QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。"), kCaption);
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
        if (loginSession.userNumber > 0 && loginSession.userNumber != 9999) {
            if (const std::optional<LoginUser> u = loginUserByKey(loginSession.userNumber)) {
                loginSession.userName = u->name;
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
            AD4->session(), this,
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

void TAMinmenuF::programverhyoji()
{
    const quenlar::VersionUpNotice notice = quenlar::checkSharedVersion(kihon.sharedFolder, kProgramVersion);
    m_actions.value(QStringLiteral("verup3"))->setEnabled(notice.enabled);
    if (notice.enabled)
        dialogs().message(notice.message, kCaption);
}

void TAMinmenuF::cliantverup()
{
    const QString shared = SettingsRows::current().firstText(settingkey::Server, QStringLiteral("s2"));
    if (dialogs().question(QStringLiteral("クライアントのバージョンアップをしますか"), kCaption) != quenlar::DialogAnswer::Yes)
        return;
    quenlar::writeUpdaterIni(DBSeti.programFolder, shared);
    // The updater is installed with the program; nothing is copied from the
    // shared folder to be run.
    const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/cliantverup");
    if (!quenlar::AppContext::instance().launcher().startDetached(updater, {QStringLiteral("--root"), quenlar::rootFolder()},
                                                                   DBSeti.programFolder)) {
        dialogs().message(QStringLiteral("バージョンアップを開始できませんでした。"), kCaption);
        return;
    }
    close();
}

void TAMinmenuF::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    m_timer1.stop();
    m_timer2.stop();
    m_timer3.stop();
    saveWindowGeometry();
    if (!m_terminationRequested) {
        quenlar::AutoBackupRequest request;
        // A lost connection fails the backup aloud, never silently.
        request.connected = kihon.connected;
        request.mode = DBSeti.mode;
        request.automaticBackup = kihon.automaticBackup;
        request.changedInThisRun = kihon.changedInThisRun;
        request.sharedFolder = kihon.sharedFolder;
        request.productName = DBSeti.productName;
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
        const quenlar::AutoBackupResult result = quenlar::runAutoBackup(AD4->session(), request);
        progress.reset();
        if (!result.noticeParameters.isEmpty())
            AD4->EtcFormOpen(QStringLiteral("メッセージ"), result.noticeParameters);
        else if (!result.message.isEmpty())
            dialogs().message(result.message, QString());
    }
    event->accept();
}

void TAMinmenuF::restoreWindowGeometry()
{
    const quenlar::IniFile ini(GetProgramFolder() + QStringLiteral("form.ini"));
    const QString section = objectName();
    const int width = StrToIntSafe(ini.readString(section, QStringLiteral("Width")));
    const int height = StrToIntSafe(ini.readString(section, QStringLiteral("Height")));
    if (width <= 0 || height <= 0) {
        resize(560, 360);
        return;
    }
    QRect rect(StrToIntSafe(ini.readString(section, QStringLiteral("Left"))),
               StrToIntSafe(ini.readString(section, QStringLiteral("Top"))), width, height);
    // Fitted to the work area, so a window kept on a screen that is gone comes back.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        rect.setSize(rect.size().boundedTo(area.size()));
        if (!area.contains(rect))
            rect.moveTopLeft(area.topLeft());
    }
    setGeometry(rect);
}

void TAMinmenuF::saveWindowGeometry()
{
    quenlar::IniFile ini(GetProgramFolder() + QStringLiteral("form.ini"));
    const QString section = objectName();
    const QRect rect = geometry();
    ini.writeString(section, QStringLiteral("Left"), QString::number(rect.left()));
    ini.writeString(section, QStringLiteral("Top"), QString::number(rect.top()));
    ini.writeString(section, QStringLiteral("Width"), QString::number(rect.width()));
    ini.writeString(section, QStringLiteral("Height"), QString::number(rect.height()));
    ini.save();
}

} // namespace quenlar
