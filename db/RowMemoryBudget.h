#pragma once

#include <cstddef>

// How much memory the fetched rows of all open datasets may take together. Past it, a dataset
// lets go of its rows far from the current one and reads them again when the user comes back.
namespace RowMemoryBudget {

// A quarter of the memory the machine has available, at most 1 GiB.
size_t defaultBytes();
// The budget in force: the one set, or the default.
size_t bytes();
// 0 restores the default.
void setBytes(size_t bytes);

} // namespace RowMemoryBudget
