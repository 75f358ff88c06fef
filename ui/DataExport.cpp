/*
 * Runs one export from start to finish inside runHandler: the source is made ready, the dialog
 * asks for options and a path, and Exporter writes the rows while reporting to the progress
 * callback. A closed source or a dismissed dialog ends it silently.
 */
#include "ui/DataExport.h"

#include "db/Dataset.h"
#include "db/Progress.h"
#include "exchange/Exporter.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/ExportDialog.h"
#include "ui/LongWork.h"

#include <QDir>

void exportRows(QWidget* parent, Dataset& source, const QString& tableName, SettingsStore* store) {
    runHandler([&] {
        if (!source.isOpen()) {
            return;
        }
        source.requireRunnableAgain();
        source.leaveEditing();
        ExportDialog dialog(store, tableName, parent);
        dialogs().showModal(dialog);
        if (dialog.result() != QDialog::Accepted) {
            return;
        }
        // Kept outside the try block because both closing messages name the file.
        const QString path = dialog.fileName();
        try {
            LongWork work(nullptr, QStringLiteral("Eksport danych"), QStringLiteral("Wiersze"));
            const qint64 rows = Exporter(source, dialog.options()).writeTo(path, work.callback());
            showPlainMessage(QStringLiteral("Wyeksportowano wierszy: %1 (plik \"%2\").")
                                 .arg(rows)
                                 .arg(QDir::toNativeSeparators(path)));
        } catch (const WorkCancelled&) {
            // A stop arrives as an exception; caught here, it never reaches runHandler as an
            // error.
            showPlainMessage(QStringLiteral("Eksport przerwano; plik \"%1\" nie został zapisany.")
                                 .arg(QDir::toNativeSeparators(path)));
        }
    });
}
