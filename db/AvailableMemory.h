#pragma once

#include <QtGlobal>

#include <optional>

// The memory the machine can still give without swapping ("MemAvailable" of /proc/meminfo), in
// bytes; nothing where it does not say.
std::optional<qint64> availableMemory();
