// The list window base: the shared Tags of a small list window driven by
// its keys and menus: period steps, jumps, a view change and enlargement
// move the period and the settings, tick the menus, store and say once; a
// choice already in force does nothing; a window without a view keeps
// only the display Tags.
#include "core/data/ComputerSettings.h"
#include "core/data/ListSettings.h"
#include "core/data/RunState.h"
#include "core/data/StartupRecord.h"
#include "core/speech/VoiceQueue.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/speech/SpeechBackends.h"
#include "support/FakeServices.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace quenlar;

namespace {

// A period list: Page Up/Down step the period (Ctrl: the larger step),
// Ctrl+F1 the next view, Alt+Page Up/Down the enlargement; it says the
// change and the period it shows.
class PeriodList : public ListDialog {
public:
    explicit PeriodList(bool withView = true)
        : ListDialog(QStringLiteral("PeriodList"), QString())
        , m_withView(withView)
    {
        menuBar = new QMenuBar(this);
        QMenu *show = menuBar->addMenu(QStringLiteral("表示(&V)"));
        show->setObjectName(QStringLiteral("show0"));
        for (const char *name : {"hyojikeisikig", "show1", "show2"})
            show->addMenu(QString::fromLatin1(name))->setObjectName(QString::fromLatin1(name));
        BuildDateViewMenus(QString(), menuBar, false, view,
                           [this](QAction *item) { runListTag(item->data().toInt(), item->text()); });
        grid = new SpokenGrid(this);
        auto *layout = new QVBoxLayout(this);
        layout->setMenuBar(menuBar);
        layout->addWidget(grid);
        setPeriodAround(RunToday());
    }

    bool run(int tag) { return runListTag(tag); }
    QAction *item(const QString &menu, int tag) const
    {
        for (QAction *a : menuBar->findChild<QMenu *>(menu)->actions())
            if (a->data().toInt() == tag)
                return a;
        return nullptr;
    }

    int view = 1;
    int startWeekday = 1;
    int startMonth = 4;
    QMenuBar *menuBar = nullptr;
    SpokenGrid *grid = nullptr;
    int saves = 0;
    QList<ListChange::Kind> changes;

protected:
    bool keyDown(QWidget *, QKeyEvent *event) override
    {
        const Qt::KeyboardModifiers mods = event->modifiers();
        const bool up = event->key() == Qt::Key_PageUp;
        if (up || event->key() == Qt::Key_PageDown) {
            if (mods & Qt::AltModifier)
                stepEnlargement(up ? -1 : 1);
            else
                runListTag((up ? 14 : 15) + (mods & Qt::ControlModifier ? 2 : 0));
            return true;
        }
        if (event->key() == Qt::Key_F1 && (mods & Qt::ControlModifier)) {
            runListTag(view % 4 + 21);
            return true;
        }
        return closeAndHelpKeys(event);
    }

    ListViewFields listViewFields() override
    {
        return m_withView ? ListViewFields{&view, &startWeekday, &startMonth} : ListViewFields{};
    }
    QList<SpokenGrid *> listGrids() override { return {grid}; }
    void checkListMenus() override
    {
        CheckMenuItemByTag(menuBar->findChild<QMenu *>(QStringLiteral("hyojikeisikig")), view + 20);
        CheckMenuItemByTag(menuBar->findChild<QMenu *>(QStringLiteral("show1")), kihon.enlargementLevel + 50);
        CheckMenuItemByTag(menuBar->findChild<QMenu *>(QStringLiteral("show2")), kihon.colourScheme + 60);
    }
    void saveListSettings() override { ++saves; }
    void listChanged(const ListChange &change) override
    {
        changes << change.kind;
        if (change.kind == ListChange::Unchanged)
            return;
        setWindowTitle(QString::number(DisplayPeriodFrom) + u'-' + QString::number(DisplayPeriodTo));
        QString text = change.text;
        if (change.kind == ListChange::Enlargement)
            text = enlargementAnnouncement(kihon.enlargementLevel) + (change.byKey ? QStringLiteral(" key") : QString());
        else if (change.kind == ListChange::Colours)
            text = colourAnnouncement(kihon.colourScheme);
        VoiceQueue::current().Voice(text + windowTitle());
    }

private:
    bool m_withView;
};

} // namespace

class TestListWindow : public QObject {
    Q_OBJECT

    ScopedServices *m_services = nullptr;
    RecordingSpeech *m_speech = nullptr;

    QStringList said() { return test::takeSpoken(*m_speech, VoiceQueue::current()); }

private Q_SLOTS:
    void init()
    {
        m_services = new ScopedServices;
        m_speech = m_services->speech(std::make_unique<RecordingSpeech>());
        ResetRunState();
        SetClientSettingDefaults(kihon);
        kihon.today = 20250611;   // a Wednesday
    }

    void cleanup()
    {
        VoiceQueue::current().cancel();
        delete m_services;
        m_services = nullptr;
    }

    void periodStepByKey_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("words");
        QTest::newRow("day forward") << 1 << int(Qt::Key_PageDown) << false << 20250612 << 20250612
                                     << QStringLiteral("1日後へ ");
        QTest::newRow("day back a week") << 1 << int(Qt::Key_PageUp) << true << 20250604 << 20250604
                                         << QStringLiteral("1週前へ ");
        // Weeks start on Sunday.
        QTest::newRow("week forward") << 2 << int(Qt::Key_PageDown) << false << 20250615 << 20250621
                                      << QStringLiteral("1週後へ ");
        QTest::newRow("month forward a year") << 3 << int(Qt::Key_PageDown) << true << 20260601 << 20260630
                                              << QStringLiteral("1年後へ ");
        // Years start in April.
        QTest::newRow("year back") << 4 << int(Qt::Key_PageUp) << false << 20240401 << 20250331
                                   << QStringLiteral("１年前へ ");
    }

    void periodStepByKey()
    {
        QFETCH(int, view);
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, words);
        PeriodList list;
        list.view = view;
        list.run(13);   // the period of the view around today
        said();
        QTest::keyClick(list.grid, Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(DisplayPeriodFrom, from);
        QCOMPARE(DisplayPeriodTo, to);
        QCOMPARE(said(), QStringList{words + QString::number(from) + u'-' + QString::number(to)});
        QCOMPARE(list.saves, 0);
    }

    // A jump given up leaves the period; the jump to today comes back.
    void jumps()
    {
        PeriodList list;
        QTest::keyClick(list.grid, Qt::Key_PageDown);
        QVERIFY(list.run(11));
        QCOMPARE(list.changes.last(), ListChange::Unchanged);
        QCOMPARE(DisplayPeriodFrom, 20250612);
        QVERIFY(list.run(13));
        QCOMPARE(DisplayPeriodFrom, 20250611);
        QCOMPARE(DisplayPeriodTo, 20250611);
    }

    // Ctrl+F1 goes to the next view around today, whatever period was
    // shown; it is ticked and stored. The view in force chosen again does nothing.
    void viewChange()
    {
        PeriodList list;
        QTest::keyClick(list.grid, Qt::Key_PageDown, Qt::ControlModifier);
        said();
        QTest::keyClick(list.grid, Qt::Key_F1, Qt::ControlModifier);
        QCOMPARE(list.view, 2);
        QCOMPARE(DisplayPeriodFrom, 20250608);
        QCOMPARE(DisplayPeriodTo, 20250614);
        QVERIFY(list.item(QStringLiteral("hyojikeisikig"), 22)->isChecked());
        QVERIFY(!list.item(QStringLiteral("hyojikeisikig"), 21)->isChecked());
        QCOMPARE(list.saves, 1);
        QCOMPARE(said(), QStringList{QStringLiteral("20250608-20250614")});

        list.item(QStringLiteral("hyojikeisikig"), 22)->trigger();
        QCOMPARE(list.changes.last(), ListChange::Unchanged);
        QCOMPARE(list.saves, 1);
        QVERIFY(said().isEmpty());
    }

    // Alt+Page Down from the largest level goes round to the standard one,
    // Alt+Page Up back; the grid's font follows, the level is ticked and stored.
    void enlargementByKeyGoesRound()
    {
        kihon.enlargementLevel = 8;
        PeriodList list;
        QTest::keyClick(list.grid, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(kihon.enlargementLevel, 1);
        QCOMPARE(list.grid->font().pixelSize(), kihon.fontHeight);
        const int standard = kihon.fontHeight;
        QVERIFY(list.item(QStringLiteral("show1"), 51)->isChecked());
        QCOMPARE(said(), QStringList{QStringLiteral("拡大　標準 key20250611-20250611")});

        QTest::keyClick(list.grid, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(kihon.enlargementLevel, 8);
        QVERIFY(list.grid->font().pixelSize() > standard);
        QVERIFY(list.item(QStringLiteral("show1"), 58)->isChecked());
        QCOMPARE(list.saves, 2);
        said();

        list.item(QStringLiteral("show1"), 58)->trigger();
        QCOMPARE(list.saves, 2);
        QVERIFY(said().isEmpty());
    }

    // Without a view the period Tags are not the window's; the display Tags are.
    void windowWithoutView()
    {
        PeriodList list(false);
        DisplayPeriodFrom = DisplayPeriodTo = 20250611;
        for (int tag : {11, 13, 15, 22})
            QVERIFY2(!list.run(tag), qPrintable(QString::number(tag)));
        QCOMPARE(DisplayPeriodFrom, 20250611);
        QVERIFY(list.changes.isEmpty());

        QVERIFY(list.run(63));
        QCOMPARE(kihon.colourScheme, 3);
        QVERIFY(list.item(QStringLiteral("show2"), 63)->isChecked());
        QCOMPARE(said(), QStringList{QStringLiteral("黒黄に変更20250611-20250611")});
        QVERIFY(list.run(27));
        QCOMPARE(kihon.dateReading, 2);
        QCOMPARE(list.saves, 2);
    }
};

QTEST_MAIN(TestListWindow)
#include "tst_list_window.moc"
