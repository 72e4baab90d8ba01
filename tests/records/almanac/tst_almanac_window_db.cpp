// The almanac on both engines: a new database holds the years a practice
// needs, a missing year is written into the stored text (and only once),
// and the window shows and speaks the chosen year and month.

#include "support/WindowFixture.h"

#include "core/helpers/AlmanacText.h"
#include "records/almanac/Almanac.h"
#include "records/almanac/AlmanacWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/widgets/RuntimeControls.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

// Each _data slot adds one row per engine, so every test runs once on each database.
class TestAlmanacWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fixture;

    // The almanac text lives in the server setting memo3; the test reads it straight from the
    // rows.
    QString stored(ConnectedModule &m)
    {
        return m.rows().firstText(settingkey::Server, QStringLiteral("memo3"));
    }

private Q_SLOTS:
    // The fixture fixes today's date, which chooses the year and month the window opens on.
    void init() { m_fixture = std::make_unique<WindowFixture>(QDate(2024, 4, 10)); }
    void cleanup() { m_fixture.reset(); }

    void storedYearsAreKeptSupplied_data() { addEngineRows(); }
    void storedYearsAreKeptSupplied()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        QList<int> expected;
        // A newly created database already holds 41 consecutive years, 2014 through 2054.
        for (int y = 2014; y <= 2054; ++y)
            expected << y;
        QCOMPARE(almanac::yearsIn(stored(m)), expected);

        // A practice's own section stays; the years around a later year come in.
        const QString own = QStringLiteral("[2024]\r\nえと=うちの暦\r\n0101=,,,,,\r\n");
        // Replaces the whole stored text with a single section for 2024, so every other year is
        // now missing.
        m.rows().setValue(settingkey::Server, QStringLiteral("memo3"), own);
        SettingsRows rows = m.rows();
        // ensureStoredYears writes the completed text back and also returns it, which the next
        // comparison relies on.
        const QString text = almanacbook::ensureStoredYears(rows, 2030);
        QCOMPARE(stored(m), text);
        QVERIFY(text.contains(own));
        // 41 years whose first is 2020; the practice's 2024 section sits inside that range and is
        // kept rather than added again.
        QCOMPARE(almanac::yearsIn(text).size(), 41);
        QCOMPARE(almanac::yearsIn(text).first(), 2020);
        // Nothing missing: the text stays as it is.
        QCOMPARE(almanacbook::ensureStoredYears(rows, 2030), text);
    }

    void showsAndSpeaksTheMonth_data() { addEngineRows(); }
    void showsAndSpeaksTheMonth()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        // The generated text has one section each for 2023 and 2024; the window starts on the
        // fixture's year.
        const QString text = almanac::almanacText(2023, 2024);
        auto window = openWindow<TCalenderF>(text);
        QVERIFY(window);
        QCOMPARE(window->yearCombo()->count(), 2);
        QCOMPARE(window->yearCombo()->currentText(), QStringLiteral("2024年"));
        QCOMPARE(window->signEdit()->text(), QStringLiteral("甲辰"));
        // Row 3 of the month list is the fourth month, the fixture's month; its 30 days give 30
        // grid rows.
        QCOMPARE(window->monthList()->currentRow(), 3);
        QCOMPARE(window->grid()->rowCount(), 30);
        // Grid rows are zero-based, so row 14 is day 15. Column 0 is the day, 3 the rokuyo, 4 the
        // lunar date and 5 the sign.
        QCOMPARE(window->grid()->item(14, 0)->text(), QStringLiteral("15"));
        QCOMPARE(window->grid()->item(14, 4)->text(), QStringLiteral("3月7日"));
        QCOMPARE(window->grid()->item(14, 5)->text(), QStringLiteral("己酉"));
        QCOMPARE(window->grid()->item(14, 3)->text(), QStringLiteral("先負"));

        // Down onto 15 April from column 0, on the grid.
        window->grid()->setFocus();
        window->grid()->setCurrentCell(13, 0);
        // Empties what has been said so far, so the next call returns only the words for the key
        // press.
        m_fixture->said();
        QTest::keyClick(window->grid(), Qt::Key_Down);
        QCOMPARE(window->grid()->currentRow(), 14);
        const QStringList said = m_fixture->said();
        QVERIFY(!said.isEmpty());
        // Moving down from column 0 says the whole row, starting with the day and the weekday.
        QVERIFY2(said.last().startsWith(QStringLiteral(" 15日 月曜 雑節 ")), qPrintable(said.last()));
        QVERIFY(said.last().contains(QStringLiteral(" 六曜 先負 旧暦 3月7日 えと 己酉 せんじつ ")));

        // Another year refills the days and says the year.
        window->yearCombo()->setCurrentIndex(0);
        QCOMPARE(window->yearShown(), 2023);
        QCOMPARE(window->signEdit()->text(), QStringLiteral("癸卯"));
        QVERIFY(m_fixture->said().contains(QStringLiteral("2023年")));
        // Another month: its days.
        window->monthList()->setCurrentRow(1);
        // Row 1 is the second month, which has 28 days in 2023.
        QCOMPARE(window->grid()->rowCount(), 28);

        // FileClick(0) copies the shown month; 29 lines are the title row plus 28 days.
        window->FileClick(0);
        const QStringList copied = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(copied.size(), 29);
        QCOMPARE(copied.first(), QStringLiteral("日 曜 雑節 六曜 旧暦 干支 選日"));
        QVERIFY(m_fixture->said().contains(QStringLiteral("カレンダーコピー")));
    }

    void gridFollowsTheDisplaySettings_data() { addEngineRows(); }
    void gridFollowsTheDisplaySettings()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine);
        // These client settings must be in place before the window opens, because the window reads
        // them when it is built.
        kihon.enlargementLevel = 3;
        kihon.fontHeight = 27;
        kihon.rowHeight = 41;
        kihon.fontColour = int(qRgb(0xff, 0xff, 0x00));
        kihon.backgroundColour = int(qRgb(0x00, 0x00, 0x80));
        kihon.cellWidthMenu = true;
        // 雑節 stored wide at this level; 日 stored as 0 keeps its default.
        SaveColumnWidth(QStringLiteral("CalenderF"), almanacbook::kColumnKeys, QStringLiteral("230"), 3, 3);
        SaveColumnWidth(QStringLiteral("CalenderF"), almanacbook::kColumnKeys, QStringLiteral("0"), 3, 1);
        auto window = openWindow<TCalenderF>(almanac::almanacText(2024, 2024));
        QVERIFY(window);
        QTableWidget *grid = window->grid();
        QCOMPARE(grid->font().pixelSize(), 27);
        QCOMPARE(grid->rowHeight(0), 41);
        // The first and the last rows are both checked, so every row gets the height, not just the
        // first.
        QCOMPARE(grid->rowHeight(grid->rowCount() - 1), 41);
        QCOMPARE(grid->columnWidth(2), 230);
        QCOMPARE(grid->columnWidth(0), almanacbook::kDefaultWidths.at(0));
        // The text and background colours go to all four widgets, not only the grid.
        for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(window->yearCombo()),
                           static_cast<QWidget *>(window->signEdit()),
                           static_cast<QWidget *>(window->monthList())}) {
            QCOMPARE(w->palette().color(QPalette::Text), QColor(0xff, 0xff, 0x00));
            QCOMPARE(w->palette().color(QPalette::Base), QColor(0x00, 0x00, 0x80));
        }
        // Another month keeps the row height.
        window->monthList()->setCurrentRow(1);
        // Refilling for the 28-day month keeps the height down to its last row, index 27.
        QCOMPARE(grid->rowHeight(27), 41);
        // A width the operator sets is kept for this level.
        grid->horizontalHeader()->resizeSection(3, 123);
        QCOMPARE(GetColumnWidths(almanacbook::kColumnKeys, QStringLiteral("CalenderF"), QStringLiteral("定義設定"), 3)
                     .split(u',')
                     .value(3),
                 QStringLiteral("123"));
    }
};

QTEST_MAIN(TestAlmanacWindow)
#include "tst_almanac_window_db.moc"
