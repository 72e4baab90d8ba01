// The server settings on both engines: the shared text of time ranges and
// the fiscal-year lock, the pages' saves, the keys the edits take, the
// login users' list (delete refused for a logged user, renumbering in one
// transaction), the automatic-update row and the passwords, which are
// stored and said nowhere in the clear.

#include "support/WindowFixture.h"

#include "core/admin/LoginUserQueries.h"
#include "core/admin/LoginUserWindow.h"
#include "core/admin/ServerSettings.h"
#include "core/admin/ServerSettingsQueries.h"
#include "core/admin/ServerSettingsWindow.h"
#include "core/data/StartupRecord.h"
#include "core/dialogs/CoreDialogs.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/dialogs/InputDialog.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/Crypto.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include "support/StandInWindows.h"
#include "core/data/FormRequests.h"
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Computer name this test claims with claimedBy and sets as DBSeti.serverComputerName, so queries
// filtering on s = kPc reach this computer's own set_t row, which is kept apart from PC2's.
const QString kPc = QStringLiteral("PC1");

// Inserts a 定義設定 row in set_t and returns its generated idno. s is the name, s2 is the name plus
// の名, chk is on and n1 is the list position; for example addComputer(s, "PC3", 0) stores s2
// "PC3の名" and sorts ahead of PC2, which open() adds at 1.
int addComputer(DbSession &s, const QString &name, int position)
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO set_t (key, s, s2, chk, n1) VALUES (?, ?, ?, ?, ?)"),
                                 {QStringLiteral("定義設定"), name, name + QStringLiteral("の名"), true, position},
                                 QStringLiteral("idno")));
}

// Inserts a login user into hojo_t with koumoku1 as its name, chk1 on and the given sortno, and
// returns the idno. The users page lists rows in sortno order, so sortno 2 shows at grid row 2.
int addUser(DbSession &s, const QString &name, int sortno)
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO hojo_t (koumoku1, chk1, sortno) VALUES (?, ?, ?)"),
                                 {name, true, sortno}, QStringLiteral("idno")));
}

// memo2 of the 'sever' row holds the shared text of time ranges and the fiscal-year lock that the
// pages 3 and 4 saves rewrite; the tests compare the whole string after each save.
QString severMemo2(DbSession &s)
{
    return s.scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE key = 'sever'")).toString();
}

// Every text of the settings and users tables, joined.
QString everyText(DbSession &s)
{
    // Every column of every row of the three tables, numbers included, goes in as text, so one
    // contains() call can search all stored data for a password typed in the clear.
    QStringList texts;
    for (const QString &table : {QStringLiteral("set_t"), QStringLiteral("hojo_t"), QStringLiteral("log_t")}) {
        QSqlQuery q = s.exec(QStringLiteral("SELECT * FROM ") + table);
        while (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                texts << q.value(i).toString();
    }
    // The '|' separator keeps neighbouring values from running together into a false match across
    // two columns.
    return texts.join(u'|');
}

// A failure for one user's update, on either engine.
void failUpdatesOf(DbSession &s, int idno)
{
    // Installs a trigger named refuse_user that aborts any UPDATE of the hojo_t row with this
    // idno. PostgreSQL needs a separate plpgsql function for the trigger to call; SQLite raises
    // directly in the trigger body. Tests drop it by that name once the failure has been seen.
    if (s.isPostgres()) {
        s.exec(QStringLiteral("CREATE OR REPLACE FUNCTION refuse_user() RETURNS trigger AS $$ BEGIN "
                              "RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
        s.exec(QStringLiteral("CREATE TRIGGER refuse_user BEFORE UPDATE ON hojo_t FOR EACH ROW WHEN (NEW.idno = %1) "
                              "EXECUTE FUNCTION refuse_user()")
                   .arg(idno));
    } else {
        s.exec(QStringLiteral("CREATE TRIGGER refuse_user BEFORE UPDATE ON hojo_t WHEN NEW.idno = %1 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(idno));
    }
}

} // namespace

// Each test slot gets a fresh WindowFixture dated 2024-06-10 from init() and drops it in
// cleanup(); each *_data slot runs its test once per engine row.
class TestServerSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

    // Must run before openWindow, because the window reads these settings when it opens. PC2 at
    // position 1 is the only other client; without it the clients page is empty, as
    // noClientsSaidSo relies on.
    void open(ConnectedModule &m)
    {
        DBSeti.serverComputerName = kPc;
        DBSeti.mode = 1;
        m.ad4.setMode(1);
        addComputer(m.db.session(), QStringLiteral("PC2"), 1);
    }

private Q_SLOTS:
    // Registered once for the whole run. Tests that register their own forms put these back with a
    // qScopeGuard.
    void initTestCase() { registerCoreDialogs(); }
    // The fixed date sets the year used for a date typed without one, for example "401" becomes
    // 20240401.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    // In the text layout, [時間設定] has one range per CRLF line, then [END], a blank line, and [年度設定]
    // with 年月日= and ロック=する or しない. A default struct writes 0 and しない.
    void sharedTextRoundTrip()
    {
        ServerTimeSettings in;
        in.ranges = {QStringLiteral("0900,1200"), QStringLiteral("1300,")};
        in.fiscalDate = 20240331;
        in.lockOn = true;
        // Serialising and parsing back must give the same ranges, date and lock flag.
        const QString text = serverTimeSettingsText(in);
        QCOMPARE(text, QStringLiteral("[時間設定]\r\n0900,1200\r\n1300,\r\n[END]\r\n\r\n[年度設定]\r\n年月日=20240331\r\nロック=する"));
        const ServerTimeSettings out = parseServerTimeSettings(text);
        QCOMPARE(out.ranges, in.ranges);
        QCOMPARE(out.fiscalDate, 20240331);
        QVERIFY(out.lockOn);
        QCOMPARE(serverTimeSettingsText({}), QStringLiteral("[時間設定]\r\n[END]\r\n\r\n[年度設定]\r\n年月日=0\r\nロック=しない"));
        // Rows with an empty start, such as {"", "1300"}, are dropped. An empty end is kept as
        // "1400,". A start like "900" stays unpadded.
        QCOMPARE(timeRangesFromRows({{QStringLiteral("900"), QStringLiteral("1200")},
                                     {QString(), QStringLiteral("1300")},
                                     {QStringLiteral("1400"), QString()}}),
                 (QStringList{QStringLiteral("900,1200"), QStringLiteral("1400,")}));
    }

    // Each case gives a page number, one key and whether the filter lets it through. Page 0
    // accepts lowercase, digits and ASCII symbols but not uppercase, the quote or kana. Page 3
    // takes only digits. Page 4 takes digits but not '/'. Page 1 refuses a letter.
    void keyFilter()
    {
        const struct {
            int page;
            QChar key;
            bool passes;
        } cases[] = {
            {0, u'a', true},  {0, u'A', false}, {0, u'Z', false}, {0, u'\'', false}, {0, u'あ', false},
            {0, u'7', true},  {0, u'~', true},  {0, u'\\', true}, {3, u'5', true},   {3, u'a', false},
            {3, u':', false}, {4, u'0', true},  {4, u'/', false}, {1, u'x', false},
        };
        // QVERIFY2 prints the page and key, so a failure names the exact case.
        for (const auto &c : cases)
            QVERIFY2(serverSettingsKeyAllowed(c.page, c.key) == c.passes,
                     qPrintable(QString::number(c.page) + u' ' + c.key));
    }

    // The second argument is whether the lock is on, and ok reports whether the text was accepted.
    void fiscalDateReading()
    {
        bool ok = false;
        QCOMPARE(fiscalDateFromText(QStringLiteral("2024年 3月31日"), true, ok), 20240331);
        QVERIFY(ok);
        QCOMPARE(fiscalDateFromText(QStringLiteral("401"), true, ok), 20240401);   // today is 2024-06-10
        QVERIFY(ok);
        // Month 13 is not a date, so ok goes false.
        fiscalDateFromText(QStringLiteral("2024年13月"), false, ok);
        QVERIFY(!ok);
        // With the lock off an empty date is accepted as 0.
        QCOMPARE(fiscalDateFromText(QString(), false, ok), 0);
        QVERIFY(ok);
        fiscalDateFromText(QString(), true, ok);   // a lock without a date locks nothing
        QVERIFY(!ok);
    }

    void page4SaveWritesTheWholeText_data() { addEngineRows(); }
    // Edits on page 4 are tested against a preset memo2, so the expected text shows the time
    // section carried over unchanged.
    void page4SaveWritesTheWholeText()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"),
               {QStringLiteral("[時間設定]\r\n0900,1200\r\n[END]\r\n\r\n[年度設定]\r\n年月日=0\r\nロック=しない")});

        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        // Row 4 of the page list is the fiscal-lock page; pageEdit(0) is its date edit.
        window->pageList()->setCurrentRow(4);
        QCOMPARE(window->page(), 4);
        QLineEdit *date = window->pageEdit(0);
        date->setFocus();
        QTest::keyClicks(date, QStringLiteral("20240331"));
        window->lockCombo()->setCurrentIndex(1);
        // Typing in the date edit enters editing and locks the page list until the edit is saved
        // or dropped.
        QVERIFY(window->editing());
        QVERIFY(!window->pageList()->isEnabled());
        // The formatted form of the date is what the save must read back as 20240331.
        date->setText(QStringLiteral("2024年 3月31日"));

        // Answers the confirmation box that the save shows before storing.
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The second-to-last box is the confirmation. The last box reports the year range: from
        // 20240331 to 20250330, one year less a day.
        QCOMPARE(m_fixture->dialogs->shown.at(m_fixture->dialogs->shown.size() - 2).text, QStringLiteral("年度設定しますか"));
        QCOMPARE(severMemo2(s),
                 QStringLiteral("[時間設定]\r\n0900,1200\r\n[END]\r\n\r\n[年度設定]\r\n年月日=20240331\r\nロック=する"));
        QCOMPARE(m_fixture->dialogs->shown.constLast().text,
                 QStringLiteral("年度設定 ") + FormatYmd(20240331, QStringLiteral("年月日")) + u'～'
                     + FormatYmd(20250330, QStringLiteral("年月日")) + QStringLiteral("に設定"));
        // The other computer's 定義設定 row gets 年度時刻設定 in s1. This computer's own row stays empty,
        // because it already has the change.
        QCOMPARE(s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = '定義設定' AND s = 'PC2'")).toString(),
                 QStringLiteral("年度時刻設定"));
        QCOMPARE(s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE key = '定義設定' AND s = ?"), {kPc}).toString(),
                 QString());
        // The in-memory kihon values follow the save without a reload.
        QVERIFY(kihon.fiscalLockOn);
        QCOMPARE(kihon.fiscalLockFrom, 20240331);
        QVERIFY(!window->editing());
        QVERIFY(kihon.changedInThisRun);
    }

    // 入力幅変更 widens the control entered last on the passwords and the
    // fiscal-lock pages, keeps the width for this computer, and lines the
    // password edits up; elsewhere it does nothing.
    void inputWidthOnPasswordsAndLockPages_data() { addEngineRows(); }
    // Menu item 30 is the width command and is visible only because kihon.cellWidthMenu is set
    // here.
    void inputWidthOnPasswordsAndLockPages()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        kihon.cellWidthMenu = true;
        kihon.enlargementLevel = 1;
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        QAction *widthItem = window->menuItem(30);
        QVERIFY(widthItem && widthItem->isVisible());
        // Arms a one-shot handler for the next TCInputF. The handler types the width and presses
        // Return, so the dialog answers inside trigger().
        const auto answer = [this](const QString &width) {
            whenShown<TCInputF>(this, [width](TCInputF *dialog) {
                QTest::keyClicks(dialog->edit(), width);
                QTest::keyClick(dialog->edit(), Qt::Key_Return);
            });
        };

        QLineEdit *password = window->pageEdit(1);
        password->setFocus();
        // The item's text names the focused control's key and its current width, here setpassedit
        // at 250.
        QCOMPARE(widthItem->text(), QStringLiteral("入力幅変更 setpassedit 250"));
        answer(QStringLiteral("320"));
        widthItem->trigger();
        // Only the focused edit widens: pageEdit(0) stays at 250, but all three edits move to the
        // same x.
        QCOMPARE(password->width(), 320);
        QCOMPARE(window->pageEdit(0)->width(), 250);
        for (int n = 0; n < 3; ++n)
            QCOMPARE(window->pageEdit(n)->x(), password->x());
        // The width is stored in this computer's own memo2 under section 入力用, as the first comma
        // field of the control's key.
        const QString memo2 = SettingsRows(m.db.session(), kPc).ownText(QStringLiteral("memo2"));
        QCOMPARE(GetSectionValue(memo2, QStringLiteral("入力用"), QStringLiteral("setpassedit")).section(u',', 0, 0),
                 QStringLiteral("320"));
        QVERIFY(showActive(window.get())); // the dialog had the activation
        // Said once the window is back in front.
        QStringList heard;
        // Speech can arrive over several event-loop turns, so each retry adds to heard until the
        // phrase shows up or the wait times out.
        QTRY_VERIFY((heard += m_fixture->said()).contains(QStringLiteral("設定パスワード 320")));
        window->pageList()->setCurrentRow(4);
        window->lockCombo()->setFocus();
        // The lock combo has its own key, nendolock, starting at width 100.
        QCOMPARE(widthItem->text(), QStringLiteral("入力幅変更 nendolock 100"));
        answer(QStringLiteral("140"));
        widthItem->trigger();
        QCOMPARE(window->lockCombo()->width(), 140);

        // A grid page has no such control: no dialog opens.
        window->pageList()->setCurrentRow(2);
        window->grid()->setFocus();
        // If the modal widget is the same before and after the trigger, no input dialog was
        // opened.
        const QWidget *before = QApplication::activeModalWidget();
        widthItem->trigger();
        QCOMPARE(QApplication::activeModalWidget(), before);
        QCOMPARE(window->page(), 2);
    }

    void lockDateThatDoesNotReadIsRefused_data() { addEngineRows(); }
    // The date 2024年13月40日 cannot be read, so the save stops before writing anything.
    void lockDateThatDoesNotReadIsRefused()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const QString before = severMemo2(s);
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(4);
        // Row 4 is the fiscal-lock page; pageEdit(0) is its date edit.
        window->pageEdit(0)->setText(QStringLiteral("2024年13月40日"));
        window->lockCombo()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // signal is emitted by hand to run the window's reaction to a chosen lock.
        Q_EMIT window->lockCombo()->activated(1);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The refusal box is the last one shown; memo2 is unchanged and the window stays in
        // editing.
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("日付入力エラー"));
        QCOMPARE(severMemo2(s), before);
        QVERIFY(window->editing());
        m_fixture->dialogs->answers << DialogAnswer::Yes;   // discard at close
    }

    void page3RowsAndSave_data() { addEngineRows(); }
    // The time page always has 10 grid rows, however many ranges are stored. cell(column, row)
    // puts the row number in column 0, start in 1, end in 2 and state in 3.
    void page3RowsAndSave()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"),
               {QStringLiteral("[時間設定]\r\n0900,1200\r\n1300,1800\r\n[END]\r\n\r\n[年度設定]\r\n年月日=20240401\r\nロック=する")});
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(3);
        SpokenGrid *grid = window->grid();
        QVERIFY(grid);
        QCOMPARE(window->rowCount(), 10);
        QCOMPARE(grid->cell(1, 1), QStringLiteral("0900"));
        QCOMPARE(grid->cell(2, 2), QStringLiteral("1800"));
        QCOMPARE(grid->cell(0, 10), QStringLiteral("10"));
        QCOMPARE(grid->cell(1, 3), QString());
        // rowText speaks each time through HhmmToText; the state is empty for an untouched row.
        QCOMPARE(window->rowText(0, 1), QStringLiteral("1 開始時間 ") + HhmmToText(QStringLiteral("0900"))
                                            + QStringLiteral(" 終了時間 ") + HhmmToText(QStringLiteral("1200"))
                                            + QStringLiteral(" 状態 "));

        // The second range's end removed, a third range typed (as the time dialog answers).
        whenShown<QDialog>(this, [](QDialog *d) {
            // The time dialog is answered with an empty edit, which clears the value under the
            // cursor.
            d->findChild<QLineEdit *>()->clear();
            QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
        });
        grid->setFocus();
        // Column 2 row 2 is the end of "1300,1800", and fileclk(2) opens its edit dialog.
        grid->setGridCursor(2, 2);
        window->fileclk(2);
        QCOMPARE(grid->cell(3, 2), QStringLiteral("訂正"));
        QVERIFY(window->editing());
        // Unlike the fiscal page, an edit on page 3 leaves the page list free to use.
        QVERIFY(window->pageList()->isEnabled());   // a time range leaves the page list free
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The range becomes "1300,". The fiscal section written back is the one stored before the
        // edit.
        QCOMPARE(severMemo2(s),
                 QStringLiteral("[時間設定]\r\n0900,1200\r\n1300,\r\n[END]\r\n\r\n[年度設定]\r\n年月日=20240401\r\nロック=する"));
        // kihon.timeSettingsText keeps only the range lines, without the section headers.
        QCOMPARE(kihon.timeSettingsText, QStringLiteral("0900,1200\r\n1300,"));
    }

    // The other computer changes the time ranges while this one has the
    // window open: the fiscal page's save keeps them.
    void fiscalSaveKeepsRangesOfAnotherComputer_data() { addEngineRows(); }
    // The ranges are changed by a second session after the window has loaded them. The page 4 save
    // must rebuild memo2 from the text stored at save time, not from the copy read at opening.
    void fiscalSaveKeepsRangesOfAnotherComputer()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"),
               {QStringLiteral("[時間設定]\r\n0900,1200\r\n[END]\r\n\r\n[年度設定]\r\n年月日=0\r\nロック=しない")});
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        // A second connection with the same parameters plays the other computer, writing outside
        // the window's session.
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        other.exec(QStringLiteral("UPDATE set_t SET memo2 = ? WHERE key = 'sever'"),
                   {QStringLiteral("[時間設定]\r\n0800,1700\r\n[END]\r\n\r\n[年度設定]\r\n年月日=0\r\nロック=しない")});
        window->pageList()->setCurrentRow(4);
        window->pageEdit(0)->setFocus();
        QTest::keyClicks(window->pageEdit(0), QStringLiteral("20240331"));
        window->lockCombo()->setCurrentIndex(1);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        QCOMPARE(severMemo2(s),
                 QStringLiteral("[時間設定]\r\n0800,1700\r\n[END]\r\n\r\n[年度設定]\r\n年月日=20240331\r\nロック=する"));
    }

    void clientsPage_data() { addEngineRows(); }
    // PC3 is added with n1 0 and a stored password so the page shows one set and one unset
    // password.
    void clientsPage()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int pc3 = addComputer(s, QStringLiteral("PC3"), 0);   // listed first
        // The hash is made from "old", and the check at the end passes "OLD", so this hash ignores
        // case.
        s.exec(QStringLiteral("UPDATE set_t SET s3 = ? WHERE idno = ?"), {hashPasswordNoCase(QStringLiteral("old")), pc3});
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        // Drops speech from opening so the next call holds only what the page change said.
        m_fixture->said();
        window->pageList()->setCurrentRow(1);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("2件のクライアントが登録されています。")));
        SpokenGrid *grid = window->grid();
        QCOMPARE(grid->cell(1, 1), QStringLiteral("PC3"));
        // The password column shows a fixed marker, never the stored hash; the PBKDF2 check
        // catches a hash shown as text.
        QCOMPARE(grid->cell(3, 1), serversettings::kPasswordSet);
        QCOMPARE(grid->cell(3, 2), serversettings::kPasswordNotSet);
        QVERIFY(!grid->cell(3, 1).contains(QStringLiteral("PBKDF2"), Qt::CaseInsensitive));
        // The row said for the window (after a menu or a box) is the row
        // it lists, each column read as its own kind.
        grid->setFocus();
        grid->setGridCursor(1, 1);
        m_fixture->said();
        // Reads row 1 through the general grid speaker with the grid's own column kinds. PC3 must
        // be heard, and the empty-page text 登録なし must not.
        SpeakGridRow(QString(), grid, 1, grid->columnKinds(), grid->recordCount(), 1);
        const QString generic = m_fixture->said().join(u'|');
        QVERIFY2(generic.contains(QStringLiteral("PC3")) && !generic.contains(QStringLiteral("登録なし")),
                 qPrintable(generic));
        SayThenWhereFocusIs(QStringLiteral("メニュー終了"));
        QString back;
        // The message is said first and the focused row follows, possibly a few event-loop turns
        // later, so the speech is added up across retries.
        QTRY_VERIFY2((back += m_fixture->said().join(u'|')).contains(QStringLiteral("メニュー終了 ") + window->rowText(1, 1)),
                     qPrintable(back));

        // A column width dragged with the mouse is kept for the page.
        kihon.cellWidthMenu = true;
        // Leaving the page and coming back rebuilds the grid, so the width of 177 must come from
        // what was kept when the column was dragged, not from the old widget.
        window->pageList()->setCurrentRow(0);
        window->pageList()->setCurrentRow(1);
        window->grid()->horizontalHeader()->resizeSection(1, 177);
        window->pageList()->setCurrentRow(0);
        window->pageList()->setCurrentRow(1);
        QCOMPARE(window->grid()->columnWidth(1), 177);
        kihon.cellWidthMenu = false;
        // The grid pointer is fetched again after the page switches.
        grid = window->grid();

        // A check toggled is a change to save.
        grid->setFocus();
        // Column 4 is the check and column 5 the row state. Space toggles the check and marks the
        // row 訂正.
        grid->setGridCursor(4, 1);
        QVERIFY(!window->editing());
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(window->editing());
        QCOMPARE(grid->cell(5, 1), QStringLiteral("訂正"));
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The save stores the cleared check and renumbers n1 by list place: PC3 goes from 0 to 1
        // and PC2 from 1 to 2.
        QVERIFY(!toBoolTolerant(s.scalar(QStringLiteral("SELECT chk FROM set_t WHERE idno = ?"), {pc3})));
        QCOMPARE(s.scalar(QStringLiteral("SELECT n1 FROM set_t WHERE idno = ?"), {pc3}).toInt(), 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT n1 FROM set_t WHERE s = 'PC2'")).toInt(), 2);
        // The stored password stays as it was.
        QVERIFY(verifyPasswordNoCase(QStringLiteral("OLD"),
                                     s.scalar(QStringLiteral("SELECT s3 FROM set_t WHERE idno = ?"), {pc3}).toString()));
    }

    // Between opening page 1 and 更新 another computer corrects a client's
    // name, or deletes a client's row. A correction stays beside the check
    // changed here; a row gone stores nothing, is named instead of "完了",
    // and the page shows the computers as they stand.
    void clientsSaveBesideAnotherComputer_data()
    {
        // Each engine runs twice: once with the other computer renaming every client and once with
        // it deleting PC2.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("deleted");
        for (const QString &engine : engineNames()) {
            QTest::addRow("%s corrected", qPrintable(engine)) << engine << false;
            QTest::addRow("%s deleted", qPrintable(engine)) << engine << true;
        }
    }
    void clientsSaveBesideAnotherComputer()
    {
        QFETCH(QString, engine);
        QFETCH(bool, deleted);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int pc3 = addComputer(s, QStringLiteral("PC3"), 0);   // listed first
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(1);
        SpokenGrid *grid = window->grid();
        grid->setFocus();
        grid->setGridCursor(4, 1);
        QTest::keyClick(grid, Qt::Key_Space);
        QVERIFY(window->editing());
        // The rename appends (変更) to every 定義設定 row's s2, so both PC2 and PC3 change under the
        // open window.
        const QString elsewhere = deleted ? QStringLiteral("DELETE FROM set_t WHERE key = '定義設定' AND s = 'PC2'")
                                          : QStringLiteral("UPDATE set_t SET s2 = s2 || '(変更)' WHERE key = '定義設定'");
        // runOnAnotherComputer returns an empty string when the statement succeeded.
        QCOMPARE(runOnAnotherComputer(m.db.params(), elsewhere), QString());
        // Clears earlier boxes so the isEmpty check sees only what the save shows.
        m_fixture->dialogs->shown.clear();
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        QVERIFY(!m_fixture->dialogs->shown.isEmpty());
        const auto pc3Row = s.firstRow(QStringLiteral("SELECT s2, chk, n1 FROM set_t WHERE idno = ?"), {pc3});
        QVERIFY(pc3Row);
        // When a row is gone, PC3 keeps its stored check and n1 of 0, which proves nothing of this
        // save was written; the refreshed list has one row.
        if (deleted) {
            QCOMPARE(m_fixture->dialogs->shown.constLast().text,
                     QStringLiteral("PC2のデータは他のパソコンで削除されています"));
            QVERIFY(toBoolTolerant(pc3Row->value(1)));
            QCOMPARE(pc3Row->value(2).toInt(), 0);
            QCOMPARE(window->rowCount(), 1);
        } else {
            // When a row was only renamed, the save stores the check and n1 of 1 from here while
            // keeping the other computer's s2, and the grid shows the new name.
            QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("完了"));
            QCOMPARE(pc3Row->value(0).toString(), QStringLiteral("PC3の名(変更)"));
            QVERIFY(!toBoolTolerant(pc3Row->value(1)));
            QCOMPARE(pc3Row->value(2).toInt(), 1);
            QCOMPARE(s.scalar(QStringLiteral("SELECT s2 FROM set_t WHERE s = 'PC2'")).toString(),
                     QStringLiteral("PC2の名(変更)"));
            QCOMPARE(grid->cell(2, 1), QStringLiteral("PC3の名(変更)"));
        }
    }

    void noClientsSaidSo_data() { addEngineRows(); }
    // open() is not called, so no PC2 row exists and both grid pages are empty.
    void noClientsSaidSo()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DBSeti.serverComputerName = kPc;
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        m_fixture->said();
        // Down in the page list: the page is named before its count, which
        // alone would sound the same on both grid pages.
        QTest::keyClick(window->pageList(), Qt::Key_Down);
        // The page name comes first, separated by a full-width space, and then the empty-list
        // phrase.
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("クライアント設定　クライアントの登録はありません")));
        // An empty grid's row text is " 登録なし".
        QCOMPARE(window->rowText(0, 1), QStringLiteral(" 登録なし"));
        QTest::keyClick(window->pageList(), Qt::Key_Down);
        QVERIFY(m_fixture->said().join(u'|').contains(
            QStringLiteral("クライアントユーザー設定　クライアントユーザーの登録はありません")));
        // The pages without a count are said by their names, down and back up.
        for (const auto &[key, page] : {std::pair{Qt::Key_Down, QStringLiteral("開始終了時間設定")},
                                        std::pair{Qt::Key_Down, QStringLiteral("年度末ロック設定")},
                                        std::pair{Qt::Key_Up, QStringLiteral("開始終了時間設定")}}) {
            // Pages 3 and 4 have no count, so the last thing said must be the page name itself.
            QTest::keyClick(window->pageList(), key);
            const QStringList said = m_fixture->said();
            QVERIFY2(!said.isEmpty() && said.last() == page, qPrintable(said.join(u'|')));
        }
        window->pageList()->setCurrentRow(1);
        m_fixture->said();
        // Moving up from page 1 reaches page 0, which is said as サーバー設定.
        QTest::keyClick(window->pageList(), Qt::Key_Up);
        QVERIFY(m_fixture->said().contains(QStringLiteral("サーバー設定")));
    }

    void usersPage_data() { addEngineRows(); }
    // A log_t row with id a ties 一郎 to the log, which is what makes that user undeletable.
    void usersPage()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int a = addUser(s, QStringLiteral("一郎"), 1);
        const int b = addUser(s, QStringLiteral("二郎"), 2);
        addUser(s, QStringLiteral("三郎"), 3);
        s.exec(QStringLiteral("INSERT INTO log_t (id, namae, hizuke, gikoku, s1, s2, s3) VALUES (?, ?, ?, ?, '', ?, ?)"),
               {a, QStringLiteral("一郎"), 20240601, 90000, QStringLiteral("PC2"), QStringLiteral("患者削除")});

        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        m_fixture->said();
        window->pageList()->setCurrentRow(2);
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("3件のクライアントユーザーが登録されています。")));
        SpokenGrid *grid = window->grid();
        // Column 2 is the name field koumoku1, so cell(2, 2) is the second user's name.
        QCOMPARE(window->fieldOfColumn(2), QStringLiteral("koumoku1"));
        QCOMPARE(grid->cell(2, 2), QStringLiteral("二郎"));

        // The logged user cannot be marked for deletion.
        grid->setFocus();
        grid->setGridCursor(1, 1);
        // fileclk(4) is the delete mark. On a logged user it is refused with a box and the window
        // does not enter editing.
        window->fileclk(4);
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("ログに登録されていますので削除できません。"));
        QVERIFY(!window->editing());

        // The second is deleted; the others are numbered by their place.
        grid->setGridCursor(1, 2);
        // Two Yes answers are queued: one for the delete-mark question and one for the save
        // confirmation of fileclk(3).
        m_fixture->dialogs->answers << DialogAnswer::Yes << DialogAnswer::Yes;
        window->fileclk(4);
        // The state column is the last column, and it now reads 削除.
        QCOMPARE(grid->cell(grid->columnCount() - 1, 2), QStringLiteral("削除"));
        window->fileclk(3);
        QVERIFY(!s.firstRow(QStringLiteral("SELECT 1 FROM hojo_t WHERE idno = ?"), {b}));
        // Sort numbers count the deleted row's place too: 三郎, third in the list, keeps 3 even
        // though it becomes the second surviving row.
        QCOMPARE(s.scalar(QStringLiteral("SELECT sortno FROM hojo_t WHERE koumoku1 = ?"), {QStringLiteral("三郎")}).toInt(), 3);
        QCOMPARE(window->rowCount(), 2);
        // PC2 is sent the login-users notice in its s1.
        QCOMPARE(s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = 'PC2'")).toString(),
                 serversettings::kNoticeLoginUsers);
    }

    // A user deleted on another computer before 更新, whether the list
    // deletes it too or keeps it (and deletes another): nothing of the save is stored, the
    // operator is told instead of "完了", no notice goes out, and the list
    // shows the users as they stand.
    void usersSaveOfAUserDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("markedForDeletion");
        for (const QString &engine : engineNames()) {
            QTest::addRow("%s kept", qPrintable(engine)) << engine << false;
            QTest::addRow("%s deleted", qPrintable(engine)) << engine << true;
        }
    }
    // Sort numbers start at 5, so any renumbering by list place would show up as 一郎 moving to 1.
    void usersSaveOfAUserDeletedElsewhere()
    {
        QFETCH(QString, engine);
        QFETCH(bool, markedForDeletion);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int a = addUser(s, QStringLiteral("一郎"), 5);
        const int b = addUser(s, QStringLiteral("二郎"), 6);
        addUser(s, QStringLiteral("三郎"), 7);
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(2);
        SpokenGrid *grid = window->grid();
        grid->setFocus();
        // The edit: 二郎 (row 2), or 三郎 when 二郎 is kept, marked for deletion.
        const int marked = markedForDeletion ? 2 : 3;
        grid->setGridCursor(1, marked);
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(4);
        QCOMPARE(grid->cell(grid->columnCount() - 1, marked), QStringLiteral("削除"));
        // 二郎 is deleted outside the window after the mark was made and before the save.
        QCOMPARE(runOnAnotherComputer(m.db.params(), QStringLiteral("DELETE FROM hojo_t WHERE idno = ?"), {b}), QString());
        m_fixture->dialogs->shown.clear();
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        QVERIFY(!m_fixture->dialogs->shown.isEmpty());
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("このデータは他のパソコンで削除されています"));
        // 一郎 still has sortno 5, so the save stored nothing. Only the outside delete removed a
        // row, leaving 2.
        QCOMPARE(s.scalar(QStringLiteral("SELECT sortno FROM hojo_t WHERE idno = ?"), {a}).toInt(), 5);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hojo_t")).toInt(), 2);
        // PC2 gets no login-users notice when the save fails.
        QVERIFY(s.scalar(QStringLiteral("SELECT s1 FROM set_t WHERE s = 'PC2'")).toString()
                != serversettings::kNoticeLoginUsers);
        QCOMPARE(window->rowCount(), 2);
    }

    // A login user's memo of several lines reaches the input dialog whole
    // and is stored as answered, its lines kept.
    void userMemoKeepsItsLines_data() { addEngineRows(); }
    // The memo has two lines. The replacement input form answers with three lines, CRLF-separated.
    void userMemoKeepsItsLines()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int a = addUser(s, QStringLiteral("一郎"), 1);
        s.exec(QStringLiteral("UPDATE hojo_t SET memo1 = ? WHERE idno = ?"), {QStringLiteral("一行目\r\n二行目"), a});
        test::StandIn input;
        input.act = [] { test::answerCall(QStringLiteral("一行目\r\n二行目\r\n三行目")); };
        // The replacement form records the text of each request in input.texts and answers through
        // answerCall.
        FormDispatcher::instance().registerForm(QStringLiteral("インプット"), [&] { return new test::StandInForm(&input); });
        // Puts the core dialogs back even if a check fails first.
        auto restore = qScopeGuard([] { registerCoreDialogs(); });

        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(2);
        int memo = -1;
        // The memo column is found by its field name. The check memo > 0 fails if the column is
        // missing.
        for (int c = 0; c < window->grid()->columnCount(); ++c)
            if (window->fieldOfColumn(c) == u"memo1")
                memo = c;
        QVERIFY(memo > 0);
        window->grid()->setFocus();
        window->grid()->setGridCursor(memo, 1);
        window->fileclk(2);
        // One request was made, and its parsed text is the stored memo with its CRLF intact.
        QCOMPARE(input.texts.size(), 1);
        QCOMPARE(InputParams::parse(input.texts.first()).text, QStringLiteral("一行目\r\n二行目"));
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The answer is stored as given, with its three lines.
        QCOMPARE(s.scalar(QStringLiteral("SELECT memo1 FROM hojo_t WHERE idno = ?"), {a}).toString(),
                 QStringLiteral("一行目\r\n二行目\r\n三行目"));
    }

    void renumberingIsAllOrNothing_data() { addEngineRows(); }
    // LoginUserQueries is called directly, with no window. In each row the second value marks b
    // for deletion.
    void renumberingIsAllOrNothing()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        const int a = addUser(s, QStringLiteral("一郎"), 5);
        const int b = addUser(s, QStringLiteral("二郎"), 6);
        const int c = addUser(s, QStringLiteral("三郎"), 7);
        // The trigger makes the update of c fail after the delete of b and the update of a.
        failUpdatesOf(s, c);
        LoginUserQueries users(s);
        QList<LoginUserListRow> rows{{a, false, {}, {}}, {b, true, {}, {}}, {c, false, {}, {}}};
        // The save throws, and the count of 3 and a's sortno of 5 show that the delete and the
        // earlier update were rolled back with it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, users.save(rows));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hojo_t")).toInt(), 3);
        QCOMPARE(s.scalar(QStringLiteral("SELECT sortno FROM hojo_t WHERE idno = ?"), {a}).toInt(), 5);

        // PostgreSQL names a trigger per table, so its DROP TRIGGER needs the ON hojo_t clause;
        // SQLite does not.
        s.exec(QStringLiteral("DROP TRIGGER refuse_user") + (s.isPostgres() ? QStringLiteral(" ON hojo_t") : QString()));
        users.save(rows);
        // Renumbering goes by list place, counting the deleted row: a becomes 1 and c becomes 3.
        QCOMPARE(s.scalar(QStringLiteral("SELECT sortno FROM hojo_t WHERE idno = ?"), {a}).toInt(), 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT sortno FROM hojo_t WHERE idno = ?"), {c}).toInt(), 3);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hojo_t")).toInt(), 2);
    }

    void autoUpdateRowUpserted_data() { addEngineRows(); }
    // With the 自動更新 row removed, the setting reads as on.
    void autoUpdateRowUpserted()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '自動更新'"));
        ServerSettingsQueries q(s, kPc);
        QVERIFY(q.autoUpdateOn());
        q.setAutoUpdate(false);
        // The first set inserts the row, and the second updates that same row, so the count stays
        // 1.
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '自動更新'")).toInt(), 1);
        QVERIFY(!q.autoUpdateOn());
        q.setAutoUpdate(true);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '自動更新'")).toInt(), 1);
        QCOMPARE(s.scalar(QStringLiteral("SELECT s FROM set_t WHERE key = '自動更新'")).toString(), QStringLiteral("する"));
    }

    void passwordsNeverInTheClear_data() { addEngineRows(); }
    // Four distinct secrets, so a leak can be traced to the edit or list it came from.
    void passwordsNeverInTheClear()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        const int user = addUser(s, QStringLiteral("一郎"), 1);
        const QString serverSecret = QStringLiteral("srv9pw");
        const QString startSecret = QStringLiteral("kido5pw");
        const QString userSecret = QStringLiteral("usr3pw");
        const QString clientSecret = QStringLiteral("cli7pw");

        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        // On the opening page, pageEdit(1) is the server password and pageEdit(2) is this
        // computer's startup password.
        QLineEdit *serverEdit = window->pageEdit(1);
        serverEdit->setFocus();
        QTest::keyClicks(serverEdit, serverSecret);
        QLineEdit *startEdit = window->pageEdit(2);
        startEdit->setFocus();
        QTest::keyClicks(startEdit, startSecret);
        QVERIFY(window->editing());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        window->fileclk(3);
        // The confirmation box, which is second to last, must not show the password.
        QVERIFY(!m_fixture->dialogs->shown.at(m_fixture->dialogs->shown.size() - 2).text.contains(serverSecret));
        // The server password is checked in upper case, so a stored hash that ignores case must
        // still match.
        QVERIFY(verifyPasswordNoCase(serverSecret.toUpper(),
                                     s.scalar(QStringLiteral("SELECT s3 FROM set_t WHERE key = 'sever'")).toString()));
        // The startup password goes into s3 of this computer's own row, and kihon holds only its
        // hash.
        QVERIFY(verifyPasswordNoCase(startSecret,
                                     s.scalar(QStringLiteral("SELECT s3 FROM set_t WHERE s = ?"), {kPc}).toString()));
        QVERIFY(isPasswordHash(kihon.startupPassword));

        // A user's and a client's password typed in the list.
        for (const auto &[page, column, secret] :
             {std::tuple{2, 3, userSecret}, std::tuple{1, 3, clientSecret}}) {
            window->pageList()->setCurrentRow(page);
            SpokenGrid *grid = window->grid();
            QCOMPARE(window->fieldOfColumn(column), QStringLiteral("pass"));
            grid->setFocus();
            grid->setGridCursor(column, 1);
            const QString typed = secret;
            whenShown<QDialog>(this, [typed](QDialog *d) {
                QTest::keyClicks(d->findChild<QLineEdit *>(), typed);
                QTest::keyClick(d->findChild<QLineEdit *>(), Qt::Key_Return);
            });
            window->fileclk(2);
            // After the entry the cell shows the set marker, not the typed text.
            QCOMPARE(grid->cell(column, 1), serversettings::kPasswordSet);
            m_fixture->dialogs->answers << DialogAnswer::Yes;
            window->fileclk(3);
        }
        QVERIFY(verifyPasswordNoCase(userSecret,
                                     s.scalar(QStringLiteral("SELECT pass FROM hojo_t WHERE idno = ?"), {user}).toString()));
        QVERIFY(verifyPasswordNoCase(clientSecret,
                                     s.scalar(QStringLiteral("SELECT s3 FROM set_t WHERE s = 'PC2'")).toString()));

        // No secret, in any letter case, may appear in any stored column, in anything spoken, or
        // in any box shown.
        const QString tables = everyText(s);
        const QString speech = m_fixture->speech->spoken.join(u'|') + m_fixture->said().join(u'|');
        QStringList shown;
        for (const auto &box : m_fixture->dialogs->shown)
            shown << box.text;
        for (const QString &secret : {serverSecret, startSecret, userSecret, clientSecret}) {
            QVERIFY2(!tables.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
            QVERIFY2(!speech.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
            QVERIFY2(!shown.join(u'|').contains(secret, Qt::CaseInsensitive), qPrintable(secret));
        }
    }

    // 閉じる from the file menu closes without a word more: the grid the menu
    // bar gives the focus back to before the command runs is no new entry.
    void closingFromTheMenuSaysNothingAfter_data() { addEngineRows(); }
    // Tab moves focus from the page list to the grid, and the first user's row is said.
    void closingFromTheMenuSaysNothingAfter()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        addUser(m.db.session(), QStringLiteral("一郎"), 1);
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(2);
        SpokenGrid *grid = window->grid();
        m_fixture->said();
        QTest::keyClick(window->pageList(), Qt::Key_Tab);
        QTRY_VERIFY(grid->hasFocus());
        QVERIFY(m_fixture->said().join(u'|').contains(QStringLiteral("名前 一郎")));

        // Alt+F opens the file menu as a popup. Item 99 is made active, and Return runs it.
        QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
        auto *file = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        file->setActiveAction(window->menuItem(99));
        m_fixture->said();
        QTest::keyClick(file, Qt::Key_Return);
        QTRY_VERIFY(!window->isVisible());
        // Gives late focus events time to arrive, so any speech they would cause is caught.
        QTest::qWait(100);
        QCOMPARE(m_fixture->said(), QStringList());
    }

    // A user added through the add window is said once: the grid the
    // focus comes back to (the window manager makes this window active
    // again afterwards) does not say the new row a second time; an add
    // window left without an answer leaves the grid to say where it is.
    void addedUserIsSaidOnce_data() { addEngineRows(); }
    // The add request is answered by a plain dialog. After it becomes active, the dialog either
    // inserts 二郎 and answers 2, or closes with no answer.
    void addedUserIsSaidOnce()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        DbSession &s = m.db.session();
        addUser(s, QStringLiteral("一郎"), 1);
        bool answer = true;
        FormDispatcher::instance().registerRequest<LoginUserRequest>([&](const LoginUserRequest &) {
            auto *form = new QDialog;
            // The call is read while the request is being handled, because it is used later from
            // the timer.
            FormCall *call = FormCall::current();
            // The zero-delay timer runs after the dialog is shown, so the wait for activation can
            // succeed.
            QTimer::singleShot(0, form, [&, form, call] {
                QVERIFY(QTest::qWaitForWindowActive(form));
                if (answer) {
                    addUser(s, QStringLiteral("二郎"), 2);
                    call->setAnswer(qint64(2));
                }
                form->accept();
            });
            return form;
        });
        // Puts the real login-user window back after the test.
        const auto restore = qScopeGuard([] { registerLoginUserWindow(); });
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(2);
        SpokenGrid *grid = window->grid();
        QTest::keyClick(window->pageList(), Qt::Key_Tab);
        QTRY_VERIFY(grid->hasFocus());
        m_fixture->said();

        // The second round adds no one. The grid then says where its cursor stands, still on 二郎,
        // so one utterance is expected again.
        for (bool answered : {true, false}) {
            answer = answered;
            window->fileclk(1);
            QStringList said = m_fixture->said();
            // Stands in for the window manager reactivating this window after the add window
            // closes.
            QApplication::setActiveWindow(window.get());
            QTRY_VERIFY(grid->hasFocus());
            QTest::qWait(100);
            said += m_fixture->said();
            // "<stop>" entries are not words heard, so they do not count toward the single
            // utterance.
            said.removeAll(QStringLiteral("<stop>"));
            QCOMPARE(said.size(), 1);
            QVERIFY(said.first().contains(QStringLiteral("名前 二郎")));
            QCOMPARE(window->rowCount(), 2);
        }
    }

    void cancelRestoresTheStoredValues_data() { addEngineRows(); }
    // Toggling the check empties the ○. Escape while editing asks whether to discard, and Yes puts
    // back the stored ○ and the 既存 state.
    void cancelRestoresTheStoredValues()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(kPc).withFreshCaches());
        open(m);
        auto window = openWindow<TSeverSet1F>();
        QVERIFY(window);
        window->pageList()->setCurrentRow(1);
        SpokenGrid *grid = window->grid();
        grid->setFocus();
        grid->setGridCursor(4, 1);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(grid->cell(4, 1), QString());
        m_fixture->dialogs->answers << DialogAnswer::Yes;
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(m_fixture->dialogs->shown.constLast().text, QStringLiteral("編集を破棄して元に戻しますか"));
        QVERIFY(!window->editing());
        QCOMPARE(window->grid()->cell(4, 1), QStringLiteral("○"));
        QCOMPARE(window->grid()->cell(5, 1), QStringLiteral("既存"));
    }
};

// Since the Q_OBJECT class is defined in this .cpp file, the moc output included below is required
// for it to build.
QTEST_MAIN(TestServerSettings)
#include "tst_server_settings_db.moc"
