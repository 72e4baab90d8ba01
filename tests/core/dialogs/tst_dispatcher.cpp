// Opening windows by kind, the exchange string and the OK flag, and the
// error guard at the event entry.

#include "core/data/ComputerSettings.h"
#include "core/data/LoginSession.h"
#include "core/data/StartupRecord.h"
#include "core/data/RunState.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/speech/VoiceQueue.h"
#include "core/shell/GuardedApplication.h"
#include "core/widgets/SpokenWindow.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"
#include "platform/db/Schema.h"
#include "setup/LocalInstallation.h"
#include "platform/speech/SpeechBackends.h"
#include "support/FakeServices.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace quenlar;

using quenlar::FormDispatcher;

namespace {

// What the test windows saw and did.
struct Seen {
    // Counts windows built by the test factories since init reset this record.
    int created = 0;
    // The current call's parameter text, as it stood when the window was built.
    QString parameters;
    // A QPointer becomes null when the window is deleted, so isNull shows that it was freed.
    QPointer<QWidget> window;
};
// Shared by the test windows and reset in init.
Seen seen;

// Confirm answers and accepts, CloseOnly closes without answering, and HideOnly only hides.
// HideOnly is used by TestWindow alone.
enum class Answer { Confirm, CloseOnly, HideOnly };

QString currentCallText()
{
    const FormCall *call = FormCall::current();
    // Empty when no call is in progress, for example for a window built outside any open.
    return call ? call->parameterText() : QString();
}

// A dialog that reads its parameters, answers as told and closes itself.
class TestDialog : public QDialog {
public:
    // Takes the current call while the dispatcher is building the window. The call's text is still
    // readable in the body, as the parameters check in windowReadsParametersAndAnswers shows.
    explicit TestDialog(Answer answer) : m_answer(answer), m_call(FormCall::take())
    {
        ++seen.created;
        seen.parameters = currentCallText();
        seen.window = this;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        // Deferred by a zero timer so the answer comes after the window is shown and waiting, not
        // during the show itself.
        QTimer::singleShot(0, this, [this] {
            if (m_answer == Answer::Confirm) {
                // The call is null when the dialog was built with no call in progress.
                if (m_call)
                    m_call->setAnswer(QStringLiteral("答え"));
                accept();
            } else {
                close();
            }
        });
    }

private:
    Answer m_answer;
    FormCall *m_call;
};

// A plain window (no dialog) that closes or only hides itself.
class TestWindow : public QWidget {
public:
    // A QWidget rather than a QDialog. It has no accept or reject, so the dispatcher must notice
    // that it has gone.
    explicit TestWindow(Answer answer) : m_answer(answer)
    {
        ++seen.created;
        seen.parameters = currentCallText();
        seen.window = this;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            // Only hidden, not closed: plainWindowsReturnWhenGone checks that the open still
            // returns and the window is freed.
            if (m_answer == Answer::HideOnly)
                hide();
            else
                close();
        });
    }

private:
    Answer m_answer;
};

// A request of the typed calls: its text is the word, its answer a text.
struct WordRequest {
    // The request type for the typed opens. kindWord ties it to the インプット kind, and toText and
    // fromText round-trip the word.
    QString word;
    using Answer = QString;
    static QString kindWord() { return QStringLiteral("インプット"); }
    QString toText() const { return QStringLiteral("[設定]\r\nword=") + word; }
    // Takes everything after the first =. For example, [設定]\r\nword=名前 gives 名前.
    static WordRequest fromText(const QString &text) { return {text.section(u'=', 1)}; }
};

struct TypedSeen {
    // One entry per WordDialog built, in order of construction.
    QStringList requests;       // the words the windows were made for
    // What each nested open returned, or なし when it returned nothing.
    QStringList innerAnswers;   // what the nested opens got back
};
TypedSeen typedSeen;

// Answers "答え:" + its word, or cancels when the word is "取消". The word
// "入れ子" answers first and then opens a window of its own, which answers
// in turn before this one closes.
class WordDialog : public quenlar::SpokenDialog {
public:
    explicit WordDialog(const WordRequest &request)
        : SpokenDialog(QStringLiteral("WordDialog"), QString()), m_word(request.word)
    {
        typedSeen.requests << m_word;
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            if (m_word == u"取消") {
                // Rejects without answering, so the typed open returns no value.
                reject();
                return;
            }
            // Answers before the nested open, so the nested window's answer has to leave this one
            // in place.
            answerCaller(QStringLiteral("答え:") + m_word);
            if (m_word == u"入れ子") {
                // Opens a second WordDialog while this one is still showing, and records what that
                // inner call got back.
                const auto inner = FormDispatcher::instance().open(WordRequest{QStringLiteral("内")});
                typedSeen.innerAnswers << inner.value_or(QStringLiteral("なし"));
            }
            accept();
        });
    }

private:
    QString m_word;
};

// Throws from its key handler, as a window whose query fails does.
class FailingWidget : public QWidget {
public:
    // Chooses which exception the key handler throws: a standard error when true, a database error
    // otherwise.
    bool std = false;
    QString engineText;

protected:
    void keyPressEvent(QKeyEvent *) override
    {
        if (std)
            throw std::runtime_error("壊れています");
        // The message is wrapped by rolledBackMessage, and the logged line in the guard test shows
        // that prefix before the engine's text.
        throw quenlar::DatabaseError(quenlar::rolledBackMessage(engineText));
    }
};

} // namespace

class TstDispatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<quenlar::ScopedServices> m_services;
    // Owned by m_services and replaced in each init.
    quenlar::test::FakeDialogs *m_dialogs = nullptr;
    quenlar::RecordingSpeech *m_speech = nullptr;
    // An empty temporary folder stands as the program folder, where the postal dictionary is
    // looked for.
    QTemporaryDir m_programFolder;

private Q_SLOTS:
    // The dispatcher is one instance shared across tests, so each init clears every kind's
    // factory, the providers and the folder before the test sets its own.
    void init()
    {
        m_services = std::make_unique<quenlar::ScopedServices>();
        m_dialogs = m_services->dialogs(std::make_unique<quenlar::test::FakeDialogs>());
        m_speech = m_services->speech(std::make_unique<quenlar::RecordingSpeech>());
        seen = Seen();
        auto &d = FormDispatcher::instance();
        for (const auto &kind : FormDispatcher::kinds())
            d.registerForm(kind.word, nullptr);
        const QString folder = m_programFolder.path();
        d.setProgramFolderProvider([folder] { return folder; });
        d.setAlmanacTextProvider(nullptr);
        // Removed and made again, so a dictionary made by postalDictionaryMustExist does not
        // remain for later tests.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ResetRunState();
    }

    void cleanup() { m_services.reset(); }

    void tableHoldsTheKindsInOrder()
    {
        const auto &kinds = FormDispatcher::kinds();
        // 36 kinds. The first is 入力フォーム, index 24 is 印刷, and the last one names the class
        // TCalenderF.
        QCOMPARE(kinds.size(), 36);
        QCOMPARE(kinds.first().word, QStringLiteral("入力フォーム"));
        QCOMPARE(kinds.at(24).word, QStringLiteral("印刷"));
        QCOMPARE(kinds.last().className, QStringLiteral("TCalenderF"));
        QCOMPARE(FormDispatcher::kindNumber(QStringLiteral("データ表2")), 7);
        // The trailing blank makes the word fail to match, and 0 means not found.
        QCOMPARE(FormDispatcher::kindNumber(QStringLiteral("データ表 ")), 0); // exact comparison
        // A word that is not in the table cannot be registered at all.
        QVERIFY(!FormDispatcher::instance().registerForm(QStringLiteral("抽出"), [] { return new QWidget; }));
    }

    void windowReadsParametersAndAnswers()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("インプット"), [] { return new TestDialog(Answer::Confirm); });
        FormCall call(QStringLiteral("[設定]\r\nタイトル=名前"));
        // Builds the window while the call is current, waits for it to finish, and leaves the
        // answer in the call.
        d.open(QStringLiteral("インプット"), call);
        QCOMPARE(seen.created, 1);
        QCOMPARE(seen.parameters, QStringLiteral("[設定]\r\nタイトル=名前"));
        QCOMPARE(call.answer<QString>(), std::optional<QString>(QStringLiteral("答え")));
        // The dialog is deleted when it closes, not left behind.
        QVERIFY(seen.window.isNull()); // freed when it closed

        // A window that closes without answering leaves its call unanswered.
        d.registerForm(QStringLiteral("メッセージ"), [] { return new TestDialog(Answer::CloseOnly); });
        FormCall unanswered(QStringLiteral("x"));
        d.open(QStringLiteral("メッセージ"), unanswered);
        QCOMPARE(seen.created, 2);
        // Closing without setAnswer leaves the call without an answer.
        QVERIFY(!unanswered.answered());
    }

    void plainWindowsReturnWhenGone_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("closed") << int(Answer::CloseOnly);
        QTest::newRow("only hidden") << int(Answer::HideOnly);
    }

    void plainWindowsReturnWhenGone()
    {
        QFETCH(int, answer);
        // The answer is captured as an int because the data column holds an int.
        FormDispatcher::instance().registerForm(QStringLiteral("集計"),
                                                [answer] { return new TestWindow(Answer(answer)); });
        // Returns only after the plain window has closed or hidden, and in both cases the window
        // has been freed.
        FormDispatcher::instance().EtcFormOpen(QStringLiteral("集計"), QString());
        QCOMPARE(seen.created, 1);
        QVERIFY(seen.window.isNull());
    }

    void unknownOrUnregisteredKindOpensNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not in the table") << QStringLiteral("抽出");
        // The word is in the table, but init left its factory null.
        QTest::newRow("in the table, window not built yet") << QStringLiteral("予定");
    }

    void unknownOrUnregisteredKindOpensNothing()
    {
        QFETCH(QString, kind);
        FormDispatcher::instance().EtcFormOpen(kind, QString());
        QCOMPARE(seen.created, 0);
        QVERIFY(m_dialogs->shown.isEmpty());
        // Said, not left in silence.
        quenlar::VoiceQueue::current().Timer1Timer();
        QVERIFY(m_speech->events().contains(NotYetOpenedWords(kind)));
    }

    // No dictionary, and the empty one the installation makes before the
    // real one is fetched, are both told and open nothing.
    void postalDictionaryMustExist()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("郵便辞書"), [] { return new TestDialog(Answer::CloseOnly); });
        // Round 0 has no dictionary at all. Round 1 has the empty one that createPostalDictionary
        // makes. Each round adds one message and builds no window.
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                createPostalDictionary(m_programFolder.path());
            d.EtcFormOpen(QStringLiteral("郵便辞書"), QStringLiteral("1234567"));
            QCOMPARE(seen.created, 0);
            QCOMPARE(m_dialogs->shown.size(), round + 1);
            QCOMPARE(m_dialogs->shown.last().text,
                     QStringLiteral("郵便番号辞書がありません\r\n郵便番号辞書更新をしてください。"));
            QCOMPARE(m_dialogs->shown.last().caption, QStringLiteral("確認"));
        }

        // One district is enough; found whatever the letter case of its name.
        QDir(m_programFolder.path()).removeRecursively();
        // The folder and file names are in letters of their own case. The open still finds them,
        // as the comment above states.
        QDir().mkpath(m_programFolder.filePath(QStringLiteral("YoubinDic")));
        {
            DbSession dictionary;
            DbParams params;
            params.sqlitePath = m_programFolder.filePath(QStringLiteral("YoubinDic/YOUBIN.DB"));
            QVERIFY(dictionary.open(params));
            schema::createPostalTables(dictionary);
            // A single district row is enough to count as a real dictionary.
            dictionary.exec(QStringLiteral("INSERT INTO tiku_t (kenno, kuno, tikufurigana, youbin, tikumei) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {26, 13101, QString(), QStringLiteral("1000001"), QStringLiteral("千代田")});
        }
        d.EtcFormOpen(QStringLiteral("郵便辞書"), QStringLiteral("1234567"));
        QCOMPARE(seen.created, 1);
        // The caller's text reaches the window unchanged.
        QCOMPARE(seen.parameters, QStringLiteral("1234567"));
    }

    void almanacShowsTheStoredText()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("カレンダー"), [] { return new TestDialog(Answer::CloseOnly); });
        QString stored;
        // The provider reads stored by reference, so changing stored later changes what the next
        // open sees.
        d.setAlmanacTextProvider([&stored] { return stored; });

        d.EtcFormOpen(QStringLiteral("カレンダー"), QStringLiteral("呼び手の文"));
        QCOMPARE(seen.created, 0);
        QCOMPARE(m_dialogs->shown.size(), 1);
        // An empty stored text shows a message and builds no window.
        QCOMPARE(m_dialogs->shown.at(0).text, QStringLiteral("カレンダーデータがありません"));
        QCOMPARE(m_dialogs->shown.at(0).caption, QStringLiteral("確認"));

        stored = QStringLiteral("[暦]\r\n1月1日=元日");
        d.EtcFormOpen(QStringLiteral("カレンダー"), QStringLiteral("呼び手の文"));
        QCOMPARE(seen.created, 1);
        // The window gets the stored text instead of the caller's.
        QCOMPARE(seen.parameters, stored);
    }

    void nestedWindowsAnswerTheirOwnCalls()
    {
        auto &d = FormDispatcher::instance();
        d.registerForm(QStringLiteral("インプット"), [] { return new TestDialog(Answer::Confirm); });
        QString outerRead;
        std::optional<QString> innerAnswer;
        // The factory opens an inner window while the outer call is current, and then builds
        // nothing itself.
        d.registerForm(QStringLiteral("選択リスト"), [&outerRead, &innerAnswer] {
            outerRead = currentCallText();
            FormCall inner(QStringLiteral("内"));
            FormDispatcher::instance().open(QStringLiteral("インプット"), inner);
            innerAnswer = inner.answer<QString>();
            return nullptr; // opens nothing itself
        });
        FormCall outer(QStringLiteral("外"));
        d.open(QStringLiteral("選択リスト"), outer);
        QCOMPARE(outerRead, QStringLiteral("外"));
        // The inner dialog saw its own call's text, not the outer one's.
        QCOMPARE(seen.parameters, QStringLiteral("内"));
        QCOMPARE(innerAnswer, std::optional<QString>(QStringLiteral("答え")));
        // The outer factory returned nullptr, so nothing answered the outer call.
        QVERIFY(!outer.answered());
    }

    void typedOpenGivesBackTheWindowsAnswer_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("answer");
        QTest::newRow("answered") << QStringLiteral("名前") << QStringLiteral("答え:名前");
        QTest::newRow("cancelled") << QStringLiteral("取消") << QString();
    }

    void typedOpenGivesBackTheWindowsAnswer()
    {
        QFETCH(QString, word);
        QFETCH(QString, answer);
        typedSeen = TypedSeen();
        auto &d = FormDispatcher::instance();
        // registerRequest returns true, because インプット is in the kind table.
        QVERIFY(d.registerRequest<WordRequest>([](const WordRequest &r) { return new WordDialog(r); }));
        const std::optional<QString> got = d.open(WordRequest{word});
        QCOMPARE(typedSeen.requests, QStringList{word});
        // The cancelled row expects an empty answer, meaning no value. The answered row expects
        // 答え: followed by the word.
        QCOMPARE(got.has_value(), !answer.isEmpty());
        QCOMPARE(got.value_or(QString()), answer);
        // The floors below the dialogs reach the same typed open.
        QCOMPARE(openRequest(WordRequest{word}).value_or(QString()), answer);
        // A window made outside any call answers nobody.
        { WordDialog direct(WordRequest{QStringLiteral("直")}); }
        QVERIFY(!FormCall::current());
    }

    void menuTextOpensTheSameRequestAsTheTypedCall()
    {
        typedSeen = TypedSeen();
        auto &d = FormDispatcher::instance();
        d.registerRequest<WordRequest>([](const WordRequest &r) { return new WordDialog(r); });
        const WordRequest request{QStringLiteral("名前")};
        d.open(request);
        // The menu path turns the text back into the request through fromText, so the same word
        // reaches a second WordDialog.
        d.EtcFormOpen(WordRequest::kindWord(), request.toText());
        QCOMPARE(typedSeen.requests, (QStringList{QStringLiteral("名前"), QStringLiteral("名前")}));
        // A kind registered the old way again loses its reader.
        d.registerForm(WordRequest::kindWord(), [] { return new TestDialog(Answer::CloseOnly); });
        d.EtcFormOpen(WordRequest::kindWord(), request.toText());
        QCOMPARE(seen.parameters, request.toText());
        QCOMPARE(typedSeen.requests.size(), 2);
    }

    // A factory that asks for the context gets the one the dispatcher was
    // given, and a menu's text opens the same way.
    void factoryGetsTheWindowsContext()
    {
        typedSeen = TypedSeen();
        auto &d = FormDispatcher::instance();
        DbSession session;
        TKihon settings;
        settings.extractionWorkTable = QStringLiteral("文脈の表");
        LoginSession login{7, QStringLiteral("文脈の人")};
        DBSeti_r startup;
        startup.computerSettingName = QStringLiteral("文脈PC");
        QStringList got;
        // The two-argument factory form receives the WindowContext alongside the request.
        d.registerRequest<WordRequest>([&got](const WordRequest &r, const WindowContext &context) {
            got << context.settings.extractionWorkTable + u'/' + context.login.userName + u'/'
                       + context.startup.computerSettingName;
            return new WordDialog(r);
        });
        // Every open after this line, typed or by menu text, builds its context from this
        // provider.
        d.setContextProvider([&] { return WindowContext{session, settings, login, startup}; });
        const WordRequest request{QStringLiteral("名前")};
        QCOMPARE(d.open(request).value_or(QString()), QStringLiteral("答え:名前"));
        d.EtcFormOpen(WordRequest::kindWord(), request.toText());
        // Cleared so that later tests do not see the locals captured here.
        d.setContextProvider(nullptr);
        // Both paths saw the same settings table, user name and computer name.
        QCOMPARE(got, QStringList(2, QStringLiteral("文脈の表/文脈の人/文脈PC")));
    }

    // The opener's answer stands though the window opened another meanwhile,
    // which the shared exchange string lost.
    void nestedOpensKeepTheirOwnAnswers()
    {
        typedSeen = TypedSeen();
        auto &d = FormDispatcher::instance();
        d.registerRequest<WordRequest>([](const WordRequest &r) { return new WordDialog(r); });
        // The outer dialog answers, then opens the inner one, which answers its own call before
        // the outer dialog accepts.
        const auto outer = d.open(WordRequest{QStringLiteral("入れ子")});
        QCOMPARE(typedSeen.requests, (QStringList{QStringLiteral("入れ子"), QStringLiteral("内")}));
        QCOMPARE(typedSeen.innerAnswers, QStringList{QStringLiteral("答え:内")});
        QCOMPARE(outer.value_or(QString()), QStringLiteral("答え:入れ子"));
    }

    void guardShowsAndSpeaksErrorsAndGoesOn_data()
    {
        QTest::addColumn<bool>("standardError");
        QTest::addColumn<QString>("engineText");
        QTest::addColumn<QString>("shownText");
        // The expected log line, or empty when nothing is logged.
        QTest::addColumn<QString>("logged"); // empty: nothing
        // A database error is shown in the operator's words, not the engine's;
        // the engine's text is logged without the values it quotes.
        QTest::newRow("database error") << false << QStringLiteral("disk full")
                                        << QStringLiteral("データベースに書き込めません。")
                                        << QStringLiteral("quenlar: database error: ロールバックしました:disk full");
        // The engine's text quotes a stored value. The operator sees a general message, and the
        // log masks the quoted value as ***.
        QTest::newRow("database error quoting a name")
            << false
            << QStringLiteral("ERROR:  duplicate key value violates unique constraint \"user_t_namae1_key\"\n"
                              "DETAIL:  Key (namae1)=(山田太郎) already exists.")
            << QStringLiteral("データベースの処理ができませんでした。")
            << QStringLiteral("quenlar: database error: ロールバックしました:ERROR:  duplicate key value violates "
                              "unique constraint \"user_t_namae1_key\"\nDETAIL:  Key (namae1)=(***) already exists.");
        // A standard error shows its own text, and nothing is logged.
        QTest::newRow("other error") << true << QString() << QStringLiteral("壊れています") << QString();
    }

    void guardShowsAndSpeaksErrorsAndGoesOn()
    {
        QFETCH(bool, standardError);
        QFETCH(QString, engineText);
        QFETCH(QString, shownText);
        QFETCH(QString, logged);
        FailingWidget widget;
        widget.std = standardError;
        widget.engineText = engineText;
        // The handler throws before accepting the key, so Qt also warns that the event was not
        // accepted.
        const char *notAccepted = "Keyboard event not accepted by receiving widget";
        QTest::ignoreMessage(QtWarningMsg, notAccepted);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qUtf8Printable(logged));
        // The throw is caught in GuardedApplication's notify, not here, which is why main builds
        // that application.
        QTest::keyClick(&widget, Qt::Key_A); // through the application's notify
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(m_dialogs->shown.at(0).text, shownText);
        QCOMPARE(m_dialogs->shown.at(0).caption, QStringLiteral("確認"));
        // Speech before the box is stopped; the box says the message itself.
        QCOMPARE(m_speech->events(), (QStringList{QStringLiteral("<stop>"), shownText}));
        QTest::ignoreMessage(QtWarningMsg, notAccepted);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qUtf8Printable(logged));
        // A second key on the same widget shows a second message, so the application keeps running
        // after the first error.
        QTest::keyClick(&widget, Qt::Key_B);
        QCOMPARE(m_dialogs->shown.size(), 2);
    }

    void guardedTickStopsItsTimerWhileTheMessageShows()
    {
        // A message box that notes whether the timer ran while it was shown.
        class TimerWatchingDialogs final : public quenlar::Dialogs {
        public:
            QTimer *timer = nullptr;
            QList<bool> activeWhileShown;
            // Records whether the timer was running at the moment the message appeared.
            void message(const QString &, const QString &) override { activeWhileShown << timer->isActive(); }
            quenlar::DialogAnswer question(const QString &, const QString &, bool) override
            {
                return quenlar::DialogAnswer::No;
            }
        };
        auto *dialogs = m_services->dialogs(std::make_unique<TimerWatchingDialogs>());
        QTimer timer;
        dialogs->timer = &timer;
        timer.start(1000);
        // A failing tick returns false and shows one message.
        QVERIFY(!quenlar::runGuardedTick(&timer, [] { throw quenlar::DatabaseError(QStringLiteral("切断")); }));
        // The timer was stopped while the message was showing.
        QCOMPARE(dialogs->activeWhileShown, QList<bool>{false});
        // The timer runs again once the message has been dismissed.
        QVERIFY(timer.isActive());
        QVERIFY(quenlar::runGuardedTick(&timer, [] {}));
        // Calls that do not throw return true and show nothing, so the count stays at one.
        QVERIFY(quenlar::runGuarded([] {}));
        QCOMPARE(dialogs->activeWhileShown.size(), 1);
    }
};

int main(int argc, char **argv)
{
    // Every event goes through this application's notify, which the guard tests depend on.
    quenlar::GuardedApplication app(argc, argv);
    TstDispatcher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dispatcher.moc"
