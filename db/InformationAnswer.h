#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <vector>

// The answer of one of the client library's information calls (about a database, a statement
// or a blob): clumps of an item's code, a two-byte little-endian length and that many bytes,
// ended by isc_info_end. A clump that would run past the buffer ends the answer as the server's
// isc_info_truncated does, so no length the server sends makes a read go beyond the buffer.
class InformationAnswer {
public:
    struct Item {
        char code = 0;
        QByteArray value;
        // The value as an unsigned little-endian integer of up to eight bytes.
        qint64 integer() const;
        // A value that is itself a list of clumps (the rows a statement changed, by kind).
        InformationAnswer items() const { return InformationAnswer(value); }
    };

    explicit InformationAnswer(QByteArrayView buffer);

    // The items in order, up to the end mark.
    const std::vector<Item>& items() const { return items_; }
    // The first item with `code`.
    std::optional<Item> find(char code) const;
    // The answer did not fit its buffer.
    bool truncated() const { return truncated_; }

private:
    std::vector<Item> items_;
    bool truncated_ = false;
};
