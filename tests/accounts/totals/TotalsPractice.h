#pragma once
// A small practice for the totals on either engine: three patients with
// treatment records in June 2024 (two on the month's first and last days),
// records just outside the month, NULL in an amount column, and names and
// list texts that carry "," and "|".
//
//   patient        visits  num1  snum1  kei
//   ｱｵｷ  青木,一郎    1     2500   100   2600
//   ｲﾄｳ  伊藤|花子    1     3000   NULL  3000
//   ｳｴﾀﾞ 上田        2     2500   100   2600
//
// The amount fields shown: num1 to num3 (num2 and num3 always 0) and snum1.

#include "support/ModuleFixture.h"

#include "core/data/DefaultDefinitions.h"
#include "core/data/FieldDefinitions.h"
#include "core/data/SelectionLists.h"

namespace quenlar::test {

inline int addTotalsPatient(DbSession &s, const QString &reading, const QString &name)
{
    return int(s.insertReturning(QStringLiteral("INSERT INTO user_t (furigana1, namae1) VALUES (?, ?)"),
                                 {reading, name}, QStringLiteral("kkid")));
}

inline void addTotalsTreatment(DbSession &s, int kkid, int date, int item, int detail, int staff, int num1,
                               const QVariant &snum1)
{
    s.exec(QStringLiteral("INSERT INTO sejyutu_t (kkid, timeline, mlista, mlistb, tanto, num1, snum1) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {kkid, date, item, detail, staff, num1, snum1});
}

// The definitions with the totals' amount fields shown.
inline void loadTotalsDefinitions()
{
    LoadDefinitionsFromText(QStringLiteral("12345"), defaultDefinitionText());
    for (mmc &field : TeigiGdat[3].fields)
        if (field.fieldName.startsWith(QLatin1String("num")))
            field.shown = true;
    mmc discount;
    discount.fieldName = QStringLiteral("snum1");
    discount.displayName = QStringLiteral("割引");
    discount.shown = true;
    TeigiGdat[3].fields << discount;
}

struct TotalsPractice {
    int aoki = 0, ito = 0, ueda = 0;

    explicit TotalsPractice(DbSession &s)
    {
        // The lists of the fixture alone, whatever the database was seeded with.
        s.exec(QStringLiteral("DELETE FROM etc_t WHERE fi IN ('mlista', 'tanto')"));
        s.exec(QStringLiteral("DELETE FROM mlistb_t"));
        auto list = [&s](const QString &fi, int id, const QString &text) {
            s.exec(QStringLiteral("INSERT INTO etc_t (fi, id, str, chk) VALUES (?, ?, ?, ?)"), {fi, id, text, true});
        };
        list(QStringLiteral("mlista"), 1, QStringLiteral("鍼灸"));
        list(QStringLiteral("mlista"), 2, QStringLiteral("整体,骨盤"));
        list(QStringLiteral("tanto"), 1, QStringLiteral("山田|太郎"));
        list(QStringLiteral("tanto"), 2, QStringLiteral("佐藤"));
        s.exec(QStringLiteral("INSERT INTO mlistb_t (aid, id, str, chk) VALUES (1, 1, ?, ?)"),
               {QStringLiteral("鍼（全身）"), true});

        aoki = addTotalsPatient(s, QStringLiteral("ｱｵｷ"), QStringLiteral("青木,一郎"));
        ito = addTotalsPatient(s, QStringLiteral("ｲﾄｳ"), QStringLiteral("伊藤|花子"));
        ueda = addTotalsPatient(s, QStringLiteral("ｳｴﾀﾞ"), QStringLiteral("上田"));
        const QVariant none(QMetaType::fromType<int>());
        addTotalsTreatment(s, aoki, 20240601, 1, 1, 1, 2500, 100);
        addTotalsTreatment(s, ito, 20240615, 2, 0, 1, 3000, none);
        addTotalsTreatment(s, ueda, 20240610, 1, 1, 2, 1000, none);
        addTotalsTreatment(s, ueda, 20240630, 1, 9, 2, 1500, 100);
        // Just outside the month.
        addTotalsTreatment(s, aoki, 20240531, 1, 1, 1, 9999, 9999);
        addTotalsTreatment(s, ito, 20240701, 2, 0, 2, 9999, none);

        loadTotalsDefinitions();
        LoadEtcLists();
        LoadMlistbLists(false);
    }
};

} // namespace quenlar::test
