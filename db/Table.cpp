/*
 * Builds a table's SELECT statements from its catalogue definition, the user's filter and the
 * chosen order, and passes edits to a RowWriter that finds rows by RDB$DB_KEY. Field numbers count
 * the definition's columns without arrays, and the select list, the order and the filter must all
 * count that way. whereClause() collects filterValues_ while it writes the text, so
 * bindFilterValues() has to follow on the same statement before it is executed. runSelect() and
 * runSelectFrom() read the definition anew and then set up the writer, except when reading back,
 * which relies on the state already there.
 */
#include "db/Table.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/FilterCompiler.h"
#include "db/Identifier.h"
#include "db/RepresentableText.h"
#include "db/Statement.h"

#include <QStringList>

namespace {

const QString keyAlias = QStringLiteral("LUMBRA_DB_KEY");

} // namespace

Table::Table(Database& database, QObject* parent) : Dataset(database, parent) {}

bool Table::canModify() const {
    return isOpen() && definition_.isModifiable();
}

QString Table::quoted(const QString& name) const {
    return quoteIdentifier(name, database().sqlDialect());
}

// The row identifier goes last, so the fields keep the same numbers with or without it. ID, an
// array TAGS and NAME give ID as 0, NAME as 1 and the key as 2.
QString Table::selectList(bool withRowIdentifier) const {
    QStringList columns;
    for (const ColumnDefinition& column : definition_.columns) {
        if (!column.isArray) {
            columns << quoted(column.name);
        }
    }
    if (hasKey_ && withRowIdentifier) {
        columns << QStringLiteral("RDB$DB_KEY AS ") + quoted(keyAlias);
    }
    return columns.join(QStringLiteral(", "));
}

void Table::runSelect(Statement& select) {
    const unsigned short dialect = database().sqlDialect();
    definition_ = readTableDefinition(database(), catalogueName(tableName_, dialect),
                                      database().defaultTransaction());
    if (!definition_.exists) {
        // Let the server name the problem in its own words.
        select.prepare(QStringLiteral("SELECT * FROM ") + quoted(tableName_));
        select.execute();
        return;
    }
    // A length of 0 means the rows have no key to select; they then have no identity, and the key
    // is left out of the list.
    hasKey_ = definition_.dbKeyLength > 0;
    // selectText() refills filterValues_, so it must run before the binding. The values are bound
    // again even when the text is unchanged and no prepare is needed.
    select.prepareUnlessPrepared(selectText(QString()));
    bindFilterValues(select);
    select.execute();
    // Comes after execute(), so a select that fails does not replace the writer.
    prepareWriter();
}

// The condition's own parameters come after the filter's in the text, and callers must bind them
// in that order. The parentheses keep an OR inside the condition from splitting the filter, since
// AND binds tighter.
QString Table::selectText(const QString& condition) {
    QString where = whereClause();
    if (!condition.isEmpty()) {
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) +
                 QStringLiteral("(") + condition + QStringLiteral(")");
    }
    return QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
           quoted(tableName_) + where + orderClause();
}

void Table::prepareWriter() {
    RowWriter::Layout layout;
    layout.table = tableName_;
    for (const ColumnDefinition& column : definition_.columns) {
        if (!column.isArray) {
            layout.columns.push_back(column.name);
        }
    }
    // The place selectList() gives the key: just past the last field, so 3 for a table of three.
    layout.keyColumn = static_cast<int>(layout.columns.size());
    // Uses the same list as the main select, so a row read again lines up with the fetched ones
    // field by field.
    layout.reread = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                    quoted(tableName_) + QStringLiteral(" WHERE RDB$DB_KEY = ?");
    if (!definition_.isView) {
        layout.returning = selectList();
    }
    writer_.emplace(database(), std::move(layout));
}

// The rows in the order the user chose by a column's title; without one, as the table lies: the
// primary key's order would cost a walk of its index, a fifth more than the rows themselves on a
// large table. Nothing here needs the row identifier.
void Table::runReading(Statement& statement) {
    // Leaving the key out does not shift the fields, so the field numbers in filterValues_ still
    // fit this statement's columns. The definition is used as the last select left it.
    statement.prepare(QStringLiteral("SELECT ") + selectList(false) + QStringLiteral(" FROM ") +
                      quoted(tableName_) + whereClause() +
                      (columnOrder().column >= 0 ? orderClause() : QString()));
    bindFilterValues(statement);
    statement.execute();
}

// Keeps copies, so the current state goes on working until restoreSelectState() puts them back.
void Table::keepSelectState() {
    kept_.emplace(SelectState{definition_, hasKey_, writer_});
}

void Table::restoreSelectState() {
    if (!kept_) {
        return;
    }
    definition_ = std::move(kept_->definition);
    hasKey_ = kept_->hasKey;
    // The writer is emptied and built anew rather than assigned, so RowWriter needs only a move
    // constructor.
    writer_.reset();
    if (kept_->writer) {
        writer_.emplace(std::move(*kept_->writer));
    }
    kept_.reset();
}

std::optional<RowValues> Table::readStoredRow(const QByteArray& identity) {
    if (!writer_) {
        return std::nullopt;
    }
    return writer_->readStored(identity);
}

// The repeated select brings the written rows itself; if they were still remembered as posted,
// holdsRow() would go on claiming them.
void Table::selectRanAgain() {
    if (writer_) {
        writer_->forgetPosted();
    }
}

bool Table::canOrderBy(int column) const {
    return isOpen() && column >= 0 && column < fieldCount() && !fields()[column].isBlob();
}

// The same order as orderClause() writes, as data; the two must change together. Without a primary
// key it is empty even when the user chose a column, because equal values would then leave a row's
// position undecided. With the key (A, B) and B chosen descending, it gives B descending, then A.
std::vector<Table::OrderColumn> Table::orderColumns() const {
    std::vector<OrderColumn> order;
    if (definition_.primaryKey.isEmpty()) {
        return order;
    }
    // Turns a column's name into its field number by counting past arrays; -1 when the definition
    // has no such column.
    const auto fieldOf = [&](const QString& name) {
        int index = 0;
        for (const ColumnDefinition& column : definition_.columns) {
            if (column.isArray) {
                continue;
            }
            if (column.name == name) {
                return index;
            }
            ++index;
        }
        return -1;
    };
    QString chosen;
    if (columnOrder().column >= 0) {
        int index = 0;
        for (const ColumnDefinition& column : definition_.columns) {
            // The index advances only for columns that are not arrays, because && skips index++
            // for the others.
            if (!column.isArray && index++ == columnOrder().column) {
                chosen = column.name;
                order.push_back({chosen, columnOrder().descending, columnOrder().column});
            }
        }
    }
    for (const QString& column : definition_.primaryKey) {
        if (column != chosen) {
            order.push_back({column, false, fieldOf(column)});
        }
    }
    return order;
}

std::optional<OrderKey> Table::orderKey(int row) const {
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return orderKeyOf(rows().values(row));
}

// Gives none when a row's position cannot be told: no row identifier, no primary key, or an order
// column without a field. Each part carries its type as well as its value, so that runSelectFrom()
// can bind it later without the row.
std::optional<OrderKey> Table::orderKeyOf(const RowValues& values) const {
    const std::vector<OrderColumn> order = orderColumns();
    if (!hasKey_ || order.empty()) {
        return std::nullopt;
    }
    OrderKey key;
    for (const OrderColumn& column : order) {
        if (column.field < 0 || column.field >= fieldCount()) {
            return std::nullopt;
        }
        const Field& field = fields()[column.field];
        key.push_back({column.name, column.descending, field.sqlType(), field.sqlSubType(),
                       field.scale(), values.at(column.field)});
    }
    return key;
}

// The key is compared as the rows are ordered now: a table whose order changed meanwhile (its
// primary key) refuses it, and the select runs from the start instead.
void Table::runSelectFrom(Statement& select, const OrderKey* from, const OrderKey* until,
                          bool readsBack) {
    // Reading back must fit the rows already held, so the definition and the writer stay as they
    // are; otherwise both are renewed.
    if (!readsBack) {
        definition_ =
            readTableDefinition(database(), catalogueName(tableName_, database().sqlDialect()),
                                database().defaultTransaction());
        hasKey_ = definition_.dbKeyLength > 0;
    }
    const std::vector<OrderColumn> order = orderColumns();
    // A missing key leaves that end open and always passes. The sizes are compared first because
    // std::equal reads as many key parts as there are order columns.
    const auto inOrder = [&](const OrderKey* key) {
        return key == nullptr ||
               (order.size() == key->size() &&
                std::equal(order.begin(), order.end(), key->begin(),
                           [](const OrderColumn& column, const OrderKeyPart& part) {
                               return column.name == part.column &&
                                      column.descending == part.descending;
                           }));
    };
    if (!definition_.exists || !hasKey_ || !inOrder(from) || !inOrder(until)) {
        throw DatabaseError(QStringLiteral("The rows are no longer in the order of the key"));
    }
    const auto quote = [this](const QString& name) { return quoted(name); };
    std::vector<const OrderKeyPart*> values;
    QStringList conditions;
    // The flag tells keyCondition() which side of the key is wanted: false for the rows from
    // `from` on, true for those up to `until`.
    for (const auto& [key, before] : {std::pair(from, false), std::pair(until, true)}) {
        if (key != nullptr) {
            const KeyCondition condition = keyCondition(*key, before, quote);
            conditions << QStringLiteral("(") + condition.sql + QStringLiteral(")");
            // Collects one value per parameter, in the order of the text. A part may be listed
            // more than once: {0, 0, 1} binds the first part's value twice. The pointers lead into
            // the caller's keys.
            for (int part : condition.parameters) {
                values.push_back(&(*key)[part]);
            }
        }
    }
    select.prepareUnlessPrepared(selectText(conditions.join(QStringLiteral(" AND "))));
    // Read only after selectText(), which refills filterValues_. With 2 filter values and 3 key
    // values, the filter takes parameters 0 and 1 and the key takes 2 to 4.
    const int filterParameters = static_cast<int>(filterValues_.size());
    bindFilterValues(select, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const OrderKeyPart& part = *values[i];
        select.parameters().bind(filterParameters + static_cast<int>(i), part.sqlType, part.subType,
                                 part.scale, *part.value);
    }
    select.execute();
    if (!readsBack) {
        prepareWriter();
    }
}

// Runs the select without reading the definition or replacing the writer, so its rows keep the
// layout of those already shown.
void Table::runSelectToReadBack(Statement& select) {
    select.prepareUnlessPrepared(selectText(QString()));
    bindFilterValues(select);
    select.execute();
}

// Fields are the table's columns in stored order, arrays left out.
QString Table::orderClause() const {
    // The primary key follows the chosen column to settle ties: with NAME chosen descending and
    // the key ID, the result is ORDER BY NAME DESC, ID. A chosen column that belongs to the key is
    // not written twice.
    QStringList order;
    QString chosen;
    if (columnOrder().column >= 0) {
        int index = 0;
        for (const ColumnDefinition& column : definition_.columns) {
            if (column.isArray) {
                continue;
            }
            if (index++ == columnOrder().column) {
                chosen = column.name;
                order << quoted(chosen) +
                             (columnOrder().descending ? QStringLiteral(" DESC") : QString());
            }
        }
    }
    for (const QString& column : definition_.primaryKey) {
        if (column != chosen) {
            order << quoted(column);
        }
    }
    return order.isEmpty() ? QString()
                           : QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
}

// Only stores the filter; it takes effect at the next select, whereas filterRows() runs the select
// at once.
void Table::setFilter(RowFilter filter) {
    if (filter != filter_) {
        filter_ = std::move(filter);
        emit filterChanged();
    }
}

void Table::filterRows(RowFilter filter) {
    // Copied before the run, because the first function replaces filter_ and the second needs the
    // old one to put back. The signal is not sent when runAgain() throws.
    RowFilter previous = filter_;
    runAgain([&] { filter_ = std::move(filter); }, [&] { filter_ = std::move(previous); });
    emit filterChanged();
}

bool Table::forgetUserChoices() {
    // Called first and kept, so that the base class forgets its choices whether or not there is a
    // filter. The result is true when either had something to forget.
    const bool ordered = Dataset::forgetUserChoices();
    if (filter_.isEmpty()) {
        return ordered;
    }
    filter_ = {};
    emit filterChanged();
    return true;
}

// Each box's condition on its column and the user's condition, all of which must hold. The
// user's condition ends its own line, so that a line comment in it ends there.
QString Table::whereClause() {
    // Started afresh on each call, so the values match the parameters of the text being written
    // and none are left from an earlier one.
    filterValues_.clear();
    QStringList conditions;
    for (const RowFilter::Box& box : filter_.boxes) {
        int field = -1;
        Field::Kind kind = Field::Kind::Other;
        int index = 0;
        for (const ColumnDefinition& column : definition_.columns) {
            if (column.isArray) {
                continue;
            }
            if (column.name == box.column) {
                field = index;
                // A text blob is asked for before a blob in general, or it would be read as a
                // binary one.
                kind = column.type.isText()       ? Field::Kind::Text
                       : column.type.isTextBlob() ? Field::Kind::TextBlob
                       : column.type.isBlob()     ? Field::Kind::BinaryBlob
                                                  : Field::Kind::Other;
                break;
            }
            ++index;
        }
        // A box whose column is gone stops the select; skipping it would show rows the user meant
        // to leave out.
        if (field < 0) {
            throw FilterError(box.column,
                              QStringLiteral("Tablica nie ma kolumny \"%1\".").arg(box.column));
        }
        const BoxCondition condition =
            readFilterBox(box.text, box.column, quoted(box.column), kind);
        conditions << condition.sql;
        for (const QString& value : condition.values) {
            filterValues_.push_back({field, value, condition.valuesAreText});
        }
    }
    if (!filter_.condition.trimmed().isEmpty()) {
        requireSelfContainedCondition(filter_.condition);
        // Without the parentheses, A = 1 OR B = 2 after a box's condition would let through every
        // row where B is 2.
        conditions << QStringLiteral("(\n") + filter_.condition + QStringLiteral("\n)");
    }
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The values are converted as a typed cell of their column is, so that the locale's formats
// and exact numbers hold; text goes in the connection's code page, refused where that lacks a
// character.
void Table::bindFilterValues(Statement& select, int others) const {
    // What remains after the filter's values and the caller's `others` can only come from a ? in
    // the user's condition, for which there is no value. With 5 parameters, 2 filter values and 2
    // others, 1 is left and the filter is refused.
    const int userParameters =
        select.parameters().count() - static_cast<int>(filterValues_.size()) - others;
    if (userParameters != 0) {
        throw FilterError(QString(), QStringLiteral("Warunek nie może zawierać parametrów (?)."));
    }
    // The fields are described from this statement's own columns, then given their catalogue
    // types, before parse() relies on them.
    std::vector<Field> described;
    const SqlDescriptor& columns = select.columns();
    for (int i = 0; i < columns.count(); ++i) {
        described.emplace_back(columns[i], select.columnName(i), database().sqlDialect());
    }
    describeFields(described);
    int parameter = 0;
    for (const FilterValue& value : filterValues_) {
        const Field& field = described[value.field];
        try {
            if (value.asText) {
                requireRepresentableValue(database(), value.text, field.name());
                select.parameters().bindText(parameter, database().codec().encode(value.text));
            } else {
                const QByteArray raw = field.parse(value.text, database().codec(), valueFormat());
                select.parameters().bind(parameter, field.sqlType(), field.sqlSubType(),
                                         field.scale(), raw);
            }
        } catch (const FilterError&) {
            // Passed on unchanged, so it keeps the column it names; other database errors are
            // given the field's name below.
            throw;
        } catch (const DatabaseError& error) {
            throw FilterError(field.name(), error.message());
        }
        ++parameter;
    }
}

// Walks the definition and the fields in step, passing over arrays. The row identifier at the end
// has no column in the definition and stays as it is.
void Table::describeFields(std::vector<Field>& fields) const {
    size_t index = 0;
    for (const ColumnDefinition& column : definition_.columns) {
        if (column.isArray || index >= fields.size()) {
            continue;
        }
        Field& field = fields[index++];
        field.computed = column.computed;
        field.hasDefault = column.hasDefault;
        field.notNull = column.notNull;
        field.takeCatalogueType(column.type.fieldType, column.type.scale, column.type.precision);
    }
}

QString Table::rowTable() const {
    return hasKey_ && writer_ ? tableName_ : QString();
}

// The row identifier is not among the layout's columns, so asking for its number makes at() throw.
QString Table::tableColumn(int column) const {
    return writer_ ? writer_->layout().columns.at(column) : QString();
}

// postedAny() is asked first, so that fetching does not copy each row's key while nothing has been
// written.
bool Table::holdsRow(const SqlDescriptor& fetched) const {
    return hasKey_ && writer_ && writer_->postedAny() &&
           writer_->posted(fetched.value(keyColumn()).toByteArray());
}

std::optional<QByteArray> Table::identityOf(const SqlDescriptor& fetched) const {
    if (!hasKey_) {
        return std::nullopt;
    }
    // Copied, because the view leads into the row buffer, which the next fetch overwrites.
    return fetched.value(keyColumn()).toByteArray();
}

std::optional<QByteArray> Table::rowIdentity(int row) const {
    if (!hasKey_) {
        return std::nullopt;
    }
    return rows().value(row, keyColumn()).toByteArray();
}

// Like the insert and delete below, this uses the writer without testing for it, so a select must
// have set one up first.
RowValues Table::writeUpdate(const RowValues& stored, const RowValues& edited,
                             const std::vector<int>& assigned) {
    return writer_->update(fields(), stored, edited, assigned);
}

RowValues Table::writeInsert(const RowValues& values, const std::vector<bool>& assigned) {
    return writer_->insert(fields(), values, assigned);
}

void Table::writeDelete(const RowValues& stored) {
    writer_->remove(stored);
}
