#include "db/RowMemoryBudget.h"

#include "db/AvailableMemory.h"

#include <algorithm>
#include <optional>

namespace {

constexpr size_t largestDefault = size_t{1} << 30;
size_t chosen = 0;

} // namespace

size_t RowMemoryBudget::defaultBytes() {
    // Measured once: the memory available changes as the rows come, and the budget must not.
    static const size_t bytes = [] {
        const std::optional<qint64> available = availableMemory();
        return available ? std::min(largestDefault, static_cast<size_t>(*available / 4))
                         : largestDefault;
    }();
    return bytes;
}

size_t RowMemoryBudget::bytes() {
    return chosen != 0 ? chosen : defaultBytes();
}

void RowMemoryBudget::setBytes(size_t bytes) {
    chosen = bytes;
}
