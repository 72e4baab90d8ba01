#pragma once
// Shared pieces of the test programs.

#include <QString>

namespace quenlar::test {

// Where the throwaway PostgreSQL cluster of this ctest run listens.
struct PgServer {
    bool available = false;
    QString host;
    int port = 0;
    QString user;
};

// Reads what tests/pgcluster.sh wrote; available is false when no cluster runs.
PgServer postgresServer();

} // namespace quenlar::test
