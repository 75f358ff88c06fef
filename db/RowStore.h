#pragma once

#include <QByteArrayView>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class SqlDescriptor;

// One row's values while it is being edited or built: raw bytes per column, nothing for NULL.
using RowValues = std::vector<std::optional<QByteArray>>;

// The fetched rows of a dataset, each packed into one block of a shared arena:
//
//   [null flags, one bit per column][fixed slots][variable bytes]
//
// A column of fixed size (numbers, dates, CHAR, blob identifiers) has its bytes in its slot; a
// VARCHAR's slot holds the offset and length of its bytes in the variable part, so a short value
// takes only its own length. Reading a value is constant time; nothing is decoded until a cell is
// shown. The row index grows in whole steps of 1000 rows.
class RowStore {
public:
    // `fixedSizes` has one entry per column: its byte size, or 0 for a variable-length column.
    explicit RowStore(std::vector<int> fixedSizes);
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    int size() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return static_cast<int>(slots_.size()); }
    // What the store was made with: each column's byte size, 0 for a variable-length one.
    std::vector<int> fixedSizes() const;

    // Appends the row that the last fetch put into `columns`.
    void append(const SqlDescriptor& columns);
    void insert(int row, const RowValues& values);
    void replace(int row, const RowValues& values);
    void remove(int row);
    void clear();
    // Puts the rows of `head`, a store of the same columns, before the first row; `head` is left
    // empty.
    void prepend(RowStore& head);
    // Forgets the first or the last `count` rows, giving back the memory no other row shares.
    void dropFront(int count);
    void dropBack(int count);

    bool isNull(int row, int column) const;
    QByteArrayView value(int row, int column) const;
    RowValues values(int row) const;

    // Bytes the store holds for its rows, index included.
    size_t memoryUsed() const;

private:
    struct Slot {
        int offset;
        int size; // 0: variable length
    };
    struct VariableRef {
        quint32 offset;
        quint32 length;
    };
    // An arena block and how many rows live in it: a block no row lives in any more is given
    // back, unless rows are still packed into it.
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t rows = 0;
    };
    using Blocks = std::map<const char*, Block>;

    template <typename ValueOf>
    const char* pack(const ValueOf& valueOf);
    char* allocate(size_t size);
    void reserveIndex();
    // The block a row lives in; `hint` is tried first, as neighbouring rows share a block.
    Blocks::iterator blockOf(const char* row, Blocks::iterator hint);
    void release(std::vector<const char*>::iterator from, std::vector<const char*>::iterator to);

    std::vector<Slot> slots_;
    int nullBytes_ = 0;
    int fixedSize_ = 0;
    std::vector<const char*> rows_;
    Blocks blocks_;
    Block* packing_ = nullptr;
    size_t blockUsed_ = 0;
    size_t blockSize_ = 0;
    size_t allocated_ = 0;
};
