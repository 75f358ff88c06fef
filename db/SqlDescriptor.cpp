#include "db/SqlDescriptor.h"

#include <cstring>
#include <new>

namespace {

XSQLDA* allocate(short capacity) {
    auto* descriptor = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(capacity)));
    if (descriptor == nullptr) {
        throw std::bad_alloc();
    }
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = capacity;
    return descriptor;
}

int dataSize(const XSQLVAR& var) {
    return (var.sqltype & ~1) == SQL_VARYING ? var.sqllen + 2 : var.sqllen;
}

} // namespace

SqlDescriptor::SqlDescriptor(short capacity) : descriptor_(allocate(capacity)) {}

void SqlDescriptor::resize() {
    descriptor_.reset(allocate(descriptor_->sqld));
}

void SqlDescriptor::allocateBuffer() {
    constexpr size_t alignment = alignof(std::max_align_t);
    const auto align = [](size_t offset, size_t to) { return (offset + to - 1) / to * to; };
    size_t size = 0;
    for (int i = 0; i < count(); ++i) {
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

QByteArrayView SqlDescriptor::text(int index) const {
    const XSQLVAR& var = (*this)[index];
    if ((var.sqltype & ~1) == SQL_VARYING) {
        short length;
        std::memcpy(&length, var.sqldata, sizeof length);
        return QByteArrayView(var.sqldata + 2, length);
    }
    return QByteArrayView(var.sqldata, var.sqllen);
}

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
