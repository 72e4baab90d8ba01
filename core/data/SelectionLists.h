#pragma once
// Selection-list caches and list texts.
//
// List-coded fields hold the list-local id of an entry (or a comma list of
// ids); the texts live in ETC_T (one list per fi) and mlistB_t (the details
// of each treatment item). Three caches keep those rows for the run so that
// grids and combo boxes show texts without a statement per cell:
//   - the ETC_T list cache: one group per fi, every list except 'clist1';
//   - the mlistB_t list cache: one group per aid (treatment item);
//   - the single list cache: the entries of one ETC_T list, by id.
// Lookups take the first matching entry in load order. A grouped load that
// fails leaves its cache as it was before the load.
//
// Grid cells of list-coded columns keep the id besides their text; the
// spoken grid (SpokenGrid.h) holds those ids and puts the texts in.

#include <QList>
#include <QString>

namespace quenlar {

// One cached list entry.
struct SSmmc {
    QString str;
    QString fi;        // list name (ETC_T cache only)
    QString key;
    int id = 0;
    int kingaku = 0;   // amount (mlistB_t cache only)
    bool chk = false;  // 表示 flag as stored
};

// One cached list (a group).
struct selectGdat {
    QList<SSmmc> entries;  // in the order of the query
    int aid = 0;           // treatment item of an mlistB_t group
    QString listName;      // fi of an ETC_T group
};

// The caches (read-only outside their loaders). Groups and entries are
// addressed by position from 1 in the functions below.
const QList<selectGdat> &EtcListCache();
const QList<selectGdat> &MlistbListCache();
const QList<SSmmc> &SingleListCache();
// Empties the three caches (start of a run, tests).
void ClearSelectionListCaches();

// Fills the ETC_T list cache. Database errors throw; the cache keeps its
// previous content then.
void LoadEtcLists();
// Position (from 1) of the ETC_T group with exactly that list name; 0 when none.
int FindEtcList(const QString &listName);
// The text of the entry with that id in that list (hidden entries too);
// "登録なし" when there is none.
QString GetEtcListText(const QString &listName, int id);

// Fills the mlistB_t list cache, entries by sort number (the input form) or
// by id. Database errors throw; the cache keeps its previous content then.
void LoadMlistbLists(bool bySortNumber);
// id 0: text := "登録なし". Otherwise the text of the detail with that id of
// treatment item aid replaces text; text stays when there is none.
void GetMlistbText(int aid, int id, QString &text);
// Position (from 1) of the mlistB_t group of that aid; 0 when none.
int FindMlistbGroup(int aid);

// Fills the single list cache with one ETC_T list in id order. Never throws:
// on a database error the connected flag of kihon goes false, "切断されました。"
// is shown and the cache keeps its previous content when that was the same
// list, else it holds the entries read before the error.
void LoadSingleEtcList(const QString &listName);
// The texts of the single-list entries with that id, joined by ","; empty when none.
QString GetSingleListText(int id);
// The texts of a comma list of ids (each item made a number), joined by ","
// once the result is not empty: an unknown id adds an empty item.
QString GetListTextsForIds(const QString &idList);

} // namespace quenlar
