#include "sql/ResultSearch.h"

#include "db/Database.h"
#include "db/Dataset.h"

namespace {

// Rows fetched at once while the search runs past the fetched ones.
constexpr int fetchStep = 1000;

QString comparedText(Dataset& dataset, int row, int column) {
    const Field& field = dataset.fields()[column];
    if (!field.isBlob()) {
        return dataset.valueText(row, column);
    }
    const Database& database = dataset.database();
    const TextCodec& codec =
        field.kind() == Field::Kind::TextBlob ? database.codec() : database.systemCodec();
    return codec.decode(dataset.readBlob(row, column));
}

} // namespace

int ResultSearch::firstMatch(Dataset& dataset, int column, const QString& text) {
    const QLocale& locale = dataset.valueFormat().locale;
    const bool prefix = dataset.fields()[column].kind() == Field::Kind::Text;
    const QString wanted = prefix ? locale.toUpper(text) : text;
    const Dataset::ViewsOnHold hold(dataset);
    for (int row = 0;; ++row) {
        if (row >= dataset.rowCount() && dataset.fetchMore(fetchStep) == 0) {
            return -1;
        }
        if (row % fetchStep == 0) {
            dataset.reportProgress(row);
        }
        if (dataset.isNull(row, column)) {
            continue;
        }
        const QString value = comparedText(dataset, row, column);
        if (prefix ? locale.toUpper(value).startsWith(wanted) : value == wanted) {
            return row;
        }
    }
}
