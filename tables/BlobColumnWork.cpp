/*
 * Moves a blob column between a dataset's row, the memo editor and files, taking the user's
 * choices through the dialog service. Opening the editor reads the blob, and the length that read
 * reports is weighed against the free memory. A refusal travels out of the read as WorkCancelled,
 * after which the blob may be streamed to a file instead. Both file transfers run through one
 * wrapper that ends quietly on a stop and shows other errors.
 */
#include "tables/BlobColumnWork.h"

#include "db/AvailableMemory.h"
#include "db/Dataset.h"
#include "db/Progress.h"
#include "settings/WindowSettings.h"
#include "tables/BlobFiles.h"
#include "tables/frm_Memo.h"
#include "ui/DatasetModel.h"
#include "ui/DialogService.h"
#include "ui/ErrorDisplay.h"

#include <cmath>
#include <utility>

namespace {

// Long work with a file: a stop ends it without a word, an error is shown.
template <typename Work>
void runFileWork(Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (const WorkCancelled&) {
        // Stopped by the user: nothing was changed.
    } catch (const std::exception& error) {
        showDefaultError(QString::fromUtf8(error.what()));
    }
}

} // namespace

BlobColumnWork::BlobColumnWork(SettingsStore* store)
    : store_(store), availableMemory_(&availableMemory) {}

void BlobColumnWork::openMemoEditor(QWidget* parent, DatasetModel& source, int column,
                                    const QString& tableName) {
    Dataset& dataset = source.dataset();
    // An edited result's column may be named otherwise than the table's.
    QString columnName = dataset.tableColumn(column);
    if (columnName.isEmpty()) {
        columnName = dataset.fields()[column].name();
    }
    // Remembered before the editor runs, so that a save offered in its place writes the row whose
    // blob was refused.
    const int row = dataset.currentRow();
    bool saveInstead = false;
    try {
        TFormMemo memo(parent);
        memo.FormStorage->setStore(store_);
        memo.FormStorage->setAppStoragePath(tableName + QLatin1Char(':') + columnName);
        // The length comes with the blob opened for reading: no second open to learn it.
        memo.setFirstLengthCheck([&](qint64 length) {
            // The throw leaves through bind(), so showModal() is not reached. The user's answer
            // survives it because saveInstead is declared outside the try block.
            if (!fitsInMemory(dataset, column, length, saveInstead)) {
                throw WorkCancelled();
            }
        });
        memo.bind(&source, column);
        memo.setWindowTitle(
            QString::fromUtf8(TFormMemo::captionTemplate).arg(tableName, columnName));
        dialogs().showModal(memo);
    } catch (const WorkCancelled&) {
        // Stopped while it read the column, or too large for it, the editor does not open.
    } catch (const std::exception& error) {
        showDefaultError(QString::fromUtf8(error.what()));
        return;
    }
    // By now the memo is destroyed and its read unwound, so the save opens the blob anew instead
    // of reading it inside the first read.
    if (saveInstead) {
        saveToFile(dataset, row, column);
    }
}

bool BlobColumnWork::fitsInMemory(const Dataset& dataset, int column, qint64 size,
                                  bool& saveInstead) {
    const double needed = static_cast<double>(size) * memoBytesPerBlobByte;
    const std::optional<qint64> available = availableMemory_();
    // The editor may take a quarter of the available memory: with 1000 MB free the limit is 250
    // MB, which at 12.5 bytes per byte admits a blob of up to 20 MB. Where the memory is unknown,
    // a blob of any size is let through.
    if (!available || needed <= static_cast<double>(*available) / 4) {
        return true;
    }
    // Whole megabytes, rounded towards caution.
    constexpr double megabyte = 1024.0 * 1024.0;
    // Needs round up and the free memory rounds down: a 1 MB blob needs 12.5 MB and is shown as
    // 13, while 49.9 MB free is shown as 49.
    const auto up = [](double bytes) { return QString::number(std::ceil(bytes / megabyte)); };
    const QString text =
        QStringLiteral("Pole \"%1\" ma %2 MB. Edytor MEMO potrzebowałby na nie około %3 MB "
                       "pamięci, a dostępne jest %4 MB.\nMożna zapisać pole do pliku.")
            .arg(dataset.fields()[column].name(), up(static_cast<double>(size)), up(needed),
                 QString::number(std::floor(static_cast<double>(*available) / megabyte)));
    const int answer =
        dialogs().choose(applicationTitle(), text, MessageIcon::Warning,
                         {QStringLiteral("Anuluj"), QStringLiteral("Zapisz pole do pliku…")});
    // Answer 1 is the second button. With any other answer the editor stays closed and nothing is
    // saved.
    saveInstead = answer == 1;
    return false;
}

void BlobColumnWork::saveToFile(Dataset& dataset, int row, int column) {
    FileDialogRequest request;
    request.title = QStringLiteral("Zapisz pole do pliku");
    request.filters = {QStringLiteral("Wszystkie pliki (*)")};
    request.fileName = dataset.fields()[column].name();
    request.confirmOverwrite = true;
    const std::optional<QString> chosen = dialogs().saveFileName(request);
    if (chosen) {
        runFileWork([&] { saveBlobToFile(dataset, row, column, *chosen); });
    }
}

void BlobColumnWork::loadFromFile(Dataset& dataset, int column) {
    FileDialogRequest request;
    request.title = QStringLiteral("Wczytaj pole z pliku");
    request.filters = {QStringLiteral("Wszystkie pliki (*)")};
    const std::optional<QString> chosen = dialogs().openFileName(request);
    if (chosen) {
        runFileWork([&] { loadBlobFromFile(dataset, column, *chosen); });
    }
}
