#pragma once
// The rows of the selection lists that pickers and menus read straight from
// the database, not from the caches of SelectionLists: the entries of one
// ETC_T list with their readings, and the treatment items marked shown.

#include <QList>
#include <QString>

namespace quenlar {

class DbSession;

// One entry of a selection list (ETC_T).
struct EtcEntry {
    int id = 0;
    QString str;
    QString furi;
    QString key;
    bool chk = false;
};

// The orders a list is read in.
enum class EtcEntryOrder {
    SortNumber,   // as the list editor arranged it (sortno, then idno)
    Reading,      // by reading (furi, then idno)
};

// The entries of a list by its name, hidden ones too.
QList<EtcEntry> LoadEtcEntries(DbSession &session, const QString &listName, EtcEntryOrder order);

struct ShownTreatmentItem {
    int id = 0;     // the item's list id, which the details (mlistb_t.aid) name
    QString text;
};

// The treatment items (ETC_T list "mlista") marked shown, in sort order.
QList<ShownTreatmentItem> ShownMlistaItems(DbSession &session);

} // namespace quenlar
