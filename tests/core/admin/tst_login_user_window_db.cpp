// The login users' definitions and the add window on both engines: the
// default block written only when missing, the fields the window offers,
// the insert of a user (only what was typed, numbers and dates as numbers,
// the password as the hash the login verifies), dates read with or without
// Enter, and no password in the clear in the table or the speech.

#include "support/WindowFixture.h"

#include "core/admin/LoginUserForm.h"
#include "core/admin/LoginUserQueries.h"
#include "core/admin/LoginUserWindow.h"
#include "core/data/LoginUsers.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "platform/Crypto.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

const QString kPc = QStringLiteral("PC1");

QString ownDefinitions(DbSession &s)
{
    return s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = ? AND s = ?"), {QStringLiteral("定義設定"), kPc})
        .toString();
}

// Writes the default block first and only then loads block 6, because a fresh database has no
// block 6 in its definitions and the load would find nothing to read.
void loadWindow6(DbSession &s)
{
    SettingsRows rows(s, kPc);
    ensureLoginUserBlock(rows);
    LoadDefinitionsFromText(QStringLiteral("6"), ownDefinitions(s));
}

// Every text of every hojo_t row, joined.
QString everyUserText(DbSession &s)
{
    // SELECT * takes every column, so the later check that the password never appears in the clear
    // covers columns the test does not name.
    QSqlQuery q = s.exec(QStringLiteral("SELECT * FROM hojo_t"));
    QStringList texts;
    while (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            texts << q.value(i).toString();
    return texts.join(u'|');
}

} // namespace

// Each test gets a new WindowFixture from init with the clock set to 2024-06-10, and cleanup drops
// it, so captured speech and queued dialog answers never carry over from one test to the next.
class TestLoginUserWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    // The _data functions that call addEngineRows run the test once per database engine.
    void defaultBlockOnlyWhenMissing_data() { addEngineRows(); }
    void defaultBlockOnlyWhenMissing()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        SettingsRows rows(s, kPc);

        // Before anything is written, the definitions hold no block 6.
        QVERIFY(GetSectionBlock(ownDefinitions(s), QStringLiteral("6"), QStringLiteral("[]")).isEmpty());
        // ensureLoginUserBlock returns true only when it wrote the block.
        QVERIFY(ensureLoginUserBlock(rows));
        const QString written = ownDefinitions(s);
        QCOMPARE(GetSectionBlock(written, QStringLiteral("6"), QStringLiteral("[]")), defaultLoginUserBlock());
        QVERIFY(written.contains(QStringLiteral("[1]")));   // the other blocks stay
        QVERIFY(!ensureLoginUserBlock(rows));               // a block there is not written again
        QCOMPARE(ownDefinitions(s), written);

        // A practice's own block stays as it is.
        QString own = written;
        SetSectionBlock(own, QStringLiteral("6"), QStringLiteral("[]"), QStringLiteral("koumoku1=規定=氏名,表示=1,入力=1,co=E"));
        rows.setOwnValue(QStringLiteral("memo1"), own);
        // A block 6 that is already there, even one with a single field, counts as present: the
        // call returns false and the stored text stays byte for byte as it was.
        QVERIFY(!ensureLoginUserBlock(rows));
        QCOMPARE(ownDefinitions(s), own);

        // The default block loads with syu shown but not offered for input.
        rows.setOwnValue(QStringLiteral("memo1"), written);
        LoadDefinitionsFromText(QStringLiteral("6"), written);
        QStringList names;
        for (const mmc &f : TeigiGdat[6].fields)
            names << f.fieldName;
        // The loaded order follows the default block: eleven fields, with syu first.
        QCOMPARE(names.join(u','),
                 QStringLiteral("syu,koumoku1,pass,hizuke1,hizuke2,chk1,koumoku2,koumoku3,koumoku4,koumoku5,memo1"));
        QVERIFY(TeigiGdat[6].fields.at(0).shown);
        QVERIFY(!TeigiGdat[6].fields.at(0).input);
        // syu is shown but not offered for input, so 11 fields minus syu leaves 10 for input,
        // matching the ten titles the window shows.
        QCOMPARE(loginUserInputFields(TeigiGdat[6]).size(), 10);
    }

    void keysOfTheFields()
    {
        const struct {
            const char *field;
            const char *code;
            QChar key;
            bool passes;
        } cases[] = {
            {"syu", "N", u'7', true},       {"syu", "N", u'a', false},    {"pass", "E", u'a', true},
            {"pass", "E", u'A', false},     {"pass", "E", u'\'', false},  {"pass", "E", u'あ', false},
            {"pass", "E", u'~', true},      {"koumoku1", "E", u'あ', true}, {"koumoku1", "E", u'\'', true},
        };
        for (const auto &c : cases) {
            LoginUserField field;
            field.fieldName = QString::fromUtf8(c.field);
            field.controlCode = QString::fromUtf8(c.code);
            // The field name is passed as the failure message, so a failing row of the table can
            // be found.
            QVERIFY2(loginUserKeyAllowed(field, c.key) == c.passes, c.field);
        }
    }

    void datesWithAndWithoutEnter()
    {
        // Today is 2024-06-10 (the fixture's clock).
        LoginUserField date;
        date.fieldName = QStringLiteral("hizuke1");
        date.controlCode = QStringLiteral("E");
        // "401" has no year, so it takes the year of the fixture's clock: month 4, day 1 gives
        // 20240401.
        date.text = QStringLiteral("401");
        // Confirming fills date and also rewrites the text into the 年月日 form.
        QVERIFY(confirmLoginUserDate(date));
        QCOMPARE(date.date, 20240401);
        QCOMPARE(date.text, FormatYmd(20240401, QStringLiteral("年月日")));

        // Typed without Enter: read at 登録, never stored as 0.
        QList<LoginUserField> fields{date, date};
        fields[1].fieldName = QStringLiteral("hizuke2");
        fields[1].date = 0;
        fields[1].text = QStringLiteral("401");
        // The result is -1 when every date reads; with "abc" below it is 1, the index of the field
        // whose text does not read.
        QCOMPARE(resolveLoginUserDates(fields), -1);
        QCOMPARE(fields.at(0).date, 20240401);
        QCOMPARE(fields.at(1).date, 20240401);

        // Changed after Enter: the new text counts; emptied: no date.
        fields[0].text = QStringLiteral("2023/5/6");
        fields[1].text.clear();
        QCOMPARE(resolveLoginUserDates(fields), -1);
        QCOMPARE(fields.at(0).date, 20230506);
        QCOMPARE(fields.at(1).date, 0);

        fields[1].text = QStringLiteral("abc");
        QCOMPARE(resolveLoginUserDates(fields), 1);
        QVERIFY(!confirmLoginUserDate(fields[1]));
    }

    void addWindowStoresOnlyWhatWasTyped_data() { addEngineRows(); }
    void addWindowStoresOnlyWhatWasTyped()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        loadWindow6(s);

        // The request number becomes the window's sortno (4) and is stored in the new row's sortno
        // column.
        FormCall call(LoginUserRequest{4});
        auto window = openWindowFor<TASever_userF>(call, LoginUserRequest{4}, WindowContext::ofRun());
        QVERIFY(window);
        // The window is named with its first field, and only then.
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("クライアントユーザー追加　名前の文字入力 ")));
        QCOMPARE(window->sortno(), 4);
        QStringList titles;
        for (const LoginUserField &f : window->fields())
            titles << f.title;
        QCOMPARE(titles.join(u','), QStringLiteral("名前,ﾊﾟｽﾜｰﾄﾞ,日付1,日付2,稼動,備考2,備考3,備考4,備考5,メモ"));
        QVERIFY(qobject_cast<QCheckBox *>(window->controlOf(QStringLiteral("chk1")))->isChecked());
        // Registration stays disabled until something is typed.
        QVERIFY(!window->registerEnabled());

        auto *name = qobject_cast<QLineEdit *>(window->controlOf(QStringLiteral("koumoku1")));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("tanaka"));
        QVERIFY(window->registerEnabled());
        // This call only drains the speech so far, so the next check hears just the focus move.
        m_fixture->said();
        window->controlOf(QStringLiteral("chk1"))->setFocus();
        const QString said = m_fixture->said().join(u'|');
        QVERIFY(said.contains(QStringLiteral("稼動  ﾁｪｯｸ ")));
        // Moving between fields says the field alone; the window name is said only with the first
        // field.
        QVERIFY(!said.contains(QStringLiteral("クライアントユーザー追加")));

        // The Yes is queued before Fileclick(1) so it answers the confirmation the registration
        // asks.
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->Fileclick(1);
        const std::optional<QSqlRecord> row = s.firstRow(
            QStringLiteral("SELECT koumoku1, hizuke1, hizuke2, chk1, sortno, pass, koumoku2, memo1, syu, idno FROM hojo_t"));
        QVERIFY(row);
        QCOMPARE(row->value(0).toString(), QStringLiteral("tanaka"));
        // Dates left untouched are stored as the number 0, and the untyped password and other
        // texts are stored empty rather than as a hash of nothing.
        QCOMPARE(row->value(1).toInt(), 0);
        QCOMPARE(row->value(2).toInt(), 0);
        QVERIFY(toBoolTolerant(row->value(3)));
        QCOMPARE(row->value(4).toInt(), 4);
        QCOMPARE(row->value(5).toString(), QString());
        QCOMPARE(row->value(6).toString(), QString());
        QCOMPARE(row->value(7).toString(), QString());
        QCOMPARE(row->value(8).toInt(), 0);
        // The call is answered with the idno of the inserted row.
        QCOMPARE(call.answer<qint64>(), std::optional<qint64>(row->value(9).toLongLong()));
    }

    void passwordNeitherStoredNorSaidInTheClear_data() { addEngineRows(); }
    void passwordNeitherStoredNorSaidInTheClear()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        loadWindow6(s);
        // The secret uses only lower-case letters and digits, so the password key filter lets all
        // of it through.
        const QString secret = QStringLiteral("zq7secret");

        FormCall call(LoginUserRequest{1});
        auto window = openWindowFor<TASever_userF>(call, LoginUserRequest{1}, WindowContext::ofRun());
        QVERIFY(window);
        auto *name = qobject_cast<QLineEdit *>(window->controlOf(QStringLiteral("koumoku1")));
        name->setFocus();
        QTest::keyClicks(name, QStringLiteral("sato"));
        auto *pass = qobject_cast<QLineEdit *>(window->controlOf(QStringLiteral("pass")));
        pass->setFocus();
        // Only the trailing "X'" is refused, leaving the field holding exactly the secret.
        QTest::keyClicks(pass, secret + QStringLiteral("X'"));   // upper case and the quote refused
        QCOMPARE(pass->text(), secret);
        // Leaving the password field and coming back makes it speak again: a set password is
        // announced as 設定あり, never as its text.
        name->setFocus();
        pass->setFocus();
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("ﾊﾟｽﾜｰﾄﾞの文字入力 設定あり")));
        auto *date = qobject_cast<QLineEdit *>(window->controlOf(QStringLiteral("hizuke1")));
        date->setFocus();
        // Without Enter, registration still reads "401" as 20240401, as checked at hizuke1 after
        // Fileclick.
        QTest::keyClicks(date, QStringLiteral("401"));   // no Enter: read at 登録

        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->Fileclick(1);
        const QString stored = s.scalar(QStringLiteral("SELECT pass FROM hojo_t")).toString();
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(s.scalar(QStringLiteral("SELECT hizuke1 FROM hojo_t")).toInt(), 20240401);
        // Both checks ignore case, so even an upper-cased copy of the secret in any column or in
        // the speech would fail the test.
        QVERIFY(!everyUserText(s).contains(secret, Qt::CaseInsensitive));
        QVERIFY(!m_fixture->speech->spoken.join(u'|').contains(secret, Qt::CaseInsensitive));
        QVERIFY(!m_fixture->said().join(u'|').contains(secret, Qt::CaseInsensitive));
        // The login finds the user by that password, letter case not counting.
        const int key = s.scalar(QStringLiteral("SELECT idno FROM hojo_t")).toInt();
        // An upper-cased password finds the same user, so the stored hash does not depend on
        // letter case.
        QCOMPARE(LoginUsers(s).keyOfPassword(secret.toUpper()), key);
    }

    void dateThatDoesNotReadIsRefused_data() { addEngineRows(); }
    void dateThatDoesNotReadIsRefused()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        loadWindow6(s);
        FormCall call(LoginUserRequest{1});
        auto window = openWindowFor<TASever_userF>(call, LoginUserRequest{1}, WindowContext::ofRun());
        QVERIFY(window);
        auto *date = qobject_cast<QLineEdit *>(window->controlOf(QStringLiteral("hizuke2")));
        date->setFocus();
        // "1399" does not read as a date, so Enter brings up 日付入力エラー.
        QTest::keyClicks(date, QStringLiteral("1399"));
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("日付入力エラー"));
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        // Registration meets the same error: no row is inserted, the window stays open and
        // registrable, and the call is never answered.
        window->Fileclick(1);
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("日付入力エラー"));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hojo_t")).toInt(), 0);
        QVERIFY(window->registerEnabled());
        QVERIFY(!call.answered());
        // This Yes answers the discard question asked when cleanup closes the window with unsaved
        // edits.
        m_fixture->dialogs->answers << DialogAnswer::Yes;   // discard at close
    }
};

QTEST_MAIN(TestLoginUserWindow)
#include "tst_login_user_window_db.moc"
