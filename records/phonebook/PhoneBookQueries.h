#pragma once
// The phone book's SQL: its columns from the field definitions of record
// kind 5 and the list of every entry by reading (or the entries a quick
// extraction marked in this computer's work table).
//
// A field name from the definitions is used only when tel_t really has
// that column; the work table's name is checked; values are bound.

#include "core/data/FieldDefinitions.h"
#include "core/data/GridRowSource.h"
#include "platform/db/DbSession.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace quenlar {

struct PhoneBookColumns {
    QString table;            // tel_t, checked
    QList<mmc> columns;       // shown fields; element c-1 for grid column c
    QStringList fieldList;    // the shown fields' names
    QStringList selectList;   // the fields read: the shown ones, furigana1 added when none is a reading
    QStringList titles;       // "No" and the shown fields' titles
    int furiganaColumn = 0;   // grid column of furigana1 (0: not shown)
    bool copyField = false;   // some field carries the ｺﾋﾟｰ flag
    QString columnKinds() const { return fieldList.join(u','); }
    QString selectText() const { return selectList.join(QStringLiteral(", ")); }
};

// One listed entry: its key and the first character of its reading.
struct PhoneBookKey {
    int telid = 0;
    QString kana;
};

struct PhoneBookQuery {
    QString select;
    QString keys;     // the key and the reading
    QString from;
    QString orderBy;
    QVariantList values;
};

class PhoneBookQueries
{
public:
    explicit PhoneBookQueries(DbSession &session) : m_session(session) {}

    PhoneBookColumns columns(const Gdat &definitions);
    // Every entry by reading; with workTable only those it marks.
    PhoneBookQuery list(const PhoneBookColumns &columns, const QString &workTable = QString());
    QList<PhoneBookKey> keys(const PhoneBookQuery &query);
    // The rows block by block as the grid shows them.
    std::shared_ptr<GridRowSource> rowSource(const PhoneBookColumns &columns, const PhoneBookQuery &query,
                                             bool weekday);
    static QStringList cellsOf(const PhoneBookColumns &columns, const QSqlRecord &record, int rowNumber,
                               bool weekday);

private:
    DbSession &m_session;
};

} // namespace quenlar
