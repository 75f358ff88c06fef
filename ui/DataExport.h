#pragma once

#include <QString>

class Dataset;
class QWidget;
class SettingsStore;

// "Eksport…" of a window's rows: a row in editing is posted first, as leaving it would; then the
// export dialog asks what to write and where, and the rows are written under a progress window
// with "Przerwij". How it ended is told: the rows written, a stop (no file written), or the error.
// `tableName` names the table of SQL statements until the user names another.
void exportRows(QWidget* parent, Dataset& source, const QString& tableName, SettingsStore* store);
