#pragma once
// What the list editor (window kind "分類設定") is handed: which list, its
// caption and its columns. The writer and the reader stand side by side, so
// every caller (the 選択設定 menus of the main window, the data table, the
// record input form and the appointment book) hands over the same text.
// The editor answers Stored once the operator's edits are registered,
// NothingStored or Refused when a registration failed and it was closed.

#include "core/data/FormRequests.h"

#include <QString>
#include <QStringList>

namespace quenlar {

struct ListEditorColumn {
    QString field;   // no, furi, str, kingaku, chk, key or jyotai
    QString title;
};

struct ListEditorRequest {
    bool details = false;       // mlistB_t (the details of one treatment item), else ETC_T
    QString listName;           // fi of the ETC_T list; "mlistaid" for details
    int treatmentItemId = 0;    // aid of the details
    QString caption;
    QString columns;            // "field|title" items joined by ";"

    using Answer = WriteAnswer;
    static QString kindWord() { return QStringLiteral("分類設定"); }

    // The request of a 選択設定 menu item: its name (a list-coded field, or
    // "mlistb<n>" for the details of a treatment item), Tag and caption.
    static ListEditorRequest forMenuItem(const QString &itemName, int itemTag, const QString &caption);
    // The column list a list of that name is edited with.
    static QString columnsForList(const QString &itemName);

    QString toText() const;
    // Unknown column fields are dropped; a text without a usable column list
    // takes the list's own columns.
    static ListEditorRequest fromText(const QString &text);

    QString tableName() const { return details ? QStringLiteral("mlistb_t") : QStringLiteral("etc_t"); }
    QList<ListEditorColumn> columnList() const;
};

} // namespace quenlar
