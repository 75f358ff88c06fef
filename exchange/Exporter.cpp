#include "exchange/Exporter.h"

#include "db/Blob.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "exchange/CsvWriter.h"
#include "exchange/ExchangeError.h"
#include "exchange/JsonWriter.h"
#include "text/TextCodec.h"
#include "text/TextFile.h"

#include <QSaveFile>
#include <QScopeGuard>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Text gathered before it is encoded and written: large enough that a write is rare, small
// enough that memory stays flat.
constexpr qsizetype flushAt = 256 * 1024;

// The largest integer a double holds exactly has 15 digits for certain.
bool beyondDouble(const QString& number) {
    qsizetype digits = 0;
    for (const QChar c : number) {
        digits += c.isDigit() ? 1 : 0;
    }
    return digits > 15;
}

// A value as the format writes it; `raw` is the column's bytes, or for a blob its content.
ExportValue valueOf(const Field& field, QByteArrayView raw, const TextCodec& codec,
                    const QString& decimalPoint, const std::optional<ValueFormat>& localDates) {
    using Kind = Field::Kind;
    switch (field.kind()) {
    case Kind::TextBlob:
        return {ExportValue::Kind::Text, codec.decode(raw)};
    case Kind::BinaryBlob:
        return {ExportValue::Kind::Binary,
                QString::fromLatin1(raw.toByteArray().toHex().toUpper())};
    case Kind::Text:
        if (field.isOctets()) {
            return {ExportValue::Kind::Binary,
                    QString::fromLatin1(raw.toByteArray().toHex().toUpper())};
        }
        return {ExportValue::Kind::Text, field.exactText(raw, codec, decimalPoint)};
    case Kind::Boolean:
        return {ExportValue::Kind::Boolean, field.exactText(raw, codec, decimalPoint)};
    case Kind::Date:
    case Kind::Time:
    case Kind::Timestamp:
        if (localDates) {
            return {ExportValue::Kind::Temporal, field.valueText(raw, codec, *localDates)};
        }
        return {ExportValue::Kind::Temporal, field.exactText(raw, codec, decimalPoint)};
    case Kind::TimeWithZone:
    case Kind::TimestampWithZone:
        return {ExportValue::Kind::Temporal, field.exactText(raw, codec, decimalPoint)};
    case Kind::Other:
        return {ExportValue::Kind::Text, field.exactText(raw, codec, decimalPoint)};
    default: {
        ExportValue value{ExportValue::Kind::Number, field.exactText(raw, codec, decimalPoint)};
        value.floating = field.kind() == Kind::Float;
        // A decimal floating value is never a binary one: it goes as the text of its digits.
        value.beyondDouble =
            field.kind() == Kind::DecimalFloat || (!value.floating && beyondDouble(value.text));
        return value;
    }
    }
}

// The file's bytes: the text encoded, refused where the encoding lacks a character.
class EncodedFile {
public:
    EncodedFile(const QString& path, const QString& encoding, bool byteOrderMark)
        : file_(path), codec_(TextCodec::utf8()), encoding_(encoding),
          isUtf8_(encoding.compare(QStringLiteral("UTF-8"), Qt::CaseInsensitive) == 0 ||
                  encoding.compare(QStringLiteral("UTF8"), Qt::CaseInsensitive) == 0) {
        if (!isUtf8_) {
            codec_ = TextCodec::forName(encoding);
        }
        file_.setDirectWriteFallback(false);
        if (!file_.open(QIODevice::WriteOnly)) {
            throw FileError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(path, file_.errorString())
                                .toStdString());
        }
        if (byteOrderMark) {
            file_.write("\xEF\xBB\xBF");
        }
    }

    // Encodes and writes what `text` holds when it is long enough, or `always`.
    void flush(QString& text, bool always = false) {
        if (text.size() < flushAt && !always) {
            return;
        }
        bytes_.clear();
        codec_.encodeAppend(text, bytes_);
        if (file_.write(bytes_) != bytes_.size()) {
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(file_.fileName(), file_.errorString())
                                .toStdString());
        }
        text.clear();
    }

    void commit() {
        if (!file_.commit()) {
            throw FileError(QStringLiteral("Cannot write file \"%1\". %2")
                                .arg(file_.fileName(), file_.errorString())
                                .toStdString());
        }
    }

    // Refuses a text with a character the encoding lacks, rather than write another in its
    // place; `where` names the column and row.
    void requireEncodable(const QString& text, const std::function<QString()>& where) const {
        if (isUtf8_) {
            return;
        }
        if (const std::optional<qsizetype> at = codec_.firstUnencodable(text)) {
            const char32_t code = QStringView(text).mid(*at).toUcs4().front();
            throw ExchangeError(
                QStringLiteral("Znak „%1” (U+%2) %3 nie istnieje w kodowaniu %4.")
                    .arg(QString::fromUcs4(&code, 1),
                         QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper(), where(),
                         encoding_)
                    .toStdString());
        }
    }

private:
    QSaveFile file_;
    TextCodec codec_;
    QString encoding_;
    bool isUtf8_;
    QByteArray bytes_;
};

constexpr int batchRows = 1000;
constexpr qsizetype batchBytes = 4 * 1024 * 1024;
constexpr qsizetype batchReserve = 256 * 1024;

// Rows on their way from the cursor to the thread that writes them, packed: for each value its
// length (-1 for NULL) and its bytes, a blob's content in place of its identifier.
struct Batch {
    qint64 firstRow = 0;
    int rows = 0;
    QByteArray bytes;
};

// Batches in flight, at most a few, so that memory stays flat however fast the cursor is.
class BatchQueue {
public:
    // False when the writing side has stopped.
    bool push(Batch batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || batches_.size() < capacity; });
        if (stopped_) {
            return false;
        }
        batches_.push_back(std::move(batch));
        changed_.notify_all();
        return true;
    }
    // Nothing once the batches are finished and taken, or the work stopped.
    std::optional<Batch> pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stopped_ || finished_ || !batches_.empty(); });
        if (stopped_ || batches_.empty()) {
            return std::nullopt;
        }
        Batch batch = std::move(batches_.front());
        batches_.pop_front();
        changed_.notify_all();
        return batch;
    }
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    }
    void stop() {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    // A written batch's bytes go back to be filled again: no new memory, no new pages.
    void recycle(QByteArray bytes) {
        bytes.resize(0);
        const std::lock_guard lock(mutex_);
        spare_.push_back(std::move(bytes));
    }
    QByteArray spareBytes() {
        const std::lock_guard lock(mutex_);
        if (spare_.empty()) {
            QByteArray bytes;
            bytes.reserve(batchReserve);
            return bytes;
        }
        QByteArray bytes = std::move(spare_.back());
        spare_.pop_back();
        return bytes;
    }

private:
    static constexpr size_t capacity = 4;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> batches_;
    std::vector<QByteArray> spare_;
    bool finished_ = false;
    bool stopped_ = false;
};

// A blob's content read straight into the batch, its length written once it is known.
void packBlob(QByteArray& bytes, Database& database, Transaction& transaction, const ISC_QUAD& id) {
    const qsizetype lengthAt = bytes.size();
    qint32 length = 0;
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    readBlob(database, transaction, id, [&](QByteArrayView segment) {
        bytes.append(segment.data(), segment.size());
        length += static_cast<qint32>(segment.size());
    });
    std::memcpy(bytes.data() + lengthAt, &length, sizeof length);
}

// Grown and copied into directly: two appends a value cost more than the fetch loop can spare.
void packValue(QByteArray& bytes, std::optional<QByteArrayView> value) {
    const qint32 length = value ? static_cast<qint32>(value->size()) : -1;
    const qsizetype at = bytes.size();
    bytes.resize(at + static_cast<qsizetype>(sizeof length) + std::max<qint32>(length, 0));
    char* const place = bytes.data() + at;
    std::memcpy(place, &length, sizeof length);
    if (length > 0) {
        std::memcpy(place + sizeof length, value->data(), static_cast<std::size_t>(length));
    }
}

} // namespace

Exporter::Exporter(Dataset& source, ExportOptions options)
    : source_(source), options_(std::move(options)) {}

// A NULL text that a field could be taken for, or that would break the file, would turn values
// into others on the way back.
void Exporter::requireUsableOptions() const {
    if (options_.format != ExportOptions::Format::Csv) {
        return;
    }
    const CsvOptions& csv = options_.csv;
    for (const QChar c : csv.nullText) {
        if (csv.separator.contains(c) || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n')) {
            throw ExchangeError(QStringLiteral("Tekst NULL nie może zawierać separatora, "
                                               "cudzysłowu ani końca wiersza.")
                                    .toStdString());
        }
    }
    if (csv.quoting == CsvOptions::Quoting::Never && csv.nullText.isEmpty()) {
        throw ExchangeError(QStringLiteral("Bez cudzysłowów pusty tekst i NULL byłyby tym samym: "
                                           "podaj tekst NULL (na przykład \\N).")
                                .toStdString());
    }
}

// Characters no CSV reader takes back as text: NUL and the byte-order mark.
void Exporter::requireCsvText(const QString& text, const std::function<QString()>& where) {
    for (const QChar c : text) {
        if (c.unicode() == 0 || c.unicode() == 0xFEFF) [[unlikely]] {
            const QString code =
                QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
            throw ExchangeError(QStringLiteral("Znak U+%1 %2 nie może trafić do pliku CSV.")
                                    .arg(code, where())
                                    .toStdString());
        }
    }
}

qint64 Exporter::writeTo(const QString& path, const ProgressCallback& progress) {
    Database& database = source_.database();
    database.prepareForWork();
    EncodedFile file(path, options_.encoding, options_.byteOrderMark);
    Statement select(database, *database.defaultTransaction());
    source_.runReading(select);

    // A copy: the writing thread reads them while this one waits for the server.
    const std::vector<Field> fields = source_.fields();
    QStringList names;
    for (const Field& field : fields) {
        names << field.name();
    }
    requireUsableOptions();
    std::unique_ptr<RowFormat> format;
    QString decimalPoint = QStringLiteral(".");
    std::optional<ValueFormat> localDates;
    switch (options_.format) {
    case ExportOptions::Format::Csv:
        format = std::make_unique<CsvWriter>(options_.csv);
        decimalPoint = options_.decimalPoint;
        localDates = options_.localDates;
        break;
    case ExportOptions::Format::Json:
        format = std::make_unique<JsonWriter>();
        break;
    case ExportOptions::Format::SqlInsert: {
        InsertWriter::Options insert = options_.insert;
        insert.dialect = database.sqlDialect();
        format = std::make_unique<InsertWriter>(std::move(insert));
        break;
    }
    }
    for (const QString& name : names) {
        file.requireEncodable(name, [] { return QStringLiteral("w nazwie kolumny"); });
    }
    QString text;
    format->appendStart(names, text);

    // The cursor is read here, where the client library is called; the values are written as
    // text by a thread of their own meanwhile.
    const TextCodec& codec = database.codec();
    BatchQueue queue;
    std::exception_ptr failure;
    std::thread writer([&] {
        try {
            std::vector<ExportValue> values(fields.size());
            while (std::optional<Batch> batch = queue.pop()) {
                const char* at = batch->bytes.constData();
                for (int row = 0; row < batch->rows; ++row) {
                    for (size_t column = 0; column < fields.size(); ++column) {
                        qint32 length = 0;
                        std::memcpy(&length, at, sizeof length);
                        at += sizeof length;
                        if (length < 0) {
                            values[column] = {};
                            continue;
                        }
                        values[column] = valueOf(fields[column], QByteArrayView(at, length), codec,
                                                 decimalPoint, localDates);
                        at += length;
                        const auto where = [&] {
                            return QStringLiteral("w kolumnie %1 (wiersz %2)")
                                .arg(names[static_cast<qsizetype>(column)])
                                .arg(batch->firstRow + row + 1);
                        };
                        file.requireEncodable(values[column].text, where);
                        if (options_.format == ExportOptions::Format::Csv) {
                            requireCsvText(values[column].text, where);
                        }
                    }
                    format->appendRow(values, text);
                    file.flush(text);
                }
                queue.recycle(std::move(batch->bytes));
            }
            format->appendEnd(text);
            file.flush(text, true);
        } catch (...) {
            failure = std::current_exception();
            queue.stop();
        }
    });
    auto stopWriter = qScopeGuard([&] {
        queue.stop();
        writer.join();
    });
    qint64 rows = 0;
    Batch batch{0, 0, queue.spareBytes()};
    Transaction& transaction = *database.defaultTransaction();
    while (select.fetch()) {
        const SqlDescriptor& columns = select.columns();
        for (size_t column = 0; column < fields.size(); ++column) {
            const int index = static_cast<int>(column);
            if (columns.isNull(index)) {
                packValue(batch.bytes, std::nullopt);
            } else if (fields[column].isBlob()) {
                ISC_QUAD id;
                std::memcpy(&id, columns.value(index).data(), sizeof id);
                packBlob(batch.bytes, database, transaction, id);
            } else {
                packValue(batch.bytes, columns.value(index));
            }
        }
        ++rows;
        ++batch.rows;
        if (batch.rows == batchRows || batch.bytes.size() >= batchBytes) {
            if (!queue.push(std::exchange(batch, Batch{rows, 0, queue.spareBytes()}))) {
                break;
            }
        }
        if (progress) {
            progress(rows);
        }
    }
    if (batch.rows > 0) {
        queue.push(std::move(batch));
    }
    queue.finish();
    stopWriter.dismiss();
    writer.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    file.commit();
    return rows;
}
