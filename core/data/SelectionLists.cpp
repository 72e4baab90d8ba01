/*
 * Keeps three process-wide caches of list rows read through AD4's session and answers text lookups
 * by scanning them in order. The grouped loaders share readGroups, which splits an ordered result
 * into groups. The single-list loader reads one etc_t list and catches its own errors. Until a
 * cache is loaded, its lookups give only their not-found result.
 */
#include "core/data/SelectionLists.h"

#include "core/helpers/SpokenWords.h"

#include "core/data/DataModule.h"
#include "core/data/ComputerSettings.h"
#include "core/helpers/ParamText.h"
#include "platform/AppContext.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace quenlar {

namespace {

QList<selectGdat> g_etcLists;
QList<selectGdat> g_mlistbLists;
QList<SSmmc> g_singleList;

const QString kNoEntry = QStringLiteral("登録なし");

// NULL columns read as an empty string here and as 0 in intOf, so no null QVariant reaches the
// caches.
QString textOf(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? QString() : value.toString();
}

int intOf(const QSqlQuery &query, int column)
{
    const QVariant value = query.value(column);
    return value.isNull() ? 0 : value.toInt();
}

// Columns of both list tables, in this order.
enum ListColumn { ColId, ColStr, ColKey, ColChk, ColGroup, ColExtra };

SSmmc entryOf(const QSqlQuery &query)
{
    SSmmc entry;
    entry.id = intOf(query, ColId);
    entry.str = textOf(query, ColStr);
    entry.key = textOf(query, ColKey);
    entry.chk = quenlar::toBoolTolerant(query.value(ColChk));
    return entry;
}

// Reads the rows of a statement ordered by its group column first into one
// group per group value. The caller swaps the result in only after every
// row was read, so a failed load keeps the previous cache.
template <class GroupKeyOf, class StartGroup, class FillEntry>
QList<selectGdat> readGroups(const QString &sql, GroupKeyOf groupKeyOf, StartGroup startGroup,
                             FillEntry fillEntry)
{
    QSqlQuery query = AD4->session().exec(sql);
    QList<selectGdat> groups;
    bool first = true;
    // previous starts out default-valued, which could equal a real key (an empty fi or aid 0); the
    // first flag forces a group for the first row either way.
    decltype(groupKeyOf(query)) previous{};
    while (query.next()) {
        const auto groupKey = groupKeyOf(query);
        // Example: keys a, a, b give two groups, the first holding two entries. Rows not sorted by
        // key would split one key into several groups.
        if (first || groupKey != previous) {
            groups.append(selectGdat{});
            startGroup(groups.last(), groupKey);
            previous = groupKey;
            first = false;
        }
        SSmmc entry = entryOf(query);
        fillEntry(entry, query);
        groups.last().entries.append(entry);
    }
    return groups;
}

} // namespace

const QList<selectGdat> &EtcListCache()
{
    return g_etcLists;
}

const QList<selectGdat> &MlistbListCache()
{
    return g_mlistbLists;
}

const QList<SSmmc> &SingleListCache()
{
    return g_singleList;
}

void ClearSelectionListCaches()
{
    g_etcLists.clear();
    g_mlistbLists.clear();
    g_singleList.clear();
}

void LoadEtcLists()
{
    // Assigned only after readGroups returns, so an exception from the query leaves the previous
    // groups in place.
    g_etcLists = readGroups(
        QStringLiteral("SELECT id, str, key, chk, fi FROM etc_t WHERE fi<>'clist1' ORDER BY fi, sortno, idno"),
        [](const QSqlQuery &query) { return textOf(query, ColGroup); },
        [](selectGdat &group, const QString &fi) { group.listName = fi; },
        [](SSmmc &entry, const QSqlQuery &query) { entry.fi = textOf(query, ColGroup); });
}

int FindEtcList(const QString &listName)
{
    // Positions count from 1 so that 0 can mean none; the first group with exactly that name wins.
    for (int i = 0; i < g_etcLists.size(); ++i)
        if (g_etcLists.at(i).listName == listName)
            return i + 1;
    return 0;
}

QString GetEtcListText(const QString &listName, int id)
{
    // Every group with that name is searched in load order, and the first entry with the id is
    // returned whatever its chk.
    for (const selectGdat &group : g_etcLists) {
        if (group.listName != listName)
            continue;
        for (const SSmmc &entry : group.entries)
            if (entry.id == id)
                return entry.str;
    }
    return kNoEntry;
}

void LoadMlistbLists(bool bySortNumber)
{
    // Within each aid, entries follow sortno then id, or id alone; idno breaks the remaining ties.
    const QString order = bySortNumber ? QStringLiteral("sortno, id, idno") : QStringLiteral("id, idno");
    g_mlistbLists = readGroups(
        QStringLiteral("SELECT id, str, key, chk, aid, kingaku FROM mlistb_t ORDER BY aid, ") + order,
        [](const QSqlQuery &query) { return intOf(query, ColGroup); },
        [](selectGdat &group, int aid) { group.aid = aid; },
        [](SSmmc &entry, const QSqlQuery &query) { entry.kingaku = intOf(query, ColExtra); });
}

void GetMlistbText(int aid, int id, QString &text)
{
    if (id == 0) {
        text = kNoEntry;
        return;
    }
    for (const selectGdat &group : g_mlistbLists) {
        if (group.aid != aid)
            continue;
        for (const SSmmc &entry : group.entries) {
            if (entry.id == id) {
                text = entry.str;
                return;
            }
        }
    }
}

int FindMlistbGroup(int aid)
{
    for (int i = 0; i < g_mlistbLists.size(); ++i)
        if (g_mlistbLists.at(i).aid == aid)
            return i + 1;
    return 0;
}

void LoadSingleEtcList(const QString &listName)
{
    QList<SSmmc> entries;
    try {
        QSqlQuery query = AD4->session().exec(
            QStringLiteral("SELECT id, str, key, chk, fi FROM etc_t WHERE fi=? ORDER BY id, idno"), {listName});
        while (query.next()) {
            SSmmc entry = entryOf(query);
            entry.fi = textOf(query, ColGroup);
            entries.append(entry);
        }
        // Swapped in only after the loop, so a read that fails partway reaches the cache only
        // through the checks below.
        g_singleList = std::move(entries);
    } catch (const std::exception &) {
        // The previous entries stay only when they are of the same list:
        // another list's texts must never answer for this one's ids.
        const bool sameList = !g_singleList.isEmpty() && g_singleList.first().fi == listName;
        // Example: the cache holds list a and reloading a fails, so the old entries stay. If
        // loading b fails instead, the cache becomes the rows of b read before the error, possibly
        // none.
        if (!sameList)
            g_singleList = entries;
        // The connection counts as lost; said once per loss, whichever
        // window notices it first.
        if (AD4->noteConnectionLost())
            quenlar::AppContext::instance().dialogs().message(QStringLiteral("切断されました。"),
                                                              words::Confirm);
    }
}

QString GetSingleListText(int id)
{
    QStringList texts;
    // Every entry with that id is joined, so duplicate ids give "x,y" rather than only the first
    // match.
    for (const SSmmc &entry : g_singleList)
        if (entry.id == id)
            texts << entry.str;
    return texts.join(u',');
}

QString GetListTextsForIds(const QString &idList)
{
    QString result;
    const int count = CountCommaItems(idList);
    for (int n = 1; n <= count; ++n) {
        const QString text = GetSingleListText(StrToIntSafe(GetCommaItem(idList, n)));
        // The comma is added only once result holds text. Example: ids "3,7" with 7 unknown give
        // "text3,", but "7,3" give just "text3", because a leading unknown id adds nothing.
        if (!result.isEmpty())
            result += u',';
        result += text;
    }
    return result;
}

} // namespace quenlar
