#pragma once
// A fresh database of either engine per test case. PostgreSQL databases are
// made on the throwaway cluster of the test run with a unique name and
// dropped afterwards. Without the cluster the case fails: database tests
// must never skip PostgreSQL silently.

#include "platform/AppContext.h"
#include "platform/db/DbSession.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace quenlar::test {

inline DbParams postgresServerParams()
{
    const PgServer server = postgresServer();
    DbParams params;
    params.engine = DbEngine::PostgreSQL;
    params.host = server.host;
    params.port = server.port;
    params.user = server.user;
    params.sslmode = QStringLiteral("disable");
    return params;
}

class TestDatabase
{
public:
    // sqlitePath: where the SQLite file goes when the test needs it in a
    // place of its own; empty: in the database's temporary folder.
    explicit TestDatabase(const QString &engine, const QString &sqlitePath = QString())
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        if (engine == u"sqlite") {
            m_params.engine = DbEngine::SQLite;
            m_params.sqlitePath = sqlitePath.isEmpty() ? m_dir.filePath(QStringLiteral("data.db")) : sqlitePath;
        } else {
            if (!postgresServer().available) {
                m_error = QStringLiteral("PostgreSQL test cluster is not running (run the tests through ctest)");
                return;
            }
            m_params = postgresServerParams();
            static int counter = 0;
            m_pgName = QStringLiteral("qt_%1_%2_%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(++counter)
                           .arg(QRandomGenerator::global()->bounded(1000000));
            if (!DbSession::createPostgresDatabase(m_params, m_pgName, &m_error))
                return;
            m_params.database = m_pgName;
        }
        m_ok = m_session.open(m_params, &m_error);
    }

    ~TestDatabase()
    {
        m_session.close();
        if (!m_pgName.isEmpty())
            DbSession::dropPostgresDatabase(m_params, m_pgName);
    }

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }
    const DbParams &params() const { return m_params; }
    DbSession &session() { return m_session; }
    QString folder() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    DbParams m_params;
    DbSession m_session;
    QString m_pgName;
    QString m_error;
    bool m_ok = false;
};

inline void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

inline const QStringList &engineNames()
{
    static const QStringList names = {QStringLiteral("sqlite"), QStringLiteral("postgres")};
    return names;
}

// Another computer: runs one statement on a connection of its own to the
// same database, as a second computer would, and closes it. The engine's
// message, or empty when it ran.
inline QString runOnAnotherComputer(const DbParams &params, const QString &sql, const QVariantList &values = {})
{
    DbSession other;
    QString error;
    if (!other.open(params, &error))
        return error;
    try {
        other.exec(sql, values);
    } catch (const DatabaseError &e) {
        error = e.message();
    }
    other.close();
    return error;
}

// Records the message boxes instead of showing them.
class RecordingDialogs : public Dialogs
{
public:
    void message(const QString &text, const QString &caption) override
    {
        messages << text;
        captions << caption;
    }
    DialogAnswer question(const QString &, const QString &, bool) override { return DialogAnswer::Yes; }
    QStringList messages;
    QStringList captions;
};

} // namespace quenlar::test

#define QUENLAR_OPEN_TEST_DB(var, engine)                                                            \
    quenlar::test::TestDatabase var(engine);                                                         \
    QVERIFY2(var.ok(), qPrintable(var.error()))
