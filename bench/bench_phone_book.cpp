// The phone book with 20,000 entries and the check-change table with the
// generated patients, each beside hand-written SQL of what the window shows,
// its values read as text, timed in turn with the window. The goal: each
// window within 2x of its hand-written SQL.
//
//   bench_phone_book [--scale F] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// The practice is the generated one of that scale with 20,000 phone-book
// entries (times the scale). PostgreSQL as in bench_data_table.

#include "bench/BenchCompare.h"
#include "core/data/FieldDefinitions.h"
#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "records/datatable/CheckTableQueries.h"
#include "records/datatable/CheckTableWindow.h"
#include "records/phonebook/PhoneBookQueries.h"
#include "records/phonebook/PhoneBookWindow.h"

#include <QApplication>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

void measure(int runs, DbSession &session)
{
    // The phone book by hand: every entry's key and reading (what kana
    // search and the cursor need), the count and the first screen of rows.
    PhoneBookQueries queries(session);
    const PhoneBookColumns columns = queries.columns(TeigiGdat[5]);
    const QString t = columns.table;
    const QString order = QStringLiteral(" ORDER BY ") + t + QStringLiteral(".furigana1, ") + t + QStringLiteral(".telid");
    const QString keys = QStringLiteral("SELECT ") + t + QStringLiteral(".telid, ") + t + QStringLiteral(".furigana1 FROM ")
        + t + order;
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + t;
    QStringList shown;
    for (const QString &f : columns.selectList)
        shown << t + u'.' + f;
    const QString firstScreen = QStringLiteral("SELECT ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
        + t + order + QStringLiteral(" LIMIT 256");
    const qint64 entries = session.scalar(count).toLongLong();

    const auto [openWindow, openHand] = timedInTurn(runs, [] { TTelF window; }, [&] {
        readEveryValue(session.exec(keys));
        session.scalar(count);
        readEveryValue(session.exec(firstScreen));
    });
    goalRow(QStringLiteral("open the phone book, %1 entries").arg(entries), openWindow,
            QStringLiteral("hand-written keys and first screen"), openHand, 2);

    // The check-change table by hand: every patient's shown fields by reading.
    CheckTableQueries checks(session);
    QStringList select;
    for (const CheckTableField &f : checks.fields(TeigiGdat[1]))
        select << QStringLiteral("user_t.") + f.name;
    const QString checkSql = QStringLiteral("SELECT user_t.kkid, ") + select.join(QStringLiteral(", "))
        + QStringLiteral(" FROM user_t ORDER BY user_t.furigana1, user_t.kkid");
    const qint64 patients = session.scalar(QStringLiteral("SELECT COUNT(*) FROM user_t")).toLongLong();
    const auto [checkWindow, checkHand] =
        timedInTurn(runs, [] { TMain_chkhenjoF window(WindowContext::ofRun()); }, [&] { readEveryValue(session.exec(checkSql)); });
    goalRow(QStringLiteral("open the check-change table, %1 patients").arg(patients), checkWindow,
            QStringLiteral("hand-written SELECT"), checkHand, 2);
}

void measure(int runs)
{
    measureConnected([runs](DbSession &session) { measure(runs, session); });
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The phone book and the check-change table beside hand-written SQL."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("5"));
    program.services().speech(makeSilentSpeech());
    const int runs = runCount(program.parser);
    PracticeSize size = practiceSize(program.parser);
    size.phoneEntries = qMax(1, int(20000 * program.parser.value(QStringLiteral("scale")).toDouble()));
    runOnEngines(program.parser, QStringLiteral("bench_phone_book"), [runs] { measure(runs); }, size);
    return 0;
}
