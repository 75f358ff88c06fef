/*
 * Takes rows from a file chosen in a dialog into an open table. The dialog's options feed an
 * importer that runs inside one transaction step, with a progress callback through which the work
 * can be cancelled. The step is then either completed with its row count or taken back, and the
 * table is refreshed on both paths.
 */
#include "ui/DataImport.h"

#include "db/Database.h"
#include "db/Progress.h"
#include "db/Table.h"
#include "db/TransactionControl.h"
#include "exchange/Importer.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"
#include "ui/ImportDialog.h"
#include "ui/LongWork.h"

namespace {

QString summaryText(const ImportSummary& summary) {
    QString text = QStringLiteral("Wczytano wierszy: %1, zapisano: %2, pominięto: %3.")
                       .arg(summary.read)
                       .arg(summary.written)
                       .arg(summary.skipped);
    if (!summary.reasons.isEmpty()) {
        text += QStringLiteral("\n\n") + summary.reasons.join(QLatin1Char('\n'));
    }
    return text;
}

} // namespace

void importRows(QWidget* parent, Table& target, SettingsStore* store) {
    runHandler([&] {
        if (!target.isOpen()) {
            return;
        }
        target.leaveEditing();
        ImportDialog dialog(store, target, parent);
        dialogs().showModal(dialog);
        if (dialog.result() != QDialog::Accepted) {
            return;
        }
        Database& database = target.database();
        database.prepareForWork();
        Importer importer(target, dialog.options());
        // Stays empty when the import was taken back, which skips both the completion of the step
        // and the closing summary.
        std::optional<ImportSummary> finished;
        {
            TransactionControl::Step step(
                database.transactionControl(),
                {TransactionControl::Change::Kind::Import, target.tableName()});
            try {
                // Lives only inside the try block, so it is destroyed before a handler below asks
                // its question.
                LongWork work(nullptr, QStringLiteral("Import danych"), QStringLiteral("Wiersze"));
                finished = importer.run(dialog.fileName(), work.callback());
            } catch (const WorkCancelled&) {
                const int keep = dialogs().choose(
                    applicationTitle(),
                    QStringLiteral("Import przerwano po zapisaniu wierszy: %1.")
                        .arg(importer.summary().written),
                    MessageIcon::Warning,
                    {QStringLiteral("Cofnij import"), QStringLiteral("Zachowaj wiersze")});
                // Index 1 keeps the rows. Index 0 is the default answer and also what Esc gives,
                // so closing the box takes the import back.
                if (keep == 1) {
                    finished = importer.summary();
                } else {
                    step.takeBack();
                }
            } catch (...) {
                step.takeBack();
                target.refresh();
                throw;
            }
            if (finished) {
                step.change().rows = finished->written;
                // With no row written, as when 5 were read and 5 skipped, the step gets false.
                step.done(finished->written > 0);
            }
        }
        target.refresh();
        if (finished) {
            showPlainMessage(summaryText(*finished));
        }
    });
}
