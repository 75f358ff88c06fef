#pragma once

class QWidget;
class SettingsStore;
class Table;

// "Import CSV…" of a table editor: a row in editing is posted first; the import dialog asks for
// the file and how to read it; the rows go into the table in the shared transaction as one change
// that Cofnij takes back ("Import 1000 wierszy do EMPLOYEE"), under a progress window with
// "Przerwij". A failure takes the import back; a stop asks whether to keep the rows written. The
// summary tells the rows read, written and skipped (with the first reasons), and the table shows
// its rows again as Refresh would.
void importRows(QWidget* parent, Table& target, SettingsStore* store);
