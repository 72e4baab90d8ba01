#pragma once
// The SQL of the list editor: the entries of one list, and a registration
// written as a whole.

#include "core/admin/SelectionListEditor.h"
#include "platform/db/DatabaseError.h"

#include <QList>

#include <functional>

namespace quenlar {

class DbSession;

namespace listeditorqueries {

// Nothing was written: an entry of the registration is gone from the list.
class ListEntryGone : public DatabaseError
{
public:
    ListEntryGone() : DatabaseError(QStringLiteral("他のコンピュータで削除された項目がありますので、登録できませんでした。")) {}
};

// Nothing was written: a value corrected here was changed on another
// computer since the list was read. entry: the entry's text as read.
class ListEntryChanged : public DatabaseError
{
public:
    explicit ListEntryChanged(const QString &entry)
        : DatabaseError(QStringLiteral("「") + entry
                        + QStringLiteral("」は他のコンピュータで変更されていますので、登録できませんでした。読み直します。"))
    {
    }
};

// The entries of the list in sort order (idno breaks ties).
QList<ListEditorRow> load(DbSession &session, const ListEditorRequest &request);

// Writes the registration and the notice "select" to every other computer
// in one transaction: all of it or nothing. New ids are the largest id of
// the list + 1 onwards, taken under the table's write lock; when another
// computer took one of them first (the unique index on list and id), the
// whole registration runs again with fresh ids. Returns the ids the new
// rows got, in order. A failure rolls back and throws
// "ロールバックしました:" + the engine's message; an entry corrected or
// deleted here that another computer deleted meanwhile rolls it back and
// throws ListEntryGone. An update writes the sort number and only the
// values corrected here, each only while it still holds the value read (a
// correction another computer made meanwhile stays); a value corrected
// here and changed there meanwhile rolls it back and throws
// ListEntryChanged.
QList<int> store(DbSession &session, const ListEditorRequest &request, const QList<ListWrite> &writes,
                 const QString &computerName);

} // namespace listeditorqueries
} // namespace quenlar
