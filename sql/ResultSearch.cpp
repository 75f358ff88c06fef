#include "sql/ResultSearch.h"

#include "db/Database.h"
#include "db/Dataset.h"

#include <optional>

namespace {

// Rows fetched at once while the search runs past the fetched ones.
constexpr int fetchStep = 1000;

// The value as text, or nothing when it cannot equal `text`. No code page takes more than four
// bytes for one UTF-16 unit, so a blob longer than four bytes a unit of the text cannot equal it
// and is not read to its end: a search over large blobs stays quick and small in memory.
std::optional<QString> comparedText(Dataset& dataset, int row, int column, const QString& text) {
    const Field& field = dataset.fields()[column];
    if (!field.isBlob()) {
        return dataset.valueText(row, column);
    }
    const std::optional<QByteArray> content = dataset.readBlobUpTo(row, column, 4 * text.size());
    if (!content) {
        return std::nullopt;
    }
    const Database& database = dataset.database();
    const TextCodec& codec =
        field.kind() == Field::Kind::TextBlob ? database.codec() : database.systemCodec();
    return codec.decode(*content);
}

} // namespace

qint64 ResultSearch::firstMatch(Dataset& dataset, int column, const QString& text) {
    const QLocale& locale = dataset.valueFormat().locale;
    const bool prefix = dataset.fields()[column].kind() == Field::Kind::Text;
    const QString wanted = prefix ? locale.toUpper(text) : text;
    const Dataset::ViewsOnHold hold(dataset);
    // From the result's first row, also when rows before those held were let go of.
    if (dataset.hasRowsBefore()) {
        dataset.first();
    }
    for (int row = 0;; ++row) {
        if (row >= dataset.rowCount()) {
            // The walk's row becomes current, so that the rows far behind it may go; a row being
            // edited stays current and in editing.
            if (row > 0 && !dataset.isEditing()) {
                dataset.moveTo(row - 1);
                row = dataset.currentRow() + 1;
            }
            if (row >= dataset.rowCount() && dataset.fetchMore(fetchStep) == 0) {
                return -1;
            }
        }
        if (row % fetchStep == 0) {
            dataset.reportProgress(dataset.rowsLetGoBefore() + row);
        }
        if (dataset.isNull(row, column)) {
            continue;
        }
        const std::optional<QString> value = comparedText(dataset, row, column, text);
        if (value && (prefix ? locale.toUpper(*value).startsWith(wanted) : *value == wanted)) {
            return dataset.rowsLetGoBefore() + row;
        }
    }
}
