#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// What a character is to Firebird's SQL text, for the readers of statements and scripts.

// A character of an unquoted name (or a parameter's name): a letter, a digit, "_" or "$".
bool isNameCharacter(QChar c);
// The character that ends a q-string opened with `open`: q'{...}', q'(...)', q'!...!'.
QChar qStringClosing(QChar open);

// The statement's first word, upper-cased, after blanks, comments and opening parentheses; empty
// when it starts with anything else.
QString leadingKeyword(QStringView sql);
