// The shared list-window menus and the list editor's parameter text.

#include "core/data/ComputerSettings.h"
#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "core/data/ListEditorRequest.h"
#include "core/listwindows/ListMenus.h"
#include "core/widgets/SelectionSettingsMenu.h"
#include "core/widgets/StandardControlSpeech.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace quenlar;

class TestListMenus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recentMonths()
    {
        // "3;6;12" gives five items: 全て (N_0, tag 100), one item per month count with tags
        // counting up from 101, then nset with tag 110.
        const QList<MenuItemEntry> items = RecentMonthsMenuItems(QStringLiteral("3;6;12"));
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.at(0).name, QStringLiteral("N_0"));
        QCOMPARE(items.at(0).caption, QStringLiteral("全て"));
        QCOMPARE(items.at(0).tag, 100);
        QCOMPARE(items.at(3).caption, QStringLiteral("12月"));
        QCOMPARE(items.at(3).tag, 103);
        QCOMPARE(items.at(4).name, QStringLiteral("nset"));
        QCOMPARE(items.at(4).tag, 110);
        // An empty setting still leaves one item.
        QCOMPARE(RecentMonthsMenuItems(QString()).size(), 1);

        // BuildRecentMonthsMenu takes its months from kihon.recentMonths, not from an argument.
        kihon.recentMonths = QStringLiteral("1;2");
        QMenu menu;
        menu.addAction(QStringLiteral("old"));
        QStringList clicked;
        BuildRecentMonthsMenu(&menu, [&](QAction *a) { clicked << a->objectName(); });
        // Four actions (全て, two months, nset): the pre-existing "old" action is removed, not
        // appended to.
        QCOMPARE(menu.actions().size(), 4);
        QVERIFY(menu.actions().at(0)->isChecked());
        // Triggering an item passes the action itself to the callback; its data holds the tag,
        // here 102.
        menu.actions().at(2)->trigger();
        QCOMPARE(clicked, QStringList{QStringLiteral("N_2")});
        QCOMPARE(menu.actions().at(2)->data().toInt(), 102);
    }

    void aggregation()
    {
        // A fixed list of three items with tags 30 to 32.
        const QList<MenuItemEntry> items = AggregationMenuItems();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0).name, QStringLiteral("S_1"));
        QCOMPARE(items.at(0).tag, 30);
        QCOMPARE(items.at(2).caption, QStringLiteral("担当別"));
        QCOMPARE(items.at(2).tag, 32);
    }

    // Each window lists the fields of its own record kind; the ticks go back
    // to the caller, never into another window's setting.
    void quickSearch()
    {
        // TeigiGdat is global, so both entries are saved here and put back at the end for the
        // other tests.
        const Gdat savedPatients = TeigiGdat[1];
        const Gdat savedPhones = TeigiGdat[5];
        auto field = [](const QString &name, const QString &display, const QString &standard) {
            mmc f;
            f.fieldName = name;
            f.displayName = display;
            f.standardName = standard;
            return f;
        };
        TeigiGdat[1] = Gdat{};
        TeigiGdat[1].fields = {field("namae1", "名前", "名前"), field("furigana1", "", "フリガナ"),
                               field("idno", "カルテ番号", "ID"), field("tel2", "携帯", "電話2")};
        TeigiGdat[5] = Gdat{};
        TeigiGdat[5].fields = {field("namae1", "名前", "名前"), field("tel1", "代表", "電話1"),
                               field("furigana1", "ヨミ", "フリガナ")};
        // namae1 is not offered, and the button item "kani" comes last; an item is ticked when its
        // name appears in the comma list, and tags run from 75 by position.
        const QList<QuickSearchItem> items = QuickSearchMenuItems(1, QStringLiteral("idno,furigana1,kani"));
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0).entry.name, QStringLiteral("furigana1"));
        // furigana1 has an empty display name, so its standard name is used as the caption.
        QCOMPARE(items.at(0).entry.caption, QStringLiteral("フリガナ"));
        QCOMPARE(items.at(0).entry.tag, 75);
        QVERIFY(items.at(0).checked);
        QCOMPARE(items.at(2).entry.tag, 77);
        QVERIFY(!items.at(2).checked);
        QCOMPARE(items.at(3).entry.name, QStringLiteral("kani"));
        QVERIFY(items.at(3).checked);

        const auto captions = [](const QList<QuickSearchItem> &list) {
            QStringList out;
            for (const QuickSearchItem &item : list)
                out << item.entry.caption;
            return out;
        };
        // Kind 5 uses the display names 代表 and ヨミ and drops namae1; kind 0 has no fields and no
        // button item.
        QCOMPARE(captions(QuickSearchMenuItems(5, QString())), (QStringList{"代表", "ヨミ", "カナ検索ボタン"}));
        QCOMPARE(captions(QuickSearchMenuItems(0, QString())), QStringList{});

        kihon.appointmentSearchFields = QStringLiteral("idno");
        QMenu menu;
        QStringList ticked;
        QStringList commanded;
        // The returned list is the ticked names parsed from the ';'-separated text, given back to
        // the caller.
        QCOMPARE(BuildQuickSearchMenu(
                     &menu, 5, QStringLiteral("tel1;kani"), [&](QAction *item) { ticked << item->objectName(); },
                     [&](QAction *item) { commanded << item->objectName(); }),
                 (QStringList{"tel1", "kani"}));
        QCOMPARE(menu.actions().size(), 3);
        QCOMPARE(menu.actions().at(0)->objectName(), QStringLiteral("tel1"));
        // A field's item runs its Tag's command; the button's item is ticked
        // by the window.
        for (QAction *item : menu.actions())
            item->trigger();
        // Field items go to the second callback in menu order, while the button item goes only to
        // the first.
        QCOMPARE(commanded, (QStringList{"tel1", "furigana1"}));
        QCOMPARE(ticked, QStringList{"kani"});
        QCOMPARE(kihon.appointmentSearchFields, QStringLiteral("idno"));
        TeigiGdat[1] = savedPatients;
        TeigiGdat[5] = savedPhones;
    }

    void listEditorParameters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("columns");
        // Columns are name, tag, table, field and column text; single lists have no furi or key
        // column, and check lists add both.
        QTest::newRow("single list") << "slists1" << 0 << "ETC_T" << "slists1" << "no|No;str|名前;chk|表示;jyotai|状態";
        QTest::newRow("check list") << "clist2" << 0 << "ETC_T" << "clist2"
                                    << "no|No;furi|フリガナ;str|名前;chk|表示;key|key;jyotai|状態";
        // The details list writes mlistB_t with field mlistaid, adds a kingaku column, and carries
        // the tag through as the mlistaid value.
        QTest::newRow("details") << "mlistb3" << 42 << "mlistB_t" << "mlistaid"
                                 << "no|No;str|名前;kingaku|金額;chk|表示;key|key;jyotai|状態";
        QTest::newRow("staff") << "tanto" << 0 << "ETC_T" << "tanto" << "no|No;str|名前;chk|表示;key|key;jyotai|状態";
    }
    void listEditorParameters()
    {
        QFETCH(QString, name);
        QFETCH(int, tag);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, columns);
        const QString text = ListEditorParameterText(name, tag, QStringLiteral("施術\r\n内容"));
        const QString section = QStringLiteral("設定");
        QCOMPARE(GetSectionValue(text, section, QStringLiteral("Tablemei")), table);
        QCOMPARE(GetSectionValue(text, section, QStringLiteral("fieldmei")), field);
        QCOMPARE(GetSectionValue(text, section, QStringLiteral("mlistaid")), QString::number(tag));
        QCOMPARE(GetSectionValue(text, section, QStringLiteral("項目")), columns);
        QVERIFY(!GetSectionValue(text, section, QStringLiteral("caption")).contains(u'\n'));
        // The editor reads back what the menu wrote.
        const ListEditorRequest request = ListEditorRequest::fromText(text);
        // details is true only for the mlistB_t table.
        QCOMPARE(request.details, table == u"mlistB_t");
        QCOMPARE(request.treatmentItemId, tag);
        QCOMPARE(request.columns, columns);
        // One column per ';'-separated entry of the written text.
        QCOMPARE(request.columnList().size(), columns.count(u';') + 1);
    }

    // A text that names no usable columns, or columns of the other table,
    // still gives the editor the list's own columns.
    void listEditorColumnsAreChecked()
    {
        const auto fields = [](const ListEditorRequest &r) {
            QStringList names;
            for (const ListEditorColumn &c : r.columnList())
                names << c.field;
            return names.join(u',');
        };
        // idno is not a column of this list, so it is dropped and the other three are kept.
        ListEditorRequest r = ListEditorRequest::fromText(QStringLiteral("[設定]\r\nTablemei=ETC_T\r\nfieldmei=clist1\r\n"
                                                                         "項目=no|No;idno|x;str|名前;jyotai|状態"));
        QCOMPARE(fields(r), QStringLiteral("no,str,jyotai"));
        // When none of the entries is usable, the list's full default column set is used instead.
        r = ListEditorRequest::fromText(QStringLiteral("[設定]\r\nTablemei=ETC_T\r\nfieldmei=clist1\r\n項目=str;drop"));
        QCOMPARE(fields(r), QStringLiteral("no,furi,str,chk,key,jyotai"));
        // furi belongs to the lists in ETC_T but not to mlistB_t, so it is dropped here.
        r = ListEditorRequest::fromText(QStringLiteral("[設定]\r\nTablemei=mlistB_t\r\nfieldmei=mlistaid\r\n"
                                                       "項目=no|No;furi|f;str|名前;kingaku|金額;jyotai|状態"));
        QCOMPARE(fields(r), QStringLiteral("no,str,kingaku,jyotai"));
    }

    // The record form's 選択設定 lists only the lists of its own fields.
    void formSelectionMenuListsOwnFields()
    {
        const Gdat saved = TeigiGdat[1];
        // Three list fields are defined, but only fields present on the form are listed.
        TeigiGdat[1].listFields = {{QStringLiteral("slistn1"), QStringLiteral("敬称"), {}},
                                   {QStringLiteral("clist1"), QStringLiteral("症状"), {}},
                                   {QStringLiteral("tanto"), QStringLiteral("担当"), {}}};
        QMenu menu;
        QStringList clicked;
        // clist1 is not among the form's fields and namae1 has no list; "TANTO" still matches
        // tanto, so the match ignores case.
        BuildFormSelectionSettingsMenu(&menu, 1, {QStringLiteral("namae1"), QStringLiteral("TANTO"), QStringLiteral("slistn1")},
                                       [&](QAction *a) { clicked << a->objectName(); });
        QStringList names;
        for (QAction *a : menu.actions())
            names << a->objectName() + u':' + a->text();
        // Each action is named by its field and captioned "display name(field)".
        QCOMPARE(names, (QStringList{QStringLiteral("slistn1:敬称(slistn1)"), QStringLiteral("tanto:担当(tanto)")}));
        // Said by the display name alone, never the field's name.
        QCOMPARE(spokenMenuItem(menu.actions().at(0)), QStringLiteral("敬称"));
        // Triggering an action passes it to the callback, which records its field name.
        menu.actions().at(1)->trigger();
        QCOMPARE(clicked, QStringList{QStringLiteral("tanto")});
        TeigiGdat[1] = saved;
    }
};

QTEST_MAIN(TestListMenus)
#include "tst_list_menus.moc"
