/*
 * Manages the memory behind an XSQLDA in two ways. For result columns, allocateBuffer() points
 * every described variable into one block, and isNull(), value() and integer() read the fetched
 * row from there. For parameters, the bind methods keep each value's bytes in bound_ and its NULL
 * flag in indicators_, and the descriptor holds pointers into both. Those pointers last only while
 * the two vectors keep their size, so resize() empties them and a new describe call must follow.
 */
#include "db/SqlDescriptor.h"

#include "db/DatabaseError.h"

#include <cstring>
#include <new>

namespace {

// Uses calloc because Free releases with std::free, and because zeroed memory makes count() 0
// until a statement is described.
XSQLDA* allocate(short capacity) {
    auto* descriptor = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (descriptor == nullptr) {
        throw std::bad_alloc();
    }
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = capacity;
    return descriptor;
}

// The lowest bit of sqltype only says "may be NULL", so it is masked off. A VARCHAR's sqllen
// leaves out the two-byte length word before its characters: with sqllen 10 it takes 12 bytes.
int dataSize(const XSQLVAR& var) {
    return (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
}

} // namespace

SqlDescriptor::SqlDescriptor(short capacity) : descriptor_(allocate(capacity)) {}

void SqlDescriptor::resize() {
    // The argument is evaluated before reset() frees the old descriptor, so its sqld can still be
    // read here.
    descriptor_.reset(allocate(descriptor_->sqld));
    bound_.clear();
    indicators_.clear();
}

// Sizes both vectors for all parameters at once: growing them one by one could move the indicators
// and leave earlier sqlind pointers dangling.
void SqlDescriptor::prepareBinding() {
    if (static_cast<int>(bound_.size()) != count()) {
        bound_.assign(count(), QByteArray());
        indicators_.assign(count(), 0);
    }
}

void SqlDescriptor::bindNull(int index) {
    prepareBinding();
    XSQLVAR& var = descriptor_->sqlvar[index];
    // The client library may read the value's bytes even when the indicator says NULL.
    bound_[index] = QByteArray(dataSize(var), '\0');
    var.sqltype = static_cast<short>(var.sqltype | 1);
    var.sqldata = bound_[index].data();
    indicators_[index] = -1;
    var.sqlind = &indicators_[index];
}

void SqlDescriptor::bind(int index, short sqlType, short subType, short scale, QByteArrayView raw) {
    // A parameter's length is a 16-bit count: a longer value would go cut, without a word.
    constexpr qsizetype longest = 32765;
    if (raw.size() > longest) {
        throw DatabaseError(QStringLiteral("Wartość ma %1 bajtów, a parametr mieści najwyżej %2.")
                                .arg(raw.size())
                                .arg(longest));
    }
    prepareBinding();
    XSQLVAR& var = descriptor_->sqlvar[index];
    QByteArray& data = bound_[index];
    if (sqlType == SQL_VARYING) {
        const auto length = static_cast<short>(raw.size());
        data = QByteArray(reinterpret_cast<const char*>(&length), sizeof length);
        data.append(raw);
    } else {
        data = raw.toByteArray();
    }
    var.sqltype = static_cast<short>(sqlType | 1);
    var.sqlsubtype = subType;
    var.sqlscale = scale;
    var.sqllen = static_cast<short>(raw.size());
    // Taken only after the bytes are in place, since assigning or appending may move them.
    var.sqldata = data.data();
    indicators_[index] = 0;
    var.sqlind = &indicators_[index];
}

void SqlDescriptor::bindText(int index, QByteArrayView bytes) {
    const XSQLVAR& var = descriptor_->sqlvar[index];
    const bool isText = (var.sqltype & ~1) == SQL_TEXT || (var.sqltype & ~1) == SQL_VARYING;
    bind(index, SQL_VARYING, isText ? var.sqlsubtype : 0, 0, bytes);
}

void SqlDescriptor::allocateBuffer() {
    constexpr size_t alignment = alignof(std::max_align_t);
    const auto align = [](size_t offset, size_t to) { return (offset + to - 1) / to * to; };
    size_t size = 0;
    for (int i = 0; i < count(); ++i) {
        // Must pad just as the second loop does. With 16-byte alignment, an INTEGER and a SMALLINT
        // lie at 0 and 16, their indicators at 4 and 18, and the size is 20.
        size = align(size, alignment) + dataSize(descriptor_->sqlvar[i]);
        size = align(size, alignof(short)) + sizeof(short);
    }
    buffer_ = std::make_unique<std::byte[]>(size);
    size_t offset = 0;
    for (int i = 0; i < count(); ++i) {
        XSQLVAR& var = descriptor_->sqlvar[i];
        offset = align(offset, alignment);
        var.sqldata = reinterpret_cast<ISC_SCHAR*>(buffer_.get() + offset);
        offset = align(offset + dataSize(var), alignof(short));
        var.sqlind = reinterpret_cast<ISC_SHORT*>(buffer_.get() + offset);
        offset += sizeof(short);
    }
}

bool SqlDescriptor::isNull(int index) const {
    const XSQLVAR& var = (*this)[index];
    return (var.sqltype & 1) != 0 && *var.sqlind == -1;
}

QByteArrayView SqlDescriptor::value(int index) const {
    const XSQLVAR& var = (*this)[index];
    if ((var.sqltype & ~1) == SQL_VARYING) {
        short length;
        std::memcpy(&length, var.sqldata, sizeof length);
        return QByteArrayView(var.sqldata + 2, length);
    }
    return QByteArrayView(var.sqldata, var.sqllen);
}

// Returns the stored integer without applying sqlscale: 12.34 in a column of scale -2 gives 1234.
qint64 SqlDescriptor::integer(int index) const {
    const XSQLVAR& var = (*this)[index];
    switch (var.sqltype & ~1) {
    case SQL_SHORT:
        return *reinterpret_cast<const ISC_SHORT*>(var.sqldata);
    case SQL_LONG:
        return *reinterpret_cast<const ISC_LONG*>(var.sqldata);
    case SQL_INT64:
        return *reinterpret_cast<const ISC_INT64*>(var.sqldata);
    default:
        throw std::logic_error("not an integer column");
    }
}
