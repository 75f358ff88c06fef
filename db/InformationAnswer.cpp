/*
 * Splits an information answer into items once, in the constructor; lookups then search the copied
 * values and no longer need the caller's buffer.
 */
#include "db/InformationAnswer.h"

#include <ibase.h>

namespace {

quint64 littleEndian(QByteArrayView bytes) {
    quint64 value = 0;
    // Starts at the highest byte, so the bytes 2C 01 give 1 * 256 + 44 = 300. An empty value gives
    // 0, and bytes past the eighth are ignored.
    for (qsizetype i = std::min<qsizetype>(bytes.size(), 8) - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

} // namespace

qint64 InformationAnswer::Item::integer() const {
    return static_cast<qint64>(littleEndian(value));
}

InformationAnswer::InformationAnswer(QByteArrayView buffer) {
    qsizetype at = 0;
    while (at < buffer.size() && buffer[at] != isc_info_end) {
        // Code and length take three bytes, so fewer left means a cut answer. Items read before
        // that stay.
        if (buffer[at] == isc_info_truncated || at + 3 > buffer.size()) {
            truncated_ = true;
            return;
        }
        const auto length = static_cast<qsizetype>(littleEndian(buffer.sliced(at + 1, 2)));
        if (at + 3 + length > buffer.size()) {
            truncated_ = true;
            return;
        }
        items_.push_back({buffer[at], buffer.sliced(at + 3, length).toByteArray()});
        at += 3 + length;
    }
}

std::optional<InformationAnswer::Item> InformationAnswer::find(char code) const {
    for (const Item& item : items_) {
        if (item.code == code) {
            return item;
        }
    }
    return std::nullopt;
}
