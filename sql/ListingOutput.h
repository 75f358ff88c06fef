#pragma once

#include <QString>

#include <stdexcept>

// The error kind of the listing: a range error, or a destination that failed to take the text.
class ListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a listing's text goes, piece by piece. A failure throws ListingError.
class ListingOutput {
public:
    virtual ~ListingOutput() = default;
    virtual void write(const QString& piece) = 0;
    // Finishes the output: the last buffered text reaches the file, the print document ends.
    virtual void close() = 0;
};
