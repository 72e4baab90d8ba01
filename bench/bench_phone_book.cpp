// The phone book with 20,000 entries and the check-change table with the
// generated patients, each beside the same SELECTs run raw in the same run.
//
//   bench_phone_book [--scale F] [--runs N]
//                    [--pg-host H] [--pg-port P] [--pg-user U]
//
// The practice is the generated one of that scale with 20,000 phone-book
// entries (times the scale). PostgreSQL as in bench_data_table.

#include "bench/BenchInstallation.h"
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

int drain(QSqlQuery query)
{
    int n = 0;
    while (query.next()) {
        for (int c = 0; c < query.record().count(); ++c)
            query.value(c).toString();
        ++n;
    }
    return n;
}

void measure(int runs, DbSession &session)
{
    PhoneBookQueries queries(session);
    const PhoneBookColumns columns = queries.columns(TeigiGdat[5]);
    const PhoneBookQuery list = queries.list(columns);
    const qint64 entries = session.scalar(QStringLiteral("SELECT COUNT(*) FROM tel_t")).toLongLong();

    const double openWindow = timed(runs, [] { TTelF window; });
    // What any list of the phone book reads: every key with its reading,
    // the count and the first screenful of rows.
    const double openRaw = timed(runs, [&] {
        drain(session.exec(QStringLiteral("SELECT ") + list.keys + list.from + QStringLiteral(" ORDER BY ") + list.orderBy,
                           list.values));
        session.scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT ") + list.select + list.from
                           + QStringLiteral(") AS listed_rows"),
                       list.values);
        QVariantList values = list.values;
        values << 256 << 0;
        drain(session.exec(QStringLiteral("SELECT ") + list.select + list.from + QStringLiteral(" ORDER BY ")
                               + list.orderBy + QStringLiteral(" LIMIT ? OFFSET ?"),
                           values));
    });
    row(QStringLiteral("open the phone book (%1 entries)").arg(entries), openWindow, QStringLiteral("raw SELECTs"),
        openRaw);

    CheckTableQueries checks(session);
    const QList<CheckTableField> fields = checks.fields(TeigiGdat[1]);
    QStringList select;
    for (const CheckTableField &f : fields)
        select << QStringLiteral("user_t.") + f.name;
    const QString checkSql = QStringLiteral("SELECT ") + select.join(QStringLiteral(", "))
        + QStringLiteral(", user_t.kkid FROM user_t ORDER BY user_t.furigana1, user_t.kkid");
    const double checkWindow = timed(runs, [] { TMain_chkhenjoF window; });
    const double checkRaw = timed(runs, [&] { drain(session.exec(checkSql)); });
    row(QStringLiteral("open the check-change table"), checkWindow, QStringLiteral("raw SELECT"), checkRaw);
    out() << "  (goal: each window within 2x of its raw SELECTs)" << Qt::endl;
}

void measure(int runs)
{
    measureConnected([runs](DbSession &session) { measure(runs, session); });
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The phone book and the check-change table beside the raw SELECTs."),
                         QStringLiteral("repetitions of each figure"), QStringLiteral("5"));
    program.services().speech(makeSilentSpeech());
    const int runs = runCount(program.parser);
    PracticeSize size = practiceSize(program.parser);
    size.phoneEntries = int(20000 * program.parser.value(QStringLiteral("scale")).toDouble());
    runOnEngines(program.parser, QStringLiteral("bench_phone_book"), [runs] { measure(runs); }, size);
    return 0;
}
