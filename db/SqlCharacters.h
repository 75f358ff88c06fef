#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// What a character is to Firebird's SQL text, for the readers of statements and scripts.

// A character of an unquoted name (or a parameter's name): a letter, a digit, "_" or "$".
bool isNameCharacter(QChar c);
// The character that ends a q-string opened with `open`: q'{...}', q'(...)', q'!...!'.
QChar qStringClosing(QChar open);

// Where a literal or comment that starts at `i` ends (one past its last character, or the end
// of the text when it is left open): a string or quoted name with its doubled quotes, a q-string,
// a line or block comment. None when none starts there.
struct LiteralEnd {
    qsizetype end;
    // The literal is a quoted name.
    bool quotedName;
};
std::optional<LiteralEnd> literalAt(QStringView sql, qsizetype i);

// The statement's first word, upper-cased, after blanks, comments and opening parentheses; empty
// when it starts with anything else.
QString leadingKeyword(QStringView sql);
