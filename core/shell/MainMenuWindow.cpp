/*
 * Builds the main window's buttons and menus, wires its three timers and the reconnector, speaks
 * which button has the focus, and keeps the window's place in form.ini. Buttons and data-menu
 * items both end in Buttonclk with the same number. The other menu items carry a tag in their
 * action data and mostly go to etcClick. Every named item and submenu is kept in m_actions and
 * m_menus, so the window and tests can look it up by name. The activation is re-run after a
 * reconnection until a login has passed.
 */
#include "core/shell/MainMenuWindow.h"

#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "core/shell/GuardedApplication.h"
#include "core/shell/MainMenuLogic.h"
#include "core/speech/VoiceQueue.h"
#include "platform/IniFile.h"
#include "platform/ScreenReader.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quenlar {

// Set by the first window constructed and cleared only when that same window is destroyed.
TAMinmenuF *AMinmenuF = nullptr;

bool TAMinmenuF::networked() const
{
    // Only modes 1 and 2 count as networked; mode 0 or any other value does not.
    return m_context.startup.mode == 1 || m_context.startup.mode == 2;
}

SettingsRows TAMinmenuF::settingsRows() const
{
    // A new SettingsRows over the shared session and this computer's setting name, built on each
    // call.
    return SettingsRows(m_context.session, m_context.startup.computerSettingName);
}

TAMinmenuF::TAMinmenuF(const StartupTexts &texts, const WindowContext &context, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("AMinmenuF"), QStringLiteral("メイン画面"), parent)
    , m_context(context)
    , m_terminate([] { QCoreApplication::exit(kExitStartFailed); })
{
    buildButtons(texts);
    buildMenus(texts);
    // Intervals of 1 s, 18 s and 1 s; the timers are only set up here, not started.
    m_timer1.setInterval(1000);
    m_timer2.setInterval(18000);
    m_timer3.setInterval(1000);
    // Timers 1 and 2 go through runGuardedTick with the timer itself passed in, while timer 3 goes
    // through runGuarded with no timer.
    connect(&m_timer1, &QTimer::timeout, this, [this] { quenlar::runGuardedTick(&m_timer1, [this] { Timer1Timer(); }); });
    connect(&m_timer2, &QTimer::timeout, this, [this] { quenlar::runGuardedTick(&m_timer2, [this] { Timer2Timer(); }); });
    connect(&m_timer3, &QTimer::timeout, this, [this] { quenlar::runGuarded([this] { Timer3Timer(); }); });
    // Back after a failed start: the activation goes on to the login.
    connect(&m_reconnector, &Reconnector::reconnected, this, [this] {
        // Once an activation has passed the login, later reconnections no longer re-run the
        // activation.
        if (!m_activation.loginPassed())
            quenlar::runGuarded([this] { FormActivate(); });
    });
    restoreWindowGeometry();
    // A second window built while the first still exists leaves AMinmenuF pointing at the first.
    if (!AMinmenuF)
        AMinmenuF = this;
}

TAMinmenuF::~TAMinmenuF()
{
    if (AMinmenuF == this)
        AMinmenuF = nullptr;
}

void TAMinmenuF::buildButtons(const StartupTexts &texts)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *grid = new QGridLayout;
    QFont font = this->font();
    font.setBold(true);
    font.setPixelSize(15);
    // Six buttons in two rows of three: for n = 4, row (4-1)/3 = 1 and column (4-1)%3 = 0. A
    // caption list shorter than six leaves the last buttons with empty text.
    for (int n = 1; n <= 6; ++n) {
        auto *button = new QPushButton(texts.buttonCaptions.value(n - 1), central);
        button->setObjectName(QStringLiteral("Button%1").arg(n));
        button->setFont(font);
        button->setMinimumSize(160, 60);
        // The window filters each button's events so that eventFilter can speak focus changes.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, n] { Buttonclk(n); });
        grid->addWidget(button, (n - 1) / 3, (n - 1) % 3);
        m_buttons.insert(n, button);
    }
    // The end button (tag 99) sits below the grid with no minimum size, but it takes the same font
    // and event filter as the others.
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
    // Unnamed items, such as the choice entries, are left out of m_actions and can be reached only
    // through their menu; a repeated name replaces the earlier entry.
    if (!name.isEmpty())
        m_actions.insert(name, item);
    return item;
}

QMenu *TAMinmenuF::addSubmenu(QMenu *parent, const QString &name, const QString &caption)
{
    // With no parent the submenu goes on the menu bar. Both the menu and its menu action are
    // recorded under the one name, so action(name) also finds a submenu.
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
    // Data items get no handler through addItem; the loop connects each one to Buttonclk(n), so
    // item n acts like button n.
    const H data3Click = nullptr;

    QMenu *file = addSubmenu(nullptr, QStringLiteral("file0"), QStringLiteral("ファイル(&F)"));
    addItem(file, QStringLiteral("Exit1"), QStringLiteral("終了(&X)"), 999, etc);

    QMenu *data = addSubmenu(nullptr, QStringLiteral("data0"), QStringLiteral("データ表(&E)"));
    // The second item is named data3, not data2, so the caption change below applies to the item
    // for button 2.
    const QStringList dataNames{"data1", "data3", "data2", "N6", "N7", "N8"};
    for (int n = 1; n <= 6; ++n) {
        QAction *item = addItem(data, dataNames.at(n - 1), texts.buttonCaptions.value(n - 1), n, data3Click);
        connect(item, &QAction::triggered, this, [this, n] { Buttonclk(n); });
    }
    // data3 is the second item the loop created, so its button caption is replaced here.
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
    // The six set1…set6 submenus are created empty here.
    for (int j = 1; j <= 6; ++j)
        addSubmenu(print, QStringLiteral("set%1").arg(j), setCaptions.at(j - 1));
    addItem(print, QStringLiteral("dataprintSetg"), QStringLiteral("データプリント印刷設定"), 120, etc);

    QMenu *backup = addSubmenu(settings, QStringLiteral("menteg"), QStringLiteral("バックアップ・復元(&B)"));
    backup->menuAction()->setEnabled(false); // until the activation has seen the data folder and the mode
    addItem(backup, QStringLiteral("N3"), QStringLiteral("バックアップ"), 20, etc);
    addItem(backup, QStringLiteral("fukugen1g"), QStringLiteral("自動バックアップから復元"), 21, etc);
    addItem(backup, QStringLiteral("fukugen2g"), QStringLiteral("手動バックアップから復元"), 22, etc);
    QAction *password = addItem(settings, QStringLiteral("passwordset0"), QStringLiteral("起動パスワード設定(&P)"), 100, etc);
    // The caption and visibility are changed only when a caption is given; otherwise the item
    // stays visible with its default text.
    if (!texts.passwordset0Caption.isEmpty()) {
        password->setText(texts.passwordset0Caption);
        password->setVisible(texts.passwordset0Visible);
    }

    // Each choice becomes a submenu under the settings menu with unnamed, checkable items whose
    // tags go to etcClick.
    const auto addChoice = [&](const QString &name, const QString &caption,
                               const QList<QPair<QString, int>> &items) {
        QMenu *submenu = addSubmenu(settings, name, caption);
        for (const auto &item : items)
            addItem(submenu, QString(), item.first, item.second, etc)->setCheckable(true);
        return submenu;
    };
    QMenu *memo = addChoice(QStringLiteral("memo0g"), QStringLiteral("拡大メモ"),
                            {{QStringLiteral("使用しない"), 117}, {QStringLiteral("使用する"), 118}});
    // The editor mark sits in the memo submenu after its two choices, with a tag of its own.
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
    // Tag 0 with no handler: nothing is connected to this item here.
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
    // The F1 shortcut works anywhere in the application, not only when this window has focus.
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::ApplicationShortcut);

    QMenu *setup = addSubmenu(nullptr, QStringLiteral("settei0"), QStringLiteral("設定"));
    addItem(setup, QStringLiteral("cellwsetg"), QStringLiteral("セル幅の変更"), 101, etc)->setCheckable(true);
    QAction *printChange = addItem(setup, QStringLiteral("insatuheng"), QStringLiteral("印刷変更設定"), 102, etc);
    printChange->setCheckable(true);
    printChange->setVisible(false);
    addItem(setup, QStringLiteral("insatukakidasi"), QStringLiteral("印刷設定書出し"), 0, nullptr)->setVisible(false);
}

bool TAMinmenuF::eventFilter(QObject *watched, QEvent *event)
{
    // Once the program is closing, the focus coming back from the backup's
    // progress window is not news: the operator has just heard "終了".
    // The focus coming back as a menu closes is no news either: what the
    // menu opens speaks, and Esc says itself where the operator is.
    const bool fromMenu = event->type() == QEvent::FocusIn
        && (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason
            || static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason);
    // Only a focus-in counts, and only while the window is not closing and the focus did not come
    // back from a menu.
    if (event->type() == QEvent::FocusIn && !closing() && !fromMenu) {
        for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
            if (it.value() == watched) {
                // Button 3 never becomes the last focused button, which starts at 1.
                if (it.key() != 3)
                    m_lastButton = it.key();
                // A running screen reader says the button itself.
                if (quenlar::screenReaderRunning())
                    break;
                // The first focus says which window this is, once.
                QString words = it.value()->text();
                if (!m_captionSpoken) {
                    // The caption is known before the activation sets it.
                    m_captionSpoken = true;
                    words = MainWindowCaption(m_context.startup.productName, m_context.startup.mode).trimmed() + QStringLiteral("　") + words;
                }
                quenlar::VoiceQueue::current().Voice(words);
            }
        }
    }
    // The event always goes on to the base class; nothing is consumed here.
    return SpokenMainWindow::eventFilter(watched, event);
}

void TAMinmenuF::restoreWindowGeometry()
{
    const quenlar::IniFile ini(GetProgramFolder() + QStringLiteral("form.ini"));
    const QString section = objectName();
    const int width = StrToIntSafe(ini.readString(section, QStringLiteral("Width")));
    const int height = StrToIntSafe(ini.readString(section, QStringLiteral("Height")));
    // A missing or non-positive width or height falls back to 560×360, and any stored position is
    // then ignored.
    if (width <= 0 || height <= 0) {
        resize(560, 360);
        return;
    }
    QRect rect(StrToIntSafe(ini.readString(section, QStringLiteral("Left"))),
               StrToIntSafe(ini.readString(section, QStringLiteral("Top"))), width, height);
    // Fitted to the work area, so a window kept on a screen that is gone comes back.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The size is clamped to the work area first; for example, 2000×1500 on a 1920×1040 area
        // becomes 1920×1040. Then, if the rectangle still lies outside the area, it is moved to
        // the area's top-left. With no primary screen, the stored rectangle is used as it was
        // read.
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
    // Written to the section named after the window's object name, which is the same section
    // restoreWindowGeometry reads.
    const QRect rect = geometry();
    ini.writeString(section, QStringLiteral("Left"), QString::number(rect.left()));
    ini.writeString(section, QStringLiteral("Top"), QString::number(rect.top()));
    ini.writeString(section, QStringLiteral("Width"), QString::number(rect.width()));
    ini.writeString(section, QStringLiteral("Height"), QString::number(rect.height()));
    ini.save();
}

} // namespace quenlar
