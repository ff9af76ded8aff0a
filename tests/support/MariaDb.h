#pragma once
// The private MariaDB server that `make test` starts (scripts/with-mariadb). Every test gets
// a database of its own, so tests may run in parallel.
#include "db/mysql/MysqlConnection.h"

#include <gtest/gtest.h>

namespace testdb {

// Connection values from the environment; ok is false when no server was handed over.
MysqlLogin serverLogin(bool *ok);
// True when ORVANTA_NO_MYSQL=1 asks to run without a server.
bool mysqlExplicitlyDisabled();
// Creates a fresh database for the running test and connects `conn` to it.
void connectFresh(MysqlConnection &conn, QString *databaseName);
void dropDatabase(const QString &name);

} // namespace testdb

// Skips only when the run said so; a missing server is a failure, never a silent skip.
#define REQUIRE_MARIADB()                                                                                              \
    do {                                                                                                               \
        if (testdb::mysqlExplicitlyDisabled())                                                                         \
            GTEST_SKIP() << "ORVANTA_NO_MYSQL=1: MariaDB tests skipped";                                               \
        bool ok_ = false;                                                                                              \
        testdb::serverLogin(&ok_);                                                                                     \
        ASSERT_TRUE(ok_) << "No MariaDB server: run the tests through `make test` (ORVANTA_MYSQL_* "                   \
                            "unset), or set ORVANTA_NO_MYSQL=1 to skip them";                                          \
    } while (0)
