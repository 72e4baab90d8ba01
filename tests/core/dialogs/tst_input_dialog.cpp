// The input dialog driven by keys on the real widgets: the Enter rule of
// every type, the characters that never reach the field (typed or pasted),
// the window keys and what is said, and one trip through the dispatcher.

#include "core/data/ComputerSettings.h"
#include "core/dialogs/InputDialog.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/speech/VoiceQueue.h"
#include "platform/Crypto.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace quenlar;

namespace {

// Builds the parameter text: a [設定] section line, then one key=value line per entry. Lines are
// joined with CRLF, with a CRLF at the end.
QString params(const QStringList &lines)
{
    return QStringLiteral("[設定]\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

class TestInputDialog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::WindowFixture> m_fixture;
    test::FakeSpeech *m_speech = nullptr;
    test::FakeDialogs *m_dialogs = nullptr;
    VoiceQueue *m_queue = nullptr;
    std::unique_ptr<FormCall> m_call;   // outlives the window made for it
    // Members are destroyed in reverse order, so the window goes before the FormCall it answers
    // into.
    std::unique_ptr<TCInputF> m_window;

    // Everything said since the last call, the pending announcement included.
    QStringList said() { return test::takeSpoken(*m_speech, *m_queue); }

    bool open(const QString &parameterText)
    {
        // The old window is dropped before m_call is replaced, because a window must not outlive
        // its call. The function returns false when no window could be made for the parsed
        // parameters.
        m_window.reset();
        const InputParams params = InputParams::parse(parameterText);
        m_call = std::make_unique<FormCall>(params);
        m_window = test::openWindowFor<TCInputF>(*m_call, params);
        return m_window != nullptr;
    }

    QLineEdit *edit() const { return m_window->edit(); }
    // Gives an empty string when the dialog closed without answering.
    QString answer() const { return m_call->answer<QString>().value_or(QString()); }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<test::WindowFixture>();
        m_speech = m_fixture->speech;
        m_dialogs = m_fixture->dialogs;
        m_queue = new VoiceQueue;
    }

    void cleanup()
    {
        m_window.reset();
        // Takes any verifier a test set but no dialog used, so it cannot serve a dialog in a later
        // test.
        TakeNextPasswordVerifier();
        delete m_queue;
        m_fixture.reset();
    }

    // closes is whether Enter hides the window, and ok is whether the call got an answer. message
    // and caption are the dialog expected, with empty meaning none. Text left unchanged closes
    // without answering. A 数値 with only min accepts any text. An empty 数値 counts as 0, which is
    // below min=1, and overflowing digits fail the range check too. A 時間 answer drops its leading
    // zero and colon: 0930 gives 930.
    void enterRule_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");

        const QString hash = hashPasswordNoCase(QStringLiteral("secret"));
        // The user list is the comma-joined hashes in order. The answer is the 1-based position of
        // the match, so "bravo" matches the hash of "Bravo" and answers 2, since
        // hashPasswordNoCase ignores case.
        const QString users = QStringList{hashPasswordNoCase(QStringLiteral("alpha")),
                                          hashPasswordNoCase(QStringLiteral("Bravo")),
                                          hashPasswordNoCase(QStringLiteral("charlie"))}
                                  .join(u',');
        const QString range = QStringLiteral("1から100の範囲で入力してください。");
        const QString none;

        QTest::newRow("plain unchanged") << QStringList{"text=x"} << "" << true << "x" << false << none << none;
        // The initial text is selected on entry: typing replaces it.
        QTest::newRow("plain changed") << QStringList{"text=x"} << "y" << true << "y" << true << none << none;
        QTest::newRow("文字") << QStringList{"type=文字"} << "abc" << true << "abc" << true << none << none;
        QTest::newRow("数値 min only accepts any text")
            << QStringList{"type=数値", "min=30"} << "5x" << true << "5x" << true << none << none;
        QTest::newRow("数値 min only unchanged")
            << QStringList{"type=数値", "min=30", "text=40"} << "" << true << "40" << false << none << none;
        QTest::newRow("数値 in range")
            << QStringList{"type=数値", "min=1", "max=100"} << "50" << true << "50" << true << none << none;
        QTest::newRow("数値 bound itself")
            << QStringList{"type=数値", "min=1", "max=100"} << "100" << true << "100" << true << none << none;
        QTest::newRow("数値 above")
            << QStringList{"type=数値", "min=1", "max=100"} << "101" << false << "" << false << range << "確認";
        QTest::newRow("数値 empty is 0, below")
            << QStringList{"type=数値", "min=1", "max=100"} << "" << false << "" << false << range << "確認";
        QTest::newRow("数値 lone minus")
            << QStringList{"type=数値", "min=1", "max=100"} << "-" << false << "" << false << range << "確認";
        QTest::newRow("数値 1-2")
            << QStringList{"type=数値", "min=1", "max=100"} << "1-2" << false << "" << false << range << "確認";
        QTest::newRow("数値 beyond 32 bits")
            << QStringList{"type=数値", "min=1", "max=100"} << "4294967297" << false << "" << false << range
            << "確認";
        QTest::newRow("数値 beyond 64 bits")
            << QStringList{"type=数値", "min=1", "max=100"} << "99999999999999999999" << false << "" << false
            << range << "確認";
        QTest::newRow("数値 full-width") << QStringList{"type=数値", "min=1", "max=1000"} << "４０１" << true << "401"
                                         << true << none << none;
        QTest::newRow("数値 full-width above")
            << QStringList{"type=数値", "min=1", "max=100"} << "４０１" << false << "" << false << range << "確認";
        QTest::newRow("時間 full-width") << QStringList{"type=時間"} << "０９３０" << true << "930" << true << none << none;
        QTest::newRow("日付 full-width") << QStringList{"type=日付"} << "令和７年６月１５日" << true << "20250615" << true << none
                                       << none;
        QTest::newRow("数値 negative in range")
            << QStringList{"type=数値", "min=-10000", "max=10000"} << "-5" << true << "-5" << true << none << none;
        QTest::newRow("日付") << QStringList{"type=日付"} << "2023/4/1" << true << "20230401" << true << none << none;
        QTest::newRow("日付 error") << QStringList{"type=日付"} << "abc" << false << "" << false << "日付入力エラー"
                                  << "日付確認";
        QTest::newRow("日付 empty") << QStringList{"type=日付"} << "" << false << "" << false << "日付をクリアしますか"
                                  << "確認";
        QTest::newRow("時間") << QStringList{"type=時間"} << "0930" << true << "930" << true << none << none;
        QTest::newRow("時間 colon") << QStringList{"type=時間"} << "18:05" << true << "1805" << true << none << none;
        QTest::newRow("時間 empty clears") << QStringList{"type=時間"} << "" << true << "" << true << none << none;
        QTest::newRow("時間 error") << QStringList{"type=時間"} << "2460" << false << "" << false << "時間入力エラー"
                                  << "時間確認";
        // A right password is never answered with its text, only with kPasswordAcceptedAnswer. A
        // stored value that is the plain word rather than a hash is accepted as well.
        QTest::newRow("パスワード in capitals")
            << QStringList{"type=パスワード", "data=" + hash} << "SECRET" << true << kPasswordAcceptedAnswer << true
            << none << none;
        QTest::newRow("パスワード old clear data")
            << QStringList{"type=パスワード", "data=secret"} << "Secret" << true << kPasswordAcceptedAnswer << true
            << none << none;
        QTest::newRow("パスワード wrong")
            << QStringList{"type=パスワード", "data=" + hash} << "secre" << false << "" << false
            << "パスワードが違います" << "確認";
        // Enter on an empty password does nothing: the window stays open and no message is shown.
        QTest::newRow("パスワード empty does nothing")
            << QStringList{"type=パスワード", "data=" + hash} << "" << false << "" << false << none << none;
        QTest::newRow("ユーザーパスワード second")
            << QStringList{"type=ユーザーパスワード", "data=" + users} << "bravo" << true << "2" << true << none
            << none;
        QTest::newRow("ユーザーパスワード unknown")
            << QStringList{"type=ユーザーパスワード", "data=" + users} << "delta" << false << "" << false
            << "このﾊﾟｽﾜｰﾄﾞは登録がありません。" << "確認";
        // A missing folder still closes the window, but with a message and no answer. An empty
        // folder closes without either.
        QTest::newRow("フォルダ設定 missing")
            << QStringList{"type=フォルダ設定"} << "/no/such/folder" << true << "" << false << "フォルダがありません。"
            << "確認";
        QTest::newRow("フォルダ設定 empty is plain")
            << QStringList{"type=フォルダ設定"} << "" << true << "" << false << none << none;
    }

    void enterRule()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, typed);
        QFETCH(bool, closes);
        QFETCH(QString, answer);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QFETCH(QString, caption);

        QVERIFY(open(params(lines)));
        bool ascii = true;
        // keyClicks can only type ASCII. Other text is inserted directly, the way an input method
        // would commit it.
        for (QChar ch : typed)
            ascii = ascii && ch.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit(), typed);
        else
            edit()->insert(typed); // what the input method commits
        // Clears the typing announcements, so the check after Enter sees only what Enter made the
        // dialog say.
        said();
        QTest::keyClick(edit(), Qt::Key_Return);

        QCOMPARE(!m_window->isVisible(), closes);
        if (message.isEmpty()) {
            QVERIFY(m_dialogs->shown.isEmpty());
        } else {
            QCOMPARE(m_dialogs->shown.size(), 1);
            QCOMPARE(m_dialogs->shown.constFirst().text, message);
            QCOMPARE(m_dialogs->shown.constFirst().caption, caption);
            QVERIFY2(said().contains(message), "the message is also said");
        }
        QCOMPARE(m_call->answered(), ok);
        if (ok)
            QCOMPARE(this->answer(), answer);
        // For the password types, the answer must never contain what was typed. A refused password
        // must also leave the field empty.
        if (lines.constFirst().contains(QStringLiteral("パスワード"))) {
            QVERIFY2(!this->answer().contains(typed, Qt::CaseInsensitive) || typed.isEmpty(),
                     "no password in the answer");
            if (!closes && !message.isEmpty())
                QVERIFY2(edit()->text().isEmpty(), "a wrong password is cleared");
        }
    }

    void existingFolderIsAnswered()
    {
        QTemporaryDir dir;
        QVERIFY(open(params({"type=フォルダ設定"})));
        QTest::keyClicks(edit(), dir.path());
        QTest::keyClick(edit(), Qt::Key_Return);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(answer(), dir.path());
    }

    // The verifier installed here replaces the normal hash check for the next dialog. It receives
    // the typed text in capitals, "zulu" arriving as ZULU, and its return value 3 becomes the
    // answer "3". The parameter text is cleared once the window has read it.
    void passwordGoesThroughTheVerifierOnly()
    {
        QStringList seen;
        PasswordVerifier verifier;
        verifier.userKey = [&seen](const QString &typed) {
            seen << typed;
            return typed == QStringLiteral("ZULU") ? 3 : 0;
        };
        SetNextPasswordVerifier(verifier);
        QVERIFY(open(params({"formcaption=ユーザーパスワード", "labelcaption=ユーザーパスワード", "type=ユーザーパスワード",
                             "text=", "ime=off"})));
        QVERIFY2(m_call->parameterText().isEmpty() && !m_call->request<InputParams>(),
                 "the request is gone once read");
        // The focus announcement never carries the field's text.
        QCOMPARE(said().constLast(), QStringLiteral("ユーザーパスワードの 文字入力 "));
        QTest::keyClicks(edit(), QStringLiteral("zulu"));
        QCOMPARE(edit()->echoMode(), QLineEdit::Password);
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(seen, QStringList{QStringLiteral("ZULU")});
        QCOMPARE(answer(), QStringLiteral("3"));
        // The verifier served that one dialog.
        QVERIFY(!TakeNextPasswordVerifier().userKey);
    }

    // Commas are removed from the initial text and from typed keys. Pasting, whether by Ctrl+V or
    // by paste() as the context menu would, drops both commas and line breaks: "1,2\r\n3" arrives
    // as "123".
    void commaNeverReachesTheField()
    {
        QVERIFY(open(params({"labelcaption=名前", "text=a,b"})));
        QCOMPARE(edit()->text(), QStringLiteral("ab"));
        QTest::keyClick(edit(), Qt::Key_End);
        QTest::keyClicks(edit(), QStringLiteral("c,d"));
        QCOMPARE(edit()->text(), QStringLiteral("abcd"));
        QGuiApplication::clipboard()->setText(QStringLiteral("1,2\r\n3"));
        said();
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(said().constLast(), QStringLiteral("貼り付け"));
        QCOMPARE(edit()->text(), QStringLiteral("abcd123"));
        edit()->paste(); // the context menu's way
        QCOMPARE(edit()->text(), QStringLiteral("abcd123123"));
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(answer(), QStringLiteral("abcd123123"));
    }

    // With a keypress list, only listed characters get into the field, whether typed, keypad or
    // pasted. "1a" keeps only 1, and "x4,5" pastes as 45. Full-width digits and the full-width
    // minus are turned into ASCII before the filter, so "０９－" pastes as "09-".
    void keypressListFiltersTypingPastingAndTakesKeypadDigits()
    {
        QVERIFY(open(params({"type=数値", "keypress=0123456789-"})));
        QTest::keyClicks(edit(), QStringLiteral("1a"));
        QTest::keyClick(edit(), Qt::Key_7, Qt::KeypadModifier);
        QTest::keyClick(edit(), Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(edit()->text(), QStringLiteral("17-"));
        QGuiApplication::clipboard()->setText(QStringLiteral("x4,5"));
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit()->text(), QStringLiteral("17-45"));
        // Backspace always works.
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QCOMPARE(edit()->text(), QStringLiteral("17-4"));
        // Full-width digits from the input method come in as ASCII.
        QGuiApplication::clipboard()->setText(QStringLiteral("０９－"));
        QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit()->text(), QStringLiteral("17-409-"));
    }

    // The title comes from formcaption. The focus announcement joins the label, の 文字入力 and the
    // current text. Each edit shortcut stops speech before naming itself. Esc closes the window
    // without an answer.
    void windowKeysAndWhatIsSaid()
    {
        QVERIFY(open(params({"formcaption=備考", "labelcaption=備考", "text=はじめ", "ime=on"})));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("備考"));
        QCOMPARE(said().constLast(), QStringLiteral("備考の 文字入力 はじめ"));
        QTest::keyClick(edit(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(edit()->selectedText(), QStringLiteral("はじめ"));
        QStringList s = said();
        QVERIFY(s.contains(QStringLiteral("<stop>")));
        QCOMPARE(s.constLast(), QStringLiteral("全て選択"));
        QTest::keyClick(edit(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(said().constLast(), QStringLiteral("コピー"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("はじめ"));
        QTest::keyClick(edit(), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(said().constLast(), QStringLiteral("切り取り"));
        QVERIFY(edit()->text().isEmpty());

        QTest::keyClick(edit(), Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_call->answered());
    }

    // The メモ type gives a multi-line memo and no line edit, so Enter adds a line and commas are
    // kept. The decide button stays disabled until the text changes. Each click asks 決定しますか,
    // taking the queued answers in order: No keeps the window open, and Yes closes it and answers
    // the memo text.
    void memoAnswersOnDecide()
    {
        QVERIFY(open(params({"formcaption=メモ", "labelcaption=メモ", "type=メモ", "text=一行目"})));
        QPlainTextEdit *memo = m_window->memo();
        QVERIFY(memo);
        QVERIFY(!edit());
        QPushButton *decide = m_window->decideButton();
        QVERIFY(!decide->isEnabled());
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("a,b"));
        QVERIFY(m_window->isVisible()); // Enter is a new line here
        QCOMPARE(memo->toPlainText(), QStringLiteral("一行目\na,b"));
        QVERIFY(decide->isEnabled());

        m_dialogs->answers << DialogAnswer::No << DialogAnswer::Yes;
        QTest::mouseClick(decide, Qt::LeftButton);
        QVERIFY(m_window->isVisible());
        QTest::mouseClick(decide, Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_dialogs->shown.constLast().text, QStringLiteral("決定しますか"));
        QCOMPARE(answer(), QStringLiteral("一行目\na,b"));
    }

    void throughTheDispatcher()
    {
        // The dispatcher's open blocks until the dialog closes. A timer therefore looks for a
        // visible input dialog every 10 ms and types 42 into it. It gives up after 300 ticks,
        // about three seconds, if no dialog appears.
        registerCoreDialogs();
        // Types into the dialog once it is up; gives up after a few seconds.
        QTimer driver;
        int ticks = 0;
        connect(&driver, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<TCInputF *>(w);
                if (dialog && dialog->isVisible()) {
                    QTest::keyClicks(dialog->edit(), QStringLiteral("42"));
                    QTest::keyClick(dialog->edit(), Qt::Key_Return);
                    driver.stop();
                    return;
                }
            }
            if (++ticks > 300)
                driver.stop();
        });
        driver.start(10);
        // open returns the typed text as an optional: 42 satisfies min=1 and max=50, so it comes
        // back as the answer.
        const std::optional<QString> typed = FormDispatcher::instance().open(
            InputParams::parse(params({"formcaption=印刷初期値", "type=数値", "max=50", "min=1"})));
        QCOMPARE(typed, std::optional<QString>(QStringLiteral("42")));
    }
};

QTEST_MAIN(TestInputDialog)
#include "tst_input_dialog.moc"
