#pragma once

#include <QString>

#include <functional>
#include <optional>

class Dataset;
class DatasetModel;
class QWidget;
class SettingsStore;

// The memo editor holds a text blob several times over (the decoded text, the document's blocks
// and their layout): about this many bytes of memory per byte of the blob, measured with
// bench/BlobFileBench.cpp.
constexpr double memoBytesPerBlobByte = 12.5;

// What a window does with a blob column of its rows, asking the user through the dialog service:
// the memo editor on the current row, and the column to and from a file. Errors are shown in the
// default error display; a stop by the user ends the work without a word.
class BlobColumnWork {
public:
    explicit BlobColumnWork(SettingsStore* store);

    // Where the memo editor learns how much memory the machine has left; /proc/meminfo unless a
    // test says otherwise.
    void setAvailableMemory(std::function<std::optional<qint64>()> probe) {
        availableMemory_ = std::move(probe);
    }

    // Opens the memo editor, modal over `parent`, on `column` of the current row of `source`, its
    // placement kept under the table's and the column's names. A blob too large for the memory
    // the machine has is not opened: the user is told and offered to save it to a file.
    void openMemoEditor(QWidget* parent, DatasetModel& source, int column,
                        const QString& tableName);
    // Asks for a file name and writes the blob of `row` there.
    void saveToFile(Dataset& dataset, int row, int column);
    // Asks for a file and writes it into `column` of the current row, posting it.
    void loadFromFile(Dataset& dataset, int column);

private:
    // Whether the memo editor has the memory for a blob of `size` bytes; when not, the user is
    // told and may choose to save the field to a file instead.
    bool fitsInMemory(const Dataset& dataset, int column, qint64 size, bool& saveInstead);

    SettingsStore* store_;
    std::function<std::optional<qint64>()> availableMemory_;
};
