#pragma once

#include <QString>

class Dataset;

// A blob column of a table editor's row to and from a file, streamed a segment at a time in
// constant memory, with the progress window and "Przerwij". The bytes go as the server gives
// them: a text blob in the connection's character set, a binary blob as stored.
//
// Errors pass as FileError or DatabaseError; a stop as WorkCancelled.

// Writes the blob of `row` (NULL: nothing) to `path`, replacing the file whole or not at all: a
// stopped or failed save leaves the old file, or none, and no partial one.
void saveBlobToFile(Dataset& dataset, int row, int column, const QString& path);

// Writes a regular file as a new blob into the current row (editing it first, on an empty table
// a new row) and posts the row, as the memo editor's post does. A stopped or failed load leaves
// the row as it was; a refused post leaves the row being edited with the file's content, which
// the next post writes again from the file.
void loadBlobFromFile(Dataset& dataset, int column, const QString& path);
