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

#include <cstring>
#include <memory>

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

ExportValue valueOf(Dataset& source, const Field& field, const SqlDescriptor& columns, int column,
                    const QString& decimalPoint, const std::optional<ValueFormat>& localDates) {
    if (columns.isNull(column)) {
        return {};
    }
    const QByteArrayView raw = columns.value(column);
    const TextCodec& codec = source.database().codec();
    using Kind = Field::Kind;
    switch (field.kind()) {
    case Kind::TextBlob:
    case Kind::BinaryBlob: {
        ISC_QUAD id;
        std::memcpy(&id, raw.data(), sizeof id);
        const QByteArray content =
            readBlob(source.database(), *source.database().defaultTransaction(), id);
        if (field.kind() == Kind::TextBlob) {
            return {ExportValue::Kind::Text, codec.decode(content)};
        }
        return {ExportValue::Kind::Binary, QString::fromLatin1(content.toHex().toUpper())};
    }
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
        if (c.unicode() == 0 || c.unicode() == 0xFEFF) {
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

    const std::vector<Field>& fields = source_.fields();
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
    std::vector<ExportValue> values(fields.size());
    qint64 rows = 0;
    while (select.fetch()) {
        for (size_t column = 0; column < fields.size(); ++column) {
            values[column] = valueOf(source_, fields[column], select.columns(),
                                     static_cast<int>(column), decimalPoint, localDates);
            const auto where = [&] {
                return QStringLiteral("w kolumnie %1 (wiersz %2)")
                    .arg(names[static_cast<qsizetype>(column)])
                    .arg(rows + 1);
            };
            file.requireEncodable(values[column].text, where);
            if (options_.format == ExportOptions::Format::Csv) {
                requireCsvText(values[column].text, where);
            }
        }
        format->appendRow(values, text);
        file.flush(text);
        ++rows;
        if (progress) {
            progress(rows);
        }
    }
    format->appendEnd(text);
    file.flush(text, true);
    file.commit();
    return rows;
}
