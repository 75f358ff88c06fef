#include "sql/ListingWriter.h"

#include "db/Database.h"
#include "db/Dataset.h"
#include "db/DisplayWidth.h"
#include "sql/ListingOutput.h"
#include "text/Trim.h"

#include <cstring>

namespace {

void rangeError() {
    throw ListingError("Range check error");
}

} // namespace

ListingWriter::ListingWriter(Dataset& result, const ListingOptions& options,
                             std::function<QDateTime()> clock)
    : result_(result), options_(options), clock_(std::move(clock)) {}

int ListingWriter::columnCount() const {
    const int count = result_.fieldCount();
    if (count < 1 || count > maximumColumns) {
        rangeError();
    }
    return count;
}

int ListingWriter::cellWidth(int index) const {
    if (index < static_cast<int>(widths_.size()) && widths_[index] >= 0) {
        return widths_[index];
    }
    const Field& field = result_.fields()[index];
    const int width = displayWidth(field, result_.database().sqlDialect());
    if (width > maximumWidth) {
        rangeError();
    }
    if (width < field.name().size()) {
        if (field.name().size() > maximumWidth) {
            rangeError();
        }
        return static_cast<int>(field.name().size());
    }
    return width;
}

// One cell and its separator, straight into the output: trimmed with "No PAD" or the "</>"
// separator, else padded to its width (the padding goes to the output, never into a string).
void ListingWriter::writeCell(const QString& text, QChar padding, int width) {
    if (options_.noPad || options_.fieldSeparator) {
        output_->write(trimmedAtBlank(text));
    } else {
        output_->writePadded(text, padding, width);
    }
    output_->write(separator_);
}

void ListingWriter::HeaderCellText(int index) {
    const int width = cellWidth(index);
    writeCell(result_.fields()[index].name(), QLatin1Char('_'), width);
}

void ListingWriter::ValueCellText(int index) {
    const int width = cellWidth(index);
    writeCell(valueText(index), QLatin1Char(' '), width);
}

QString ListingWriter::valueText(int index) const {
    const int row = result_.currentRow();
    if (result_.isNull(row, index)) {
        return {};
    }
    const Field& field = result_.fields()[index];
    const Database& database = result_.database();
    switch (field.kind()) {
    case Field::Kind::TextBlob:
        return database.codec().decode(result_.readBlob(row, index));
    case Field::Kind::BinaryBlob:
        return database.systemCodec().decode(result_.readBlob(row, index));
    default:
        break;
    }
    if (countsAsFloating(field, database.sqlDialect())) {
        ISC_LONG value;
        std::memcpy(&value, result_.rawValue(row, index).data(), sizeof value);
        double scaled = value;
        for (int i = 0; i < -field.scale(); ++i) {
            scaled /= 10;
        }
        return result_.valueFormat().floatText(scaled);
    }
    return result_.valueText(row, index);
}

void ListingWriter::EndLine() {
    output_->write(QStringLiteral("\r\n"));
}

QString ListingWriter::closingLine() const {
    const ValueFormat& format = result_.valueFormat();
    const QDateTime now = clock_();
    QString text = QStringLiteral("Koniec ") + now.date().toString(format.dateFormat);
    if (now.time() != QTime(0, 0)) {
        text += QLatin1Char(' ') + now.time().toString(format.timeFormat);
    }
    return text;
}

void ListingWriter::write(ListingOutput& output) {
    output_ = &output;
    separator_ = options_.fieldSeparator ? QStringLiteral("</>") : QStringLiteral(" ");
    int counter = 0;
    if (!options_.clean) {
        output.write(QStringLiteral("Wydruk SQLa"));
        EndLine();
    }
    try {
        if (!options_.noNumbers) {
            output.write(QStringLiteral("lk") + separator_);
        }
        const int columns = columnCount();
        widths_.assign(columns, -1);
        for (int index = 0; index < columns; ++index) {
            HeaderCellText(index);
            widths_[index] = cellWidth(index);
        }
        EndLine();
    } catch (const ListingError&) {
        // A range error stops the listing here; what was written so far is kept.
        try {
            output.close();
        } catch (const ListingError&) {
        }
        throw;
    }

    std::exception_ptr failure;
    try {
        // The grid and navigator catch up with the last row once, when the walk ends.
        const Dataset::ViewsOnHold hold(result_);
        result_.first();
        // Rows far behind may be let go of on the way (the memory budget), so the row numbers
        // count only the rows held: progress counts the rows written.
        qint64 written = 0;
        for (int row = result_.currentRow(); row >= 0;) {
            if (!options_.noNumbers) {
                ++counter;
                output.write(QString::number(counter).rightJustified(2, QLatin1Char(' ')) +
                             separator_);
            }
            const int count = columnCount();
            for (int index = 0; index < count; ++index) {
                ValueCellText(index);
            }
            EndLine();
            if (written++ % 256 == 0) {
                result_.reportProgress(written - 1);
            }
            result_.next();
            if (result_.currentRow() == row) {
                break;
            }
            row = result_.currentRow();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The closing line is always attempted and the output always closed; the first error that
    // happened is the one passed on.
    std::exception_ptr closing;
    try {
        if (!options_.clean) {
            output.write(closingLine());
            EndLine();
        }
    } catch (...) {
        closing = std::current_exception();
    }
    try {
        output.close();
    } catch (...) {
        closing = closing ? closing : std::current_exception();
    }
    if (failure || closing) {
        std::rethrow_exception(failure ? failure : closing);
    }
}
