#pragma once
// The main window's test practice: a database of one engine laid out as an
// installation leaves it, stand-ins for the dialogs the main window opens,
// and the base of the main-window test classes.

#include "support/WindowFixture.h"

#include "core/data/AccountRequests.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DialogRequests.h"
#include "core/data/LoginSession.h"
#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/InputDialog.h"
#include "core/shell/MainMenuLogic.h"
#include "core/shell/MainMenuWindow.h"
#include "platform/Crypto.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QQueue>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace quenlar::test {

inline const QString kPc = QStringLiteral("PC1");
inline const QString kProduct = QStringLiteral("カルテ");

// Message boxes recorded with the state of Timer1 when each was shown.
class ProbeDialogs final : public Dialogs {
public:
    void message(const QString &text, const QString &caption) override
    {
        texts << text;
        captions << caption;
        timer1Running << (window && window->timer1().isActive());
        if (whileShown)
            whileShown();
    }
    DialogAnswer question(const QString &text, const QString &, bool) override
    {
        texts << text;
        captions << QString();
        timer1Running << false;
        return DialogAnswer::Yes;
    }
    TAMinmenuF *window = nullptr;
    std::function<void()> whileShown;  // what others do while the box waits
    QStringList texts;
    QStringList captions;
    QList<bool> timer1Running;
};

// The input dialog as an operator uses it: reads its parameters, checks
// typed passwords with the verifier it was handed, answers or cancels.
struct InputStandIn {
    QStringList parameterTexts;
    QQueue<QString> typed;   // tried in turn; nothing left is Esc
    std::function<void()> whileOpen;  // what others do while the dialog waits

    // Answers into the call the dispatcher made for it.
    void open(const InputParams &p)
    {
        if (whileOpen)
            whileOpen();
        parameterTexts << p.toText();
        PasswordVerifier verifier = TakeNextPasswordVerifier();
        if (!verifier.matches && !verifier.userKey)
            verifier = VerifierForStoredPassword(p.data);
        FormCall *call = FormCall::current();
        while (!typed.isEmpty()) {
            const QString text = typed.dequeue();
            if (p.type == u"パスワード") {
                if (verifier.matches && verifier.matches(text)) {
                    call->setAnswer(kPasswordAcceptedAnswer);
                    return;
                }
            } else if (p.type == u"ユーザーパスワード") {
                const int n = verifier.userKey ? verifier.userKey(text) : 0;
                if (n > 0) {
                    call->setAnswer(QString::number(n));
                    return;
                }
            } else {
                call->setAnswer(text);
                return;
            }
        }
    }
};

// One practice: a root folder, a database of one engine with this
// computer's row, the data module and the start-up record of a mode, in the
// clean run state of the window fixture. The SQLite file lies where the
// program looks for it; the data module is not connected (the activation
// connects).
struct Practice {
    Practice(const QString &engine, int mode)
        : programFolder(root.path() + QStringLiteral("/quenlardesk"))
        , dataFolder(programFolder + QStringLiteral("/data"))
        , module(engine, ModuleOptions()
                             .sqliteFileAt(preparedDatabasePath(dataFolder))
                             .inProgramFolder(programFolder)
                             .inMode(mode)
                             .unconnected())
        , ad4(module.ad4)
        , params(module.db.params())
    {
        qputenv("QUENLAR_ROOT", root.path().toUtf8());
        DBSeti.mode = mode;
        DBSeti.programFolder = programFolder;
        DBSeti.dataFolder = dataFolder;
        DBSeti.computerSettingName = kPc;
        DBSeti.productName = kProduct;
        basicDefinitionText = QStringLiteral("[定義]\r\nタイプ=ローカル版\r\nseihinname=カルテ\r\n[END]\r\n\r\n[更新]\r\nver=30189\r\n");
        kihon.programVersion = kProgramVersion;
        kihon.today = 20261214;
        kihon.helpFileBaseName = QStringLiteral("trevixhelp_l");
        loginSession.userNumber = mode == 1 ? 9999 : 0;
        loginSession.userName = mode == 1 ? QStringLiteral("管理者") : mode == 2 ? QStringLiteral("登録なし") : QString();
        ok = module.ready();
        error = module.error();
    }
    ~Practice()
    {
        AD4 = nullptr;
        qunsetenv("QUENLAR_ROOT");
    }

    DbSession &db() { return module.db.session(); }
    // The settings rows, with this computer's own row.
    SettingsRows rows() { return SettingsRows(db(), kPc); }

    // This computer's '定義設定' row, made as the setup makes it from the template.
    int addOwnRow(bool active = true, const QString &startupPassword = QString(), const QString &settingsText = QString())
    {
        SettingsRows settings = rows();
        const auto tpl = settings.firstRow(settingkey::Definition, {QStringLiteral("memo1"), QStringLiteral("memo2")});
        settings.upsert(settingkey::Definition, kPc,
                        {QStringLiteral("s3"), QStringLiteral("chk"), QStringLiteral("memo1"), QStringLiteral("memo2"),
                         QStringLiteral("memo3")},
                        {startupPassword.isEmpty() ? QString() : hashPasswordNoCase(startupPassword), active,
                         tpl->value(0).toString(), tpl->value(1).toString(), settingsText});
        return settings.ownIdno();
    }
    QString own(const QString &column) { return rows().ownText(column); }
    void setOwn(const QString &column, const QVariant &value) { rows().setOwnValue(column, value); }
    void addUser(const QString &name, const QString &password, bool active, int sortno)
    {
        db().exec(QStringLiteral("INSERT INTO hojo_t (koumoku1, pass, chk1, sortno) VALUES (?, ?, ?, ?)"),
                  {name, password.isEmpty() ? QString() : hashPasswordNoCase(password), active, sortno});
    }

    QTemporaryDir root;
    QString programFolder;
    QString dataFolder;
    ConnectedModule module;
    TAD4 &ad4;
    DbParams params;
    QString error;
    bool ok = false;

private:
    static QString preparedDatabasePath(const QString &dataFolder)
    {
        QDir().mkpath(dataFolder);
        return schema::localDatabasePath(dataFolder);
    }
};

#define QUENLAR_OPEN_PRACTICE(var, engine, mode)                                                    \
    quenlar::test::Practice var(engine, mode);                                                      \
    QVERIFY2(var.ok, qPrintable(var.error))

inline StartupTexts startupTexts()
{
    StartupTexts texts;
    texts.buttonCaptions = QStringLiteral("データ表,予約,データ表2,集計,抽出,電話帳").split(u',');
    texts.verinfoCaption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ 3.0189  2016年11月14日");
    texts.siyosyajohogCaption = QStringLiteral("使用者情報");
    return texts;
}

inline void writeProgramFile(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// The state every main-window case starts from: the window fixture (a
// clean run state, faked services, the clock at 2026-12-14 18:05) with
// message boxes probed, the input dialog and the notice window played by
// stand-ins, and the windows the buttons open recorded. Test classes derive
// from it; its init() and cleanup() run around each of their cases.
class MainWindowTest : public QObject
{
    Q_OBJECT

protected:
    std::unique_ptr<WindowFixture> m_fixture;
    ProbeDialogs *m_dialogs = nullptr;
    FakeSpeech *m_speech = nullptr;
    FakeClock *m_clock = nullptr;
    InputStandIn m_input;
    QStringList m_notices;          // titles of the notices shown
    QStringList m_opened;           // kinds of the windows opened
    QList<int> m_handOver;          // the totals' kind when each opened (0 for the others)
    QList<bool> m_timer1WhileOpen;  // Timer1 running while each was open
    int m_terminations = 0;

    std::unique_ptr<TAMinmenuF> makeWindow()
    {
        auto window = std::make_unique<TAMinmenuF>(startupTexts(), WindowContext::ofRun());
        window->setTerminateHandler([this] { ++m_terminations; });
        m_dialogs->window = window.get();
        return window;
    }

    void recordOpening(const QString &kind)
    {
        FormDispatcher::instance().registerForm(kind, [this, kind]() -> QWidget * {
            m_opened << kind;
            const FormCall *call = FormCall::current();
            const TotalsRequest *totals = call ? call->request<TotalsRequest>() : nullptr;
            m_handOver << (totals ? totals->kind : 0);
            m_timer1WhileOpen << (AMinmenuF && AMinmenuF->timer1().isActive());
            return nullptr;
        });
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<WindowFixture>(QDateTime(QDate(2026, 12, 14), QTime(18, 5)));
        m_dialogs = m_fixture->replaceDialogs(std::make_unique<ProbeDialogs>());
        m_speech = m_fixture->speech;
        m_clock = m_fixture->clock;
        m_fixture->services.fileChooser(std::make_unique<FakeFileChooser>());
        m_fixture->services.launcher(std::make_unique<FakeLauncher>());
        m_input = InputStandIn{};
        m_notices.clear();
        m_opened.clear();
        m_handOver.clear();
        m_timer1WhileOpen.clear();
        m_terminations = 0;
        FormDispatcher &dispatcher = FormDispatcher::instance();
        dispatcher.registerRequest<InputParams>([this](const InputParams &p) -> QWidget * {
            m_input.open(p);
            return nullptr;
        });
        dispatcher.registerRequest<NoticeRequest>([this](const NoticeRequest &r) -> QWidget * {
            m_notices << r.title;
            return nullptr;
        });
        for (const QString &kind : QStringList{"データ表", "予定", "データ表2", "集計", "抽出入力", "電話帳"})
            recordOpening(kind);
    }

    void cleanup()
    {
        TakeNextPasswordVerifier();
        for (const QString &kind : QStringList{"インプット", "メッセージ", "データ表", "予定", "データ表2", "集計", "抽出入力", "電話帳"})
            FormDispatcher::instance().registerForm(kind, {});
        m_fixture.reset();
    }
};

} // namespace quenlar::test
