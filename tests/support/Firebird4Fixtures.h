#pragma once

#include "TestDatabase.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

// Tables that only a Firebird 4.0 server or a later one can hold, shared by the data-layer and
// window tests, and the servers those tests run against.

// A server a test runs against.
struct FirebirdServer {
    // The test name's suffix, "Firebird4".
    const char* name;
    int majorVersion;

    // Where a TestDatabase goes to be on this server (3.0: embedded).
    TestDatabaseOptions options() const;
    // The 5.0 server is missing from a checkout without ../shared/firebird5, and its cases skip
    // then. scripts/test always starts the others, so a case fails without its server.
    bool missing() const;
};
// Firebird 4.0 and 5.0: each test of the new types and names runs against both.
extern const std::vector<FirebirdServer> newerServers;
// The embedded Firebird 3.0 engine, then the newer servers.
std::vector<FirebirdServer> everyServer();
std::string serverName(const testing::TestParamInfo<FirebirdServer>& info);
void PrintTo(const FirebirdServer& server, std::ostream* out);

// A fixture over servers: SetUp skips the case when its server is missing, with one line that
// says why. A fixture deriving from it makes its database in its own SetUp, after this one's and
// only when IsSkipped() is false: a skip cannot stop a constructor.
class ServerTest : public testing::TestWithParam<FirebirdServer> {
protected:
    void SetUp() override;
};

// 63 characters each, the longest names a Firebird 4.0 server allows; 75 and 77 bytes in UTF-8.
extern const QString longTable;
extern const QString longColumn;
// `name` in double quotes, as a statement names it.
QString quoted(const QString& name);

// T4: every type Firebird 4.0 added (ID, I INT128, N NUMERIC(38,4), D16 DECFLOAT(16),
// D34 DECFLOAT(34), TZ TIME WITH TIME ZONE, TSZ TIMESTAMP WITH TIME ZONE), at the ends of its
// range, in special values, and NULL.
extern const QStringList newTypes;
// The texts a Polish user sees, row by row, for I, N, D16, D34, TZ, TSZ.
extern const QList<QStringList> shownTexts;
