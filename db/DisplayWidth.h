#pragma once

class Field;

// Dialect 1 has no exact numerics beyond four decimals: such an INTEGER counts as floating.
bool countsAsFloating(const Field& field, unsigned short dialect);

// A column's default width in characters, fixed by its type: what a listing pads its cells to
// and what a grid sizes its columns for.
int displayWidth(const Field& field, unsigned short dialect);
