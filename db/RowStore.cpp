#include "db/RowStore.h"

#include "db/SqlDescriptor.h"

#include <cstring>

namespace {

constexpr size_t rowStep = 1000;
constexpr size_t arenaBlockSize = 256 * 1024;

} // namespace

RowStore::RowStore(std::vector<int> fixedSizes) {
    const int count = static_cast<int>(fixedSizes.size());
    nullBytes_ = (count + 7) / 8;
    int offset = nullBytes_;
    for (int size : fixedSizes) {
        slots_.push_back({offset, size});
        offset += size > 0 ? size : static_cast<int>(sizeof(VariableRef));
    }
    fixedSize_ = offset;
}

std::vector<int> RowStore::fixedSizes() const {
    std::vector<int> sizes;
    for (const Slot& slot : slots_) {
        sizes.push_back(slot.size);
    }
    return sizes;
}

// Each call packs one row, which the caller then stores: the row is counted in its block here.
char* RowStore::allocate(size_t size) {
    if (packing_ == nullptr || blockUsed_ + size > blockSize_) {
        if (packing_ != nullptr && packing_->rows == 0) {
            allocated_ -= packing_->size;
            blocks_.erase(packing_->bytes.get());
        }
        blockSize_ = std::max(arenaBlockSize, size);
        Block block{std::make_unique<char[]>(blockSize_), blockSize_, 0};
        const char* start = block.bytes.get();
        packing_ = &blocks_.emplace(start, std::move(block)).first->second;
        allocated_ += blockSize_;
        blockUsed_ = 0;
    }
    char* place = packing_->bytes.get() + blockUsed_;
    blockUsed_ += size;
    ++packing_->rows;
    return place;
}

RowStore::Blocks::iterator RowStore::blockOf(const char* row, Blocks::iterator hint) {
    if (hint != blocks_.end() && row >= hint->first && row < hint->first + hint->second.size) {
        return hint;
    }
    auto block = blocks_.upper_bound(row);
    Q_ASSERT(block != blocks_.begin());
    return --block;
}

// The rows' blocks lose them; a block left with none goes, unless rows are packed into it still.
void RowStore::release(std::vector<const char*>::iterator from,
                       std::vector<const char*>::iterator to) {
    auto block = blocks_.end();
    for (auto row = from; row != to; ++row) {
        block = blockOf(*row, block);
        if (--block->second.rows == 0 && &block->second != packing_) {
            allocated_ -= block->second.size;
            block = blocks_.erase(block);
        }
    }
}

void RowStore::reserveIndex() {
    if (rows_.size() < rows_.capacity()) {
        return;
    }
    // Whole steps of 1000 rows; a large store grows by half again so that fetching a million
    // rows copies the index a few dozen times, not a thousand.
    const size_t steps = std::max<size_t>(1, rows_.size() / rowStep / 2);
    rows_.reserve(rows_.capacity() + steps * rowStep);
}

// valueOf(column) gives {isNull, bytes} of one column of the row being packed.
template <typename ValueOf>
const char* RowStore::pack(const ValueOf& valueOf) {
    size_t variable = 0;
    for (int column = 0; column < columnCount(); ++column) {
        if (slots_[column].size == 0) {
            variable += valueOf(column).second.size();
        }
    }
    char* row = allocate(fixedSize_ + variable);
    std::memset(row, 0, fixedSize_);
    size_t tail = fixedSize_;
    for (int column = 0; column < columnCount(); ++column) {
        const auto [isNull, bytes] = valueOf(column);
        const Slot& slot = slots_[column];
        if (isNull) {
            row[column / 8] = static_cast<char>(row[column / 8] | (1 << (column % 8)));
        } else if (slot.size > 0) {
            std::memcpy(row + slot.offset, bytes.data(), std::min<size_t>(slot.size, bytes.size()));
        } else {
            const VariableRef ref{static_cast<quint32>(tail), static_cast<quint32>(bytes.size())};
            std::memcpy(row + slot.offset, &ref, sizeof ref);
            std::memcpy(row + tail, bytes.data(), bytes.size());
            tail += bytes.size();
        }
    }
    return row;
}

void RowStore::append(const SqlDescriptor& columns) {
    reserveIndex();
    rows_.push_back(
        pack([&](int column) { return std::pair(columns.isNull(column), columns.value(column)); }));
}

void RowStore::insert(int row, const RowValues& values) {
    reserveIndex();
    const char* packed = pack([&](int column) {
        const auto& value = values[column];
        return std::pair(!value.has_value(), value ? QByteArrayView(*value) : QByteArrayView());
    });
    rows_.insert(rows_.begin() + row, packed);
}

// The replaced row's bytes stay in the arena until the store is cleared: edits are few next to
// the rows fetched, and the arena never moves a row.
void RowStore::replace(int row, const RowValues& values) {
    release(rows_.begin() + row, rows_.begin() + row + 1);
    rows_[row] = pack([&](int column) {
        const auto& value = values[column];
        return std::pair(!value.has_value(), value ? QByteArrayView(*value) : QByteArrayView());
    });
}

void RowStore::remove(int row) {
    release(rows_.begin() + row, rows_.begin() + row + 1);
    rows_.erase(rows_.begin() + row);
}

void RowStore::clear() {
    rows_.clear();
    rows_.shrink_to_fit();
    blocks_.clear();
    packing_ = nullptr;
    blockUsed_ = blockSize_ = allocated_ = 0;
}

// The head's arena blocks move over whole: no row is copied, and the block the store packs into
// next stays the last one.
void RowStore::prepend(RowStore& head) {
    Q_ASSERT(head.slots_.size() == slots_.size());
    rows_.insert(rows_.begin(), head.rows_.begin(), head.rows_.end());
    blocks_.merge(head.blocks_);
    allocated_ += head.allocated_;
    head.rows_.clear();
    head.blocks_.clear();
    head.packing_ = nullptr;
    head.blockUsed_ = head.blockSize_ = head.allocated_ = 0;
}

void RowStore::dropFront(int count) {
    release(rows_.begin(), rows_.begin() + count);
    rows_.erase(rows_.begin(), rows_.begin() + count);
}

void RowStore::dropBack(int count) {
    release(rows_.end() - count, rows_.end());
    rows_.erase(rows_.end() - count, rows_.end());
}

bool RowStore::isNull(int row, int column) const {
    Q_ASSERT(row >= 0 && row < size() && column >= 0 && column < columnCount());
    return (rows_[row][column / 8] >> (column % 8)) & 1;
}

QByteArrayView RowStore::value(int row, int column) const {
    Q_ASSERT(row >= 0 && row < size() && column >= 0 && column < columnCount());
    const char* data = rows_[row];
    const Slot& slot = slots_[column];
    if (slot.size > 0) {
        return QByteArrayView(data + slot.offset, slot.size);
    }
    VariableRef ref;
    std::memcpy(&ref, data + slot.offset, sizeof ref);
    return QByteArrayView(data + ref.offset, ref.length);
}

RowValues RowStore::values(int row) const {
    RowValues values(columnCount());
    for (int column = 0; column < columnCount(); ++column) {
        if (!isNull(row, column)) {
            values[column] = value(row, column).toByteArray();
        }
    }
    return values;
}

size_t RowStore::memoryUsed() const {
    return allocated_ + rows_.capacity() * sizeof(const char*);
}
