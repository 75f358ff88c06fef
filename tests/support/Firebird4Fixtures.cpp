/*
 * Describes the servers a parameterised test runs against and holds the statements and expected
 * texts such tests share. SetUp skips a test whose server is not there, and options() turns the
 * version into the flags a TestDatabase is made with. The rows of newTypes and shownTexts match by
 * position, so a change to one needs the same change in the other.
 */
#include "Firebird4Fixtures.h"

TestDatabaseOptions FirebirdServer::options() const {
    // Version 3 sets neither flag, which leaves the database embedded; 5 sets only onServer5.
    return {.onServer4 = majorVersion == 4, .onServer5 = majorVersion == 5};
}

bool FirebirdServer::missing() const {
    return majorVersion == 5 && !testServer5Present();
}

const std::vector<FirebirdServer> newerServers{{"Firebird4", 4}, {"Firebird5", 5}};

std::vector<FirebirdServer> everyServer() {
    std::vector<FirebirdServer> servers{{"Firebird3Embedded", 3}};
    servers.insert(servers.end(), newerServers.begin(), newerServers.end());
    return servers;
}

std::string serverName(const testing::TestParamInfo<FirebirdServer>& info) {
    return info.param.name;
}

// GoogleTest finds this overload by the argument's type and prints the name in its messages
// instead of the object's bytes.
void PrintTo(const FirebirdServer& server, std::ostream* out) {
    *out << server.name;
}

void ServerTest::SetUp() {
    if (GetParam().missing()) {
        GTEST_SKIP() << "no Firebird 5.0 server here (../shared/firebird5): scripts/test starts "
                        "one only from that folder beside the repository";
    }
}

const QString longTable =
    QStringLiteral("Tabela_żółć_gęślą_jaźń_o_nazwie_bardzo_długiej_na_sześćdziesiąt");
const QString longColumn =
    QStringLiteral("Kolumna_źdźbło_łąka_żółw_o_nazwie_długiej_na_sześćdziesiąt_trzy");

// Quotes inside the name are not doubled, so it must hold none.
QString quoted(const QString& name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The table comes first because the inserts need it committed. Row 1 holds 2^127 - 1, the largest
// INT128; row 4 leaves out I, N, TZ and TSZ, so they are NULL.
const QStringList newTypes{
    "CREATE TABLE T4 (ID INTEGER NOT NULL PRIMARY KEY, I INT128, N NUMERIC(38,4), "
    "D16 DECFLOAT(16), D34 DECFLOAT(34), TZ TIME WITH TIME ZONE, "
    "TSZ TIMESTAMP WITH TIME ZONE)",
    "INSERT INTO T4 VALUES (1, 170141183460469231731687303715884105727, "
    "9999999999999999999999999999999999.9999, 9.999999999999999E+384, "
    "1234567890123456789012345678901234, '23:59:59.9999 Europe/Warsaw', "
    "'2024-02-29 23:59:59.9999 +05:30')",
    "INSERT INTO T4 VALUES (2, -170141183460469231731687303715884105727, "
    "-9999999999999999999999999999999999.9999, -1E-383, 1E+6144, '00:00:00.0001 -13:59', "
    "'0001-01-01 00:00:00.0000 America/Argentina/ComodRivadavia')",
    "INSERT INTO T4 VALUES (3, 0, 0.0001, 'NaN', '-1E+6144', '12:00:00 UTC', "
    "'9999-12-31 23:59:59.9999 Asia/Kolkata')",
    "INSERT INTO T4 (ID, D16, D34) VALUES (4, 'Infinity', '-Infinity')",
};

// Numbers take a decimal comma while seconds keep the point: 0.0001 becomes 0,0001, and 12:00:00
// UTC gains four decimals. An empty text stands for NULL.
const QList<QStringList> shownTexts{
    {"170141183460469231731687303715884105727", "9999999999999999999999999999999999,9999",
     "9,999999999999999E+384", "1234567890123456789012345678901234", "23:59:59.9999 Europe/Warsaw",
     "2024-02-29 23:59:59.9999 +05:30"},
    {"-170141183460469231731687303715884105727", "-9999999999999999999999999999999999,9999",
     "-1E-383",
     // The server keeps the largest exponent with all 34 digits.
     "1,000000000000000000000000000000000E+6144", "00:00:00.0001 -13:59",
     "0001-01-01 00:00:00.0000 America/Argentina/ComodRivadavia"},
    {"0", "0,0001", "NaN", "-1,000000000000000000000000000000000E+6144", "12:00:00.0000 UTC",
     "9999-12-31 23:59:59.9999 Asia/Kolkata"},
    {"", "", "Infinity", "-Infinity", "", ""},
};
