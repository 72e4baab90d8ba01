// Data table 2 on the generated practice, in claim mode on the practice's
// busiest month, beside hand-written SELECTs of what it shows (the month's
// patients with the columns of this computer's own patient grid, the claims
// count and the first patient's treatments with the treatment grid's
// columns, every value read), the two run in turn so both meet the same
// caches.
//
//   bench_data_table2 [--scale F] [--runs N]
//                     [--pg-host H] [--pg-port P] [--pg-user U]

#include "bench/BenchCompare.h"
#include "core/data/SettingsRows.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "records/datatable2/DataTable2Window.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

double elapsed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

// The month with the most treatments (its first day).
int busiestMonth(DbSession &session)
{
    const auto row = session.firstRow(QStringLiteral(
        "SELECT timeline / 100 AS ym, COUNT(*) AS n FROM sejyutu_t WHERE timeline > 0 "
        "GROUP BY timeline / 100 ORDER BY n DESC, ym DESC"));
    return row ? row->value(0).toInt() * 100 + 1 : 0;
}

void measure(int runs, DbSession &session)
{
    const int from = busiestMonth(session);
    if (from <= 0) {
        out() << "  no treatments" << Qt::endl;
        return;
    }
    const int to = from + 30;  // the SELECTs below read the whole month whatever its length
    kihon.today = from + 14;
    // Claim mode with this computer's own grids.
    SettingsRows rows(session, kComputer);
    rows.upsert(QStringLiteral("データ表2"), QStringLiteral("定義"), {QStringLiteral("memo2"), QStringLiteral("memo3")},
                {rows.ownText(QStringLiteral("memo1")), QStringLiteral("[定義]\r\n定義名=bench\r\n[END]\r\n")});

    // The columns the window shows with this computer's own grids, by hand:
    // every value read, as the window reads it.
    auto raw = [&] {
        QSqlQuery patients = session.exec(
            QStringLiteral("SELECT user_t.furigana1, user_t.namae1, user_t.birthday1, user_t.koumoku1, "
                           "user_t.jyusyo1, user_t.tel1, user_t.tel2, user_t.kadouchk, user_t.memo1, user_t.kkid "
                           "FROM user_t INNER JOIN "
                           "(SELECT kkid, COUNT(kkid) AS c FROM sejyutu_t WHERE kkid > 0 AND timeline >= ? "
                           "AND timeline <= ? GROUP BY kkid) z ON user_t.kkid = z.kkid "
                           "ORDER BY user_t.furigana1, user_t.kkid"),
            {from, to});
        int first = 0;
        while (patients.next()) {
            for (int c = 0; c < 9; ++c)
                patients.value(c).toString();
            if (first == 0)
                first = patients.value(9).toInt();
        }
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM sejyutu_t WHERE kkid > 0 AND seikyuchk = ? "
                                      "AND timeline >= ? AND timeline <= ?"),
                       {true, from, to});
        readEveryValue(session.exec(QStringLiteral("SELECT timeline, gikoku1, mlista, mlistb, tanto, num1, koumoku1, memo1, "
                                                   "sejyutuid, seikyuchk FROM sejyutu_t WHERE kkid = ? AND timeline >= ? "
                                                   "AND timeline <= ? ORDER BY timeline, COALESCE(gikoku1, -1), sejyutuid"),
                                    {first, from, to}));
    };
    int listed = 0;
    QList<double> windowTimes, rawTimes;
    for (int i = 0; i < runs; ++i) {
        windowTimes << elapsed([&] {
            TMDatehyo2F window;
            listed = window.rowCount(1);
        });
        rawTimes << elapsed(raw);
    }
    row(QStringLiteral("open data table 2 on ") + QString::number(from / 100), median(windowTimes),
        QStringLiteral("raw SELECTs"), median(rawTimes));
    out() << "  (goal: the window within 2x of the raw SELECTs; " << listed << " patients listed)" << Qt::endl;

}

void measure(int runs)
{
    measureConnected([runs](DbSession &session) { measure(runs, session); });
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("Data table 2 beside the raw SELECTs."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("5"));
    program.services().speech(makeSilentSpeech());
    const int runs = runCount(program.parser);
    runOnEngines(program.parser, QStringLiteral("bench_data_table2"), [runs] { measure(runs); });
    return 0;
}
