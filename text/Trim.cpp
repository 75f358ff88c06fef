/*
 * Narrows a range from both ends, then cuts it out once.
 */
#include "text/Trim.h"

QString trimmedAtBlank(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20) {
        ++begin;
    }
    // Blank-only text arrives with begin == end, giving an empty result.
    while (end > begin && text.at(end - 1).unicode() <= 0x20) {
        --end;
    }
    return text.mid(begin, end - begin);
}
