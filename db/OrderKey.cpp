#include "db/OrderKey.h"

namespace {

// A piece of the condition with the key parts its markers take, left to right. An empty text is
// a condition no row meets.
struct Piece {
    QString sql;
    std::vector<int> parameters;

    bool never() const { return sql.isEmpty(); }
};

Piece joined(const Piece& left, const QString& operation, const Piece& right) {
    Piece piece{left.sql + operation + right.sql, left.parameters};
    piece.parameters.insert(piece.parameters.end(), right.parameters.begin(),
                            right.parameters.end());
    return piece;
}

// One column against the key's value. Each piece is TRUE or FALSE where it decides (never
// UNKNOWN), and no piece is negated, so an UNKNOWN elsewhere only ever keeps a row out.
struct ColumnTerms {
    Piece before;
    Piece after;
    Piece equal;
};

ColumnTerms termsOf(const OrderKeyPart& part, int index, const QString& column) {
    const Piece isNull{column + QStringLiteral(" IS NULL"), {}};
    const Piece notNull{column + QStringLiteral(" IS NOT NULL"), {}};
    if (!part.value) {
        // NULL is first when ascending, last when descending.
        return part.descending ? ColumnTerms{notNull, {}, isNull}
                               : ColumnTerms{{}, notNull, isNull};
    }
    const Piece less{column + QStringLiteral(" < ?"), {index}};
    const Piece greater{column + QStringLiteral(" > ?"), {index}};
    const Piece equal{column + QStringLiteral(" = ?"), {index}};
    Piece lessOrNull = joined(less, QStringLiteral(" OR "), isNull);
    lessOrNull.sql = QStringLiteral("(") + lessOrNull.sql + QStringLiteral(")");
    return part.descending ? ColumnTerms{greater, lessOrNull, equal}
                           : ColumnTerms{lessOrNull, greater, equal};
}

// The rows past (or before) the key on the columns from `index` on, given values equal to the
// key's on the columns before it; going onward, the key's own row is kept.
Piece condition(const OrderKey& key, size_t index, bool before,
                const std::function<QString(const QString&)>& quote) {
    const ColumnTerms terms =
        termsOf(key[index], static_cast<int>(index), quote(key[index].column));
    const Piece strict = before ? terms.before : terms.after;
    Piece alongside;
    if (index + 1 == key.size()) {
        if (!before) {
            alongside = terms.equal;
        }
    } else {
        Piece rest = condition(key, index + 1, before, quote);
        if (!rest.never()) {
            rest.sql = QStringLiteral("(") + rest.sql + QStringLiteral(")");
            alongside = joined(terms.equal, QStringLiteral(" AND "), rest);
        }
    }
    if (strict.never()) {
        return alongside;
    }
    if (alongside.never()) {
        return strict;
    }
    return joined(strict, QStringLiteral(" OR "), alongside);
}

} // namespace

KeyCondition keyCondition(const OrderKey& key, bool before,
                          const std::function<QString(const QString&)>& quote) {
    Piece piece = key.empty() ? Piece{} : condition(key, 0, before, quote);
    if (piece.never()) {
        return {QStringLiteral("1 = 0"), {}};
    }
    // Onward from a value of an ascending first column, a bound of its own lets the server start
    // its walk of an index there instead of at the first row.
    const OrderKeyPart& first = key.front();
    if (!before && !first.descending && first.value) {
        const Piece bound{quote(first.column) + QStringLiteral(" >= ?"), {0}};
        piece.sql = QStringLiteral("(") + piece.sql + QStringLiteral(")");
        piece = joined(bound, QStringLiteral(" AND "), piece);
    }
    return {piece.sql, piece.parameters};
}
