// The selection-list caches and list texts on both engines: grouping and
// order of the loads, the lookups and their answers for unknown ids, the
// id-list texts, the grid conversion, and failed reloads.

#include "support/ModuleFixture.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/data/SelectionLists.h"
#include "core/widgets/SpokenGrid.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Empty lasting tables and empty caches: each case puts in its own lists.
ModuleOptions emptyLists()
{
    // The module gets only the lasting tables and freshly emptied caches.
    return ModuleOptions().lastingTablesOnly().withFreshCaches();
}

// Inserts one etc_t entry into list fi, with an empty reading and the id as text in key. The entry
// is shown unless chk is false.
void addEtc(ConnectedModule &m, const QString &fi, int id, const QString &str, int sortno, bool chk = true)
{
    m.db.session().exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, '', ?, ?, ?)"),
                        {fi, id, str, QString::number(id), chk, sortno});
}

// Inserts one shown detail row into mlistb_t under treatment item aid, with its amount in kingaku.
void addDetail(ConnectedModule &m, int aid, int id, const QString &str, int amount, int sortno)
{
    m.db.session().exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, kingaku, key, chk, sortno) VALUES (?, ?, ?, ?, '', ?, ?)"),
                        {aid, id, str, amount, true, sortno});
}

// The entries' texts in cache order.
QStringList texts(const QList<SSmmc> &entries)
{
    QStringList list;
    for (const SSmmc &entry : entries)
        list << entry.str;
    return list;
}

} // namespace

class TestSelectionLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void etcListsGroupByListName_data() { addEngineRows(); }
    void etcListsGroupByListName()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, emptyLists());
        // Only clist1 rows: an empty cache.
        addEtc(m, QStringLiteral("clist1"), 1, QStringLiteral("肩こり"), 1);
        // clist1 rows are not taken into this cache, and GetEtcListText answers 登録なし for a list
        // that is not in it.
        LoadEtcLists();
        QVERIFY(EtcListCache().isEmpty());
        QCOMPARE(GetEtcListText(QStringLiteral("clist1"), 1), QStringLiteral("登録なし"));

        // Interleaved by IDNO, ordered by sortno within a list. The list
        // holds an id twice, as a database made before ids were unique can.
        m.db.session().exec(QStringLiteral("DROP INDEX etc_t_list_id"));
        // The insertion order is slistn2, slistn1, slistn2, slistn1, slistn1, tanto. The cache
        // order checked below is slistn1, slistn2, tanto instead.
        addEtc(m, QStringLiteral("slistn2"), 1, QStringLiteral("B1"), 2);
        addEtc(m, QStringLiteral("slistn1"), 1, QStringLiteral("A1"), 1);
        addEtc(m, QStringLiteral("slistn2"), 2, QStringLiteral("B2"), 1);
        addEtc(m, QStringLiteral("slistn1"), 2, QStringLiteral("A2"), 2, false);
        addEtc(m, QStringLiteral("slistn1"), 1, QStringLiteral("A1 again"), 3); // a second entry with id 1
        addEtc(m, QStringLiteral("tanto"), 1, QStringLiteral("院長"), 1);
        LoadEtcLists();
        QCOMPARE(EtcListCache().size(), 3);
        // FindEtcList gives a 1-based position and 0 for an unknown list. The match is
        // case-sensitive, so TANTO gives 0.
        QCOMPARE(FindEtcList(QStringLiteral("slistn1")), 1);
        QCOMPARE(FindEtcList(QStringLiteral("slistn2")), 2);
        QCOMPARE(FindEtcList(QStringLiteral("tanto")), 3);
        QCOMPARE(FindEtcList(QStringLiteral("TANTO")), 0);
        QCOMPARE(FindEtcList(QStringLiteral("clist1")), 0);
        // Within slistn1 the entries follow sortno 1, 2, 3. The hidden A2 stays in the cache, and
        // the second id 1 stays as a separate entry.
        QCOMPARE(texts(EtcListCache().at(0).entries),
                 (QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A1 again")}));
        // B2 has sortno 1 and comes before B1 with 2.
        QCOMPARE(texts(EtcListCache().at(1).entries), (QStringList{QStringLiteral("B2"), QStringLiteral("B1")}));
        QCOMPARE(EtcListCache().at(0).entries.at(1).fi, QStringLiteral("slistn1"));
        QVERIFY(!EtcListCache().at(0).entries.at(1).chk);
        // key holds the id as text, as addEtc stores it.
        QCOMPARE(EtcListCache().at(0).entries.at(1).key, QStringLiteral("2"));

        // With id 1 twice, the lookup takes the first entry in cache order, A1 with sortno 1.
        QCOMPARE(GetEtcListText(QStringLiteral("slistn1"), 1), QStringLiteral("A1")); // first in load order
        QCOMPARE(GetEtcListText(QStringLiteral("slistn1"), 2), QStringLiteral("A2")); // hidden, still found
        QCOMPARE(GetEtcListText(QStringLiteral("slistn2"), 2), QStringLiteral("B2"));
        // An unknown id in a known list and an unknown list both give the not-found text.
        QCOMPARE(GetEtcListText(QStringLiteral("slistn2"), 7), QStringLiteral("登録なし"));
        QCOMPARE(GetEtcListText(QStringLiteral("none"), 1), QStringLiteral("登録なし"));
    }

    void detailListsAndTheirOrder_data() { addEngineRows(); }
    void detailListsAndTheirOrder()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, emptyLists());
        addDetail(m, 2, 1, QStringLiteral("全身"), 6000, 2);
        addDetail(m, 1, 1, QStringLiteral("初診"), 1500, 1);
        addDetail(m, 2, 2, QStringLiteral("部分"), 3000, 1);
        // With false, 全身 stays before 部分 although its sortno is higher. With true, the entries
        // follow sortno.
        LoadMlistbLists(false);
        QCOMPARE(MlistbListCache().size(), 2);
        // FindMlistbGroup is 1-based like FindEtcList: aid 2 sits at position 2, and the missing
        // aid 3 gives 0.
        QCOMPARE(FindMlistbGroup(2), 2);
        QCOMPARE(FindMlistbGroup(3), 0);
        QCOMPARE(texts(MlistbListCache().at(1).entries), (QStringList{QStringLiteral("全身"), QStringLiteral("部分")}));
        QCOMPARE(MlistbListCache().at(1).entries.at(0).kingaku, 6000);
        LoadMlistbLists(true);
        QCOMPARE(texts(MlistbListCache().at(1).entries), (QStringList{QStringLiteral("部分"), QStringLiteral("全身")}));

        // GetMlistbText answers through its out parameter. For id 9 in the known group 2 it leaves
        // the caller's text as it was, while for the missing group 7 it writes the not-found text.
        QString text = QStringLiteral("caller");
        GetMlistbText(2, 1, text);
        QCOMPARE(text, QStringLiteral("全身"));
        text = QStringLiteral("caller");
        GetMlistbText(2, 9, text);
        QCOMPARE(text, QStringLiteral("caller"));
        GetMlistbText(7, 0, text); // id 0, group missing
        QCOMPARE(text, QStringLiteral("登録なし"));
    }

    void singleListTexts_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("ids");
        QTest::addColumn<QString>("expected");
        // Every case runs on each engine, and the row name starts with the engine.
        for (const QString &engine : engineNames()) {
            const QByteArray e = engine.toUtf8();
            QTest::newRow((e + " empty").constData()) << engine << QString() << QString();
            // The ids are comma-separated. A lone unknown id gives an empty text, and an unknown
            // id between two known ones keeps its empty slot. A leading unknown id leaves no
            // leading comma.
            QTest::newRow((e + " unknown alone").constData()) << engine << QStringLiteral("5") << QString();
            QTest::newRow((e + " unknown between").constData()) << engine << QStringLiteral("2,9,3")
                                                  << QStringLiteral("腰痛,,頭痛");
            QTest::newRow((e + " unknown first").constData()) << engine << QStringLiteral("9,1") << QStringLiteral("肩こり");
            // The texts follow the order of the ids, not the cache order. The hidden 腰痛 is still
            // found.
            QTest::newRow((e + " order kept").constData()) << engine << QStringLiteral("3,1") << QStringLiteral("頭痛,肩こり");
            // Spaces and other characters that are not digits around the ids are passed over.
            QTest::newRow((e + " stray characters").constData()) << engine << QStringLiteral(" 2 ,x3") << QStringLiteral("腰痛,頭痛");
        }
    }
    void singleListTexts()
    {
        QFETCH(QString, engine);
        QFETCH(QString, ids);
        QFETCH(QString, expected);
        QUENLAR_OPEN_MODULE(m, engine, emptyLists());
        addEtc(m, QStringLiteral("clist1"), 3, QStringLiteral("頭痛"), 1);
        addEtc(m, QStringLiteral("clist1"), 1, QStringLiteral("肩こり"), 2);
        addEtc(m, QStringLiteral("clist1"), 2, QStringLiteral("腰痛"), 3, false);
        addEtc(m, QStringLiteral("clist2"), 1, QStringLiteral("初診"), 1);
        // Only clist1 is loaded. The cache follows the ids 1, 2, 3 although their sortno values
        // are 2, 3, 1.
        LoadSingleEtcList(QStringLiteral("clist1"));
        QCOMPARE(texts(SingleListCache()),
                 (QStringList{QStringLiteral("肩こり"), QStringLiteral("腰痛"), QStringLiteral("頭痛")}));
        QCOMPARE(GetListTextsForIds(ids), expected);
    }

    void failedReloadsKeepTheCaches_data() { addEngineRows(); }
    void failedReloadsKeepTheCaches()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, emptyLists());
        addEtc(m, QStringLiteral("tanto"), 1, QStringLiteral("院長"), 1);
        addEtc(m, QStringLiteral("clist2"), 1, QStringLiteral("初診"), 1);
        addDetail(m, 1, 1, QStringLiteral("初診"), 1500, 1);
        LoadEtcLists();
        LoadMlistbLists(false);
        LoadSingleEtcList(QStringLiteral("clist2"));

        // With both tables gone, the reloads throw. The lookups after them show that the caches
        // loaded before are kept.
        m.db.session().exec(QStringLiteral("DROP TABLE etc_t"));
        m.db.session().exec(QStringLiteral("DROP TABLE mlistb_t"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, LoadEtcLists());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, LoadMlistbLists(true));
        QCOMPARE(GetEtcListText(QStringLiteral("tanto"), 1), QStringLiteral("院長"));
        QString text;
        GetMlistbText(1, 1, text);
        QCOMPARE(text, QStringLiteral("初診"));

        // The recording dialogs collect the messages instead of showing them. This load does not
        // throw: it says once that the connection was lost, clears kihon.connected and keeps the
        // clist2 texts.
        ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<RecordingDialogs>());
        kihon.connected = true;
        LoadSingleEtcList(QStringLiteral("clist2"));
        QCOMPARE(dialogs->messages, QStringList{QStringLiteral("切断されました。")});
        QVERIFY(!kihon.connected);
        QCOMPARE(GetSingleListText(1), QStringLiteral("初診"));
        // A failed load of another list never answers with clist2's texts;
        // the loss it meets was said already.
        LoadSingleEtcList(QStringLiteral("clist1"));
        QCOMPARE(dialogs->messages.size(), 1);
        // Unlike the failed reload of clist2, a failed load of a different list empties the cache,
        // so any id then gives an empty text.
        QVERIFY(SingleListCache().isEmpty());
        QCOMPARE(GetListTextsForIds(QStringLiteral("1")), QString());
    }

    void gridColumnsBecomeTexts_data() { addEngineRows(); }
    void gridColumnsBecomeTexts()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, emptyLists());
        addEtc(m, QStringLiteral("mlista"), 1, QStringLiteral("鍼灸"), 1);
        addEtc(m, QStringLiteral("mlista"), 2, QStringLiteral("整体"), 2);
        addEtc(m, QStringLiteral("tanto"), 1, QStringLiteral("院長"), 1);
        addEtc(m, QStringLiteral("slistn1"), 1, QStringLiteral("様"), 1);
        addDetail(m, 1, 1, QStringLiteral("鍼（全身）"), 5000, 1);
        addDetail(m, 2, 1, QStringLiteral("整体６０分"), 6500, 1);
        LoadEtcLists();
        LoadMlistbLists(false);

        // Columns: 1 mlistb (before its item), 2 mlista, 3 tanto, 4 slistn1, 5 num1.
        const QString fields = QStringLiteral("mlistb,mlista,tanto,slistn1,num1");
        SpokenGrid grid;
        // Row 0 holds the titles, and the check on cell (2, 0) shows the conversion leaves it
        // alone.
        grid.setGridColumnCount(6);
        grid.setGridRowCount(4);
        grid.setTitles({QStringLiteral("No"), QStringLiteral("明細"), QStringLiteral("項目"), QStringLiteral("担当"),
                        QStringLiteral("敬称"), QStringLiteral("料金")});
        // Each list column gets a display text and an id. The detail and item cells show their ids
        // as digits, and the staff and honorific cells show "kept", so a rewrite is visible.
        // Column 5 also carries id 1.
        const auto fill = [&](int row, int detail, int item, int staff, int honorific) {
            grid.setCell(0, row, QString::number(row));
            grid.setCell(1, row, QString::number(detail));
            SetGridCellId(&grid, 1, row, detail);
            grid.setCell(2, row, QString::number(item));
            SetGridCellId(&grid, 2, row, item);
            grid.setCell(3, row, QStringLiteral("kept"));
            SetGridCellId(&grid, 3, row, staff);
            grid.setCell(4, row, QStringLiteral("kept"));
            SetGridCellId(&grid, 4, row, honorific);
            grid.setCell(5, row, QStringLiteral("500"));
            SetGridCellId(&grid, 5, row, 1);
        };
        fill(1, 1, 2, 1, 1);
        // Row 2 has item 0, staff 0 and an honorific id 9 that slistn1 does not have.
        fill(2, 1, 0, 0, 9); // no treatment item of its own
        fill(3, 1, 1, 0, 0);
        ListColumnsToText(&grid, fields);

        // Each detail is looked up under its own row's treatment item.
        QCOMPARE(grid.cell(1, 1), QStringLiteral("整体６０分"));
        QCOMPARE(grid.cell(2, 1), QStringLiteral("整体"));
        // Row 2's detail id 1 is not looked up under row 1's item 2, so its digits stay, and its
        // item 0 keeps "0".
        QCOMPARE(grid.cell(1, 2), QStringLiteral("1")); // not under row 1's item
        QCOMPARE(grid.cell(2, 2), QStringLiteral("0"));
        // Row 3's item 1 finds detail 1 under aid 1.
        QCOMPARE(grid.cell(1, 3), QStringLiteral("鍼（全身）"));
        QCOMPARE(grid.cell(3, 1), QStringLiteral("院長"));
        // A staff id of 0 keeps the cell's text. The honorific id 9 is unknown, so that cell
        // becomes the not-found text.
        QCOMPARE(grid.cell(3, 2), QStringLiteral("kept")); // id 0 keeps the text
        QCOMPARE(grid.cell(4, 1), QStringLiteral("様"));
        QCOMPARE(grid.cell(4, 2), QStringLiteral("登録なし"));
        // num1 is not a list column, so its text stays even though it has an id. Column 0 is also
        // left as it was.
        QCOMPARE(grid.cell(5, 1), QStringLiteral("500")); // not a list column
        QCOMPARE(grid.cell(0, 1), QStringLiteral("1"));
        QCOMPARE(grid.cell(2, 0), QStringLiteral("項目"));

        // The ids stay with the cells, so a reload shows the new texts.
        m.db.session().exec(QStringLiteral("UPDATE etc_t SET str=? WHERE fi='tanto' AND id=1"), {QStringLiteral("先生")});
        // The conversion reads the ids stored by SetGridCellId, not the cell texts it replaced, so
        // after the reload the staff cell shows 先生 and the detail still resolves.
        LoadEtcLists();
        ListColumnsToText(&grid, fields);
        QCOMPARE(grid.cell(3, 1), QStringLiteral("先生"));
        QCOMPARE(grid.cell(1, 1), QStringLiteral("整体６０分"));
    }
};

QTEST_MAIN(TestSelectionLists)
#include "tst_selection_lists_db.moc"
