#include "ui/ColumnWidths.h"

#include "db/Database.h"
#include "db/Dataset.h"
#include "db/DateTimeText.h"
#include "db/DisplayWidth.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableView>

#include <memory>

namespace {

// The wider of a morning and an evening time with two-digit hours on either clock.
int widestTime(const QString& format, const QFontMetrics& metrics) {
    return std::max(metrics.horizontalAdvance(timeText(QTime(11, 58, 58), format)),
                    metrics.horizontalAdvance(timeText(QTime(23, 58, 58), format)));
}

// The widest of a date in every month: formats may name the month and the day of the week, and
// the 28th of the months of 2000 falls on every day of the week.
int widestDate(const QString& format, const QFontMetrics& metrics) {
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        widest =
            std::max(widest, metrics.horizontalAdvance(dateText(QDate(2000, month, 28), format)));
    }
    return widest;
}

// What tells one set of columns from another.
QStringList columnsOf(const Dataset& dataset) {
    QStringList columns;
    for (const Field& field : dataset.fields()) {
        columns << QStringLiteral("%1 %2 %3 %4")
                       .arg(field.name())
                       .arg(field.sqlType())
                       .arg(field.byteLength())
                       .arg(field.scale());
    }
    return columns;
}

} // namespace

int startingColumnWidth(const Dataset& dataset, int column, const QFontMetrics& metrics,
                        int cellMargins) {
    const Field& field = dataset.fields()[column];
    const ValueFormat& format = dataset.valueFormat();
    switch (field.kind()) {
    case Field::Kind::Date:
        return widestDate(format.dateFormat, metrics) + cellMargins;
    case Field::Kind::Time:
        return widestTime(format.timeFormat, metrics) + cellMargins;
    case Field::Kind::Timestamp:
        return widestDate(format.dateFormat, metrics) +
               metrics.horizontalAdvance(QLatin1Char(' ')) +
               widestTime(format.timeFormat, metrics) + cellMargins;
    case Field::Kind::TextBlob:
    case Field::Kind::BinaryBlob:
        return metrics.horizontalAdvance(field.valueText({}, dataset.database().codec(), format)) +
               cellMargins;
    default: {
        // Numbers are digits; text is counted in capitals, which codes and names often are.
        static const QString capitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
        const int capital = (metrics.horizontalAdvance(capitals) + 25) / 26;
        const int character = field.isNumber() ? digit : std::max(digit, capital);
        const int characters =
            std::min(displayWidth(field, dataset.database().sqlDialect()), maximumCharacters);
        return characters * character + cellMargins;
    }
    }
}

void keepStartingColumnWidths(QTableView& view, const Dataset& dataset) {
    struct Shown {
        QStringList columns;
        // What the user made of each column, by name, while the columns last changed.
        QHash<QString, std::pair<int, bool>> kept;
    };
    auto shown = std::make_shared<Shown>();
    QObject::connect(view.model(), &QAbstractItemModel::modelAboutToBeReset, &view, [&view, shown] {
        const QHeaderView& header = *view.horizontalHeader();
        shown->kept.clear();
        for (int column = 0; column < shown->columns.size() && column < header.count(); ++column) {
            shown->kept.insert(shown->columns[column],
                               {header.sectionSize(column), header.isSectionHidden(column)});
        }
    });
    QObject::connect(
        view.model(), &QAbstractItemModel::modelReset, &view, [&view, &dataset, shown] {
            const QStringList columns = columnsOf(dataset);
            if (columns == shown->columns) {
                return;
            }
            shown->columns = columns;
            // The delegate's text margin on both sides and the grid line.
            const int margin =
                view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
            const QFontMetrics metrics(view.font());
            QHeaderView& header = *view.horizontalHeader();
            // The view lays itself out after the reset; the header's signals would only ask for
            // a second layout later, and the rows would be fetched only after that.
            const QSignalBlocker quiet(header);
            // A column that stays while the dataset's columns change (its table changed shape)
            // keeps its width and whether it is shown; a new one, and every column of a
            // dataset opened again, starts as wide as its type.
            for (int column = 0; column < dataset.fieldCount(); ++column) {
                const auto kept = shown->kept.constFind(columns.value(column));
                if (kept != shown->kept.cend()) {
                    header.resizeSection(column, kept->first);
                    header.setSectionHidden(column, kept->second);
                    continue;
                }
                const int width = startingColumnWidth(dataset, column, metrics, 2 * margin + 1);
                header.resizeSection(column, std::max(width, header.sectionSizeHint(column)));
                header.setSectionHidden(column, false);
            }
        });
}
