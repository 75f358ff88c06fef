#pragma once

#include <QtGlobal>

#include <optional>

// The memo editor holds a text blob several times over (the decoded text, the document's blocks
// and their layout): about this many bytes of memory per byte of the blob, measured with
// bench/BlobFileBench.cpp.
constexpr double memoBytesPerBlobByte = 12.5;

// The memory the machine can still give without swapping ("MemAvailable" of /proc/meminfo), in
// bytes; nothing where it does not say.
std::optional<qint64> availableMemory();
