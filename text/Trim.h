#pragma once

#include <QString>

// The text without the characters at or below the blank (U+0020) at both ends: blanks and every
// control character, as settings values and listing cells are trimmed.
QString trimmedAtBlank(const QString& text);
