#pragma once

#include <QString>

// What a window says, once, when rows of its result without a key were let go of to keep within
// the memory budget.
inline QString rowsNotKeptNotice() {
    return QStringLiteral("Wiersze dalekie od bieżącego nie mieszczą się w budżecie pamięci i nie "
                          "są trzymane: powrót do nich czyta wynik ponownie od początku.");
}
