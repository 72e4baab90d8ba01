// The selection-list rows read for pickers and menus, on both engines: one
// list's entries (hidden ones too) in either order, and the shown treatment
// items in sort order.

#include "support/ModuleFixture.h"

#include "core/data/SelectionListQueries.h"

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

void addEntry(DbSession &s, const QString &fi, int id, const QString &str, const QString &furi, bool chk, int sortno)
{
    s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, furi, key, chk, sortno) VALUES (?, ?, ?, ?, '', ?, ?)"),
           {fi, id, str, furi, chk, sortno});
}

} // namespace

class TestSelectionListQueries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listEntriesAndShownItems_data() { addEngineRows(); }
    void listEntriesAndShownItems()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ModuleOptions().lastingTablesOnly());
        DbSession &s = m.db.session();
        addEntry(s, QStringLiteral("mlista"), 11, QStringLiteral("鍼"), QStringLiteral("ﾊﾘ"), true, 2);
        addEntry(s, QStringLiteral("mlista"), 12, QStringLiteral("灸"), QStringLiteral("ｷｭｳ"), false, 1);
        addEntry(s, QStringLiteral("mlista"), 13, QStringLiteral("温熱"), QStringLiteral("ｵﾝﾈﾂ"), true, 1);
        addEntry(s, QStringLiteral("mlista"), 14, QStringLiteral("電気"), QStringLiteral("ﾃﾞﾝｷ"), true, 2);
        addEntry(s, QStringLiteral("clist2"), 5, QStringLiteral("別の一覧"), QStringLiteral("ﾍﾞﾂ"), true, 0);

        const auto entryTexts = [&s](EtcEntryOrder order) {
            QStringList texts;
            for (const EtcEntry &e : LoadEtcEntries(s, QStringLiteral("mlista"), order))
                texts << e.str + (e.chk ? QString() : QStringLiteral("(隠)"));
            return texts;
        };
        QCOMPARE(entryTexts(EtcEntryOrder::SortNumber), (QStringList{"灸(隠)", "温熱", "鍼", "電気"}));
        QCOMPARE(entryTexts(EtcEntryOrder::Reading), (QStringList{"温熱", "灸(隠)", "電気", "鍼"}));

        // Shown items only, by sort number then row key; an item is known by
        // its list id, the one its details carry, not its row key (IDNO).
        QStringList shown;
        QList<int> keys;
        for (const ShownTreatmentItem &item : ShownMlistaItems(s)) {
            shown << item.text;
            keys << item.id;
        }
        QCOMPARE(shown, (QStringList{"温熱", "鍼", "電気"}));
        QCOMPARE(keys, (QList<int>{13, 11, 14}));
    }
};

QTEST_MAIN(TestSelectionListQueries)
#include "tst_selection_list_queries_db.moc"
