#include "db/Table.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/FilterCompiler.h"
#include "db/Identifier.h"
#include "db/RepresentableText.h"
#include "db/Statement.h"
#include "db/TransactionControl.h"

#include <QStringList>

namespace {

const QString keyAlias = QStringLiteral("LUMBRA_DB_KEY");

// The key is CHAR(8) in character set OCTETS.
constexpr short octets = 1;

} // namespace

Table::Table(Database& database, QObject* parent) : Dataset(database, parent) {}

bool Table::canModify() const {
    return isOpen() && definition_.isModifiable();
}

QString Table::quoted(const QString& name) const {
    return quoteIdentifier(name, database().sqlDialect());
}

QString Table::selectList() const {
    QStringList columns;
    for (const ColumnDefinition& column : definition_.columns) {
        if (!column.isArray) {
            columns << quoted(column.name);
        }
    }
    if (hasKey_) {
        columns << QStringLiteral("RDB$DB_KEY AS ") + quoted(keyAlias);
    }
    return columns.join(QStringLiteral(", "));
}

void Table::runSelect(Statement& select) {
    const unsigned short dialect = database().sqlDialect();
    definition_ = readTableDefinition(database(), catalogueName(tableName_, dialect));
    if (!definition_.exists) {
        // Let the server name the problem in its own words.
        select.prepare(QStringLiteral("SELECT * FROM ") + quoted(tableName_));
        select.execute();
        return;
    }
    hasKey_ = definition_.dbKeyLength > 0;
    select.prepare(QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                   quoted(tableName_) + whereClause() + orderClause());
    bindFilterValues(select);
    select.execute();
    posted_.clear();

    writable_.clear();
    int index = 0;
    for (const ColumnDefinition& column : definition_.columns) {
        if (column.isArray) {
            continue;
        }
        if (!column.computed) {
            writable_.push_back(index);
        }
        ++index;
    }
}

bool Table::canOrderBy(int column) const {
    return isOpen() && column >= 0 && column < fieldCount() && !fields()[column].isBlob();
}

// Fields are the table's columns in stored order, arrays left out.
QString Table::orderClause() const {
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

void Table::setFilter(RowFilter filter) {
    if (filter != filter_) {
        filter_ = std::move(filter);
        emit filterChanged();
    }
}

void Table::filterRows(RowFilter filter) {
    RowFilter previous = filter_;
    runAgain([&] { filter_ = std::move(filter); }, [&] { filter_ = std::move(previous); });
    emit filterChanged();
}

bool Table::forgetUserChoices() {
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
                kind = column.type.isText()       ? Field::Kind::Text
                       : column.type.isTextBlob() ? Field::Kind::TextBlob
                       : column.type.isBlob()     ? Field::Kind::BinaryBlob
                                                  : Field::Kind::Other;
                break;
            }
            ++index;
        }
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
        conditions << QStringLiteral("(\n") + filter_.condition + QStringLiteral("\n)");
    }
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// The values are converted as a typed cell of their column is, so that the locale's formats
// and exact numbers hold; text goes in the connection's code page, refused where that lacks a
// character.
void Table::bindFilterValues(Statement& select) const {
    const int userParameters = select.parameters().count() - static_cast<int>(filterValues_.size());
    if (userParameters != 0) {
        throw FilterError(QString(), QStringLiteral("Warunek nie może zawierać parametrów (?)."));
    }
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
            throw;
        } catch (const DatabaseError& error) {
            throw FilterError(field.name(), error.message());
        }
        ++parameter;
    }
}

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

QString Table::rowSource() const {
    return hasKey_ ? selectList() + QStringLiteral(" FROM ") + quoted(tableName_) : QString();
}

bool Table::holdsRow(const SqlDescriptor& fetched) const {
    return hasKey_ && !posted_.isEmpty() &&
           posted_.contains(fetched.value(keyColumn()).toByteArray());
}

std::optional<QByteArray> Table::rowIdentity(int row) const {
    if (!hasKey_) {
        return std::nullopt;
    }
    return rows().value(row, keyColumn()).toByteArray();
}

void Table::bindValue(Statement& statement, int parameter, int column,
                      const std::optional<QByteArray>& value) const {
    SqlDescriptor& parameters = statement.parameters();
    if (!value) {
        parameters.bindNull(parameter);
        return;
    }
    const Field& field = fields()[column];
    parameters.bind(parameter, field.sqlType(), field.sqlSubType(), field.scale(), *value);
}

void Table::bindKey(Statement& statement, int parameter, const RowValues& row) const {
    statement.parameters().bind(parameter, SQL_TEXT, octets, 0, row[keyColumn()].value_or(""));
}

// Every post reads the row back: computed columns, defaults, triggers and other windows' changes
// to the columns this post left alone show as stored, and blob columns hold the server's
// identifiers instead of the temporary ones that were sent.
RowValues Table::storedRow(RowValues written) {
    if (!written[keyColumn()]) {
        return written;
    }
    Statement reread(database(), *database().defaultTransaction());
    reread.prepare(QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") +
                   quoted(tableName_) + QStringLiteral(" WHERE RDB$DB_KEY = ?"));
    bindKey(reread, 0, written);
    reread.execute();
    if (!reread.fetch()) {
        return written;
    }
    RowValues stored(written.size());
    for (int column = 0; column < reread.columns().count(); ++column) {
        if (!reread.columns().isNull(column)) {
            stored[column] = reread.columns().value(column).toByteArray();
        }
    }
    return stored;
}

void Table::requireOneRow(Statement& statement) {
    if (statement.affectedRows() != 1) {
        throw DatabaseError(QStringLiteral("Record not found or changed by another user"));
    }
}

RowValues Table::writeUpdate(const RowValues& stored, const RowValues& edited,
                             const std::vector<int>& assigned) {
    QStringList assignments;
    for (int column : assigned) {
        assignments << quoted(fields()[column].name()) + QStringLiteral(" = ?");
    }
    Statement update(database(), *database().defaultTransaction());
    update.prepare(QStringLiteral("UPDATE ") + quoted(tableName_) + QStringLiteral(" SET ") +
                   assignments.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE RDB$DB_KEY = ?"));
    int parameter = 0;
    for (int column : assigned) {
        bindValue(update, parameter++, column, edited[column]);
    }
    bindKey(update, parameter, stored);
    TransactionControl::Step step(database().transactionControl(), change(Change::Kind::RowPosted));
    update.execute();
    requireOneRow(update);
    step.done();

    RowValues written = edited;
    written[keyColumn()] = stored[keyColumn()];
    posted_.insert(written[keyColumn()].value_or(QByteArray()));
    return storedRow(std::move(written));
}

// A column with a default that the new row never set is left out, so that the server's default
// applies: naming it would store NULL in its place.
RowValues Table::writeInsert(const RowValues& values, const std::vector<bool>& assigned) {
    QStringList names;
    QStringList marks;
    std::vector<int> columns;
    for (int column : writable_) {
        if (fields()[column].hasDefault && !assigned[column]) {
            continue;
        }
        columns.push_back(column);
        names << quoted(fields()[column].name());
        marks << QStringLiteral("?");
    }
    Statement insert(database(), *database().defaultTransaction());
    QString sql = QStringLiteral("INSERT INTO ") + quoted(tableName_);
    sql += columns.empty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                                 QLatin1Char(')');
    sql += QStringLiteral(" RETURNING RDB$DB_KEY");
    insert.prepare(sql);
    for (size_t parameter = 0; parameter < columns.size(); ++parameter) {
        bindValue(insert, static_cast<int>(parameter), columns[parameter],
                  values[columns[parameter]]);
    }
    TransactionControl::Step step(database().transactionControl(), change(Change::Kind::RowPosted));
    insert.execute();
    step.done();

    RowValues written = values;
    written[keyColumn()] = insert.columns().value(0).toByteArray();
    posted_.insert(*written[keyColumn()]);
    return storedRow(std::move(written));
}

void Table::writeDelete(const RowValues& stored) {
    Statement remove(database(), *database().defaultTransaction());
    remove.prepare(QStringLiteral("DELETE FROM ") + quoted(tableName_) +
                   QStringLiteral(" WHERE RDB$DB_KEY = ?"));
    bindKey(remove, 0, stored);
    TransactionControl::Step step(database().transactionControl(),
                                  change(Change::Kind::RowDeleted));
    remove.execute();
    requireOneRow(remove);
    step.done();
}

TransactionControl::Change Table::change(Change::Kind kind) const {
    return {kind, tableName_};
}
