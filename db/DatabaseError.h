#pragma once

#include <QString>

#include <ibase.h>

#include <stdexcept>
#include <vector>

class ClientLibrary;
class TextCodec;

// The one error kind of the data layer. Its message is the server's or the client library's text
// unchanged, or one of the layer's own fixed texts; the codes let callers tell errors apart.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int sqlCode = 0,
                           std::vector<ISC_STATUS> engineCodes = {});

    // The error a failed call left in a status vector: every line the client library gives
    // for it, joined with line breaks. Where the client library works in UTF-8 (`utf8`), a line
    // that is valid UTF-8 is read so (its own texts, file names); every other line is read in
    // `codec` (texts a connection stored in its own code page, such as an exception's message).
    static DatabaseError fromStatus(const ClientLibrary& library, const ISC_STATUS* status,
                                    const TextCodec& codec, bool utf8 = false);

    QString message() const { return message_; }
    int sqlCode() const { return sqlCode_; }
    const std::vector<ISC_STATUS>& engineCodes() const { return engineCodes_; }
    bool hasEngineCode(ISC_STATUS code) const;
    // The network, the server or an administrator ended the connection this error came from:
    // its transactions, and every change waiting in them, are gone.
    bool isConnectionLost() const;

private:
    QString message_;
    int sqlCode_;
    std::vector<ISC_STATUS> engineCodes_;
};

// Throws the error in the status vector, if the call that filled it failed.
void checkStatus(const ClientLibrary& library, const ISC_STATUS* status, const TextCodec& codec,
                 bool utf8 = false);
