#pragma once

#include <ibase.h>

#include <QString>

// Every entry point of the Firebird client library that the data layer calls.
#define LUMBRA_CLIENT_ENTRY_POINTS(X)                                                              \
    X(isc_attach_database)                                                                         \
    X(isc_detach_database)                                                                         \
    X(isc_database_info)                                                                           \
    X(isc_start_multiple)                                                                          \
    X(isc_commit_transaction)                                                                      \
    X(isc_rollback_transaction)                                                                    \
    X(isc_dsql_allocate_statement)                                                                 \
    X(isc_dsql_prepare)                                                                            \
    X(isc_dsql_describe)                                                                           \
    X(isc_dsql_describe_bind)                                                                      \
    X(isc_dsql_sql_info)                                                                           \
    X(isc_dsql_execute)                                                                            \
    X(isc_dsql_execute2)                                                                           \
    X(isc_dsql_fetch)                                                                              \
    X(isc_dsql_free_statement)                                                                     \
    X(isc_dsql_execute_immediate)                                                                  \
    X(isc_create_blob2)                                                                            \
    X(isc_open_blob2)                                                                              \
    X(isc_get_segment)                                                                             \
    X(isc_put_segment)                                                                             \
    X(isc_close_blob)                                                                              \
    X(isc_cancel_blob)                                                                             \
    X(isc_blob_info)                                                                               \
    X(fb_interpret)                                                                                \
    X(isc_sqlcode)                                                                                 \
    X(isc_vax_integer)

// The client library, opened by file name at run time, with every entry point resolved at load
// so that a library lacking one fails at once instead of at the first call.
class ClientLibrary {
public:
    static constexpr const char* defaultFileName = "libfbclient.so.2";

    // Throws DatabaseError: "InterBase library <file> not found in the path. ..." when the file
    // cannot be loaded, or the loader's own message when an entry point is missing.
    explicit ClientLibrary(const QString& fileName = QString::fromLatin1(defaultFileName));
    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

#define LUMBRA_DECLARE_ENTRY_POINT(name) decltype(&::name) name = nullptr;
    LUMBRA_CLIENT_ENTRY_POINTS(LUMBRA_DECLARE_ENTRY_POINT)
#undef LUMBRA_DECLARE_ENTRY_POINT

    // Cancels the statement running on an attachment, from another thread; null where the
    // library does not offer it.
    decltype(&::fb_cancel_operation) fb_cancel_operation = nullptr;
    // Registers a callback the library asks before it shuts its attachments down; null where the
    // library does not offer it.
    decltype(&::fb_shutdown_callback) fb_shutdown_callback = nullptr;
};
