// The session layer on both engines: bound values, errors, transactions,
// keys, locks, Booleans and reconnection.

#include "support/DbTestFixture.h"

#include "platform/db/NativeConnection.h"
#include "platform/db/Schema.h"
#include "support/SilentServers.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <QElapsedTimer>

#include <optional>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace quenlar;
using namespace quenlar::test;

// Each test opens its database through QUENLAR_OPEN_TEST_DB. Most tests run once per engine from
// addEngineRows; tests marked postgres or sqlite run on that engine alone.
class TestSession : public QObject
{
    Q_OBJECT

private:
    // The table name is joined straight into the SQL, so it is only given names written in these
    // tests. COUNT(*) is read through toLongLong to match the qint64 keys.
    static qint64 count(DbSession &s, const QString &table)
    {
        return s.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
    }

private Q_SLOTS:
    // The rows cover real Booleans, integers of two widths, text in upper and lower case, and both
    // an empty string and an invalid QVariant, which must read as false.
    void toBoolTolerant_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("bool true") << QVariant(true) << true;
        QTest::newRow("bool false") << QVariant(false) << false;
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0LL) << false;
        QTest::newRow("text true") << QVariant(QStringLiteral("TRUE")) << true;
        QTest::newRow("text t") << QVariant(QStringLiteral("t")) << true;
        QTest::newRow("text f") << QVariant(QStringLiteral("f")) << false;
        QTest::newRow("text false") << QVariant(QStringLiteral("false")) << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void toBoolTolerant()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        // The call is qualified because the slot of the same name inside this class would
        // otherwise hide the free function.
        QCOMPARE(quenlar::toBoolTolerant(value), expected);
    }

    // A UTF8 database with the "C" collation compares text byte by byte. For UTF-8 that is the
    // same as code point order.
    void postgresDatabaseIsUtf8WithCodePointOrder()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        const auto row = db.session().firstRow(
            QStringLiteral("SELECT pg_encoding_to_char(encoding), datcollate FROM pg_database "
                           "WHERE datname = current_database()"));
        QVERIFY(row);
        QCOMPARE(row->value(0).toString(), QStringLiteral("UTF8"));
        QCOMPARE(row->value(1).toString(), QStringLiteral("C"));
    }

    void badValuesRoundTrip_data() { addEngineRows(); }
    void badValuesRoundTrip()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        // The values hold quotes, text shaped like SQL injection, and marks a driver could take
        // for placeholders (?, :memo, $1). They also hold a backslash, a percent sign, a
        // full-width space and a null QString. Each must go in and come out as plain data.
        const QStringList values = {QStringLiteral("O'Brien"), QStringLiteral("a'; DROP TABLE set_t; --"),
                                    QStringLiteral("x;y"), QStringLiteral("? :memo $1 \\ %"),
                                    QStringLiteral("東京都　千代田区"), QString()};
        for (const QString &value : values) {
            // insertReturning gives the new row's key, read from the column it names (idno here).
            const qint64 key = s.insertReturning(
                QStringLiteral("INSERT INTO set_t (key, s, memo1) VALUES (?, ?, ?)"),
                {QStringLiteral("k"), value, value}, QStringLiteral("idno"));
            const auto row = s.firstRow(QStringLiteral("SELECT s, memo1 FROM set_t WHERE idno = ?"), {key});
            QVERIFY(row);
            // A null QString reads back as empty. QString's == treats null and empty as equal, so
            // this comparison accepts either form.
            QCOMPARE(row->value(0).toString(), value.isNull() ? QStringLiteral("") : value);
            QCOMPARE(row->value(1).toString(), value.isNull() ? QStringLiteral("") : value);
            // For the null value a count of 1 shows it was not stored and bound as SQL NULL,
            // because s = NULL matches no row.
            QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM set_t WHERE s = ?"), {value}).toInt(), 1);
        }
        // The table still exists, so the DROP TABLE inside the value never ran as a statement.
        QVERIFY(s.hasTable(QStringLiteral("set_t")));
    }

    void missingTableOrColumnIsDatabaseError_data() { addEngineRows(); }
    void missingTableOrColumnIsDatabaseError()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.exec(QStringLiteral("SELECT * FROM no_such_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.exec(QStringLiteral("SELECT no_such_col FROM set_t")));
        // checkedColumn and checkedTable throw for an unknown name and for a real name followed by
        // extra text.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.checkedColumn(QStringLiteral("set_t"), QStringLiteral("memo9")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 s.checkedColumn(QStringLiteral("set_t"), QStringLiteral("memo1; DROP TABLE set_t")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.checkedTable(QStringLiteral("set_t x")));
        // Names are matched without regard to case, and the name is returned as the database
        // stores it.
        QCOMPARE(s.checkedColumn(QStringLiteral("SET_T"), QStringLiteral("MEMO1")), QStringLiteral("memo1"));
        // The session goes on working after the errors.
        QCOMPARE(s.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
        // None of the failed statements leaves a transaction open behind it.
        QCOMPARE(s.transactionDepth(), 0);
    }

    void failedWriteRollsBackWithPrefix_data() { addEngineRows(); }
    void failedWriteRollsBackWithPrefix()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        QString message;
        try {
            // The first insert succeeds, then the second fails on a missing column. The whole
            // transaction is undone, and the error comes out with the rollback prefix.
            s.runInTransaction([&] {
                s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, str) VALUES (?, ?)"), {20240101, QStringLiteral("a")});
                s.exec(QStringLiteral("INSERT INTO hizuke_t (no_such_col) VALUES (1)"));
            });
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(QStringLiteral("ロールバックしました:")), qPrintable(message));
        // The prefix must be followed by the engine's own detail, not stand alone.
        QVERIFY(message.size() > QStringLiteral("ロールバックしました:").size());
        QCOMPARE(count(s, QStringLiteral("hizuke_t")), 0);
        QCOMPARE(s.transactionDepth(), 0);
    }

    void nestedScopesJoinTheOuterTransaction_data() { addEngineRows(); }
    void nestedScopesJoinTheOuterTransaction()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        const QString insert = QStringLiteral("INSERT INTO hizuke_t (hizuke) VALUES (?)");

        // The inner runInTransaction joins the outer one and raises the depth to 2, without a
        // transaction of its own. Only the outer end commits, which leaves two rows.
        s.runInTransaction([&] {
            s.exec(insert, {1});
            s.runInTransaction([&] {
                QCOMPARE(s.transactionDepth(), 2);
                s.exec(insert, {2});
            });
            QCOMPARE(s.transactionDepth(), 1);
        });
        QCOMPARE(count(s, QStringLiteral("hizuke_t")), 2);

        // An inner failure that the outer work swallows still undoes everything.
        QString message;
        try {
            s.runInTransaction([&] {
                s.exec(insert, {3});
                try {
                    // The outer lambda catches the inner failure and returns normally, yet the
                    // outer call still rolls back and throws with the prefix. The inner failure
                    // marks the whole transaction as lost, so row 3 is undone and the count stays
                    // 2.
                    s.runInTransaction([&] { throw DatabaseError(QStringLiteral("inner")); });
                } catch (const DatabaseError &e) {
                    QCOMPARE(e.message(), QStringLiteral("inner"));  // no prefix inside
                }
            });
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY(message.startsWith(QStringLiteral("ロールバックしました:")));
        QCOMPARE(count(s, QStringLiteral("hizuke_t")), 2);

        // A scope left without commit rolls back.
        {
            // A DbTransaction destroyed without commit() rolls back, so row 4 never lands and the
            // depth returns to 0.
            DbTransaction scope(s);
            s.exec(insert, {4});
        }
        QCOMPARE(count(s, QStringLiteral("hizuke_t")), 2);
        QCOMPARE(s.transactionDepth(), 0);
    }

    void returningGivesOwnKeyWhileAnotherConnectionInserts_data() { addEngineRows(); }
    void returningGivesOwnKeyWhileAnotherConnectionInserts()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &a = db.session();
        schema::createLastingTables(a);
        // b is a second, independent connection to the same database.
        DbSession b;
        QVERIFY(b.open(db.params()));
        const QString insert = QStringLiteral("INSERT INTO tel_t (namae1) VALUES (?)");
        qint64 keyA = 0;
        qint64 keyB = 0;
        // On PostgreSQL, B's insert takes the next sequence value while A is still uncommitted.
        // Each connection must get back its own key, not a key looked up from the table
        // afterwards. On SQLite, an open write transaction on a would block b from writing, so the
        // two inserts run one after the other.
        if (a.isPostgres()) {
            // A's transaction is still open when B's row lands with a larger key.
            DbTransaction scope(a);
            keyA = a.insertReturning(insert, {QStringLiteral("A")}, QStringLiteral("telid"));
            keyB = b.insertReturning(insert, {QStringLiteral("B")}, QStringLiteral("telid"));
            scope.commit();
        } else {
            keyA = a.insertReturning(insert, {QStringLiteral("A")}, QStringLiteral("telid"));
            keyB = b.insertReturning(insert, {QStringLiteral("B")}, QStringLiteral("telid"));
        }
        QVERIFY(keyB > keyA);
        QCOMPARE(a.scalar(QStringLiteral("SELECT namae1 FROM tel_t WHERE telid = ?"), {keyA}).toString(),
                 QStringLiteral("A"));
        QCOMPARE(a.scalar(QStringLiteral("SELECT namae1 FROM tel_t WHERE telid = ?"), {keyB}).toString(),
                 QStringLiteral("B"));
        // insertRow checks its names and gives the key as well.
        const qint64 keyC = a.insertRow(QStringLiteral("TEL_T"), {QStringLiteral("NAMAE1")}, {QStringLiteral("C")},
                                        QStringLiteral("telid"));
        QCOMPARE(keyC, keyB + 1);
        // A column name that is not a real column ("x;") is refused before anything is inserted.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, a.insertRow(QStringLiteral("tel_t"), {QStringLiteral("x;")},
                                                            {1}, QStringLiteral("telid")));
    }

    void nextNumberUnderWriteLock_data() { addEngineRows(); }
    void nextNumberUnderWriteLock()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        // Later in this test the same call succeeds inside a transaction, and an empty match gives
        // 1. So this throw comes from calling nextNumber with no transaction open.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.nextNumber(QStringLiteral("etc_t"), QStringLiteral("id")));
        const QString where = QStringLiteral("fi = ?");
        // The next number is counted only among rows matching fi = 'tanto'. Each round inserts the
        // number it got, giving 1, 2 and then 3.
        for (int expected = 1; expected <= 3; ++expected) {
            s.runInTransaction([&] {
                const qint64 next = s.nextNumber(QStringLiteral("etc_t"), QStringLiteral("id"), where,
                                                 {QStringLiteral("tanto")});
                QCOMPARE(next, qint64(expected));
                s.exec(QStringLiteral("INSERT INTO etc_t (fi, id) VALUES (?, ?)"), {QStringLiteral("tanto"), next});
            });
        }
        // Another list keeps its own numbering.
        s.runInTransaction([&] {
            QCOMPARE(s.nextNumber(QStringLiteral("etc_t"), QStringLiteral("id"), where, {QStringLiteral("mlista")}),
                     qint64(1));
        });
        // Inside the open transaction, nextNumber's lock makes the other connection's insert wait.
        // Past the 200 ms lock_timeout that insert fails with DatabaseError. After commit the same
        // insert goes through.
        if (s.isPostgres()) {
            // The lock really is held until the transaction ends.
            DbSession other;
            QVERIFY(other.open(db.params()));
            DbTransaction scope(s);
            s.nextNumber(QStringLiteral("etc_t"), QStringLiteral("id"));
            other.exec(QStringLiteral("SET lock_timeout = '200ms'"));
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     other.exec(QStringLiteral("INSERT INTO etc_t (fi, id) VALUES ('x', 1)")));
            scope.commit();
            other.exec(QStringLiteral("INSERT INTO etc_t (fi, id) VALUES ('x', 1)"));
        }
    }

    void booleansBoundAndReadOnBothEngines_data() { addEngineRows(); }
    void booleansBoundAndReadOnBothEngines()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        // Rows 1 and 2 bind true and false, row 3 uses the SQL literal TRUE, and row 4 leaves chk
        // unset. Rows 1 and 3 count as true, both as a literal and as a bound value. Row 4 reads
        // false whether its default is false or NULL.
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, chk) VALUES (?, ?)"), {1, true});
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, chk) VALUES (?, ?)"), {2, false});
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke, chk) VALUES (3, TRUE)"));
        s.exec(QStringLiteral("INSERT INTO hizuke_t (hizuke) VALUES (4)"));
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t WHERE chk = TRUE")).toInt(), 2);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM hizuke_t WHERE chk = ?"), {true}).toInt(), 2);
        QCOMPARE(quenlar::toBoolTolerant(s.scalar(QStringLiteral("SELECT chk FROM hizuke_t WHERE hizuke = 1"))), true);
        QCOMPARE(quenlar::toBoolTolerant(s.scalar(QStringLiteral("SELECT chk FROM hizuke_t WHERE hizuke = 4"))), false);
    }

    void brokenConnectionIsReopened_data() { addEngineRows(); }
    void brokenConnectionIsReopened()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // On PostgreSQL, a second session terminates this session's server process, and the short
        // wait lets the termination land. SQLite has no server, so the session is closed instead.
        // ensureOpen must then bring it back.
        if (s.isPostgres()) {
            const int pid = s.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
            DbSession killer;
            QVERIFY(killer.open(db.params()));
            killer.exec(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
            QTest::qWait(100);
        } else {
            s.close();
        }
        QVERIFY(s.ensureOpen());
        QCOMPARE(s.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // A server that stops answering never holds a caller for ever: the
    // socket carries keepalives, and the server cancels a statement past
    // the timeout of its kind of work.
    void postgresConnectionsCarryKeepalivesAndTimeouts()
    {
        // Sessions start with a 30 s statement timeout. StatementTimeoutScope sets it to 0 (no
        // limit) only while the scope lives and puts it back afterwards. A reopened session sets
        // it again.
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        DbSession &s = db.session();
        const auto timeout = [](DbSession &session) {
            return session.scalar(QStringLiteral("SHOW statement_timeout")).toString();
        };
        QCOMPARE(timeout(s), QStringLiteral("30s"));
        {
            // Backups, restores and extractions run without a limit.
            StatementTimeoutScope noLimit(s, 0);
            QCOMPARE(timeout(s), QStringLiteral("0"));
        }
        QCOMPARE(timeout(s), QStringLiteral("30s"));
        // A reopened connection has its timeout again.
        QVERIFY(s.open(db.params()));
        QCOMPARE(timeout(s), QStringLiteral("30s"));

        const int fd = s.socketDescriptor();
        QVERIFY(fd >= 0);
        const auto option = [fd](int level, int name) {
            int value = -1;
            socklen_t size = sizeof value;
            return ::getsockopt(fd, level, name, &value, &size) == 0 ? value : -1;
        };
        // With 10 s idle, 5 s between probes and 3 probes, a silent peer is given up after about
        // 10 + 3 × 5 = 25 s.
        QCOMPARE(option(SOL_SOCKET, SO_KEEPALIVE), 1);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPIDLE), 10);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
        QCOMPARE(option(IPPROTO_TCP, TCP_KEEPCNT), 3);

        // With a 300 ms statement timeout, the server cancels pg_sleep(20) well inside 10 s. The
        // same connection then still answers SELECT 1.
        DbParams quick = db.params();
        quick.statementTimeoutMs = 300;
        DbSession poll;
        QVERIFY(poll.open(quick));
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, poll.exec(QStringLiteral("SELECT pg_sleep(20)")));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(poll.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // A statement whose answer does not come within the client's deadline
    // is abandoned (through a stalled link the server's timeout never
    // comes): the link counts as lost, once, and statements are refused at
    // once until the session is opened again. Long work lifts the deadline
    // with the statement timeout.
    void answerDeadlineGivesTheLinkUp()
    {
        // The client deadline is 300 ms. Inside the no-limit scope, a 0.6 s sleep still completes,
        // so lifting the statement timeout lifts the answer deadline too. The deadline is back to
        // 300 once the scope ends.
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        DbParams params = db.params();
        params.answerDeadlineMs = 300;
        DbSession s;
        QVERIFY(s.open(params));
        int lost = 0;
        s.setLinkLostHandler([&lost] { ++lost; });
        {
            StatementTimeoutScope noLimit(s, 0);
            s.exec(QStringLiteral("SELECT pg_sleep(0.6)"));
        }
        QCOMPARE(s.answerDeadline(), 300);
        // pg_sleep(3) runs past the deadline and is abandoned with kServerNoAnswer. SELECT 1 then
        // gets the same message without being sent. The lost-link handler runs only once, and the
        // session counts as closed until open() clears linkLost.
        for (const QString &sql : {QStringLiteral("SELECT pg_sleep(3)"), QStringLiteral("SELECT 1")}) {
            try {
                s.exec(sql);
                QFAIL("answered");
            } catch (const DatabaseError &e) {
                QCOMPARE(e.message(), kServerNoAnswer);
            }
        }
        QCOMPARE(lost, 1);
        QVERIFY(s.linkLost());
        QVERIFY(!s.isOpen());
        QVERIFY(s.open(params));
        QVERIFY(!s.linkLost());
        QCOMPARE(s.scalar(QStringLiteral("SELECT 1")).toInt(), 1);
    }

    // Long work keeps a deadline on silence, not on its length: a statement
    // longer than the answer deadline runs to its end while the server is
    // heard from, and one that meets a stall is given up within the
    // deadline and half a second, the link lost once. The engine's own
    // calls (bound statements, pipelines) are held alike, and so is the
    // driver's release of a prepared statement when its query is dropped,
    // which no statement arms.
    void longWorkKeepsADeadlineOnSilence_data()
    {
        // Path 0 uses exec and path 1 ExecPostgresBound. Path 2 sends a two-statement pipeline.
        // Path 3 uses exec, but first drops a prepared query made just before the stall, so that
        // the driver's release of it meets the stall.
        QTest::addColumn<int>("path");
        QTest::newRow("statement") << 0;
        QTest::newRow("bound") << 1;
        QTest::newRow("pipeline") << 2;
        QTest::newRow("prepared query dropped") << 3;
    }
    void longWorkKeepsADeadlineOnSilence()
    {
        QFETCH(int, path);
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        // The session talks to the server through StallingProxy, whose stall() holds back traffic
        // for the given milliseconds. That makes a stalled link that the server's own timeout
        // never ends.
        StallingProxy proxy(db.params().host, db.params().port);
        DbParams params = db.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        params.answerDeadlineMs = 300;
        DbSession s;
        QVERIFY(s.open(params));
        int lost = 0;
        s.setLinkLostHandler([&lost] { ++lost; });
        std::optional<QSqlQuery> prepared;
        // sleep resets prepared first. In path 3 that reset is what drops the held query during
        // the stall.
        const auto sleep = [&](const QString &seconds) {
            const QString sql = QStringLiteral("SELECT pg_sleep(") + seconds + u')';
            prepared.reset();
            if (path == 0 || path == 3)
                s.exec(sql);
            else if (path == 1)
                ExecPostgresBound(s, sql, {});
            else
                ExecPostgresPipeline(s, {{sql, {}}, {QStringLiteral("SELECT 1"), {}}});
        };
        {
            LongWorkScope longWork(s);
            // LongWorkScope sets the statement timeout to 0. The 1 s sleep after it outlasts the
            // 300 ms deadline and must still finish.
            QCOMPARE(s.scalar(QStringLiteral("SHOW statement_timeout")).toString(), QStringLiteral("0"));
            sleep(QStringLiteral("1"));
            if (path == 3)
                prepared = s.exec(QStringLiteral("SELECT ?"), {1});
            proxy.stall(4000);
            QElapsedTimer clock;
            clock.start();
            try {
                sleep(QStringLiteral("0.1"));
                QFAIL("answered through the stall");
            } catch (const DatabaseError &e) {
                QCOMPARE(e.message(), kServerNoAnswer);
            }
            // The stalled call must fail within the 300 ms deadline plus half a second, so under
            // 800 ms.
            QVERIFY2(clock.elapsed() < 300 + 500, qPrintable(QString::number(clock.elapsed())));
        }
        // Ending the long-work scope gives the deadline back as 300, while the link stays lost.
        QCOMPARE(lost, 1);
        QVERIFY(s.linkLost());
        QCOMPARE(s.answerDeadline(), 300);
    }

    // Long work done within a moment costs the server no second
    // connection; longer work is watched through one.
    void onlyLongerWorkIsWatchedThroughASecondConnection()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("postgres"));
        StallingProxy proxy(db.params().host, db.params().port);
        DbParams params = db.params();
        params.host = QStringLiteral("127.0.0.1");
        params.port = proxy.port();
        DbSession s;
        QVERIFY(s.open(params));
        // own is the number of proxy connections this session has made so far. Any watching
        // connection would raise it.
        const int own = proxy.connections();
        {
            LongWorkScope longWork(s);
            s.exec(QStringLiteral("SELECT pg_sleep(0.02)"));
        }
        // A connection begun meanwhile would reach the proxy within this.
        QTest::qWait(300);
        // Long work of 0.02 s ended before any second connection was opened.
        QCOMPARE(proxy.connections(), own);
        {
            LongWorkScope longWork(s);
            s.exec(QStringLiteral("SELECT pg_sleep(0.5)"));
        }
        // Long work of 0.5 s is watched through one more connection. QTRY_COMPARE waits until it
        // reaches the proxy.
        QTRY_COMPARE(proxy.connections(), own + 1);
    }

    void sqliteRunsAsADesktopDatabase()
    {
        QUENLAR_OPEN_TEST_DB(db, QStringLiteral("sqlite"));
        QCOMPARE(db.session().scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // FULL: every commit is on the disk before the operator hears of it.
        QCOMPARE(db.session().scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2);
        // A negative cache_size is a size in KiB, so -65536 or lower means a cache of at least 64
        // MiB.
        QVERIFY(db.session().scalar(QStringLiteral("PRAGMA cache_size")).toInt() <= -65536);
    }

    void sqliteFilesAreTheOwnersAlone()
    {
        // A 022 umask would leave new files readable by everyone (0644). The scope guard restores
        // the previous umask however the test ends.
        const mode_t umaskBefore = ::umask(022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        QTemporaryDir dir;
        // A new database, and one an older build left readable by everyone
        // with the log of a run that was cut.
        const QString fresh = dir.filePath(QStringLiteral("fresh.db"));
        const QString older = dir.filePath(QStringLiteral("older.db"));
        {
            DbSession session;
            DbParams params;
            params.sqlitePath = older;
            QVERIFY(session.open(params));
            session.exec(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        }
        // Opening for Append creates the -wal file if closing the session removed it. Both files
        // are then set to 0644.
        for (const QString &name : {older, older + QStringLiteral("-wal")}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                        | QFileDevice::ReadOther));
        }
        // Both the new file and the widened older one, with their -wal and -shm companions, must
        // end up 0600 after a write.
        for (const QString &path : {fresh, older}) {
            DbSession session;
            DbParams params;
            params.sqlitePath = path;
            QVERIFY(session.open(params));
            session.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (n INTEGER)"));
            session.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
            for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
                struct stat info {};
                QVERIFY2(::stat(QFile::encodeName(path + suffix).constData(), &info) == 0, qPrintable(path + suffix));
                QCOMPARE(info.st_mode & 0777, mode_t(0600));
            }
        }
    }

    void connectionKeptForTheSameDatabaseOnly_data() { addEngineRows(); }
    void connectionKeptForTheSameDatabaseOnly()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        // A TEMP table lives as long as its connection.
        s.exec(QStringLiteral("CREATE TEMP TABLE marker (n INTEGER)"));
        // Reading marker fails once the connection it was made on is gone, so it shows whether the
        // session reconnected.
        const auto markerLives = [&s] {
            try {
                s.scalar(QStringLiteral("SELECT COUNT(*) FROM marker"));
                return true;
            } catch (const DatabaseError &) {
                return false;
            }
        };
        QVERIFY(s.openOrKeep(db.params()));
        QVERIFY(markerLives());
        DbParams other = db.params();
        other.connectTimeoutSeconds = 3; // the same database: still kept
        // openOrKeep keeps the connection for the same database even when another setting, such as
        // the connect timeout, differs. open() always reconnects, which drops the TEMP table.
        QVERIFY(s.openOrKeep(other));
        QVERIFY(markerLives());
        QVERIFY(s.open(db.params()));
        QVERIFY(!markerLives());
    }

    void columnsForgottenWhenTheTableChanges_data() { addEngineRows(); }
    void columnsForgottenWhenTheTableChanges()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE grows (a INTEGER)"));
        QCOMPARE(s.columns(QStringLiteral("grows")), QStringList{QStringLiteral("a")});
        s.exec(QStringLiteral("ALTER TABLE grows ADD b INTEGER"));
        // The column list was cached by the first columns() call. An ALTER through the session
        // must make it be asked again.
        QVERIFY(s.hasColumn(QStringLiteral("grows"), QStringLiteral("b")));
        // A rolled-back ALTER leaves no column behind in the answer either.
        s.begin();
        s.exec(QStringLiteral("ALTER TABLE grows ADD c INTEGER"));
        QVERIFY(s.hasColumn(QStringLiteral("grows"), QStringLiteral("c")));
        // After the rollback, the session must forget column c as well, so the rolled-back ALTER
        // leaves no trace in the answer.
        s.rollback();
        QVERIFY(!s.hasColumn(QStringLiteral("grows"), QStringLiteral("c")));
        s.exec(QStringLiteral("DROP TABLE grows"));
        QVERIFY(!s.hasTable(QStringLiteral("grows")));
    }

    // A statement that makes or drops one table forgets that table's columns
    // alone, one that makes or drops an index none; any other change of the
    // schema forgets them all. Table "a"
    // grows behind the session's back, so its answer shows whether it was
    // asked again.
    void columnsOfOtherTablesKept_data()
    {
        // kept is true when the cached columns of "a" should survive the statement. "Create this
        // one" forgets them even with IF NOT EXISTS. Altering another table, running several
        // statements, or making a view forgets every table.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("kept");
        for (const QString &engine : engineNames()) {
            auto row = [&](const char *name, const char *sql, bool kept) {
                QTest::newRow(qPrintable(engine + u' ' + QString::fromUtf8(name)))
                    << engine << QString::fromUtf8(sql) << kept;
            };
            row("drop another", "DROP TABLE IF EXISTS b", true);
            row("drop a missing one", "drop table if exists nosuch", true);
            row("create another", "CREATE TABLE c (x INTEGER)", true);
            row("create another as", "CREATE TABLE c AS SELECT x FROM a", true);
            row("create this one", "CREATE TABLE IF NOT EXISTS a (x INTEGER)", false);
            row("alter another", "ALTER TABLE b ADD y INTEGER", false);
            row("index this one", "CREATE INDEX a_x ON a (x)", true);
            row("unique index", "create unique index if not exists b_x on b (x)", true);
            row("drop an index", "DROP INDEX IF EXISTS nosuch", true);
            if (engine == u"postgres") // SQLite's driver runs one statement a call
                row("several statements", "DROP TABLE b; DROP TABLE IF EXISTS nosuch", false);
            row("a view", "CREATE VIEW v AS SELECT x FROM a", false);
        }
    }
    void columnsOfOtherTablesKept()
    {
        QFETCH(QString, engine);
        QFETCH(QString, statement);
        QFETCH(bool, kept);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        s.exec(QStringLiteral("CREATE TABLE a (x INTEGER)"));
        s.exec(QStringLiteral("CREATE TABLE b (x INTEGER)"));
        QCOMPARE(s.columns(QStringLiteral("a")), QStringList{QStringLiteral("x")});
        // This query runs on the session's database but bypasses DbSession, so the session's
        // cached columns for "a" stay stale unless the statement makes it forget them.
        QSqlQuery behind(s.database());
        QVERIFY(behind.exec(QStringLiteral("ALTER TABLE a ADD z INTEGER")));
        s.exec(statement);
        QCOMPARE(s.columns(QStringLiteral("a")),
                 kept ? QStringList{QStringLiteral("x")} : (QStringList{QStringLiteral("x"), QStringLiteral("z")}));
    }

    void missingIndexesAreAdded_data() { addEngineRows(); }
    void missingIndexesAreAdded()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_TEST_DB(db, engine);
        DbSession &s = db.session();
        schema::createLastingTables(s);
        // A database of an older version: made without the newer indexes.
        s.exec(QStringLiteral("DROP INDEX sejyutu_t_ryosyu"));
        s.exec(QStringLiteral("DROP INDEX user_t_tel1"));
        QCOMPARE(schema::ensureIndexes(s), 2);
        QCOMPARE(schema::ensureIndexes(s), 0);
        const QString sql = s.isPostgres()
            ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname IN ('sejyutu_t_ryosyu', 'user_t_tel1', "
                             "'karte_t_timeline', 'tel_t_tel2')")
            : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                             "('sejyutu_t_ryosyu', 'user_t_tel1', 'karte_t_timeline', 'tel_t_tel2')");
        QCOMPARE(s.scalar(sql).toInt(), 4);
    }

    void connectFailureIsReportedNotThrown()
    {
        DbSession s;
        DbParams params = postgresServerParams();
        params.port = 1;  // nothing listens there
        params.database = QStringLiteral("none");
        params.connectTimeoutSeconds = 2;
        QString error;
        // A failed connect returns false with error text and does not throw. Afterwards ensureOpen
        // cannot open either, and exec throws DatabaseError.
        QVERIFY(!s.open(params, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!s.ensureOpen());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, s.exec(QStringLiteral("SELECT 1")));
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
