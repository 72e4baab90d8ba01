// The main window: activation and login, the settings menu, the print and
// title menus, the files it imports, the buttons, the timers and the close.
// Most cases run on SQLite (the mode changes the rules, not the engine); the
// full activation and the lost connection run on both engines.

#include "support/DbTestFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/shell/MainMenuWindow.h"
#include "core/dialogs/InputDialog.h"
#include "core/data/StartupRecord.h"
#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/data/InitialDatabase.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/shell/MainMenuLogic.h"
#include "core/widgets/RuntimeControls.h"
#include "core/speech/VoiceQueue.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "platform/Crypto.h"
#include "platform/TextCodec.h"
#include "platform/db/Backup.h"
#include "platform/db/Schema.h"
#include "support/FakeServices.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QQueue>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Drives the main window TAMinmenuF against a real database, with every dialog, voice, clock and
// window opening replaced by recorders. Each test builds a Practice: a temporary root named in
// QUENLAR_ROOT, a database of one engine seeded by createInitialDatabase, and the globals DBSeti,
// basicDefinitionText and kihon reset for a mode. The test then makes the window through
// makeWindow and calls FormActivate, menu actions, button clicks and timer ticks by hand. init
// installs fakes in ScopedServices and registers FormDispatcher factories that record each opening
// and return no widget; cleanup unregisters them and resets the globals. Much of the state lives
// in globals (kihon, DBSeti, ExchangeString, AD4), so every test relies on init having run first
// and on cleanup running after it.
const QString kPc = QStringLiteral("PC1");
// Used as the product name in DBSeti, in the expected window caption and when restoring a backup.
const QString kProduct = QStringLiteral("カルテ");

// Message boxes recorded with the state of Timer1 when each was shown.
class ProbeDialogs final : public Dialogs {
public:
    // Before makeWindow sets window, every message is recorded with Timer1 as not running.
    void message(const QString &text, const QString &caption) override
    {
        texts << text;
        captions << caption;
        timer1Running << (window && window->timer1().isActive());
    }
    // Every question is answered Yes; a blank caption and false keep the three lists at the same
    // length as texts.
    DialogAnswer question(const QString &text, const QString &, bool) override
    {
        texts << text;
        captions << QString();
        timer1Running << false;
        return DialogAnswer::Yes;
    }
    // Set by makeWindow, so the Timer1 state can be read when a message is shown.
    TAMinmenuF *window = nullptr;
    QStringList texts;
    QStringList captions;
    // Entry i of texts, captions and timer1Running all belong to the same dialog.
    QList<bool> timer1Running;
};

// The input dialog as an operator uses it: reads its parameters, checks
// typed passwords with the verifier it was handed, answers or cancels.
struct InputStandIn {
    QStringList parameterTexts;
    QQueue<QString> typed;   // tried in turn; nothing left is Esc

    // Reads the request from ExchangeString and leaves the answer there, with kihon.okFlag telling
    // accept from cancel. Both are cleared first, so running out of typed texts reads as Esc: an
    // empty answer with okFlag false. A queued verifier takes priority; with neither of its
    // functions set, the stored password in the parameter text is checked instead. Rejected
    // entries are used up and the next one is tried. With {"wrong", "open-1"} against "Open-1",
    // the first entry fails and the second passes, because the check ignores letter case.
    void open()
    {
        const QString parameters = ExchangeString;
        parameterTexts << parameters;
        const InputParams p = InputParams::parse(parameters);
        PasswordVerifier verifier = TakeNextPasswordVerifier();
        if (!verifier.matches && !verifier.userPosition)
            verifier = VerifierForStoredPassword(p.data);
        kihon.okFlag = false;
        ExchangeString.clear();
        while (!typed.isEmpty()) {
            const QString text = typed.dequeue();
            if (p.type == u"パスワード") {
                if (verifier.matches && verifier.matches(text)) {
                    ExchangeString = kPasswordAcceptedAnswer;
                    kihon.okFlag = true;
                    return;
                }
            } else if (p.type == u"ユーザーパスワード") {
                // userPosition answers 0 for a password no user has, so that entry counts as wrong
                // and the loop moves on.
                const int n = verifier.userPosition ? verifier.userPosition(text) : 0;
                if (n > 0) {
                    ExchangeString = QString::number(n);
                    kihon.okFlag = true;
                    return;
                }
            } else {
                ExchangeString = text;
                kihon.okFlag = true;
                return;
            }
        }
    }
};

// One practice: a root folder, a database of one engine with this
// computer's row, the data module and the start-up record of a mode.
struct Practice {
    // Order matters: the globals are reset before the database is opened, and ok is set only at
    // the very end. Any failure returns early with error filled, which OPEN_PRACTICE reports. Mode
    // 1 starts as user 9999 '管理者', mode 2 as '登録なし', and mode 0 with no user name.
    // basicDefinitionText carries ver=30189.
    Practice(const QString &engine, int mode)
    {
        qputenv("QUENLAR_ROOT", root.path().toUtf8());
        programFolder = root.path() + QStringLiteral("/quenlardesk");
        dataFolder = programFolder + QStringLiteral("/data");
        QDir().mkpath(dataFolder);
        DBSeti = DBSeti_r{};
        DBSeti.mode = mode;
        DBSeti.programFolder = programFolder;
        DBSeti.dataFolder = dataFolder;
        DBSeti.computerSettingName = kPc;
        DBSeti.productName = kProduct;
        basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
        kihon = TKihon{};
        kihon.programVersion = kProgramVersion;
        kihon.today = 20261214;
        kihon.helpFileBaseName = QStringLiteral("trevixhelp_l");
        kihon.userNumber = mode == 1 ? 9999 : 0;
        kihon.userName = mode == 1 ? QStringLiteral("管理者") : mode == 2 ? QStringLiteral("登録なし") : QString();

        // SQLite uses the local database path inside the data folder; any other engine name gets
        // its own TestDatabase, and its params replace the empty ones.
        if (engine == u"sqlite") {
            params.engine = DbEngine::SQLite;
            params.sqlitePath = schema::localDatabasePath(dataFolder);
            if (!sqlite.open(params, &error))
                return;
        } else {
            pg = std::make_unique<TestDatabase>(engine);
            if (!pg->ok()) {
                error = pg->error();
                return;
            }
            params = pg->params();
        }
        // createInitialDatabase reports failure by throwing DatabaseError, which is turned into
        // error here.
        try {
            createInitialDatabase(db());
        } catch (const DatabaseError &e) {
            error = e.message();
            return;
        }
        // The data module gets the same connection params as the test's own session, and the
        // global AD4 points at the member ad4.
        ad4.setConnectionParams(params);
        ad4.setMode(mode);
        ad4.setProgramFolder(programFolder);
        AD4 = &ad4;
        ok = true;
    }
    // AD4 is cleared because it points at a member that dies with this object.
    ~Practice()
    {
        AD4 = nullptr;
        qunsetenv("QUENLAR_ROOT");
    }

    // The PostgreSQL session when pg exists, otherwise the local SQLite session.
    DbSession &db() { return pg ? pg->session() : sqlite; }

    // This computer's '定義設定' row, made as the setup makes it from the template.
    int addOwnRow(bool active = true, const QString &startupPassword = QString(), const QString &settingsText = QString())
    {
        // memo1 and memo2 are copied from the template row seedrow::kDefinitionTemplate. The
        // start-up password is stored as a case-insensitive hash, or as null when empty. memo3
        // receives settingsText as given.
        const auto tpl = db().firstRow(QStringLiteral("SELECT memo1, memo2 FROM set_t WHERE idno = ?"),
                                       {seedrow::kDefinitionTemplate});
        // Returns the new idno; fullActivation compares it with the name of the extraction work
        // table.
        return int(db().insertReturning(
            QStringLiteral("INSERT INTO set_t (key, s, s3, chk, memo1, memo2, memo3) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("定義設定"), kPc,
             startupPassword.isEmpty() ? QString() : hashPasswordNoCase(startupPassword), active,
             tpl->value(0).toString(), tpl->value(1).toString(), settingsText},
            QStringLiteral("idno")));
    }
    // The column name is pasted into the SQL text, so callers pass only fixed column names.
    QVariant own(const QString &column)
    {
        return db().scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM set_t WHERE key = ? AND s = ?"),
                           {QStringLiteral("定義設定"), kPc});
    }
    void setOwn(const QString &column, const QVariant &value)
    {
        db().exec(QStringLiteral("UPDATE set_t SET ") + column + QStringLiteral(" = ? WHERE key = ? AND s = ?"),
                  {value, QStringLiteral("定義設定"), kPc});
    }
    // A user in hojo_t: koumoku1 is the name, pass the hashed password or null, chk1 whether the
    // user is active, and sortno the offering order.
    void addUser(const QString &name, const QString &password, bool active, int sortno)
    {
        db().exec(QStringLiteral("INSERT INTO hojo_t (koumoku1, pass, chk1, sortno) VALUES (?, ?, ?, ?)"),
                  {name, password.isEmpty() ? QString() : hashPasswordNoCase(password), active, sortno});
    }

    // Declared first, so it is destroyed last, after the sessions and ad4 that use files inside
    // it.
    QTemporaryDir root;
    QString programFolder;
    QString dataFolder;
    DbParams params;
    DbSession sqlite;
    std::unique_ptr<TestDatabase> pg;
    TAD4 ad4;
    QString error;
    bool ok = false;
};

// QVERIFY2 returns from the enclosing function, so the macro belongs directly in a test slot.
#define OPEN_PRACTICE(var, engine, mode)                                                            \
    Practice var(engine, mode);                                                                     \
    QVERIFY2(var.ok, qPrintable(var.error))

StartupTexts startupTexts()
{
    StartupTexts texts;
    // Six captions for buttons 1 to 6.
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    texts.verinfoCaption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ 3.0189  2016年11月14日");
    texts.siyosyajohogCaption = QStringLiteral("使用者情報");
    return texts;
}

// Looks only at plain items, skipping submenus, and matches the tag kept in the action's data; a
// null menu or no match gives nullptr.
QAction *itemWithTag(QMenu *menu, int tag)
{
    if (!menu)
        return nullptr;
    for (QAction *a : menu->actions())
        if (!a->menu() && a->data().toInt() == tag)
            return a;
    return nullptr;
}

QStringList captions(QMenu *menu)
{
    QStringList list;
    for (const QAction *a : menu->actions())
        list << a->text();
    return list;
}

// A field of the settings record by name, as a number.
int settingOf(const TKihon &k, const QString &field)
{
    // An unknown name yields an empty std::function, and calling it throws std::bad_function_call.
    static const QHash<QString, std::function<int(const TKihon &)>> fields{
        {"textShown", [](const TKihon &r) { return int(r.textShown); }},
        {"enlargedInput", [](const TKihon &r) { return int(r.enlargedInput); }},
        {"noticeSpeech", [](const TKihon &r) { return int(r.noticeSpeech); }},
        {"receiptNumberShown", [](const TKihon &r) { return int(r.receiptNumberShown); }},
        {"memoDisplayMode", [](const TKihon &r) { return r.memoDisplayMode; }},
        {"weekdayWithDates", [](const TKihon &r) { return int(r.weekdayWithDates); }},
        {"versionUpNotice", [](const TKihon &r) { return int(r.versionUpNotice); }},
        {"cellWidthMenu", [](const TKihon &r) { return int(r.cellWidthMenu); }},
        {"printChangeMode", [](const TKihon &r) { return int(r.printChangeMode); }},
    };
    return fields.value(field)(k);
}

void writeProgramFile(const QString &path, const QString &text)
{
    QFile file(path);
    // A failed open returns from this helper only; the calling test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Owns the fakes; the raw pointers below borrow them and are valid only until cleanup resets
    // this.
    std::unique_ptr<ScopedServices> m_services;
    ProbeDialogs *m_dialogs = nullptr;
    FakeSpeech *m_speech = nullptr;
    FakeClock *m_clock = nullptr;
    InputStandIn m_input;
    // Each entry is ExchangeString at the moment the notice window would have opened.
    QStringList m_notices;          // parameter texts of the notice window
    QStringList m_opened;           // kinds of the windows opened
    QList<int> m_handOver;          // kihon.handOverNumber when each opened
    QList<bool> m_timer1WhileOpen;  // Timer1 running while each was open
    // Counts calls to the terminate handler, which replaces quitting the program.
    int m_terminations = 0;

    // Each window counts terminations instead of quitting, and is handed to ProbeDialogs so that
    // messages record Timer1's state.
    std::unique_ptr<TAMinmenuF> makeWindow()
    {
        auto window = std::make_unique<TAMinmenuF>(startupTexts());
        window->setTerminateHandler([this] { ++m_terminations; });
        m_dialogs->window = window.get();
        return window;
    }

    // The factory records the kind, kihon.handOverNumber and whether the global window's Timer1 is
    // running, then returns nullptr so nothing is shown.
    void recordOpening(const QString &kind)
    {
        FormDispatcher::instance().registerForm(kind, [this, kind]() -> QWidget * {
            m_opened << kind;
            m_handOver << kihon.handOverNumber;
            m_timer1WhileOpen << (AMinmenuF && AMinmenuF->timer1().isActive());
            return nullptr;
        });
    }

private Q_SLOTS:
    void init()
    {
        m_services = std::make_unique<ScopedServices>();
        m_dialogs = m_services->dialogs(std::make_unique<ProbeDialogs>());
        m_speech = m_services->speech(std::make_unique<FakeSpeech>());
        // The clock is fixed at 2026-12-14 18:05; written as two-digit year, month, day, hour and
        // minute, this gives the backup name 2612141805.bkp.
        m_clock = m_services->clock(std::make_unique<FakeClock>(QDateTime(QDate(2026, 12, 14), QTime(18, 5))));
        m_services->fileChooser(std::make_unique<FakeFileChooser>());
        m_services->launcher(std::make_unique<FakeLauncher>());
        m_input = InputStandIn{};
        m_notices.clear();
        m_opened.clear();
        m_handOver.clear();
        m_timer1WhileOpen.clear();
        m_terminations = 0;
        FormDispatcher &dispatcher = FormDispatcher::instance();
        dispatcher.registerForm(QStringLiteral("インプット"), [this]() -> QWidget * {
            m_input.open();
            return nullptr;
        });
        dispatcher.registerForm(QStringLiteral("メッセージ"), [this]() -> QWidget * {
            m_notices << ExchangeString;
            return nullptr;
        });
        // The six kinds the buttons and menus open are recorded rather than shown.
        for (const QString &kind : QStringList{"データ表", "予定", "データ表2", "集計", "抽出入力", "電話帳"})
            recordOpening(kind);
    }

    void cleanup()
    {
        // Discards any verifier still queued, so it cannot answer a prompt in the next test.
        TakeNextPasswordVerifier();
        // Registering an empty factory removes each kind that init registered; tests that register
        // other kinds remove those themselves.
        for (const QString &kind : QStringList{"インプット", "メッセージ", "データ表", "予定", "データ表2", "集計", "抽出入力", "電話帳"})
            FormDispatcher::instance().registerForm(kind, {});
        m_services.reset();
        DBSeti = DBSeti_r{};
        kihon = TKihon{};
    }

    // ---- who is asked to log in -------------------------------------------

    void login_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("s3");          // this computer's start-up password (stored hashed)
        QTest::addColumn<QString>("memo3Password"); // mode 0: the one of the settings text
        QTest::addColumn<bool>("withUsers");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("asked");       // caption of the dialog, empty: nobody asked
        QTest::addColumn<int>("userNumber");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("terminated");

        // Examples: "mode 2: the start-up password before the users" rejects "bravo" and accepts
        // "OPEN-1". Only the start-up prompt appears, and the user stays 登録なし. "cancel ends the
        // program" queues nothing, so the user prompt reads Esc and the program terminates.
        const QStringList none;
        QTest::newRow("mode 1 without a start-up password")
            << 1 << "" << "" << true << none << "" << 9999 << "管理者" << false;
        QTest::newRow("mode 1 with a start-up password")
            << 1 << "Open-1" << "" << false << QStringList{"wrong", "open-1"} << "起動パスワード" << 9999 << "管理者"
            << false;
        QTest::newRow("mode 2: the start-up password before the users")
            << 2 << "Open-1" << "" << true << QStringList{"bravo", "OPEN-1"} << "起動パスワード" << 0 << "登録なし"
            << false;
        // Offered in sortno, IDNO order: 佐藤 (no password), 鈴木, 田中; 休止中 is inactive.
        QTest::newRow("mode 2 users")
            << 2 << "" << "" << true << QStringList{"zulu", "Bravo"} << "ユーザーパスワード" << 1 << "鈴木" << false;
        // "charlie" matches 田中, the fourth row inserted, so the user number is 4.
        QTest::newRow("mode 2 third user") << 2 << "" << "" << true << QStringList{"charlie"} << "ユーザーパスワード"
                                           << 4 << "田中" << false;
        QTest::newRow("mode 2 nobody") << 2 << "" << "" << false << none << "" << 0 << "登録なし" << false;
        // Mode 0 takes its start-up password from the settings text in memo3, not from s3, and an
        // upper-case entry is accepted.
        QTest::newRow("mode 0 start-up password of the settings text")
            << 0 << "" << "local" << false << QStringList{"LOCAL"} << "起動パスワード" << 0 << "" << false;
        QTest::newRow("cancel ends the program")
            << 2 << "" << "" << true << none << "ユーザーパスワード" << 0 << "登録なし" << true;
    }

    void login()
    {
        QFETCH(int, mode);
        QFETCH(QString, s3);
        QFETCH(QString, memo3Password);
        QFETCH(bool, withUsers);
        QFETCH(QStringList, typed);
        QFETCH(QString, asked);
        QFETCH(int, userNumber);
        QFETCH(QString, userName);
        QFETCH(bool, terminated);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        QString settings;
        // The settings text is built from the client defaults with only the start-up password hash
        // changed.
        if (!memo3Password.isEmpty()) {
            TKihon defaults;
            SetClientSettingDefaults(defaults);
            defaults.startupPassword = hashPasswordNoCase(memo3Password);
            settings = ClientSettingsText(defaults);
        }
        p.addOwnRow(true, s3, settings);
        if (withUsers) {
            p.addUser(QStringLiteral("鈴木"), QStringLiteral("bravo"), true, 2);
            p.addUser(QStringLiteral("休止中"), QStringLiteral("zulu"), false, 0);
            p.addUser(QStringLiteral("佐藤"), QString(), true, 1);
            p.addUser(QStringLiteral("田中"), QStringLiteral("charlie"), true, 2);
        }
        for (const QString &t : typed)
            m_input.typed << t;

        auto w = makeWindow();
        w->FormActivate();
        // The caption doubles as the label, and the type is パスワード for the start-up prompt; the
        // stored password never travels in the request.
        if (asked.isEmpty()) {
            QVERIFY(m_input.parameterTexts.isEmpty());
        } else {
            QCOMPARE(m_input.parameterTexts.size(), 1);
            const InputParams params = InputParams::parse(m_input.parameterTexts.constFirst());
            QCOMPARE(params.formCaption, asked);
            QCOMPARE(params.labelCaption, asked);
            QCOMPARE(params.type, asked == u"起動パスワード" ? QStringLiteral("パスワード") : asked);
            QVERIFY2(params.data.isEmpty(), "no stored password travels in the parameter text");
        }
        QCOMPARE(m_terminations, terminated ? 1 : 0);
        QCOMPARE(w->terminationRequested(), terminated);
        QCOMPARE(kihon.userNumber, userNumber);
        QCOMPARE(kihon.userName, userName);
        // After a user login, the user menu item shows the user's name.
        if (asked == u"ユーザーパスワード" && !terminated)
            QCOMPARE(w->action(QStringLiteral("siyosyajohog"))->text(), QStringLiteral("使用者 クライアントユーザー ") + userName);
        if (terminated)
            return;
        // A completed login also sets the window caption for the product and mode.
        QCOMPARE(w->windowTitle(), MainWindowCaption(kProduct, mode));

        // Later activations never ask again, even with a password set meanwhile.
        p.setOwn(QStringLiteral("s3"), hashPasswordNoCase(QStringLiteral("later")));
        kihon.startupPassword = hashPasswordNoCase(QStringLiteral("later"));
        SaveClientSettings(kPc);
        const int before = int(m_input.parameterTexts.size());
        w->FormActivate();
        QCOMPARE(int(m_input.parameterTexts.size()), before);
        QCOMPARE(m_terminations, 0);
        QCOMPARE(kihon.userNumber, userNumber);
    }

    // A start whose first activation cannot connect still asks at the first
    // activation that gets through.
    void loginWaitsForTheConnection()
    {
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow(true, QStringLiteral("open"));
        DbParams bad = p.params;
        // A path inside a folder that does not exist makes the connection fail.
        bad.sqlitePath = p.root.path() + QStringLiteral("/nowhere/x.db");
        p.ad4.setConnectionParams(bad);
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(m_input.parameterTexts.isEmpty());
        QVERIFY(!kihon.connected);
        // With the right params back, the next activation connects and asks for the start-up
        // password once.
        p.ad4.setConnectionParams(p.params);
        m_input.typed << QStringLiteral("open");
        w->FormActivate();
        QCOMPARE(m_input.parameterTexts.size(), 1);
        QCOMPARE(m_terminations, 0);
    }

    // Passwords an old version left in the clear are taken once, then kept as hashes.
    void clearPasswordsBecomeHashes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("this computer's start-up password") << 2;
        QTest::newRow("the settings text's start-up password") << 0;
    }

    void clearPasswordsBecomeHashes()
    {
        QFETCH(int, mode);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        // Mode 0 keeps the clear password in the memo3 settings text; mode 2 keeps it in s3.
        p.addOwnRow(true, QString(), mode == 0 ? QStringLiteral("[設定]\r\nパスワード=open\r\n[END]") : QString());
        if (mode != 0)
            p.setOwn(QStringLiteral("s3"), QStringLiteral("open"));
        m_input.typed << QStringLiteral("OPEN");
        auto w = makeWindow();
        w->FormActivate();
        QCOMPARE(m_input.parameterTexts.size(), 1);
        QCOMPARE(m_terminations, 0);
        // For mode 0 the stored value is read back out of memo3; either way it must now be a hash
        // that accepts "open".
        QString stored = p.own(QStringLiteral("s3")).toString();
        if (mode == 0) {
            TKihon settings;
            ApplyClientSettingsText(settings, p.own(QStringLiteral("memo3")).toString());
            stored = settings.startupPassword;
        }
        QVERIFY(isPasswordHash(stored));
        QVERIFY(verifyPasswordNoCase(QStringLiteral("open"), stored));
    }

    void serverSettingsPassword_data()
    {
        QTest::addColumn<int>("mode");
        // A leading '#' means the rest is stored as a hash; any other value is stored in the
        // clear.
        QTest::addColumn<QString>("stored");   // S3 of 'sever'
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened");
        // Rows: with no password the window opens without a prompt. A wrong password opens nothing
        // and leaves s3 as it was. A clear password is accepted whatever the letter case and is
        // then stored as a hash. Mode 0 opens the パスワード window instead.
        QTest::newRow("no password") << 1 << "" << "" << "サーバー設定";
        QTest::newRow("right password") << 2 << "#admin" << "Admin" << "サーバー設定";
        QTest::newRow("wrong password") << 1 << "#admin" << "nimda" << "";
        QTest::newRow("clear password") << 1 << "admin" << "ADMIN" << "サーバー設定";
        QTest::newRow("local start-up password window") << 0 << "" << "" << "パスワード";
    }

    void serverSettingsPassword()
    {
        QFETCH(int, mode);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        const QString s3 = stored.startsWith(u'#') ? hashPasswordNoCase(stored.mid(1)) : stored;
        p.db().exec(QStringLiteral("UPDATE set_t SET s3 = ? WHERE key = 'sever'"), {s3});
        // These two kinds are not registered by init, so they are registered here and removed at
        // the end.
        recordOpening(QStringLiteral("サーバー設定"));
        recordOpening(QStringLiteral("パスワード"));
        auto w = makeWindow();
        w->FormActivate();
        // The timers are stopped so no poll runs while the menu item is handled.
        w->timer1().stop();
        w->timer2().stop();
        if (!typed.isEmpty())
            m_input.typed << typed;
        w->etcClick(w->action(QStringLiteral("passwordset0")));
        QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        // Only a stored password leads to a prompt, and that prompt never carries the stored
        // value.
        QCOMPARE(m_input.parameterTexts.size(), stored.isEmpty() ? 0 : 1);
        if (!stored.isEmpty())
            QVERIFY(InputParams::parse(m_input.parameterTexts.constFirst()).data.isEmpty());
        const QString after = p.db().scalar(QStringLiteral("SELECT s3 FROM set_t WHERE key = 'sever'")).toString();
        // Only the clear password is replaced, by a hash; every other row leaves s3 exactly as it
        // was set.
        if (stored == u"admin")
            QVERIFY(isPasswordHash(after) && verifyPasswordNoCase(QStringLiteral("admin"), after));
        else
            QCOMPARE(after, s3);
        FormDispatcher::instance().registerForm(QStringLiteral("サーバー設定"), {});
        FormDispatcher::instance().registerForm(QStringLiteral("パスワード"), {});
    }

    void sharedFolder_data()
    {
        QTest::addColumn<int>("tag");
        // Tag 110 uses the folder chooser (verup1) and tag 112 a typed path (verup4). The quote in
        // "it's 共有" checks that the path is stored unchanged.
        QTest::addColumn<QString>("answer");   // chosen or typed; "" cancels
        QTest::addColumn<bool>("stored");
        QTest::newRow("chosen folder with a quote") << 110 << "it's 共有" << true;
        QTest::newRow("chooser cancelled") << 110 << "" << false;
        QTest::newRow("typed folder") << 112 << "typed" << true;
        QTest::newRow("typed folder that does not exist") << 112 << "missing" << false;
    }

    void sharedFolder()
    {
        QFETCH(int, tag);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        // An empty answer becomes an empty folder, which both the chooser and the input treat as
        // cancel.
        const QString folder = answer.isEmpty() ? QString() : p.root.path() + u'/' + answer;
        // The "missing" folder is never created, so the typed path is refused.
        if (answer != u"missing" && !folder.isEmpty())
            QVERIFY(QDir().mkpath(folder));
        auto *chooser = dynamic_cast<FakeFileChooser *>(&AppContext::instance().fileChooser());
        QVERIFY(chooser);
        if (tag == 110)
            chooser->folderAnswer = folder;
        else
            m_input.typed << folder;
        auto w = makeWindow();
        w->FormActivate();
        w->etcClick(w->action(tag == 110 ? QStringLiteral("verup1") : QStringLiteral("verup4")));
        const QString s2 = p.db().scalar(QStringLiteral("SELECT s2 FROM set_t WHERE key = 'sever'")).toString();
        QCOMPARE(s2, stored ? folder : QString());
        QCOMPARE(kihon.sharedFolder, stored ? folder : QString());
        QCOMPARE(w->action(QStringLiteral("verup2"))->text(), QStringLiteral("共有　") + (stored ? folder : QString()));
        if (stored) {
            // Both paths end with the confirmation; only the chooser path asks first, through a
            // question that is recorded at the front.
            QCOMPARE(m_dialogs->texts.constLast(),
                     QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしました。"));
            if (tag == 110)
                QCOMPARE(m_dialogs->texts.constFirst(),
                         QStringLiteral("バージョンアップ用共有フォルダを\r\n") + folder + QStringLiteral("にしますか"));
        } else {
            // A cancel or a refused path shows no message at all.
            QVERIFY(m_dialogs->texts.isEmpty());
        }
    }

    // ---- activations that stop ---------------------------------------------

    void activationStops_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<bool>("completed");
        // A stop that terminates shows one message; a failed connection stops the activation
        // silently without terminating. Mode 0 needs no row of its own, and the server computer
        // (mode 1) is never stopped by its own row being switched off.
        QTest::newRow("missing data file") << 0 << "no data file" << "データファイルがありません。" << "確認" << true << false;
        QTest::newRow("missing registration row")
            << 2 << "no row" << "データベースに設定されていません、インストールしてください。" << "確認" << true << false;
        QTest::newRow("missing registration row on the server")
            << 1 << "no row" << "データベースに設定されていません、インストールしてください。" << "確認" << true << false;
        QTest::newRow("local mode needs no row") << 0 << "no row" << "" << "" << false << true;
        QTest::newRow("switched-off client")
            << 2 << "switched off" << "サーバー設定でこのパソコンは停止になっています。" << "" << true << false;
        QTest::newRow("the server computer is never switched off") << 1 << "switched off" << "" << "" << false << true;
        QTest::newRow("failed connection") << 2 << "bad connection" << "" << "" << false << false;
    }

    void activationStops()
    {
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        QFETCH(bool, terminated);
        QFETCH(bool, completed);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        // Every row except "no row" gets this computer's row; "switched off" makes it inactive.
        // All of them carry the start-up password "open".
        if (setup != u"no row")
            p.addOwnRow(setup != u"switched off", QStringLiteral("open"));
        // The database file is closed and moved away from its usual path in the data folder, and
        // the module is pointed at the file's new name.
        if (setup == u"no data file") {
            p.sqlite.close();
            QVERIFY(QFile::rename(p.params.sqlitePath, p.params.sqlitePath + QStringLiteral(".away")));
            DbParams moved = p.params;
            moved.sqlitePath += QStringLiteral(".away");
            p.ad4.setConnectionParams(moved);
        } else if (setup == u"bad connection") {
            DbParams bad = p.params;
            bad.sqlitePath = p.root.path() + QStringLiteral("/nowhere/x.db");
            p.ad4.setConnectionParams(bad);
        }
        // "open" is queued so that a login, if one happened, would pass; the stop rows must not
        // use it.
        m_input.typed << QStringLiteral("open");
        auto w = makeWindow();
        w->FormActivate();
        QCOMPARE(m_dialogs->texts, message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(m_dialogs->captions.constFirst(), caption);
        QCOMPARE(m_terminations, terminated ? 1 : 0);
        // An empty caption marks an activation that did not complete.
        QCOMPARE(w->windowTitle().isEmpty(), !completed);
        // Timer1 runs after a complete activation, but never in mode 0.
        QCOMPARE(w->timer1().isActive(), completed && mode != 0);
        if (!completed)
            QVERIFY2(m_input.parameterTexts.isEmpty(), "nobody is asked to log in after a stop");
        // Without a connection, button 1 only says 接続されていません with a blank caption.
        if (setup == u"bad connection") {
            // The buttons answer while the connection is missing; nothing opens.
            w->Buttonclk(1);
            QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("接続されていません。")});
            QCOMPARE(m_dialogs->captions.constLast(), QString());
            QVERIFY(m_opened.isEmpty());
        }
    }

    // ---- one whole activation with the real login dialog, on both engines ---

    void fullActivation_data() { addEngineRows(); }
    void fullActivation()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine, 2);
        // 佐藤 is inserted first without a password and 鈴木 second with "bravo", so 鈴木 becomes user
        // 2.
        const int ownIdno = p.addOwnRow();
        p.addUser(QStringLiteral("佐藤"), QString(), true, 1);
        p.addUser(QStringLiteral("鈴木"), QStringLiteral("bravo"), true, 2);
        registerCoreDialogs();

        // Every 10 ms the timer looks for a visible TCInputF; it fires from whatever event loop
        // runs during FormActivate, and gives up after 500 ticks.
        auto *driver = new QTimer(this);
        int ticks = 0;
        connect(driver, &QTimer::timeout, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<TCInputF *>(top);
                if (dialog && dialog->isVisible()) {
                    driver->stop();
                    // Typed once the window is active (its activation starts it afresh).
                    QApplication::setActiveWindow(dialog);
                    QVERIFY(QTest::qWaitForWindowActive(dialog));
                    QCOMPARE(dialog->windowTitle(), QStringLiteral("ユーザーパスワード"));
                    QTest::keyClicks(dialog->edit(), QStringLiteral("bravo"));
                    QTest::keyClick(dialog->edit(), Qt::Key_Return);
                    return;
                }
            }
            if (++ticks > 500)
                driver->stop();
        });
        driver->start(10);

        auto w = makeWindow();
        w->FormActivate();
        driver->deleteLater();
        QCOMPARE(m_terminations, 0);
        QCOMPARE(kihon.userNumber, 2);
        QCOMPARE(kihon.userName, QStringLiteral("鈴木"));
        // The typed password is not kept in kihon after the login.
        QVERIFY(kihon.userPassword.isEmpty());
        QCOMPARE(w->windowTitle(), QStringLiteral("カルテメイン画面 (クライアント版) "));
        // The extraction work table is named from the idno of this computer's row.
        QCOMPARE(kihon.extractionWorkTable, schema::extractionTableName(ownIdno));
        QVERIFY(w->timer1().isActive() && w->timer2().isActive() && w->timer3().isActive());
        // In client mode verup3 is visible, verup1 is hidden and the menteg menu is disabled.
        QVERIFY(w->action(QStringLiteral("verup3"))->isVisible());
        QVERIFY(!w->action(QStringLiteral("verup1"))->isVisible());
        QVERIFY(!w->action(QStringLiteral("menteg"))->isEnabled());
        QVERIFY(w->action(QStringLiteral("henkomsg"))->isVisible());
        QCOMPARE(w->action(QStringLiteral("siyosyajohog"))->text(), QStringLiteral("使用者 クライアントユーザー 鈴木"));
        w->timer1().stop();
        w->timer2().stop();
    }

    // ---- settings menu ---------------------------------------------------------

    void settingsMenu_data()
    {
        QTest::addColumn<QString>("menuName");
        // The tags are clicked in order, and values holds the expected field after each click.
        QTest::addColumn<QList<int>>("tags");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<bool>("saved");
        // In the saved rows each item works like a radio button and is stored in memo3; for memo
        // display, tags 118, 119 and 117 give 1, 2 and 0. Tags 101 and 102 flip their field on
        // each click and are not stored.
        QTest::newRow("text shown") << "N1" << QList<int>{2, 1} << "textShown" << QList<int>{0, 1} << true;
        QTest::newRow("enlarged input") << "inputkakudaig" << QList<int>{103, 104} << "enlargedInput" << QList<int>{1, 0} << true;
        QTest::newRow("notice speech") << "henkomsg" << QList<int>{114, 113} << "noticeSpeech" << QList<int>{0, 1} << true;
        QTest::newRow("receipt number") << "sejyutu_ryosyuNohyoji" << QList<int>{116, 115} << "receiptNumberShown"
                                        << QList<int>{0, 1} << true;
        QTest::newRow("memo display") << "memo0g" << QList<int>{118, 119, 117} << "memoDisplayMode" << QList<int>{1, 2, 0}
                                      << true;
        QTest::newRow("weekday") << "hizukeyobi0" << QList<int>{121, 122} << "weekdayWithDates" << QList<int>{1, 0} << true;
        QTest::newRow("version-up notice") << "cliantveruposiraseg" << QList<int>{123, 124} << "versionUpNotice"
                                           << QList<int>{1, 0} << true;
        QTest::newRow("cell width toggles") << "settei0" << QList<int>{101, 101} << "cellWidthMenu" << QList<int>{1, 0}
                                            << false;
        QTest::newRow("print change toggles") << "settei0" << QList<int>{102, 102} << "printChangeMode" << QList<int>{1, 0}
                                              << false;
    }

    void settingsMenu()
    {
        QFETCH(QString, menuName);
        QFETCH(QList<int>, tags);
        QFETCH(QString, field);
        QFETCH(QList<int>, values);
        QFETCH(bool, saved);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QMenu *menu = w->menu(menuName);
        QVERIFY(menu);
        for (int i = 0; i < tags.size(); ++i) {
            QAction *item = itemWithTag(menu, tags.at(i));
            QVERIFY(item);
            w->etcClick(item);
            QCOMPARE(settingOf(kihon, field), values.at(i));
            // A saved item is always checked once clicked; a toggle is checked only while its
            // value is 1.
            QCOMPARE(item->isChecked(), saved || values.at(i) == 1);
            // The other items of the menu lose their mark, and memo3 holds the same value as
            // kihon.
            if (saved) {
                for (QAction *other : menu->actions())
                    if (other != item)
                        QVERIFY2(!other->isChecked(), qPrintable(other->text()));
                TKihon stored;
                ApplyClientSettingsText(stored, p.own(QStringLiteral("memo3")).toString());
                QCOMPARE(settingOf(stored, field), values.at(i));
            }
        }
        // The next activation reloads the settings and keeps the mark.
        w->FormActivate();
        QCOMPARE(settingOf(kihon, field), values.constLast());
        QCOMPARE(itemWithTag(menu, tags.constLast())->isChecked(), saved || values.constLast() == 1);
    }

    // The same item through the menu, as the operator clicks it.
    void settingsMenuByTrigger()
    {
        // trigger() goes through the action's connected slot, the same way a click does.
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        // cellwsetg turns cellWidthMenu on and shows its mark.
        QAction *cell = w->action(QStringLiteral("cellwsetg"));
        cell->trigger();
        QVERIFY(kihon.cellWidthMenu);
        QVERIFY(cell->isChecked());
        QAction *shown = itemWithTag(w->menu(QStringLiteral("N1")), 1);
        QVERIFY(shown->isChecked());
        shown->trigger(); // clicking the checked item leaves it checked
        QVERIFY(shown->isChecked());
        QVERIFY(kihon.textShown);
    }

    // ---- print menus, titles, imported files ----------------------------------

    void printSettingMenus()
    {
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const QString kinds = QStringLiteral("葉書,タックシール,封筒,領収書,明細付領収書,帳票1");
        // The common print row lists six kinds; their position j names submenu setj.
        p.db().exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE idno = ?"),
                    {QStringLiteral("[印刷種別]\r\n名前=") + kinds + QStringLiteral("\r\n[END]\r\n<葉書>\r\n宛名=1\r\n<END>\r\n"),
                     seedrow::kCommonPrint});
        const QString insert = QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('印刷設定', ?, ?)");
        p.db().exec(insert, {QStringLiteral("葉書"), QStringLiteral("年賀状")});
        p.db().exec(insert, {QStringLiteral("領収書"), QStringLiteral("標準")});
        p.db().exec(insert, {QStringLiteral("葉書"), QStringLiteral("暑中見舞い")});
        // The row with an empty s belongs to no kind; the set6 check later shows it stays out of
        // that submenu.
        p.db().exec(insert, {QString(), QStringLiteral("予約領収書")}); // imported: found by name only
        auto w = makeWindow();
        w->FormActivate();

        QMenu *initial = w->menu(QStringLiteral("insatuadd"));
        // The initial-print menu lists the kinds in order; its third item is named N_3 and carries
        // kind 封筒 with id 0, since it stands for no row.
        QCOMPARE(captions(initial), kinds.split(u','));
        QCOMPARE(initial->actions().at(2)->objectName(), QStringLiteral("N_3"));
        QCOMPARE(MenuItemRecord(initial->actions().at(2)).key, QStringLiteral("封筒"));
        QCOMPARE(MenuItemRecord(initial->actions().at(2)).id, 0);
        QMenu *postcards = w->menu(QStringLiteral("set1"));
        // Postcards list their two rows in insertion order; the second item is named A_2 and
        // carries that row's idno.
        QCOMPARE(captions(postcards), (QStringList{"年賀状", "暑中見舞い"}));
        QCOMPARE(postcards->actions().at(1)->objectName(), QStringLiteral("A_2"));
        const TPMeisyoData record = MenuItemRecord(postcards->actions().at(1));
        QCOMPARE(record.key, QStringLiteral("葉書"));
        QCOMPARE(record.name, QStringLiteral("暑中見舞い"));
        QCOMPARE(record.id, p.db().scalar(QStringLiteral("SELECT idno FROM set_t WHERE s1 = ?"), {record.name}).toInt());
        QCOMPARE(w->menu(QStringLiteral("set4"))->actions().constFirst()->objectName(), QStringLiteral("D_1"));
        // Submenus of kinds without rows (2, 3, 5 and 6) are disabled, while set1 is enabled.
        for (int j : {2, 3, 5, 6})
            QVERIFY(!w->menu(QStringLiteral("set%1").arg(j))->menuAction()->isEnabled());
        QVERIFY(w->menu(QStringLiteral("set1"))->menuAction()->isEnabled());

        // A definition saved for a kind without rows enables its submenu; the
        // rebuild does not repeat items.
        p.db().exec(insert, {QStringLiteral("帳票1"), QStringLiteral("問診票")});
        // Rebuilding adds 問診票 under set6, the sixth kind, as item _1 and enables it, while the
        // other menus keep their sizes: 2 postcards and 6 kinds.
        w->insatusetMenuAdd();
        QMenu *forms = w->menu(QStringLiteral("set6"));
        QVERIFY(forms->menuAction()->isEnabled());
        QCOMPARE(captions(forms), QStringList{QStringLiteral("問診票")});
        QCOMPARE(forms->actions().constFirst()->objectName(), QStringLiteral("_1"));
        QCOMPARE(captions(postcards).size(), 2);
        QCOMPARE(initial->actions().size(), 6);
    }

    void renamingTitles()
    {
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        // The title tick runs once and stops its own timer.
        w->Timer3Timer();
        QVERIFY(!w->timer3().isActive());
        // titol1 to titol5 show TeigiGdat[1] to [5]; button 2 and data3 show title 4, and button 6
        // shows title 5.
        for (int n = 1; n <= 5; ++n)
            QCOMPARE(w->action(QStringLiteral("titol%1").arg(n))->text(), TeigiGdat[n].windowTitle);
        QCOMPARE(w->button(2)->text(), TeigiGdat[4].windowTitle);
        QCOMPARE(w->action(QStringLiteral("data3"))->text(), TeigiGdat[4].windowTitle);
        QCOMPARE(w->button(6)->text(), TeigiGdat[5].windowTitle);
        const QString oldTitle = TeigiGdat[4].windowTitle;

        // Cancelled: nothing changes.
        QAction *title4 = w->action(QStringLiteral("titol4"));
        // With nothing typed the rename is cancelled. The request shows the old title, the label
        // "4の変更" and a limit of 16 characters.
        w->Formtitolhenkoclick(title4);
        QCOMPARE(title4->text(), oldTitle);
        const InputParams asked = InputParams::parse(m_input.parameterTexts.constFirst());
        QCOMPARE(asked.formCaption, QStringLiteral("表の名前変更"));
        QCOMPARE(asked.labelCaption, QStringLiteral("4の変更"));
        QCOMPARE(asked.text, oldTitle);
        QCOMPARE(asked.max, 16);

        m_input.typed << QStringLiteral("予約帳");
        w->Formtitolhenkoclick(title4);
        QCOMPARE(title4->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->button(2)->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->action(QStringLiteral("data3"))->text(), QStringLiteral("予約帳"));
        QCOMPARE(TeigiGdat[4].windowTitle, QStringLiteral("予約帳"));
        // Title 4 is stored in memo1 at list position 3, since FormTitlesFromText counts from
        // zero.
        QCOMPARE(FormTitlesFromText(p.own(QStringLiteral("memo1")).toString()).value(3), QStringLiteral("予約帳"));
        // The title survives the next activation and its title tick.
        w->FormActivate();
        w->Timer3Timer();
        QCOMPARE(w->button(2)->text(), QStringLiteral("予約帳"));
        QCOMPARE(w->button(6)->text(), TeigiGdat[5].windowTitle);
    }

    void definitionChangeFileAppliedOnce_data()
    {
        QTest::addColumn<QString>("memo2");
        // The first row keeps the template's memo2. The second has an 入力用 block closed only by a
        // blank line before [他], and the other blocks must survive the change.
        QTest::newRow("seed widths") << QString();
        QTest::newRow("block without an end line")
            << QStringLiteral("[印刷用]\r\nx=1\r\n[END]\r\n[入力用]\r\nkoumoku=1\r\n\r\n[他]\r\nkeep=1\r\n[END]\r\n");
    }

    void definitionChangeFileAppliedOnce()
    {
        QFETCH(QString, memo2);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const bool ownBlocks = !memo2.isEmpty();
        if (ownBlocks)
            p.setOwn(QStringLiteral("memo2"), memo2);
        else
            memo2 = p.own(QStringLiteral("memo2")).toString();
        // A file that names a block it does not carry changes nothing.
        writeProgramFile(p.programFolder + QStringLiteral("/定義変更.txt"),
                         QStringLiteral("[変更項目]\r\n項目=入力用\r\n[END]\r\n"));
        // teigisyusei is called directly, before any activation, so the module is connected by
        // hand.
        QVERIFY(p.ad4.Connect());
        // A file that names 入力用 but has no such block returns an empty text and leaves memo2 as it
        // was.
        QCOMPARE(teigisyusei(p.programFolder, kPc), QString());
        QCOMPARE(p.own(QStringLiteral("memo2")).toString(), memo2);
        writeProgramFile(p.programFolder + QStringLiteral("/定義変更.txt"),
                         QStringLiteral("[変更項目]\r\n項目=入力用\r\n[END]\r\n[入力用]\r\n"
                                        "koumoku=250,260,270,280,290,300,310,320\r\n[END]\r\n"));
        auto w = makeWindow();
        // Activation applies the file: koumoku is replaced, the block is marked 更新=完了, and
        // koumoku1 reads the first width, 250.
        w->FormActivate();
        QString stored = p.own(QStringLiteral("memo2")).toString();
        QCOMPARE(GetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("koumoku")),
                 QStringLiteral("250,260,270,280,290,300,310,320"));
        QCOMPARE(GetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("更新")), QStringLiteral("完了"));
        QCOMPARE(AD4->controlwidthsyutoku(QStringLiteral("koumoku1"), kihon.inputWidthsText), 250);
        if (ownBlocks) {
            QCOMPARE(GetSectionValue(stored, QStringLiteral("他"), QStringLiteral("keep")), QStringLiteral("1"));
            QCOMPARE(GetSectionValue(stored, QStringLiteral("印刷用"), QStringLiteral("x")), QStringLiteral("1"));
        }

        // A width changed afterwards stays: the file is applied once.
        SetSectionValue(stored, QStringLiteral("入力用"), QStringLiteral("koumoku"), QStringLiteral("999,1,1,1,1,1,1,1"));
        p.setOwn(QStringLiteral("memo2"), stored);
        // With the block marked, the edited widths 999,... survive a later activation.
        w->FormActivate();
        QCOMPARE(p.own(QStringLiteral("memo2")).toString(), stored);
    }

    void printDefinitionFile_data()
    {
        QTest::addColumn<int>("mode");
        // 0 means no stored row. A file is imported when it is newer than the stored row, or when
        // the row is missing outside mode 2; a client (mode 2) deletes the file unread.
        QTest::addColumn<int>("storedDate");   // 0: no row
        QTest::addColumn<int>("fileDate");
        QTest::addColumn<bool>("imported");
        QTest::newRow("newer") << 0 << 20200101 << 20230101 << true;
        QTest::newRow("older") << 1 << 20230101 << 20200101 << false;
        QTest::newRow("same date") << 0 << 20230101 << 20230101 << false;
        QTest::newRow("missing row") << 1 << 0 << 20230101 << true;
        QTest::newRow("client deletes unread") << 2 << 0 << 20230101 << false;
    }

    void printDefinitionFile()
    {
        QFETCH(int, mode);
        QFETCH(int, storedDate);
        QFETCH(int, fileDate);
        QFETCH(bool, imported);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        QVERIFY(p.ad4.Connect());
        if (storedDate)
            p.db().exec(QStringLiteral("INSERT INTO set_t (key, s1, n, memo1) VALUES ('印刷設定', ?, ?, ?)"),
                        {QStringLiteral("予約領収書"), storedDate, QStringLiteral("old")});
        const QString folder = p.programFolder;
        // A subfolder in the program folder must be left in place.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/0印刷定義フォルダ")));
        writeProgramFile(folder + QStringLiteral("/印刷定義A.txt"),
                         QStringLiteral("[設定]\r\n定義名=予約領収書\r\n日付=%1\r\n[END]\r\n[定義]\r\n"
                                        "用紙=A5\r\n'店名=山田治療院\r\n[END]\r\n")
                             .arg(fileDate));
        // B names another definition, so it is left for a later call.
        writeProgramFile(folder + QStringLiteral("/印刷定義B.txt"), QStringLiteral("[設定]\r\n定義名=別\r\n[END]\r\n"));

        // The call returns the name of the file it handled, and that file is deleted in every row,
        // imported or not.
        QCOMPARE(InsatuteigiSet(folder, mode), QStringLiteral("印刷定義A.txt"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/印刷定義A.txt")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/印刷定義B.txt")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/0印刷定義フォルダ")).isDir());
        const auto row = p.db().firstRow(
            QStringLiteral("SELECT n, memo1, s FROM set_t WHERE key = '印刷設定' AND s1 = ?"), {QStringLiteral("予約領収書")});
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE s1 = ?"), {QStringLiteral("予約領収書")}).toInt(),
                 (storedDate || imported) ? 1 : 0);
        if (imported) {
            QVERIFY(row);
            QCOMPARE(row->value(0).toInt(), fileDate);
            // memo1 receives the lines of the [定義] section without its markers, with the quoted
            // line kept, and s stays empty.
            QCOMPARE(row->value(1).toString(), QStringLiteral("用紙=A5\r\n'店名=山田治療院"));
            QCOMPARE(row->value(2).toString(), QString());
        } else if (storedDate) {
            QCOMPARE(row->value(0).toInt(), storedDate);
            QCOMPARE(row->value(1).toString(), QStringLiteral("old"));
        }
        // The next file is taken by the next call.
        QCOMPARE(InsatuteigiSet(folder, mode), QStringLiteral("印刷定義B.txt"));
        QCOMPARE(InsatuteigiSet(folder, mode), QString());
    }

    // ---- buttons -----------------------------------------------------------------

    void buttons()
    {
        // Client mode keeps Timer1 running after the activation.
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(w->timer1().isActive());

        // Buttons 1, 2, 4, 5 and 6 open their kinds in order; only 集計 hands over 1.
        for (int n : {1, 2, 4, 5, 6})
            w->Buttonclk(n);
        QCOMPARE(m_opened, (QStringList{"データ表", "予定", "集計", "抽出入力", "電話帳"}));
        QCOMPARE(m_handOver, (QList<int>{0, 0, 1, 0, 0}));
        // Polling goes on only behind the data table, the appointment book and the phone book.
        QCOMPARE(m_timer1WhileOpen, (QList<bool>{true, true, false, false, true}));
        QVERIFY(w->timer1().isActive());

        // The last focused button: Button3 does not count.
        QCOMPARE(w->lastFocusedButton(), 1);
        auto focus = [&](int n) {
            QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
            QApplication::sendEvent(w->button(n), &in);
        };
        focus(4);
        QCOMPARE(w->lastFocusedButton(), 4);
        focus(3);
        QCOMPARE(w->lastFocusedButton(), 4);
        // Focusing 99 records 99, and the next speech tick speaks 終了.
        focus(99);
        QCOMPARE(w->lastFocusedButton(), 99);
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), QStringLiteral("終了"));
        w->timer1().stop();
        w->timer2().stop();
    }

    // Menu items that open windows, triggered as the operator clicks them (the
    // activation after the window rebuilds the very menu the item is in).
    void menuWindows_data()
    {
        QTest::addColumn<QString>("menuName");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("handOver");
        QTest::addColumn<QString>("parameters");
        // Tags and expected openings: restoring an automatic backup hands over 1 and a manual one
        // 2. Totals by patient hand over 1 and by staff 3. The print settings table receives "3"
        // in ExchangeString. With no automatic backup file, a message is shown and nothing opens.
        QTest::newRow("detailed extraction") << "tyusyutu0" << 13 << "抽出入力" << 0 << "";
        QTest::newRow("backup") << "menteg" << 20 << "バックアップ" << 0 << "";
        QTest::newRow("restore from a manual backup") << "menteg" << 22 << "リストア" << 2 << "";
        QTest::newRow("restore from an automatic backup") << "menteg" << 21 << "リストア" << 1 << "";
        QTest::newRow("no automatic backup") << "menteg" << 21 << "" << 1 << "";
        QTest::newRow("totals by patient") << "syubetu0" << 30 << "集計" << 1 << "";
        QTest::newRow("totals by staff") << "syubetu0" << 32 << "集計" << 3 << "";
        QTest::newRow("data print settings") << "insatusetg" << 120 << "データ印刷設定表" << 0 << "3";
    }

    void menuWindows()
    {
        QFETCH(QString, menuName);
        QFETCH(int, tag);
        QFETCH(QString, kind);
        QFETCH(int, handOver);
        QFETCH(QString, parameters);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/shared");
        QDir().mkpath(shared + QStringLiteral("/AutoBackUp"));
        p.db().exec(QStringLiteral("UPDATE set_t SET s2 = ? WHERE key = 'sever'"), {shared});
        // A .bkp file is planted only for the automatic restore row that expects the window to
        // open.
        if (tag == 21 && !kind.isEmpty())
            writeProgramFile(shared + QStringLiteral("/AutoBackUp/2612010900.bkp"), QStringLiteral("x"));
        QStringList seen;
        for (const QString &k : QStringList{"抽出入力", "バックアップ", "リストア", "集計", "データ印刷設定表"}) {
            // Each opening is recorded as kind|handOverNumber|ExchangeString.
            FormDispatcher::instance().registerForm(k, [&seen, k]() -> QWidget * {
                seen << k + u'|' + QString::number(kihon.handOverNumber) + u'|' + ExchangeString;
                return nullptr;
            });
        }
        auto w = makeWindow();
        w->FormActivate();
        QAction *item = itemWithTag(w->menu(menuName), tag);
        QVERIFY(item);
        item->trigger();
        // Exactly one window opens, or, in the no-backup row, only the no-file message is shown.
        QCOMPARE(seen, kind.isEmpty() ? QStringList()
                                      : QStringList{kind + u'|' + QString::number(handOver) + u'|' + parameters});
        QCOMPARE(m_dialogs->texts, kind.isEmpty() ? QStringList{QStringLiteral("自動バックアップファイルはありません")}
                                                  : QStringList());
        for (const QString &k : QStringList{"抽出入力", "バックアップ", "リストア", "集計", "データ印刷設定表"})
            FormDispatcher::instance().registerForm(k, {});
    }

    void selectionListItem()
    {
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 0);
        p.addOwnRow();
        int opened = 0;
        FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), [&opened]() -> QWidget * {
            ++opened;
            return nullptr;
        });
        auto w = makeWindow();
        w->FormActivate();
        // Button 6 is focused first, so the spoken confirmation names its caption.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w->button(6), &in);
        QAction *item = nullptr;
        // Takes the first item of the first non-empty kind submenu of selectset0.
        for (QAction *kindItem : w->menu(QStringLiteral("selectset0"))->actions())
            if (kindItem->menu() && !kindItem->menu()->actions().isEmpty() && !item)
                item = kindItem->menu()->actions().constFirst();
        QVERIFY(item);
        m_speech->spoken.clear();
        item->trigger();
        QCOMPARE(opened, 1);
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), w->button(6)->text() + QStringLiteral("の　確認"));
        FormDispatcher::instance().registerForm(QStringLiteral("分類設定"), {});
    }

    // ---- timers ------------------------------------------------------------------

    void dateFollowsTheClock()
    {
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), 2);
        p.addOwnRow();
        // The clock starts ten seconds before midnight.
        m_clock->current = QDateTime(QDate(2026, 12, 14), QTime(23, 59, 50));
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
        // Session state (a temporary table) survives the check of the connection.
        p.ad4.session().exec(QStringLiteral("CREATE TEMP TABLE keep_me (x INTEGER)"));
        w->Timer2Timer();
        // Still the same day, so the date stays 20261214; eight seconds past midnight it becomes
        // 20261215.
        QCOMPARE(kihon.today, 20261214);
        m_clock->current = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 8));
        w->Timer2Timer();
        QCOMPARE(kihon.today, 20261215);
        QVERIFY(kihon.connected);
        // A temporary table exists only in the connection that made it, so this query shows the
        // date check kept the same connection.
        p.ad4.session().exec(QStringLiteral("SELECT COUNT(*) FROM keep_me"));
    }

    void lostConnection_data() { addEngineRows(); }
    void lostConnection()
    {
        QFETCH(QString, engine);
        OPEN_PRACTICE(p, engine, 2);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        QVERIFY(kihon.connected);

        // The server goes away under the open session.
        std::function<void()> mend;
        if (engine == u"sqlite") {
            // Both sessions are closed so the file can be renamed. mend first removes whatever may
            // have been created at the path, then moves the file back.
            const QString file = p.params.sqlitePath;
            p.sqlite.close();
            p.ad4.session().close();
            QVERIFY(QFile::rename(file, file + QStringLiteral(".away")));
            mend = [file] {
                QFile::remove(file);
                QVERIFY(QFile::rename(file + QStringLiteral(".away"), file));
            };
        } else {
            // The database is dropped through a connection with no database name. mend recreates
            // it, reopens the test session, seeds it again and adds this computer's row.
            const QString name = p.params.database;
            DbParams server = p.params;
            server.database.clear();
            QVERIFY(DbSession::dropPostgresDatabase(server, name));
            mend = [&p, server, name] {
                QVERIFY(DbSession::createPostgresDatabase(server, name));
                QString error;
                QVERIFY2(p.pg->session().open(p.params, &error), qPrintable(error));
                createInitialDatabase(p.pg->session());
                p.addOwnRow();
            };
        }
        // The first poll finds the server gone and says 切断されました with a blank caption. Timer1 is
        // stopped while the box is up and running again afterwards.
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("切断されました。")});
        QCOMPARE(m_dialogs->captions, QStringList{QString()});
        QCOMPARE(m_dialogs->timer1Running, QList<bool>{false}); // the timer waits while the box is up
        QVERIFY(w->timer1().isActive());
        QVERIFY(!kihon.connected);
        // While disconnected, the button says 接続されていません.
        w->Buttonclk(1);
        QCOMPARE(m_dialogs->texts.constLast(), QStringLiteral("接続されていません。"));
        m_dialogs->texts.clear();

        mend();
        // Once the database is back, one tick reconnects and the next polls again, with no
        // message.
        w->Timer1Timer(); // reconnects
        QVERIFY(kihon.connected);
        w->Timer1Timer(); // polls again
        QVERIFY(kihon.connected);
        QVERIFY2(m_dialogs->texts.isEmpty(), qPrintable(m_dialogs->texts.join(u'|')));
        w->timer1().stop();
        w->timer2().stop();
    }

    void mailboxCommands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("client") << 2;
        QTest::newRow("server computer ignores it") << 1;
    }

    void mailboxCommands()
    {
        QFETCH(int, mode);
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        auto w = makeWindow();
        w->FormActivate();
        w->timer1().stop();
        w->timer2().stop();
        QAction *fiscal = w->action(QStringLiteral("nendog"));
        QVERIFY(!fiscal->isVisible());

        // The 'sever' row's memo2 holds the fiscal-year lock with start date 20260401; this
        // computer's s1 names the command.
        const QString lockMemo = QStringLiteral("[年度設定]\r\nロック=する\r\n年月日=20260401\r\n[END]\r\n");
        p.db().exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"), {lockMemo});
        p.setOwn(QStringLiteral("s1"), QStringLiteral("年度時刻設定"));
        m_speech->spoken.clear();
        w->Timer1Timer();
        // Only a client shows the fiscal item, covering one year from 20260401 to 20270331.
        QCOMPARE(fiscal->isVisible(), mode == 2);
        if (mode == 2)
            QCOMPARE(fiscal->text(), QStringLiteral("年度設定 ") + FormatYmd(20260401, QStringLiteral("年月日")) + u'～'
                                         + FormatYmd(20270331, QStringLiteral("年月日")));
        // The command stays for the data windows; it is acted on once.
        p.db().exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"),
                    {QStringLiteral("[年度設定]\r\nロック=しない\r\n年月日=20250401\r\n[END]\r\n")});
        const QString caption = fiscal->text();
        w->Timer1Timer();
        w->Timer1Timer();
        QCOMPARE(fiscal->text(), caption);
        QCOMPARE(p.own(QStringLiteral("s1")).toString(), QStringLiteral("年度時刻設定"));
        QCOMPARE(int(m_speech->spoken.count(QStringLiteral("<stop>"))), 1);
        QVERIFY(m_dialogs->texts.isEmpty());

        // A restore elsewhere: the message, the mailbox cleared, "更新" spoken.
        p.setOwn(QStringLiteral("s1"), QStringLiteral("復元処理"));
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts, QStringList{QStringLiteral("復元処理をしましたので一旦ソフトを閉じてください。")});
        QCOMPARE(m_dialogs->captions, QStringList{QStringLiteral("確認")});
        QCOMPARE(p.own(QStringLiteral("s1")).toString(), QString());
        VoiceQueue::current().Timer1Timer();
        QCOMPARE(m_speech->spoken.constLast(), QStringLiteral("更新"));
        // With s1 cleared, the next poll shows no second message.
        w->Timer1Timer();
        QCOMPARE(m_dialogs->texts.size(), 1);
    }

    // ---- close ---------------------------------------------------------------------

    void backupAtClose_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("changed");
        QTest::newRow("local after a change") << 0 << true;
        QTest::newRow("local without a change") << 0 << false;
        QTest::newRow("client never backs up") << 2 << true;
    }

    void backupAtClose()
    {
        QFETCH(int, mode);
        QFETCH(bool, changed);
        // Mode 0 rows are local and the mode 2 row is the client, as their names say.
        OPEN_PRACTICE(p, QStringLiteral("sqlite"), mode);
        p.addOwnRow();
        const QString shared = p.root.path() + QStringLiteral("/共有");
        QVERIFY(QDir().mkpath(shared));
        // The 'sever' row gets chk1 set and s2 naming the shared folder, where the backup is
        // looked for under AutoBackUp.
        p.db().exec(QStringLiteral("UPDATE set_t SET chk1 = ?, s2 = ?, n1 = 5 WHERE key = 'sever'"), {true, shared});
        p.db().exec(QStringLiteral("INSERT INTO user_t (namae1, furigana1) VALUES (?, ?)"),
                    {QStringLiteral("山田 太郎"), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ")});
        auto w = makeWindow();
        w->FormActivate();
        // Set after FormActivate, so the close sees this value whatever the activation did.
        kihon.changedInThisRun = changed;
        QVERIFY(w->close());

        // The name comes from the fake clock set in init.
        const QString backup = shared + QStringLiteral("/AutoBackUp/2612141805.bkp");
        QCOMPARE(QFile::exists(backup), mode == 0 && changed);
        // A client writes no file, shows no notice and does not create the AutoBackUp folder.
        if (mode == 2) {
            QVERIFY(m_notices.isEmpty());
            QVERIFY(!QDir(shared + QStringLiteral("/AutoBackUp")).exists());
            return;
        }
        QCOMPARE(m_notices.size(), 1);
        // The notice's title is read from the 設定 section of its parameter text: completion after a
        // change, or the no-change text.
        QCOMPARE(GetSectionValue(m_notices.constFirst(), QStringLiteral("設定"), QStringLiteral("タイトル")),
                 changed ? QStringLiteral("オートバックアップ完了") : QStringLiteral("変更がないのでバックアップなし。"));
        if (!changed)
            return;
        // After user_t is emptied, the restore brings the patient back, together with exactly one
        // 定義設定 row for this computer.
        p.db().exec(QStringLiteral("DELETE FROM user_t"));
        backup::restoreBackup(p.db(), backup, kProduct);
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT namae1 FROM user_t")).toString(), QStringLiteral("山田 太郎"));
        QCOMPARE(p.db().scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                               {QStringLiteral("定義設定"), kPc}).toInt(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window_db.moc"
