/*
 * Reads the setup media and drives the setup's windows. readSetupMedia loads the definition text
 * and install.txt. The definition text is decrypted from the media's file or, failing that, built
 * in for the networked edition. TmainF looks up every definition key in its "定義" section. FormShow
 * picks an offer from what is installed and whether a database service is listed, asking through
 * Tsever_selectF when that decides nothing; showOffer fills the description and the button, and
 * btnclick runs the removal or installation and then closes. TSetupInputF asks single lines,
 * TForm1 shows the server's result, and RunSetupWindow prepares services and speech around the
 * window.
 */
#include "setup/SetupWindow.h"

#include "core/data/DefinitionFileCipher.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/shell/ProgramStart.h"
#include "core/speech/OperatorTalk.h"
#include "core/speech/Speech.h"
#include "core/speech/SpokenReadings.h"
#include "core/widgets/FocusTrace.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/QtTranslations.h"
#include "platform/TextCodec.h"
#include "platform/WidgetServices.h"
#include "platform/speech/SpeechBackends.h"
#include "setup/LocalInstallation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quenlar {

namespace {

// What the window says of an offer when the media bring no install.txt.
QString builtInDescription(int offer, const QString &productName)
{
    // Each offer has its fallback description; any other value gives an empty string, which leaves
    // the memo empty.
    switch (offer) {
    case kOfferServer:
        return QStringLiteral("このコンピュータをサーバーにします。データベースサーバー(PostgreSQL)に%1のデータベースと"
                              "接続用のユーザーを作り、接続パスワードを一度だけ表示します。")
            .arg(productName);
    case kOfferClient:
        return QStringLiteral("サーバーに接続するクライアントとしてインストールします。サーバー名と、"
                              "サーバー側のインストールで表示された接続パスワードを入力します。");
    case kOfferLocal:
        return QStringLiteral("このコンピュータだけで使う%1をインストールします。").arg(productName);
    case kOfferRemoval:
        return QStringLiteral("%1をこのコンピュータから削除します。データのフォルダは残します。").arg(productName);
    default:
        return QString();
    }
}

} // namespace

SetupMedia readSetupMedia(const QString &folder)
{
    SetupMedia media;
    media.folder = folder;
    const QString definition = findFileNoCase(folder, kBasicDefinitionFileName);
    // readable stays false unless DecryptFileToText sets it, so a missing file and one it reports
    // unreadable both end in the built-in definitions below.
    bool readable = false;
    if (QFileInfo(definition).isFile())
        media.definitionText = DecryptFileToText(DefinitionFileKey(), definition, &readable);
    // The networked edition's built-in definitions take the place of the media's, so every key
    // lookup still has a text to search.
    if (!readable)
        media.definitionText = NetworkEditionDefinitionText(QStringLiteral("quenlar"), programFolder(),
                                                            QStringLiteral("quenlar_practice"), QStringLiteral("quenlar"));
    // install.txt is optional; without it installText stays empty and showOffer falls back to
    // builtInDescription.
    const QString installText = findFileNoCase(folder, QStringLiteral("files/install.txt"));
    if (QFileInfo(installText).isFile())
        media.installText = readSystemTextFile(installText);
    return media;
}

// ---- TmainF ---------------------------------------------------------------

TmainF::TmainF(const SetupMedia &media, ServiceLister &services, QWidget *parent)
    : SpokenDialog(QStringLiteral("mainF"), QString(), parent)
    , m_media(media)
    , m_services(services)
{
    // Built from the definitions: product name, two blanks, the type, then "セットアップ"; a missing key
    // leaves its part empty.
    setWindowTitle(teigitostr(QStringLiteral("seihinname")) + QStringLiteral("  ") + teigitostr(QStringLiteral("タイプ"))
                   + QStringLiteral("セットアップ"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    // Read line by line with the arrows, as a text is.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Memo1->setAccessibleName(QStringLiteral("説明"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Button1 = new QPushButton(this);
    m_desktop = new QCheckBox(QStringLiteral("デスクトップ"), this);
    m_menu = new QCheckBox(QStringLiteral("スタートメニュー"), this);
    // Both shortcut boxes start checked and hidden; showOffer shows them for every offer but
    // removal.
    m_desktop->setChecked(true);
    m_menu->setChecked(true);
    m_desktop->hide();
    m_menu->hide();
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Button1);
    bottom->addWidget(m_desktop);
    bottom->addWidget(m_menu);
    bottom->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);
    resize(640, 420);
    connect(Button1, &QPushButton::clicked, this, &TmainF::btnclick);
}

// The media's login and database names, where they give them.
void TmainF::useNamesOfMedia(QString &role, QString &database) const
{
    // Each name is replaced only by a non-empty value, so the options' own defaults stand when the
    // definitions do not give one.
    if (!teigitostr(QStringLiteral("remoteuser")).isEmpty())
        role = teigitostr(QStringLiteral("remoteuser"));
    if (!teigitostr(QStringLiteral("remotedatabase")).isEmpty())
        database = teigitostr(QStringLiteral("remotedatabase"));
}

QString TmainF::teigitostr(const QString &key) const
{
    // A missing key gives an empty string, which callers such as useNamesOfMedia take as "not
    // given".
    return GetSectionValue(m_media.definitionText, QStringLiteral("定義"), key, QString());
}

bool TmainF::FormShow()
{
    OfferFacts facts;
    // chooseOffer decides from three facts: whether the product is installed in the program
    // folder, the edition type, and whether a database service is listed.
    facts.installed = programInstalledIn(programFolder(), teigitostr(QStringLiteral("proname")));
    facts.edition = teigitostr(QStringLiteral("タイプ"));
    facts.serverPresent = databaseServiceListed(m_services);
    m_offer = chooseOffer(facts);
    // kOfferNone means the facts decide nothing, so the operator picks server or client; a cancel
    // maps back to kOfferNone and FormShow returns false without showing the window.
    if (m_offer == kOfferNone) {
        Tsever_selectF choice;
        choice.exec();
        m_offer = offerForChoice(choice.answer());
    }
    if (m_offer == kOfferNone)
        return false;
    showOffer();
    return true;
}

void TmainF::showOffer()
{
    const QString product = teigitostr(QStringLiteral("seihinname"));
    const QString caption = offerCaption(m_offer, product);
    Button1->setText(caption);
    Button1->setAccessibleName(caption);
    const bool installing = m_offer != kOfferRemoval;
    m_desktop->setVisible(installing);
    m_menu->setVisible(installing);
    // The install.txt block is found by a section name made of the offer's edition word directly
    // followed by its caption; an empty block falls back to the built-in text.
    QString text = GetSectionBlock(m_media.installText, editionWordOf(m_offer) + caption, QStringLiteral("[]"));
    if (text.isEmpty())
        text = builtInDescription(m_offer, product);
    Memo1->setPlainText(text);
    Button1->setFocus();
    // Running speech is stopped first, then the title and the description are spoken as one text
    // joined by "。".
    StopSpeech();
    Speak(windowTitle() + QStringLiteral("。") + text);
}

ShortcutChoice TmainF::shortcutChoice() const
{
    ShortcutChoice choice;
    choice.desktop = m_desktop->isChecked();
    choice.menu = m_menu->isChecked();
    // m_folders is defaultShortcutFolders() unless setShortcutFolders replaced it before the
    // click.
    choice.folders = m_folders;
    return choice;
}

void TmainF::btnclick()
{
    // The window closes after every branch, also after None or an action the operator declined.
    switch (actionForOffer(m_offer)) {
    case SetupAction::Remove: removeInstallation(); break;
    case SetupAction::InstallLocal: installLocal(); break;
    case SetupAction::InstallServer: installServer(); break;
    case SetupAction::InstallClient: installClient(); break;
    case SetupAction::None: break;
    }
    close();
}

void TmainF::removeInstallation()
{
    // A "no" to the caption plus "しますか。" returns before anything is removed.
    if (!ask(Button1->text() + QStringLiteral("しますか。")))
        return;
    RemovalOptions options;
    options.shortcuts = shortcutChoice();
    tell(RemoveInstallation(options).message);
}

void TmainF::installLocal()
{
    if (!ask(Button1->text() + QStringLiteral("しますか。")))
        return;
    LocalInstallOptions options;
    options.productName = teigitostr(QStringLiteral("seihinname"));
    options.copyPrograms = true;
    options.mediaFolder = m_media.folder;
    const LocalInstallResult result = InstallLocal(options);
    tell(result.message);
    // Shortcuts are made only after a successful install, with the operator's desktop and menu
    // choices.
    if (result.ok) {
        const ShortcutChoice choice = shortcutChoice();
        ShortCutadddel(choice.folders, options.productName, QStringLiteral("quenlardesk"), true, choice.menu,
                       choice.desktop, programFolder());
    }
}

void TmainF::installServer()
{
    if (!ask(Button1->text() + QStringLiteral("しますか。")))
        return;
    ServerInstallOptions options;
    // The superuser login goes through the server's local socket folder as "postgres".
    options.admin.host = kDefaultServerSocketFolder;
    options.admin.user = QStringLiteral("postgres");
    options.productName = teigitostr(QStringLiteral("seihinname"));
    // Role and database keep ServerInstallOptions' defaults unless the definitions name them.
    useNamesOfMedia(options.role, options.database);
    options.mediaFolder = m_media.folder;
    options.shortcuts = shortcutChoice();
    options.services = &m_services;
    // Both callbacks put InstallServer's questions to the operator as yes/no dialogs.
    options.consentToInstallServer = [] {
        return ask(QStringLiteral("データベースサーバー(PostgreSQL)がインストールされていません。"
                                  "Debianのパッケージをインストールしますか。"));
    };
    options.consentToMakeCertificate = [] {
        return ask(QStringLiteral("データベースサーバーに証明書がありません。"
                                  "自己署名の証明書を作って、通信の暗号化(TLS)を有効にしますか。"));
    };
    // Debian's own cluster lets its superuser in only as the system user
    // "postgres": its steps go through the system's privilege prompt.
    options.runServerDatabaseStepsApart = runWithPrivilegePrompt;
    InstallResult result = InstallServer(options);
    // Second attempt: the operator types the password the steps showed; the install consent and
    // the privilege-prompt runner are cleared, so this pass neither offers the package again nor
    // reruns those steps.
    if (result.adminLoginFailed || result.rolePasswordNeeded) {
        // Run by hand as the message says, the steps show the practice's
        // password; a practice role that is there keeps its own.
        tell(result.message);
        TSetupInputF password(QStringLiteral("接続パスワード設定"), QStringLiteral("表示された接続パスワード"), true);
        // Cancelling the password ends the server install with no further message.
        if (password.exec() != QDialog::Accepted)
            return;
        options.rolePassword = password.answer();
        options.consentToInstallServer = nullptr;
        options.runServerDatabaseStepsApart = nullptr;
        result = InstallServer(options);
    }
    // A failure only tells its message; success puts the message into TForm1 for the operator to
    // read and close.
    if (!result.ok) {
        tell(result.message);
        return;
    }
    TForm1 confirmation(result.message);
    confirmation.exec();
}

void TmainF::installClient()
{
    // Server name, then password, each must be accepted; cancelling either ends without
    // installing, and TSetupInputF accepts only a non-empty text.
    TSetupInputF serverName(QStringLiteral("サーバー名設定"), QStringLiteral("サーバー名"), false);
    if (serverName.exec() != QDialog::Accepted)
        return;
    TSetupInputF password(QStringLiteral("接続パスワード設定"), QStringLiteral("接続パスワード"), true);
    if (password.exec() != QDialog::Accepted)
        return;
    ClientInstallOptions options;
    options.serverName = serverName.answer();
    options.password = password.answer();
    options.productName = teigitostr(QStringLiteral("seihinname"));
    useNamesOfMedia(options.role, options.database);
    options.mediaFolder = m_media.folder;
    options.shortcuts = shortcutChoice();
    // InstallClient's questions reach the operator through ask, as yes/no.
    options.confirm = [](const QString &question) { return ask(question); };
    const InstallResult result = InstallClient(options);
    // An empty result message tells nothing.
    if (!result.message.isEmpty())
        tell(result.message);
}

// ---- Tsever_selectF -------------------------------------------------------

Tsever_selectF::Tsever_selectF(QWidget *parent)
    : SpokenDialog(QStringLiteral("sever_selectF"), QString(), parent)
{
    setWindowTitle(QStringLiteral("サーバー、クライアントのセットアップ選択"));
    auto *layout = new QVBoxLayout(this);
    const QStringList captions{QStringLiteral("サーバー側インストール"), QStringLiteral("クライアント側インストール"),
                               QStringLiteral("キャンセル")};
    // Tags 1 to 3 become the answers "1", "2", "3", and each button accepts the dialog at once.
    for (int tag = 1; tag <= 3; ++tag) {
        auto *button = new QPushButton(captions.at(tag - 1), this);
        button->setAccessibleName(captions.at(tag - 1));
        button->setMinimumHeight(60);
        layout->addWidget(button);
        m_buttons << button;
        connect(button, &QPushButton::clicked, this, [this, tag] {
            m_answer = QString::number(tag);
            accept();
        });
    }
}

void Tsever_selectF::showEvent(QShowEvent *event)
{
    SpokenDialog::showEvent(event);
    // On every show, the first button takes focus and is spoken after the title.
    m_buttons.first()->setFocus();
    StopSpeech();
    Speak(windowTitle() + QStringLiteral("。") + m_buttons.first()->text());
}

// ---- TSetupInputF -------------------------------------------------------------

TSetupInputF::TSetupInputF(const QString &formCaption, const QString &labelCaption, bool secret, QWidget *parent)
    : SpokenDialog(QStringLiteral("CInputF"), QString(), parent)
{
    setWindowTitle(formCaption);
    Label1 = new QLabel(labelCaption, this);
    Edit1 = new QLineEdit(this);
    Edit1->setAccessibleName(labelCaption);
    // Secret inputs show masked characters instead of the typed ones.
    if (secret)
        Edit1->setEchoMode(QLineEdit::Password);
    Label1->setBuddy(Edit1);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1, 1);
}

void TSetupInputF::showEvent(QShowEvent *event)
{
    SpokenDialog::showEvent(event);
    Edit1->setFocus();
    StopSpeech();
    Speak(windowTitle() + QStringLiteral("。") + Label1->text());
}

bool TSetupInputF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    // Enter on an empty field is swallowed and the dialog stays open; with text, it is kept as the
    // answer and the dialog accepted. Other keys go to SpokenDialog.
    if (event->type() == QEvent::KeyPress && isEnterKey(event)) {
        if (Edit1->text().isEmpty())
            return true;
        m_answer = Edit1->text();
        accept();
        return true;
    }
    return SpokenDialog::keyDown(receiver, event);
}

// ---- TForm1 ---------------------------------------------------------------

TForm1::TForm1(const QString &text, QWidget *parent)
    : SpokenDialog(QStringLiteral("Form1"), QString(), parent)
    , m_text(text)
{
    setWindowTitle(QStringLiteral("サーバー設定の確認"));
    auto *memo = new QPlainTextEdit(this);
    memo->setReadOnly(true);
    // Only the shown copy has CRLF turned into LF; m_text keeps the given text for speech.
    memo->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    memo->setAccessibleName(windowTitle());
    QFont font = memo->font();
    font.setPixelSize(21);
    memo->setFont(font);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setAccessibleName(close->text());
    // "閉じる" accepts the dialog; TmainF ignores the result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo, 1);
    layout->addWidget(close);
    resize(700, 400);
}

void TForm1::showEvent(QShowEvent *event)
{
    SpokenDialog::showEvent(event);
    StopSpeech();
    // The whole note is spoken after the title each time the window shows.
    Speak(windowTitle() + QStringLiteral("。") + m_text);
}

// ---- program --------------------------------------------------------------

int RunSetupWindow()
{
    // Translations, speech and widget services are installed before the media are read and any
    // window is built.
    installQtJapaneseTranslations();
    installDefaultSpeech();
    installWidgetServices();
    installStandardControlSpeech();
    installFocusTrace();
    // The media are read from the folder the program runs from.
    const SetupMedia media = readSetupMedia(QCoreApplication::applicationDirPath());
    // The product's Latin name is said by its reading.
    const QString product = GetSectionValue(media.definitionText, QStringLiteral("定義"), QStringLiteral("seihinname"),
                                            QString());
    // The reading defaults to "クエンラー" and is registered only when the definitions name the
    // product.
    const QString reading = GetSectionValue(media.definitionText, QStringLiteral("定義"), QStringLiteral("seihinyomi"),
                                            QStringLiteral("クエンラー"));
    if (!product.isEmpty())
        SetSpokenReading(product, reading);
    // The offers' own texts name the database server and the system it comes from.
    SetSpokenReading(QStringLiteral("PostgreSQL"), QStringLiteral("ポストグレスキューエル"));
    SetSpokenReading(QStringLiteral("Debian"), QStringLiteral("デビアン"));
    // The window keeps a reference to this lister, so both live in this frame and the lister
    // outlives the window.
    SystemdServiceLister services;
    TmainF window(media, services);
    // When FormShow returns false the window is never shown, yet the ending below is still spoken.
    if (window.FormShow())
        window.exec();
    // However it ends (Esc on a window, the last OK), the setup says so.
    StopSpeech();
    Speak(kSetupEnds);
    // Time for the words to reach the speech daemon before the program goes.
    QEventLoop settle;
    // A local event loop, quit by a single-shot timer, waits 800 ms while events keep running.
    QTimer::singleShot(800, &settle, &QEventLoop::quit);
    settle.exec();
    // Every way through returns 0.
    return 0;
}

} // namespace quenlar
