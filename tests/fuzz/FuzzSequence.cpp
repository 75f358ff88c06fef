#include "FuzzSequence.h"

#include <random>

namespace {

// Large enough that refreshing, fetching and searching the whole table pass three reports of
// progress (one per thousand rows).
constexpr int fillerRows = 2500;

} // namespace

Sequence sequenceFor(unsigned seed, int length) {
    std::mt19937 random(seed);
    const auto pick = [&](int count) { return static_cast<int>(random() % count); };
    const auto word = [&] {
        QString text;
        const int size = 1 + pick(5);
        for (int i = 0; i < size; ++i) {
            text += QChar(u"abcłóżXY"[pick(8)]);
        }
        return text;
    };
    Sequence sequence;
    sequence.filler = pick(3) == 0 ? fillerRows : 0;
    int nextId = 10;
    for (int i = 0; i < length; ++i) {
        Step step{static_cast<Kind>(pick(kindCount)), pick(2), pick(1 << 16), word(), 0, -1};
        if (step.kind == Kind::Insert) {
            step.id = nextId++;
        } else if (step.kind == Kind::OutsideInsert) {
            step.id = 1000 + i;
        } else if (step.kind == Kind::Refresh || step.kind == Kind::Last ||
                   step.kind == Kind::Search) {
            step.stop = pick(2) == 0 ? pick(4) : -1;
        }
        sequence.steps.push_back(step);
    }
    return sequence;
}

QString describe(const Step& step) {
    static const char* const names[] = {
        "edit",     "edit+Down", "insert", "delete", "refresh",  "memo", "outside insert", "last",
        "PageDown", "sort",      "search", "commit", "rollback", "undo", "SQL update",
    };
    QString text = QStringLiteral("%1 w%2 r%3 '%4' id%5")
                       .arg(QString::fromLatin1(names[static_cast<int>(step.kind)]))
                       .arg(step.window)
                       .arg(step.row)
                       .arg(step.text)
                       .arg(step.id);
    if (step.stop >= 0) {
        text += QStringLiteral(" stop after %1 looks").arg(step.stop);
    }
    return text;
}
