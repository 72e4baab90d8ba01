// The list windows' shared menu bar and the carrying out of a key's answer.

#include "core/listwindows/ListWindowSetup.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <QtTest>

#include <memory>

using namespace quenlar;

class TestListWindowSetup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuBarFromTheTable()
    {
        // Builds a table row whose caption is its name; enabled and visible default to true, so
        // only the rows that pass false are off or hidden.
        auto item = [](const char *parent, const char *name, int tag, bool enabled = true, bool visible = true) {
            TableMenuItem i;
            i.parent = QString::fromLatin1(parent);
            i.name = QString::fromLatin1(name);
            i.caption = i.name;
            i.tag = tag;
            i.enabled = enabled;
            i.visible = visible;
            return i;
        };
        TableMenuItem edit = item("", "edit", 0);
        // The one submenu, with an empty parent; every other row names it as parent except the
        // orphan.
        edit.kind = TableMenuItem::Submenu;
        TableMenuItem add = item("edit", "add", 1);
        add.keyText = QStringLiteral("F2");
        QWidget owner;
        QList<int> clicked;
        // The callback records the tag it reads back from each triggered action's data, so the
        // list shows which row a click reached.
        QMenuBar *bar = BuildTableMenuBar(&owner,
                                          {edit, add, item("edit", "off", 2, false), item("edit", "hidden", 3, true, false),
                                           item("nowhere", "orphan", 4)},
                                          [&](QAction *a) { clicked << a->data().toInt(); });
        QCOMPARE(bar->objectName(), QStringLiteral("MainMenu1"));
        // Three of the four rows under edit become actions, the off and hidden ones included; only
        // the orphan, whose parent names no submenu, is left out.
        QCOMPARE(bar->findChild<QMenu *>(QStringLiteral("edit"))->actions().size(), 3);
        QVERIFY(!TableMenuAction(bar, QStringLiteral("orphan")));
        // The key text follows the caption after a tab, the separator QAction uses for shortcut
        // text.
        QCOMPARE(TableMenuAction(bar, QStringLiteral("add"))->text(), QStringLiteral("add\tF2"));
        TableMenuAction(bar, QStringLiteral("add"))->trigger();
        // One trigger gives one callback call, carrying tag 1 of the add row.
        QCOMPARE(clicked, QList<int>{1});
    }

    // The table rows carry no tags, so the tag a command runs with comes from the key decision,
    // and only the item name is looked up in the bar.
    void aKeyRunsItsCommandOnlyWhileTheItemIsOn()
    {
        QWidget owner;
        TableMenuItem edit;
        edit.name = QStringLiteral("edit");
        edit.kind = TableMenuItem::Submenu;
        QList<TableMenuItem> table{edit};
        for (const auto &[name, enabled, visible] :
             {std::tuple{"on", true, true}, std::tuple{"off", false, true}, std::tuple{"hidden", true, false}}) {
            TableMenuItem i;
            i.parent = edit.name;
            i.name = QString::fromLatin1(name);
            i.enabled = enabled;
            i.visible = visible;
            table << i;
        }
        QMenuBar *bar = BuildTableMenuBar(&owner, table, [](QAction *) {});
        QStringList done;
        ListKeyHandlers h;
        h.close = [&] { done << QStringLiteral("close"); };
        h.help = [&] { done << QStringLiteral("help"); };
        h.toggleMark = [&] { done << QStringLiteral("mark"); };
        h.stepLevel = [&](int step) { done << QStringLiteral("level %1").arg(step); };
        h.command = [&](int tag) { done << QStringLiteral("command %1").arg(tag); };
        auto key = [](ListKeyAction action, int tag = 0, const char *item = "") {
            return ListKeyDecision{action, tag, QString::fromLatin1(item)};
        };

        // None is the only action here that reports the key as not handled.
        QVERIFY(!RunListKey(key(ListKeyAction::None), bar, h));
        QVERIFY(RunListKey(key(ListKeyAction::Command, 7, "on"), bar, h));
        // Commands for the off, hidden and missing items still report the key as handled but run
        // no command, as the final comparison shows.
        QVERIFY(RunListKey(key(ListKeyAction::Command, 8, "off"), bar, h));
        QVERIFY(RunListKey(key(ListKeyAction::Command, 9, "hidden"), bar, h));
        QVERIFY(RunListKey(key(ListKeyAction::Command, 10, "missing"), bar, h));
        // LevelDown steps by -1 and LevelUp by +1; close and help are never asked for here, so
        // they never appear in the list.
        QVERIFY(RunListKey(key(ListKeyAction::LevelDown), bar, h));
        QVERIFY(RunListKey(key(ListKeyAction::LevelUp), bar, h));
        QVERIFY(RunListKey(key(ListKeyAction::ToggleMark), bar, h));
        QCOMPARE(done, (QStringList{"command 7", "level -1", "level 1", "mark"}));

        // A window that says so hears of the items that are off, never of a missing one.
        done.clear();
        // Reports the action by its object name, which the bar took from the item name.
        h.unavailable = [&](QAction *item) { done << item->objectName(); };
        // Return values are ignored; only the order of the reports is compared.
        for (const char *item : {"on", "off", "hidden", "missing"})
            RunListKey(key(ListKeyAction::Command, 1, item), bar, h);
        QCOMPARE(done, (QStringList{"command 1", "off", "hidden"}));
    }
};

QTEST_MAIN(TestListWindowSetup)
#include "tst_list_window_setup.moc"
