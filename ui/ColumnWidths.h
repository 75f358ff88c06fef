#pragma once

class Dataset;
class QFontMetrics;
class QTableView;

// The widest a column starts, in characters: a long text column does not push the others out.
inline constexpr int maximumCharacters = 40;

// The width a column of `dataset` starts with, in pixels of the cells' font: its type's display
// width in characters, at most `maximumCharacters`, plus the cell's margins. DATE, TIME and
// TIMESTAMP columns are as wide as such a value in the locale's format, blob columns as their
// kind's text, so that these are never cut.
int startingColumnWidth(const Dataset& dataset, int column, const QFontMetrics& metrics,
                        int cellMargins);

// Gives the view's columns their starting widths, never narrower than their titles, each time the
// dataset opens with other columns than the view last sized; the widths a user set survive a
// refresh of the same columns. Call after the view has its model.
void keepStartingColumnWidths(QTableView& view, const Dataset& dataset);
