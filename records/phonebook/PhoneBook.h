#pragma once
// The phone book's rules without widgets (TTelF's side of HensyuCon): the
// menu with its Tags and keys, the input form's parameter text, what a change notice
// from the mailbox asks for, and the row the cursor rests on after a refill.

#include "core/data/FormRequests.h"
#include "core/listwindows/ListTables.h"

#include <QList>
#include <QString>

namespace quenlar::phonebook {

using MenuEntry = TableMenuItem;
// The fixed menu in order; the run-time items come from the shared builders.
// editTitle: the window title of record kind 5.
QList<MenuEntry> MenuTable(const QString &editTitle);

// The input form's text for Tags 1 (add), 2 (correct), 3 (view) and 4 (add
// with the cell copy); idno is 0 for an addition.
RecordRequest RecordFormRequest(int tag, int idno, bool cellCopy);

enum class NoticeAction { None, ReloadLists, Refill, Restore };
// What a mailbox notice asks of the phone book.
NoticeAction DecideNotice(const QString &notice);
// What is said after it (empty: nothing).
QString NoticeAnnouncement(NoticeAction action);

// The row the cursor rests on after a refill that looked for selectId: its
// row (1-based) when listed, else the first data row.
int CursorRowAfterRefill(const QList<int> &telids, int selectId);

// What a key does in the list (Windows key number; modifiers Shift 1,
// Ctrl 2, Alt 4, any combination).
ListKeyDecision keyDecision(int key, int modifiers);

// The caption: the title, the row count and, with marks, their count.
QString Caption(const QString &title, int rows, int marked);

} // namespace quenlar::phonebook
