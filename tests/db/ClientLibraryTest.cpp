/*
 * Loads the database client library in three ways: the system's file, a file name that does not
 * exist, and a stub without the needed functions. The two failures must arrive as a DatabaseError
 * with a text that names the cause.
 */
#include "db/ClientLibrary.h"
#include "db/DatabaseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

TEST(ClientLibrary, LoadsTheSystemLibraryWithEveryEntryPoint) {
    ClientLibrary library;
// The list macro applies this to each entry point's name, so a function added to the list is
// checked without a change here, and #entry names the one that failed.
#define LUMBRA_EXPECT_RESOLVED(entry) EXPECT_NE(library.entry, nullptr) << #entry;
    LUMBRA_CLIENT_ENTRY_POINTS(LUMBRA_EXPECT_RESOLVED)
#undef LUMBRA_EXPECT_RESOLVED
}

TEST(ClientLibrary, MissingFileNamesTheFileInTheInstallMessage) {
    try {
        ClientLibrary library(QStringLiteral("libfbclient-missing.so.2"));
        FAIL() << "a missing library loaded";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.message(),
                  "InterBase library libfbclient-missing.so.2 not found in the path. Please "
                  "install InterBase to use this functionality");
    }
}

TEST(ClientLibrary, MissingEntryPointGivesTheLoadersMessage) {
    try {
        ClientLibrary library(QStringLiteral(STUB_CLIENT_LIBRARY));
        FAIL() << "a library without entry points loaded";
    } catch (const DatabaseError& error) {
        EXPECT_THAT(error.message().toStdString(),
                    HasSubstr("undefined symbol: isc_attach_database"));
    }
}
