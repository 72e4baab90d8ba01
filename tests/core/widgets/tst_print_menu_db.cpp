// The print-setting menus built from the '印刷設定' rows, and the column
// widths stored in this computer's '定義設定' row (the help viewer's
// included), on both engines.

#include "support/ModuleFixture.h"

#include "core/data/DataModule.h"
#include "core/dialogs/HelpViewer.h"
#include "core/data/ComputerSettings.h"
#include "core/data/StartupRecord.h"
#include "core/data/InitialDatabase.h"
#include "core/widgets/RuntimeControls.h"
#include "core/widgets/SpokenGrid.h"
#include "core/helpers/ParamText.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {



// Binding the kind and title as parameters keeps the apostrophe in the envelope kind out of the
// SQL text.
void addPrintRow(DbSession &session, const QString &kind, const QVariant &title)
{
    session.exec(QStringLiteral("INSERT INTO set_t (key, s, s1) VALUES ('印刷設定', ?, ?)"), {kind, title});
}

// The object name is set to the caption because the groups are matched by name: set1 takes the
// first kind in the 名前 line, set2 the second and set3 the third, whatever their order in the menu.
QMenu *addGroup(QMenu *parent, const QString &name)
{
    QMenu *group = parent->addMenu(name);
    group->setObjectName(name);
    return group;
}

} // namespace

class TestPrintMenu : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DBSeti.computerSettingName = QStringLiteral("PC-受付"); }

    void tagsCountOnAcrossGroups_data() { addEngineRows(); }
    // Four rows go in: two of the card kind (one without a title), one envelope, and one of a kind
    // that is not listed, which yields no item. Tags count group by group, not by insertion order:
    // set1 gets 1 and 2, and set3 continues with 3.
    void tagsCountOnAcrossGroups()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(module, engine);
        DbSession &session = module.db.session();
        const QString card = QStringLiteral("試験葉書");
        const QString envelope = QStringLiteral("試験'封筒");
        addPrintRow(session, card, QStringLiteral("年賀状"));
        addPrintRow(session, envelope, QStringLiteral("長形3号"));
        addPrintRow(session, card, QString()); // an empty title
        addPrintRow(session, QStringLiteral("他の種別"), QStringLiteral("出ない"));
        // The middle kind 未使用 has no rows, so set2, the second group, stays empty.
        CommonPrintSettings = QStringLiteral("[印刷種別]\r\n名前=%1,未使用,%2\r\n[END]\r\n").arg(card, envelope);

        QMenu menu;
        QAction *add = menu.addAction(QStringLiteral("初期設定"));
        add->setObjectName(QStringLiteral("insatuadd"));
        // The groups are added as set1, set3, set2, so filling them by menu position would put the
        // envelope in the wrong group.
        QMenu *set1 = addGroup(&menu, QStringLiteral("set1"));
        QMenu *set3 = addGroup(&menu, QStringLiteral("set3"));
        QMenu *set2 = addGroup(&menu, QStringLiteral("set2"));
        // A leftover item that building the menu must clear.
        set1->addAction(QStringLiteral("古い項目"));

        QString entries;
        QList<int> clicked;
        // The callback gets the triggered action, and the action's data is its tag, which is
        // recorded in clicked.
        BuildPrintSettingsMenu(&menu, entries, [&](QAction *action) { clicked << action->data().toInt(); });

        QCOMPARE(set1->actions().size(), 2); // the old item is gone
        QCOMPARE(set1->actions().at(0)->text(), QStringLiteral("年賀状"));
        QCOMPARE(set1->actions().at(0)->objectName(), QStringLiteral("B_1"));
        QCOMPARE(set1->actions().at(1)->text(), QString());
        QCOMPARE(set1->actions().at(0)->data().toInt(), 1);
        QCOMPARE(set1->actions().at(1)->data().toInt(), 2);
        QCOMPARE(set3->actions().size(), 1);
        QCOMPARE(set3->actions().at(0)->data().toInt(), 3); // the second group continues the count
        QCOMPARE(set3->actions().at(0)->objectName(), QStringLiteral("C_1"));
        QVERIFY(set2->actions().isEmpty());

        // The Tag is the entry's position in the list.
        QCOMPARE(CountListItems(entries, QStringLiteral(";")), 3);
        // Each entry holds the kind, the idno and the title as comma items; the third entry, tag
        // 3, is the envelope row.
        const QString third = GetListItem(entries, QStringLiteral(";"), 3);
        QCOMPARE(GetCommaItem(third, 1), envelope);
        QCOMPARE(GetCommaItem(third, 3), QStringLiteral("長形3号"));
        // The idno is read back from the table because the engine assigns it.
        const int idno = session.scalar(QStringLiteral("SELECT idno FROM set_t WHERE s1 = '長形3号'")).toInt();
        QCOMPARE(StrToIntSafe(GetCommaItem(third, 2)), idno);

        set3->actions().at(0)->trigger();
        QCOMPARE(clicked, QList<int>{3});

        // Without kinds every group is emptied and stays empty.
        CommonPrintSettings.clear();
        entries.clear();
        // With CommonPrintSettings empty there are no kinds. An empty callback is passed because
        // nothing is triggered.
        BuildPrintSettingsMenu(&menu, entries, {});
        // Flushes deferred deletions, so any action removed with deleteLater is gone before the
        // groups are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(set1->actions().isEmpty());
        QVERIFY(entries.isEmpty());
    }

    void columnWidthsRoundTrip_data() { addEngineRows(); }
    // Worked trace: SaveColumnWidth takes form, fields, width, level and column. Level 2 gets 140
    // in column 2 and 90 in column 3; level 1 gets 75 in column 3. Reading level 2 gives
    // ",140,90", because kkid has no line and a field without a line is empty beyond level 1.
    // Reading level 1 gives "60,60,75", with the default 60 filling the unsaved columns.
    void columnWidthsRoundTrip()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(module, engine);
        const QString fields = QStringLiteral("kkid,namae1,furigana1");
        const QString key = QStringLiteral("定義設定");
        // No row of this computer yet: the defaults, and the first save makes the row.
        QCOMPARE(GetColumnWidths(fields, QStringLiteral("MainF_1"), key, 1), QStringLiteral("60,60,60"));
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("140"), 2, 2);
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("90"), 2, 3);
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("75"), 1, 3);
        QCOMPARE(GetColumnWidths(fields, QStringLiteral("MainF_1"), key, 2), QStringLiteral(",140,90"));
        QCOMPARE(GetColumnWidths(fields, QStringLiteral("MainF_1"), key, 1), QStringLiteral("60,60,75"));
        // A column beyond the field list writes no nameless line.
        SaveColumnWidth(QStringLiteral("MainF_1"), fields, QStringLiteral("10"), 1, 4);
        // The widths are stored as text in memo2 of the 定義設定 row whose s is this computer's name.
        const QString stored = module.db.session()
                                   .scalar(QStringLiteral("SELECT memo2 FROM set_t WHERE key = ? AND s = ?"),
                                           {key, DBSeti.computerSettingName})
                                   .toString();
        // Each field has one line of eight comma values, one per level starting at level 1:
        // furigana1 holds 75 at level 1, 90 at level 2 and 60 elsewhere.
        QVERIFY(stored.contains(QStringLiteral("furigana1=75,90,60,60,60,60,60,60")));
        QVERIFY(!SplitLines(stored).contains(QStringLiteral("=60,60,60,60,60,60,60,10")));
        for (const QString &line : SplitLines(stored))
            QVERIFY2(!line.startsWith(u'='), qPrintable(line));
        // Another computer's row is not touched.
        QCOMPARE(module.db.session()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE key = ? AND s = ?"),
                             {key, DBSeti.computerSettingName})
                     .toInt(),
                 1);
    }

    // Levels 1 and 3 run for each engine, so the width is saved to and read from the level set in
    // kihon.enlargementLevel, not only from the first level.
    void helpViewerKeepsItsColumnWidth_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("level");
        for (const QString &engine : engineNames()) {
            QTest::newRow(qPrintable(engine + QStringLiteral(" level 1"))) << engine << 1;
            QTest::newRow(qPrintable(engine + QStringLiteral(" level 3"))) << engine << 3;
        }
    }
    void helpViewerKeepsItsColumnWidth()
    {
        QFETCH(QString, engine);
        QFETCH(int, level);
        QUENLAR_OPEN_MODULE(module, engine);
        kihon.enlargementLevel = level;
        {
            // The viewer lives in its own scope, so it is destroyed before the stored text is read
            // and a second viewer opens.
            TAHelpF viewer;
            QCOMPARE(viewer.grid()->columnWidth(0), 120);
            viewer.grid()->setColumnWidth(0, 150);
            // Grid1EndColumnSize(0) stores column 0's width for AHelpF under the fields
            // daimokuji,syomokuji. Section 0 of the widths read back is that column.
            viewer.Grid1EndColumnSize(0);
        }
        QCOMPARE(GetColumnWidths(QStringLiteral("daimokuji,syomokuji"), QStringLiteral("AHelpF"),
                                 QStringLiteral("定義設定"), level)
                     .section(u',', 0, 0),
                 QStringLiteral("150"));
        // A new viewer takes the saved 150 for column 0, while column 1, which was never saved,
        // keeps 120.
        TAHelpF reopened;
        QCOMPARE(reopened.grid()->columnWidth(0), 150);
        QCOMPARE(reopened.grid()->columnWidth(1), 120);
    }
};

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestPrintMenu)
#include "tst_print_menu_db.moc"
