/*
 * Turns the selected grid cells into clipboard text. copy() asks selection() for the text, then
 * reports that it is too large, leaves the clipboard alone when it is empty, or sets it and shows
 * a tip if unfetched rows remain. selection() settles the rows and columns first and then builds
 * the text line by line, with cellText() reading a value and field() fitting it into a
 * tab-separated line. A TooLarge thrown while the text is built is caught in selection(), which
 * drops what was gathered.
 */
#include "ui/GridCopy.h"

#include "db/Database.h"
#include "db/Dataset.h"
#include "ui/DataGrid.h"
#include "ui/DatasetModel.h"
#include "ui/ErrorDisplay.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QToolTip>

#include <algorithm>
#include <functional>
#include <set>

namespace {

// Tab, line feed and carriage return are let through, because field() keeps them and quotes the
// value instead.
bool isHiddenControl(QChar character) {
    const char16_t code = character.unicode();
    return (code < 0x20 && code != u'\t' && code != u'\n' && code != u'\r') || code == 0x7F;
}

// Control Pictures: U+2400 for NUL up to U+241F, U+2421 for DEL.
QString withVisibleControls(const QString& text) {
    if (std::none_of(text.begin(), text.end(), isHiddenControl)) {
        return text;
    }
    QString visible = text;
    for (QChar& character : visible) {
        if (isHiddenControl(character)) {
            const char16_t code = character.unicode();
            // Escape, 0x1B, becomes 0x2400 + 0x1B = U+241B. DEL needs its own case, as 0x2400 +
            // 0x7F would fall outside the control symbols. One unit replaces one, so the length
            // stays the same.
            character = QChar(code == 0x7F ? char16_t(0x2421) : char16_t(0x2400 + code));
        }
    }
    return visible;
}

// Control characters are replaced first, and quoting is then decided on the result. A quote
// further inside does not call for quoting by itself: 5" stays as it is, while "a" becomes
// """a""".
QString field(const QString& value) {
    const QString text = withVisibleControls(value);
    const bool quoted = text.startsWith(QLatin1Char('"')) || text.contains(QLatin1Char('\t')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted) {
        return text;
    }
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Stops gathering a selection that is already larger than a copy may be.
struct TooLarge {};

// The cell's text; a text blob is read only while its bytes fit into `room` characters (a
// character takes at least one byte).
QString cellText(Dataset& dataset, int row, int column, qsizetype room) {
    if (dataset.isNull(row, column)) {
        return {};
    }
    switch (dataset.fields()[column].kind()) {
    case Field::Kind::TextBlob: {
        const std::optional<QByteArray> content = dataset.readBlobUpTo(row, column, room);
        if (!content) {
            throw TooLarge();
        }
        return dataset.database().codec().decode(*content);
    }
    case Field::Kind::BinaryBlob:
        return QStringLiteral("(BLOB)");
    default:
        return dataset.displayText(row, column);
    }
}

} // namespace

GridCopy::GridCopy(DataGrid* grid)
    : QObject(grid), grid_(grid), copy_(new QAction(QStringLiteral("Kopiuj"), grid)),
      copyWithNames_(new QAction(QStringLiteral("Kopiuj z nazwami kolumn"), grid)) {
    copy_->setShortcut(QKeySequence::Copy);
    // The shortcut fires only while the grid itself has the focus, so it does not take Ctrl+C from
    // other widgets in the window.
    copy_->setShortcutContext(Qt::WidgetShortcut);
    grid->addAction(copy_);
    grid->addAction(copyWithNames_);
    connect(copy_, &QAction::triggered, this, [this] { copy(false); });
    connect(copyWithNames_, &QAction::triggered, this, [this] { copy(true); });
}

GridCopy::Selection GridCopy::selection(bool withColumnNames) const {
    DatasetModel* model = grid_->datasetModel();
    if (model == nullptr || !model->dataset().isOpen()) {
        return {};
    }
    Dataset& dataset = model->dataset();
    std::set<int> rows;
    std::set<int> logicalColumns;
    QModelIndexList cells = grid_->selectionModel()->selectedIndexes();
    if (cells.isEmpty() && grid_->currentIndex().isValid()) {
        cells << grid_->currentIndex();
    }
    for (const QModelIndex& cell : cells) {
        // Rows at or past the dataset's count have no data to read, so they are left out here. The
        // sets also merge the many cells of one row or column into a single entry.
        if (cell.row() < dataset.rowCount() && !grid_->isColumnHidden(cell.column())) {
            rows.insert(cell.row());
            logicalColumns.insert(cell.column());
        }
    }
    // Columns as the user sees them, after any dragging of titles.
    const QHeaderView& header = *grid_->horizontalHeader();
    // The set is ordered by logical index, which dragging does not change. If logical column 2 was
    // dragged to the front, the sort gives 2, 0, 1.
    std::vector<int> columns(logicalColumns.begin(), logicalColumns.end());
    std::sort(columns.begin(), columns.end(),
              [&](int a, int b) { return header.visualIndex(a) < header.visualIndex(b); });

    QString text;
    const auto addLine = [&](const std::function<QString(int)>& cellOf) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                text += QLatin1Char('\t');
            }
            text += field(cellOf(columns[i]));
            // Checked after each field, so the text outgrows the limit by no more than one field
            // and its separators before gathering stops.
            if (text.size() > limit) {
                throw TooLarge();
            }
        }
        text += QStringLiteral("\r\n");
    };
    // The test for an empty set must come first, as rbegin() of an empty set may not be
    // dereferenced. With 500 rows fetched, a selection containing row 499 reaches the end.
    const bool reachesLastFetched = !rows.empty() && *rows.rbegin() == dataset.rowCount() - 1;
    try {
        if (withColumnNames && !columns.empty()) {
            addLine([&](int column) { return dataset.fields()[column].name(); });
        }
        for (const int row : rows) {
            addLine(
                [&](int column) { return cellText(dataset, row, column, limit - text.size()); });
        }
    } catch (const TooLarge&) {
        return {{}, static_cast<int>(rows.size()), false, true};
    }
    return {text, static_cast<int>(rows.size()), reachesLastFetched && !dataset.allFetched()};
}

QString GridCopy::partCopiedText(int rows) {
    return QStringLiteral("Skopiowano wierszy: %1 – tylko pobrane dotąd; wynik ma ich więcej.")
        .arg(rows);
}

QString GridCopy::tooLargeText() {
    return QStringLiteral("Nie skopiowano: zaznaczone komórki mają ponad %1 MB tekstu.")
        .arg(limit / (1024 * 1024));
}

// selection() can throw while it reads a text blob, so the whole body runs inside runHandler(). A
// single NULL cell still gives a line end, so it does replace the clipboard; only a selection
// without usable cells gives empty text.
void GridCopy::copy(bool withColumnNames) const {
    runHandler([&] {
        const Selection copied = selection(withColumnNames);
        if (copied.tooLarge) {
            showErrorMessage(tooLargeText());
            return;
        }
        if (copied.text.isEmpty()) {
            return;
        }
        QGuiApplication::clipboard()->setText(copied.text);
        // A whole column or Ctrl+A looks like "everything" but holds only the fetched rows.
        if (copied.moreRowsOnServer) {
            QToolTip::showText(grid_->viewport()->mapToGlobal(QPoint(0, 0)),
                               partCopiedText(copied.rows), grid_->viewport());
        }
    });
}
