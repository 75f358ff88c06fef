#pragma once

#include "sql/ListingOutput.h"
#include "text/TextCodec.h"

#include <QFile>

#include <memory>

// A listing file: 8-bit text in the system's code page without a mark, each piece converted on
// its own ("?" for what the code page lacks), written through a buffer so that a large listing
// makes few system calls. Other programs may read the file while it is written.
class FileListingOutput : public ListingOutput {
public:
    // Nothing when the file cannot be created or emptied.
    static std::unique_ptr<FileListingOutput> create(const QString& path, TextCodec codec);

    void write(const QString& piece) override;
    void writePadded(const QString& piece, QChar padding, int width) override;
    void close() override;

private:
    FileListingOutput(const QString& path, TextCodec codec);
    void flush();

    QFile file_;
    TextCodec codec_;
    QByteArray buffer_;
};
