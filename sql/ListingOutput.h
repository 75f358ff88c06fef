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
    // Writes `piece`, then `padding` until `width` characters are written.
    virtual void writePadded(const QString& piece, QChar padding, int width) {
        write(piece.size() < width ? piece + QString(width - piece.size(), padding) : piece);
    }
    // Finishes the output: the last buffered text reaches the file, the print document ends.
    virtual void close() = 0;
};
