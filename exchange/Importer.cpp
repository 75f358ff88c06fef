/*
 * Reads a CSV file record by record and sends each as the parameters of a single INSERT or UPDATE
 * OR INSERT statement. run() settles the column names from the options, the header or the field
 * order, has mapColumns turn them into field indexes, prepares the statement, then converts, binds
 * and executes row by row. Counts and refusal reasons gather in summary_ as rows pass, so they are
 * still readable after an exception. Nothing here commits or rolls back: rows stay in the
 * database's default transaction for the caller to settle.
 */
#include "exchange/Importer.h"

#include "db/Blob.h"
#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Identifier.h"
#include "db/RepresentableText.h"
#include "db/Statement.h"
#include "db/Table.h"
#include "db/Transaction.h"
#include "exchange/ExchangeError.h"
#include "text/TextCodec.h"
#include "text/TextFile.h"

#include <QFile>

#include <cctype>
#include <charconv>

namespace {

// Limits only the list of reasons: with 25 rows skipped, summary_.skipped is 25 and reasons holds
// 10.
constexpr int keptReasons = 10;

// The target's columns the file's columns fill, by name or position; refused with the reason
// when a name is not a column that can be written.
std::vector<int> mapColumns(const Table& target, const QStringList& names) {
    std::vector<int> mapped;
    for (const QString& name : names) {
        // A skipped column keeps its place as -1, so an index into the result is also an index
        // into the record. Names A, "", C on a table with fields A, B, C give 0, -1, 2.
        if (name.isEmpty()) {
            mapped.push_back(-1);
            continue;
        }
        int found = -1;
        for (int i = 0; i < target.fieldCount(); ++i) {
            // The comparison is exact, case included, so "Name" does not find NAME.
            if (target.fields()[i].name() == name) {
                found = i;
            }
        }
        if (found < 0) {
            throw ExchangeError(QStringLiteral("Tablica %1 nie ma kolumny \"%2\".")
                                    .arg(target.tableName(), name)
                                    .toStdString());
        }
        if (target.fields()[found].computed) {
            throw ExchangeError(
                QStringLiteral("Kolumny \"%1\" nie można zapisać.").arg(name).toStdString());
        }
        mapped.push_back(found);
    }
    return mapped;
}

// Bytes written as hexadecimal digits, two a byte; anything else is refused, not skipped.
QByteArray bytesOfHex(const QString& text, const QString& column, qint64 line) {
    // The check comes before fromHex, which passes over characters that are not hexadecimal. "0A1"
    // fails for its odd length and "0G" for its G, while an empty text gives empty bytes.
    const QByteArray digits = text.toLatin1();
    bool valid = digits.size() % 2 == 0 && text.size() == digits.size();
    for (const char c : digits) {
        valid = valid && std::isxdigit(static_cast<unsigned char>(c));
    }
    if (!valid) {
        throw ExchangeError(QStringLiteral("Kolumna %1 oczekuje bajtów zapisanych cyframi "
                                           "szesnastkowymi (wiersz %2 pliku).")
                                .arg(column)
                                .arg(line)
                                .toStdString());
    }
    return QByteArray::fromHex(digits);
}

// A binary floating value read here, exactly: the server's own reading of a text rounds
// differently from the shortest text that an export writes.
double floatingOf(const QString& text, const QString& column, qint64 line) {
    const QByteArray latin = text.trimmed().toLatin1();
    double value = 0;
    // from_chars ignores the locale and stops at the first character it cannot use, so the end
    // must be compared too: "1.5x" stops at the x and is refused. A value out of range, such as
    // 1e999, comes back as an error.
    const auto [end, error] = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    if (latin.isEmpty() || error != std::errc() || end != latin.data() + latin.size()) {
        throw ExchangeError(QStringLiteral("'%1' nie jest liczbą dla kolumny %2 (wiersz %3 pliku).")
                                .arg(text, column)
                                .arg(line)
                                .toStdString());
    }
    return value;
}

} // namespace

// The table is held by reference and must outlive the importer.
Importer::Importer(Table& target, ImportOptions options)
    : target_(target), options_(std::move(options)) {}

// A header comes back as an ordinary first record. The list is shorter than asked when the file
// ends early, and empty for zero records.
std::vector<CsvReader::Record> Importer::preview(const QString& path, const CsvReadOptions& options,
                                                 int records) {
    const std::unique_ptr<QFile> file = openRegularFile(path);
    CsvReader reader(*file, options);
    std::vector<CsvReader::Record> first;
    while (static_cast<int>(first.size()) < records) {
        std::optional<CsvReader::Record> record = reader.next();
        if (!record) {
            break;
        }
        first.push_back(std::move(*record));
    }
    return first;
}

ImportSummary Importer::run(const QString& path, const ProgressCallback& progress) {
    summary_ = {};
    Database& database = target_.database();
    database.prepareForWork();
    const std::unique_ptr<QFile> file = openRegularFile(path);
    CsvReader reader(*file, options_.read);

    QStringList names = options_.columns;
    std::optional<CsvReader::Record> first = reader.next();
    // An empty file ends here with zero counts, before the column mapping is checked.
    if (!first) {
        return summary_;
    }
    if (options_.header) {
        // The header record is consumed even when the options name the columns; its names then go
        // unused.
        if (names.isEmpty()) {
            for (const std::optional<QString>& name : *first) {
                names << name.value_or(QString()).trimmed();
            }
        }
        first = reader.next();
    } else if (names.isEmpty()) {
        // By position, the shorter of the record and the table decides. A record of 5 values for a
        // table of 3 fields gives 3 names, and the count check below then refuses each row of 5. A
        // computed field within the range makes mapColumns refuse the import.
        for (size_t i = 0; i < first->size() && static_cast<int>(i) < target_.fieldCount(); ++i) {
            names << target_.fields()[static_cast<int>(i)].name();
        }
    }
    const std::vector<int> mapped = mapColumns(target_, names);
    QStringList columns;
    QStringList marks;
    for (const int field : mapped) {
        // Skipped columns get neither a name nor a mark, so both lists stay equal in length.
        if (field >= 0) {
            columns << quoteIdentifier(target_.fields()[field].name(), database.sqlDialect());
            marks << QStringLiteral("?");
        }
    }
    if (columns.isEmpty()) {
        throw ExchangeError("Żadna kolumna pliku nie trafia do tablicy.");
    }
    // Without a MATCHING clause the server matches on the primary key, so a table that has none
    // gets plain INSERTs.
    const bool upsert = options_.updateOrInsert && !target_.definition().primaryKey.isEmpty();
    Statement insert(database, *database.defaultTransaction());
    insert.prepare(
        (upsert ? QStringLiteral("UPDATE OR INSERT INTO ") : QStringLiteral("INSERT INTO ")) +
        quoteIdentifier(target_.tableName(), database.sqlDialect()) + QStringLiteral(" (") +
        columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
        marks.join(QStringLiteral(", ")) + QLatin1Char(')'));

    const TextCodec& codec = database.codec();
    std::optional<CsvReader::Record> record = std::move(first);
    // Reading the next record happens outside the try block, so an error from the reader ends the
    // import even when refused rows are to be skipped.
    for (; record; record = reader.next()) {
        ++summary_.read;
        const qint64 line = reader.line();
        try {
            // Besides reporting a ragged row, this keeps the indexing of the record below within
            // bounds.
            if (record->size() != mapped.size()) {
                throw ExchangeError(
                    QStringLiteral("Wiersz ma %1 pól, a oczekiwano %2 (wiersz %3 pliku).")
                        .arg(record->size())
                        .arg(mapped.size())
                        .arg(line)
                        .toStdString());
            }
            // Counts only the filled columns, apart from i: with a mapping of 0, -1, 2 the third
            // value goes to parameter 1. Each path below binds exactly one parameter, so no column
            // keeps the previous row's value.
            int parameter = 0;
            for (size_t i = 0; i < mapped.size(); ++i) {
                if (mapped[i] < 0) {
                    continue;
                }
                const Field& field = target_.fields()[mapped[i]];
                const std::optional<QString>& value = (*record)[i];
                if (!value) {
                    insert.parameters().bindNull(parameter++);
                    continue;
                }
                if (field.kind() == Field::Kind::BinaryBlob || field.isOctets()) {
                    const QByteArray bytes = bytesOfHex(*value, field.name(), line);
                    if (field.isOctets()) {
                        insert.parameters().bind(parameter++, SQL_VARYING, 1, 0, bytes);
                        continue;
                    }
                    // The row stores only the blob's id, so the blob is written first, in the same
                    // transaction as the statement.
                    const ISC_QUAD id = writeBlob(database, *database.defaultTransaction(), bytes);
                    insert.parameters().bind(
                        parameter++, SQL_BLOB, 0, 0,
                        QByteArrayView(reinterpret_cast<const char*>(&id), sizeof id));
                    continue;
                }
                requireRepresentableValue(database, *value, field.name());
                QString text = *value;
                // Only number columns are changed, so "12,5" becomes "12.5" there while a text
                // column keeps its comma.
                if (field.isNumber() && options_.decimalPoint != QStringLiteral(".")) {
                    text.replace(options_.decimalPoint, QStringLiteral("."));
                }
                if (field.kind() == Field::Kind::Float) {
                    const double number = floatingOf(text, field.name(), line);
                    insert.parameters().bind(
                        parameter++, SQL_DOUBLE, 0, 0,
                        QByteArrayView(reinterpret_cast<const char*>(&number), sizeof number));
                    continue;
                }
                if (field.kind() == Field::Kind::TextBlob) {
                    const ISC_QUAD id =
                        writeBlob(database, *database.defaultTransaction(), codec.encode(text));
                    insert.parameters().bind(
                        parameter++, SQL_BLOB, 1, 0,
                        QByteArrayView(reinterpret_cast<const char*>(&id), sizeof id));
                    continue;
                }
                insert.parameters().bindText(parameter++, codec.encode(text));
            }
            insert.execute();
            // Reached only when the server took the row, so after each row handled under Skip,
            // read equals written plus skipped.
            ++summary_.written;
        } catch (const DatabaseError& error) {
            if (options_.onRefusal == ImportOptions::OnRefusal::Stop) {
                // The server's message knows nothing of the file, so the line is put in front.
                throw DatabaseError(QStringLiteral("Wiersz %1 pliku: ").arg(line) +
                                    QString::fromUtf8(error.what()));
            }
            ++summary_.skipped;
            if (summary_.reasons.size() < keptReasons) {
                summary_.reasons << QStringLiteral("wiersz %1: %2")
                                        .arg(line)
                                        .arg(QString::fromUtf8(error.what()));
            }
        } catch (const ExchangeError& error) {
            if (options_.onRefusal == ImportOptions::OnRefusal::Stop) {
                // Passed on unchanged, since the count, hexadecimal and number checks already name
                // the line.
                throw;
            }
            ++summary_.skipped;
            if (summary_.reasons.size() < keptReasons) {
                summary_.reasons << QString::fromUtf8(error.what());
            }
        }
        // Outside the try block, so an exception from the callback stops the import and is not
        // counted as a refused row. Skipped rows are reported too.
        if (progress) {
            progress(summary_.read);
        }
    }
    return summary_;
}
