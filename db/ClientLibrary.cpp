/*
 * Loads the client library with dlopen and fills the object's function pointers with dlsym, one
 * per name in LUMBRA_CLIENT_ENTRY_POINTS. A required name that is missing ends construction with a
 * DatabaseError, while the two lookups at the end may leave null.
 */
#include "db/ClientLibrary.h"

#include "db/DatabaseError.h"

#include <QFile>

#include <dlfcn.h>

ClientLibrary::ClientLibrary(const QString& fileName) {
    // The library is never unloaded: it runs threads and exit handlers of its own that must not
    // outlive its code, and the process keeps one copy however often it is opened.
    void* handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw DatabaseError(QStringLiteral("InterBase library %1 not found in the path. Please "
                                           "install InterBase to use this functionality")
                                .arg(fileName));
    }
// The first dlerror() clears any older message, so the one read after a null dlsym belongs to this
// lookup. The fallback text is for a symbol that resolves to null without the loader reporting an
// error.
#define LUMBRA_RESOLVE_ENTRY_POINT(entry)                                                          \
    dlerror();                                                                                     \
    entry = reinterpret_cast<decltype(entry)>(dlsym(handle, #entry));                              \
    if (entry == nullptr) {                                                                        \
        const char* reason = dlerror();                                                            \
        throw DatabaseError(reason != nullptr ? QString::fromLocal8Bit(reason)                     \
                                              : QStringLiteral("%1: undefined symbol: %2")         \
                                                    .arg(fileName, QLatin1String(#entry)));        \
    }
    LUMBRA_CLIENT_ENTRY_POINTS(LUMBRA_RESOLVE_ENTRY_POINT)
#undef LUMBRA_RESOLVE_ENTRY_POINT
    fb_cancel_operation =
        reinterpret_cast<decltype(fb_cancel_operation)>(dlsym(handle, "fb_cancel_operation"));
    // A null result is kept, not thrown, so a caller has to test the pointer first, as
    // Database::cancelOperation() does with fb_cancel_operation.
    fb_shutdown_callback =
        reinterpret_cast<decltype(fb_shutdown_callback)>(dlsym(handle, "fb_shutdown_callback"));
}
