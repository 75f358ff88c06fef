/*
 * Decides from a statement's text whether its rows can be edited, and builds the two statements
 * that fetch them with their row identifier. The text is first flattened into the tokens outside
 * parentheses, so a subquery's own clauses are never taken for the statement's. One pass over the
 * tokens then refuses what breaks the link between a row shown and a row stored, and the table
 * clause must hold a single name with at most an alias. Only after the last refusal are the
 * result's other fields filled, with slices of the original text.
 */
#include "db/EditableSelect.h"

#include "db/Identifier.h"
#include "db/SqlCharacters.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace {

// A word, a quoted name or a character of the statement outside parentheses.
struct Token {
    // Upper case for a plain word, quotes included for a quoted name, and a lone apostrophe
    // standing for any string.
    QString text;
    // Offsets into the original statement, the end exclusive. The new statements are cut by them,
    // so the user's own spelling and comments survive the upper-casing of the token text.
    qsizetype start;
    qsizetype end;
    bool quoted = false;
    // A word followed by "(": a function, not a keyword.
    bool called = false;

    // A quoted name never matches a keyword, so a column named "FROM" does not start the table
    // clause.
    bool is(const char* word) const { return !quoted && text == QLatin1String(word); }
    bool isName() const { return quoted || (!text.isEmpty() && text.at(0).isLetter()); }
};

std::vector<Token> topLevelTokens(const QString& sql) {
    std::vector<Token> tokens;
    int depth = 0;
    for (qsizetype i = 0; i < sql.size();) {
        if (const std::optional<LiteralEnd> literal = literalAt(sql, i)) {
            if (depth == 0 && literal->quotedName) {
                // Quotes stay on the name: isName() goes by the flag, storedName() strips them
                // later, and the one-row statement needs them as written.
                tokens.push_back({sql.sliced(i, literal->end - i), i, literal->end, true});
            } else if (depth == 0 && !sql.at(i).isSpace() && sql.at(i) != QLatin1Char('-') &&
                       sql.at(i) != QLatin1Char('/')) {
                // A string: only its place matters.
                tokens.push_back({QStringLiteral("'"), i, literal->end});
            }
            // Jumps over the whole literal, so parentheses and keywords inside strings and
            // comments change neither the depth nor the tokens.
            i = literal->end;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char('(')) {
            // Marks the word before the parenthesis as called when only white space lies between:
            // both COUNT(*) and COUNT (*) do.
            if (depth == 0 && !tokens.empty() && tokens.back().end <= i) {
                bool adjacent = true;
                for (qsizetype j = tokens.back().end; j < i; ++j) {
                    adjacent = adjacent && sql.at(j).isSpace();
                }
                tokens.back().called = adjacent;
            }
            // The opening parenthesis itself stays as a token while its contents go. That makes
            // FROM (SELECT ...) fail the table name test and keeps a parenthesised item from
            // passing as a plain column.
            if (depth == 0) {
                tokens.push_back({QStringLiteral("("), i, i + 1});
            }
            ++depth;
            ++i;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++i;
        } else if (isNameCharacter(c)) {
            const qsizetype start = i;
            while (i < sql.size() && isNameCharacter(sql.at(i))) {
                ++i;
            }
            if (depth == 0) {
                tokens.push_back({sql.sliced(start, i - start).toUpper(), start, i});
            }
        } else {
            if (depth == 0 && !c.isSpace()) {
                tokens.push_back({QString(c), i, i + 1});
            }
            ++i;
        }
    }
    return tokens;
}

bool isOneOf(const Token& token, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (token.is(word)) {
            return true;
        }
    }
    return false;
}

// Words that end the FROM clause's table and its alias.
bool endsTableClause(const Token& token) {
    // All of these would pass isName() and be read as an alias otherwise: in FROM EMP WHERE, the
    // table would be called WHERE.
    return isOneOf(token, {"WHERE", "ORDER", "GROUP", "HAVING", "PLAN", "UNION", "ROWS", "OFFSET",
                           "FETCH", "FOR", "WITH", "WINDOW", "JOIN", "LEFT", "RIGHT", "FULL",
                           "INNER", "CROSS", "NATURAL"}) ||
           token.text == QLatin1String(",") || token.text == QLatin1String(";");
}

// An item of the select list, from its first token to one before its last.
EditableSelect::Item itemOf(const std::vector<Token>& tokens, size_t first, size_t end) {
    using Item = EditableSelect::Item;
    // Null at the item's end, so looking ahead never runs into the next item or the FROM clause.
    const auto at = [&](size_t i) -> const Token* { return i < end ? &tokens[i] : nullptr; };
    const auto isDot = [&](size_t i) { return at(i) && at(i)->text == QLatin1String("."); };
    const auto isStar = [&](size_t i) { return at(i) && at(i)->text == QLatin1String("*"); };
    const auto isPlainName = [&](size_t i) { return at(i) && at(i)->isName() && !at(i)->called; };
    if (isStar(first) && end == first + 1) {
        return Item::AllColumns;
    }
    if (isPlainName(first) && isDot(first + 1) && isStar(first + 2) && end == first + 3) {
        return Item::AllColumns;
    }
    size_t next = first;
    // A column is a name, optionally qualified, then an optional alias with or without AS. T.NAME
    // AS N uses up all its tokens and is a Column; A + B stops at the plus sign, short of the end,
    // and is an Expression. An empty item ends here too.
    if (!isPlainName(next)) {
        return Item::Expression;
    }
    ++next;
    if (isDot(next)) {
        if (!isPlainName(next + 1)) {
            return Item::Expression;
        }
        next += 2;
    }
    if (at(next) && at(next)->is("AS")) {
        ++next;
    }
    if (isPlainName(next)) {
        ++next;
    }
    return next == end ? Item::Column : Item::Expression;
}

QString storedName(const Token& token, unsigned short dialect) {
    if (token.quoted) {
        return token.text.mid(1, token.text.size() - 2)
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return catalogueName(token.text, dialect);
}

} // namespace

EditableSelect readEditableSelect(const QString& sql, unsigned short dialect) {
    EditableSelect select;
    const std::vector<Token> tokens = topLevelTokens(sql);
    const auto refuse = [&](const QString& reason) {
        select.readOnlyReason = reason;
        return select;
    };
    if (tokens.empty() || !tokens[0].is("SELECT")) {
        return refuse(QStringLiteral("to nie jest zapytanie SELECT z jednej tablicy"));
    }
    // Zero can mean "not found yet" because token 0 is SELECT.
    size_t from = 0;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (from == 0) {
            // Values that reading the row again would not give again.
            if (token.is("OVER") || (token.called && token.is("GEN_ID")) ||
                (token.is("NEXT") && i + 1 < tokens.size() && tokens[i + 1].is("VALUE"))) {
                return refuse(QStringLiteral("funkcja okna lub generator"));
            }
            // These words limit or merge rows only right after SELECT; further on they may be
            // column names, hence the test on the position.
            if (i == 1 && isOneOf(token, {"FIRST", "SKIP"})) {
                return refuse(QStringLiteral("FIRST/SKIP/ROWS"));
            }
            if (i == 1 && token.is("DISTINCT")) {
                return refuse(QStringLiteral("DISTINCT"));
            }
            // Only a call counts, so a column named MAX or LIST does not make the select
            // read-only.
            if (token.called && isOneOf(token, {"COUNT", "SUM", "AVG", "MIN", "MAX", "LIST"})) {
                return refuse(QStringLiteral("funkcja agregująca"));
            }
            if (token.is("FROM")) {
                from = i;
            }
            continue;
        }
        if (isOneOf(token, {"GROUP", "HAVING"})) {
            return refuse(QStringLiteral("grupowanie"));
        }
        if (isOneOf(token, {"UNION", "INTERSECT", "EXCEPT"})) {
            return refuse(QStringLiteral("UNION"));
        }
        if (isOneOf(token, {"ROWS", "OFFSET", "FETCH"})) {
            return refuse(QStringLiteral("FIRST/SKIP/ROWS"));
        }
        const Token* following = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        if ((token.is("FOR") && following && following->is("UPDATE")) ||
            (token.is("WITH") && following && following->is("LOCK"))) {
            return refuse(QStringLiteral("FOR UPDATE lub WITH LOCK"));
        }
        if (token.is("WINDOW")) {
            return refuse(QStringLiteral("WINDOW"));
        }
    }
    // FROM must be followed by a plain name: a subquery starts with a parenthesis, and a procedure
    // with arguments is marked as called.
    if (from == 0 || from + 1 >= tokens.size() || !tokens[from + 1].isName() ||
        tokens[from + 1].called) {
        return refuse(QStringLiteral("to nie jest zapytanie SELECT z jednej tablicy"));
    }
    const Token& table = tokens[from + 1];
    size_t next = from + 2;
    // The name that qualifies columns in the new statements. Once a table has an alias, SQL wants
    // the alias: FROM EMP E gives E.RDB$DB_KEY.
    QString reference = table.text;
    if (next < tokens.size() && tokens[next].is("AS")) {
        ++next;
    }
    if (next < tokens.size() && tokens[next].isName() && !endsTableClause(tokens[next])) {
        reference = tokens[next].text;
        ++next;
    }
    // The table clause ends at WHERE, ORDER BY, PLAN or the end; anything else joins tables.
    if (next < tokens.size() &&
        !(isOneOf(tokens[next], {"WHERE", "ORDER", "PLAN"}) || tokens[next].text == ";")) {
        return refuse(QStringLiteral("złączenie tabel"));
    }
    select.table = storedName(table, dialect);
    size_t itemStart = 1;
    // Runs up to and including FROM, which closes the last item as a comma closes the others.
    // SELECT A, B FROM T gives token ranges 1 to 2 and 3 to 4, ends exclusive. Commas within
    // parentheses are not tokens, so they split nothing.
    for (size_t i = 1; i <= from; ++i) {
        if (i == from || tokens[i].text == QLatin1String(",")) {
            select.items.push_back(itemOf(tokens, itemStart, i));
            itemStart = i + 1;
        }
    }
    const QString key = reference + QStringLiteral(".RDB$DB_KEY AS LUMBRA_DB_KEY");
    QString list = sql.sliced(tokens[0].end, tokens[from].start - tokens[0].end);
    // "*" with another column after it is no select list; the table's columns are the same.
    if (list.trimmed() == QLatin1String("*")) {
        list = QLatin1Char(' ') + reference + QStringLiteral(".* ");
    }
    // Everything from FROM on is kept, with its condition and order. SELECT NAME FROM EMP WHERE ID
    // = 1 becomes SELECT NAME , EMP.RDB$DB_KEY AS LUMBRA_DB_KEY, a new line, then FROM EMP WHERE
    // ID = 1.
    select.withRowIdentifier = QStringLiteral("SELECT") + list + QStringLiteral(", ") + key +
                               QLatin1Char('\n') + sql.sliced(tokens[from].start);
    // The table and its alias alone: no comment or other text of the statement between them
    // and the condition on the row identifier.
    const QString alias = reference == table.text ? QString() : QLatin1Char(' ') + reference;
    // The original condition is left out, and with it any parameters it had; the row identifier
    // alone finds the row.
    select.oneRow = QStringLiteral("SELECT") + list + QStringLiteral(", ") + key +
                    QStringLiteral("\nFROM ") + table.text + alias + QStringLiteral("\nWHERE ") +
                    reference + QStringLiteral(".RDB$DB_KEY = ?");
    return select;
}
