// The operation log viewer on both engines: the time of a log row shown and
// said, the row of a period with its caption, the previous and next data
// date (the year view from its start month, the end said), an empty
// period, the settings row made when missing, the s1 column masked, and
// rows without a time in one place on both engines.

#include "support/WindowFixture.h"

#include "core/admin/OperationLog.h"
#include "core/admin/OperationLogQueries.h"
#include "core/admin/OperationLogSpeech.h"
#include "core/admin/OperationLogWindow.h"
#include "core/helpers/Dates.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"

#include <QHeaderView>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

void addLog(DbSession &s, int date, int time, const QString &s1 = QString())
{
    s.exec(QStringLiteral("INSERT INTO log_t (id, namae, hizuke, gikoku, s1, s2, s3) VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {7, QStringLiteral("田中"), date, time, s1, QStringLiteral("PC2"), QStringLiteral("患者削除")});
}

void setLogSettings(DbSession &s, const QString &text)
{
    s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '補助定義'"));
    s.exec(QStringLiteral("INSERT INTO set_t (key, memo1) VALUES ('補助定義', ?)"), {text});
}

} // namespace

class TestOperationLog : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

    // What was said since the last call, the stops left out.
    QString said()
    {
        QStringList lines = m_fixture->said();
        lines.removeAll(QStringLiteral("<stop>"));
        return lines.join(u'|');
    }

private Q_SLOTS:
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 6, 10)); }
    void cleanup() { m_fixture.reset(); }

    void timesShownAndSaid()
    {
        QCOMPARE(logTimeText(90507), QStringLiteral("09:05:07"));
        QCOMPARE(logTimeText(0), QStringLiteral("00:00:00"));
        QCOMPARE(logTimeText(235959), QStringLiteral("23:59:59"));
        QCOMPARE(logTimeSpeech(QStringLiteral("09:05:07"), true), QStringLiteral("09時05分07"));
        QCOMPARE(logTimeSpeech(QStringLiteral("09:05:07"), false), QStringLiteral("09時05分"));
        const QStringList cells = logRowCells(1, 7, QStringLiteral("田中"), QStringLiteral("old-pass"), 20240405, 90507,
                                              QStringLiteral("PC2"), QStringLiteral("患者削除"));
        QCOMPARE(cells.at(3), operationlog::kMask);
        QCOMPARE(cells.at(4), QStringLiteral("2024/4/5"));
        QVERIFY(logRowSpeech(cells, 5, 2, true).startsWith(QStringLiteral(" 時間 09時05分07 コンピュータ名 PC2")));
        QVERIFY(!logRowSpeech(cells, 0, 2, true).contains(QStringLiteral("old-pass")));
        QCOMPARE(logRowSpeech({}, 0, 2, true), QStringLiteral(" 登録なし"));
    }

    void settingsReadWithDefaults()
    {
        const LogViewSettings none = parseLogViewSettings(QString());
        QCOMPARE(none.view, 1);
        QCOMPARE(none.startMonth, 1);
        QVERIFY(none.timeSeconds);
        const LogViewSettings s = parseLogViewSettings(QStringLiteral("[設定]\r\n表示形式=4\r\n年間月=4\r\n時間読み=0"));
        QCOMPARE(s.view, 4);
        QCOMPARE(s.startMonth, 4);
        QCOMPARE(s.startWeekday, 1);
        QVERIFY(!s.timeSeconds);
        QCOMPARE(parseLogViewSettings(logViewSettingsText(s)).startMonth, 4);
    }

    void dayViewAndTheDataDates_data() { addEngineRows(); }
    void dayViewAndTheDataDates()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        DbSession &s = m.db.session();
        setLogSettings(s, QStringLiteral("[設定]\r\n表示形式=1"));
        addLog(s, 20240610, 130000);
        addLog(s, 20240610, 90507, QStringLiteral("leftover"));
        addLog(s, 20240603, 80000);

        auto window = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(window);
        QCOMPARE(window->rowCount(), 2);
        QVERIFY(window->caption().endsWith(QStringLiteral(" 2件")));
        const QStringList first = window->rowCells(1);
        QCOMPARE(first.at(5), QStringLiteral("09:05:07"));   // by time within the day
        QCOMPARE(first.at(3), operationlog::kMask);
        const QString opened = said();
        QVERIFY(opened.contains(QStringLiteral("時間 09時05分07")));
        QVERIFY(!opened.contains(QStringLiteral("leftover")));

        // The row said for the window (after a menu or the help closes)
        // reads each column as its own kind, as the window does.
        window->grid()->setFocus();
        window->grid()->setGridCursor(5, 1);
        SpeakGridRow(QString(), window->grid(), 5, window->grid()->columnKinds(), window->grid()->recordCount(), 1);
        const QString generic = said();
        QVERIFY2(generic.contains(QStringLiteral("コンピュータ名 PC2")), qPrintable(generic));
        SayThenWhereFocusIs(QStringLiteral("メニュー終了"));
        QString back;
        QTRY_VERIFY2((back += said()).contains(QStringLiteral("メニュー終了  時間 09時05分07 コンピュータ名 PC2")),
                     qPrintable(back));
        window->grid()->setGridCursor(1, 1);

        // Up on the first row: the edge, then row 1.
        QTest::keyClick(window->grid(), Qt::Key_Up);
        QVERIFY(said().startsWith(QStringLiteral("ｳｴ ﾊｼ  ")));

        // Home and End go to the row's ends and say the cell; with Ctrl to
        // the first or last row, said from the column reached.
        struct Jump { Qt::Key key; Qt::KeyboardModifiers mods; int column, row; QString words; };
        for (const Jump &j : {Jump{Qt::Key_End, Qt::NoModifier, 7, 1, QStringLiteral("ﾐｷﾞﾊｼ 操作 ")},
                              Jump{Qt::Key_Home, Qt::NoModifier, 0, 1, QStringLiteral("ﾋﾀﾞﾘﾊｼ 1")},
                              Jump{Qt::Key_End, Qt::ControlModifier, 7, 2, QStringLiteral("ﾐｷﾞﾊｼ   操作 ")},
                              Jump{Qt::Key_Home, Qt::ControlModifier, 0, 1, QStringLiteral("ﾋﾀﾞﾘﾊｼ   1 ")}}) {
            QTest::keyClick(window->grid(), j.key, j.mods);
            QCOMPARE(window->grid()->gridColumn(), j.column);
            QCOMPARE(window->grid()->gridRow(), j.row);
            const QString heard = said();
            QVERIFY2(heard.startsWith(j.words), qPrintable(heard));
        }

        window->HensyuCon(102);   // hours and minutes only, kept in the settings row
        QVERIFY(said().contains(QStringLiteral("時間 09時05分 ")));
        QVERIFY(!parseLogViewSettings(s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = '補助定義'")).toString())
                     .timeSeconds);

        window->HensyuCon(19);   // nothing after the last logged day
        QCOMPARE(said(), operationlog::kNoMore);
        QCOMPARE(DisplayPeriodFrom, 20240610);
        window->HensyuCon(18);   // back to the 3rd
        QCOMPARE(DisplayPeriodFrom, 20240603);
        QCOMPARE(window->rowCount(), 1);
        window->HensyuCon(18);
        QCOMPARE(said(), operationlog::kNoMore);
        QCOMPARE(DisplayPeriodFrom, 20240603);

        // The view already shown: nothing happens.
        window->HensyuCon(21);
        QVERIFY(said().isEmpty());

        // A column width dragged with the mouse is kept.
        kihon.cellWidthMenu = true;
        kihon.enlargementLevel = 1;
        window->grid()->horizontalHeader()->resizeSection(6, 177);
        kihon.cellWidthMenu = false;
        window.reset();
        auto again = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(again);
        QCOMPARE(again->grid()->columnWidth(6), 177);
    }

    // Each command stores its own setting over the text as stored now: the
    // time reading another computer chose after this window opened stays,
    // and so does the view this window chose.
    void settingOfAnotherComputerKept_data() { addEngineRows(); }
    void settingOfAnotherComputerKept()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        DbSession &s = m.db.session();
        setLogSettings(s, QStringLiteral("[設定]\r\n表示形式=1\r\n年間月=1\r\n週=1\r\n時間読み=1"));
        auto window = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(window);
        DbSession other;
        QVERIFY(other.open(m.db.params()));
        other.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE key = '補助定義'"),
                   {QStringLiteral("[設定]\r\n表示形式=1\r\n年間月=1\r\n週=1\r\n時間読み=0")});
        window->HensyuCon(22);
        auto stored = [&] {
            return parseLogViewSettings(s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = '補助定義'")).toString());
        };
        QCOMPARE(stored().view, 2);
        QVERIFY(!stored().timeSeconds);
        other.exec(QStringLiteral("UPDATE set_t SET memo1 = ? WHERE key = '補助定義'"),
                   {QStringLiteral("[設定]\r\n表示形式=3\r\n年間月=1\r\n週=1\r\n時間読み=0")});
        window->HensyuCon(101);
        QCOMPARE(stored().view, 3);
        QVERIFY(stored().timeSeconds);
    }

    void yearViewFromItsStartMonth_data() { addEngineRows(); }
    void yearViewFromItsStartMonth()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        DbSession &s = m.db.session();
        setLogSettings(s, QStringLiteral("[設定]\r\n表示形式=4\r\n年間月=4\r\n週=1\r\n時間読み=1"));
        addLog(s, 20240215, 100000);
        addLog(s, 20230401, 100000);
        addLog(s, 20230331, 100000);

        auto window = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(window);
        QCOMPARE(DisplayPeriodFrom, 20240401);
        QCOMPARE(window->rowCount(), 0);
        window->HensyuCon(18);
        QCOMPARE(DisplayPeriodFrom, 20230401);
        QCOMPARE(DisplayPeriodTo, 20240331);
        QCOMPARE(window->rowCount(), 2);
        QVERIFY(window->caption().startsWith(QStringLiteral("データベースログ一覧表 年 ")));
    }

    void emptyPeriod_data() { addEngineRows(); }
    void emptyPeriod()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        DbSession &s = m.db.session();
        s.exec(QStringLiteral("DELETE FROM set_t WHERE key = '補助定義'"));
        auto window = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(window);
        QCOMPARE(window->rowCount(), 0);
        QCOMPARE(window->grid()->gridRowCount(), 2);
        QVERIFY(window->caption().endsWith(QStringLiteral(" 0件")));
        QCOMPARE(said(), window->caption() + QStringLiteral("  登録なし"));

        // The settings row is made by the first change that writes it.
        window->HensyuCon(24);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = '補助定義'")).toInt(), 1);
        QCOMPARE(parseLogViewSettings(s.scalar(QStringLiteral("SELECT memo1 FROM set_t WHERE key = '補助定義'")).toString()).view,
                 4);
        QVERIFY(said().startsWith(QStringLiteral("年間表示に変更データベースログ一覧表 年")));
    }

    // A row logged without a time comes first on both engines, as it did on
    // SQLite alone (PostgreSQL put NULL last).
    void rowsWithoutATimeSortAlike_data() { addEngineRows(); }
    void rowsWithoutATimeSortAlike()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().claimedBy(QStringLiteral("PC1")));
        DbSession &s = m.db.session();
        setLogSettings(s, QStringLiteral("[設定]\r\n表示形式=1"));
        addLog(s, 20240610, 80000);
        s.exec(QStringLiteral("INSERT INTO log_t (id, namae, hizuke, gikoku, s2, s3) VALUES (?, ?, ?, NULL, ?, ?)"),
               {8, QStringLiteral("時刻なし"), 20240610, QStringLiteral("PC1"), QStringLiteral("患者登録")});
        auto window = openWindow<TASever_log_ViewF>(QString());
        QVERIFY(window);
        QCOMPARE(window->rowCount(), 2);
        QVERIFY2(window->rowCells(1).join(u'|').contains(QStringLiteral("時刻なし")),
                 qPrintable(window->rowCells(1).join(u'|')));
    }
};

QTEST_MAIN(TestOperationLog)
#include "tst_operation_log_db.moc"
