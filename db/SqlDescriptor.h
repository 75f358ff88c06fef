#pragma once

#include <ibase.h>

#include <QByteArray>
#include <QByteArrayView>

#include <cstdlib>
#include <memory>
#include <vector>

// An XSQLDA with room for its variables and, for the columns of a result, one buffer that holds
// every column's data and null indicator side by side, so that a fetched row is one block.
class SqlDescriptor {
public:
    explicit SqlDescriptor(short capacity = 1);

    XSQLDA* get() { return descriptor_.get(); }
    // The number of variables the statement described.
    int count() const { return descriptor_->sqld; }
    // True when the statement has more variables than there is room for.
    bool needsResize() const { return descriptor_->sqld > descriptor_->sqln; }
    // Makes room for as many variables as the statement described; they must be described again.
    void resize();

    const XSQLVAR& operator[](int index) const { return descriptor_->sqlvar[index]; }
    // Points every variable at its place in one buffer sized for the described types.
    void allocateBuffer();

    bool isNull(int index) const;
    // The column's raw bytes: a VARCHAR's without its length word, any other type's whole.
    QByteArrayView value(int index) const;
    // The column's value as an integer, for SMALLINT, INTEGER and BIGINT.
    qint64 integer(int index) const;

    // Input parameters keep their bound values here until the statement runs.
    void bindNull(int index);
    // Binds raw bytes as a value of the given type (for VARCHAR without its length word).
    void bind(int index, short sqlType, short subType, short scale, QByteArrayView raw);
    // Binds text bytes, in the parameter's own character set.
    void bindText(int index, QByteArrayView bytes);

private:
    void prepareBinding();

    struct Free {
        void operator()(XSQLDA* descriptor) const { std::free(descriptor); }
    };
    std::unique_ptr<XSQLDA, Free> descriptor_;
    std::unique_ptr<std::byte[]> buffer_;
    std::vector<QByteArray> bound_;
    std::vector<short> indicators_;
};
