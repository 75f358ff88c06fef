#pragma once

#include "db/DatabaseError.h"

#include <functional>

// Long work of the data layer (fetching many rows, walking them, reading or writing a large
// blob) tells how far it got through a progress callback: rows or bytes done so far. The
// callback may stop the work by throwing WorkCancelled.
using ProgressCallback = std::function<void(qint64 done)>;

class WorkCancelled : public DatabaseError {
public:
    WorkCancelled() : DatabaseError(QStringLiteral("Operation cancelled at user's request")) {}
};
