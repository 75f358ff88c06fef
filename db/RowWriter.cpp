/*
 * Builds and runs the UPDATE, INSERT and DELETE of single rows and hands back the row after an
 * update or insert. Each write takes its statement from a cache keyed by SQL text, binds the
 * column values first and the row identifier last, and executes within a TransactionControl step
 * that is marked done only on success. The resulting row comes from the RETURNING columns or,
 * where the layout has no such list, from a separate select by identifier. Identifiers of updated
 * and inserted rows gather in posted_ until forgetPosted().
 */
#include "db/RowWriter.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Identifier.h"
#include "db/Statement.h"
#include "db/TransactionControl.h"

#include <QStringList>

namespace {

// The key is CHAR(8) in character set OCTETS.
constexpr short octets = 1;

} // namespace

RowWriter::RowWriter(Database& database, Layout layout)
    : database_(database), layout_(std::move(layout)),
      prepared_(std::make_shared<std::map<QString, std::unique_ptr<Statement>>>()) {}

// Writes with the same SQL text share one Statement, so a caller must be through with its result
// columns before the next such write runs. Adding other texts to the map leaves a reference
// returned earlier valid.
Statement& RowWriter::prepared(const QString& sql) {
    std::unique_ptr<Statement>& statement = (*prepared_)[sql];
    if (!statement) {
        statement = std::make_unique<Statement>(database_, *database_.defaultTransaction());
    }
    // A connection that closed meanwhile released the handle.
    if (!statement->isPrepared()) {
        statement->prepare(sql);
    }
    return *statement;
}

void RowWriter::executeOnOneRow(Statement& statement, bool returning) {
    statement.execute();
    bool found = false;
    if (!returning) {
        found = statement.affectedRows() == 1;
    } else if (statement.isQuery()) {
        // Firebird 5 answers a searched write with RETURNING as a cursor, earlier servers with
        // one row of NULLs when nothing was written.
        found = statement.fetch();
        // Closed at once so that the kept statement can be executed again; returnedRow() still
        // reads the fetched values from its columns afterwards.
        statement.closeCursor();
    } else {
        // The row identifier is the last column and is never NULL for a row that exists, so NULL
        // there means nothing was written. A NULL in another column would prove nothing.
        found = !statement.columns().isNull(statement.columns().count() - 1);
    }
    if (!found) {
        throw DatabaseError(QStringLiteral("Record not found or changed by another user"));
    }
}

RowValues RowWriter::returnedRow(Statement& statement) const {
    RowValues row(statement.columns().count());
    for (int column = 0; column < statement.columns().count(); ++column) {
        if (!statement.columns().isNull(column)) {
            row[column] = statement.columns().value(column).toByteArray();
        }
    }
    return row;
}

QString RowWriter::quoted(const QString& name) const {
    return quoteIdentifier(name, database_.sqlDialect());
}

// insert() asks this for each field, but update() takes its `assigned` list as it comes, so the
// caller must have left out computed and unnamed columns. `column` must be a valid index into
// `fields`, which may be longer than the layout's list.
bool RowWriter::writes(const std::vector<Field>& fields, int column) const {
    return column < static_cast<int>(layout_.columns.size()) &&
           !layout_.columns[column].isEmpty() && !fields[column].computed;
}

// No conversion happens here: the bytes go with the field's own type, subtype and scale, so they
// must already be in that field's raw form.
void RowWriter::bindValue(Statement& statement, int parameter, const Field& field,
                          const std::optional<QByteArray>& value) const {
    SqlDescriptor& parameters = statement.parameters();
    if (!value) {
        parameters.bindNull(parameter);
        return;
    }
    parameters.bind(parameter, field.sqlType(), field.sqlSubType(), field.scale(), *value);
}

void RowWriter::bindKey(Statement& statement, int parameter, const RowValues& row) const {
    statement.parameters().bind(parameter, SQL_TEXT, octets, 0,
                                row[layout_.keyColumn].value_or(""));
}

// Every post reads the row back: computed columns, defaults, triggers and other windows' changes
// to the columns this post left alone show as stored, and blob columns hold the server's
// identifiers instead of the temporary ones that were sent.
RowValues RowWriter::storedRow(RowValues written) {
    if (!written[layout_.keyColumn]) {
        return written;
    }
    std::optional<RowValues> stored = fetchStored(*written[layout_.keyColumn]);
    // A row that cannot be found again is no error here, unlike in readStored(): the write itself
    // succeeded, so the values sent stand in for it.
    return stored ? std::move(*stored) : written;
}

RowValues RowWriter::readStored(const QByteArray& identity) {
    std::optional<RowValues> stored = fetchStored(identity);
    if (!stored) {
        throw DatabaseError(QStringLiteral("Record not found or changed by another user"));
    }
    return std::move(*stored);
}

// bindKey() looks for the identifier at keyColumn, so the probe row is just long enough to have
// that place: with keyColumn 3 it has four entries, the first three empty.
std::optional<RowValues> RowWriter::fetchStored(const QByteArray& identity) {
    RowValues probe(layout_.keyColumn + 1);
    probe[layout_.keyColumn] = identity;
    Statement reread(database_, *database_.defaultTransaction());
    reread.prepare(layout_.reread);
    bindKey(reread, 0, probe);
    reread.execute();
    if (!reread.fetch()) {
        return std::nullopt;
    }
    return returnedRow(reread);
}

// With columns A and B assigned, the text is UPDATE ... SET A = ?, B = ? WHERE RDB$DB_KEY = ?,
// with A as parameter 0, B as 1 and the key as 2. `assigned` must not be empty, or the SET list
// would be empty too. Each different set of columns gives its own text and so its own kept
// statement.
RowValues RowWriter::update(const std::vector<Field>& fields, const RowValues& stored,
                            const RowValues& edited, const std::vector<int>& assigned) {
    QStringList assignments;
    for (int column : assigned) {
        assignments << quoted(layout_.columns[column]) + QStringLiteral(" = ?");
    }
    const bool returning = !layout_.returning.isEmpty();
    Statement& update =
        prepared(QStringLiteral("UPDATE ") + quoted(layout_.table) + QStringLiteral(" SET ") +
                 assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE RDB$DB_KEY = ?") +
                 (returning ? QStringLiteral(" RETURNING ") + layout_.returning : QString()));
    int parameter = 0;
    for (int column : assigned) {
        bindValue(update, parameter++, fields[column], edited[column]);
    }
    bindKey(update, parameter, stored);
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowPosted, layout_.table});
    executeOnOneRow(update, returning);
    // When the write throws, neither this nor the entry in posted_ is reached, so a refused update
    // does not count as posted.
    step.done();
    posted_.insert(stored[layout_.keyColumn].value_or(QByteArray()));
    if (returning) {
        return returnedRow(update);
    }
    // The identifier comes from `stored`, the row the WHERE clause addressed, whatever `edited`
    // holds in that place.
    RowValues written = edited;
    written[layout_.keyColumn] = stored[layout_.keyColumn];
    return storedRow(std::move(written));
}

RowValues RowWriter::insert(const std::vector<Field>& fields, const RowValues& values,
                            const std::vector<bool>& assigned) {
    QStringList names;
    QStringList marks;
    std::vector<int> columns;
    for (int column = 0; column < static_cast<int>(fields.size()); ++column) {
        // A column without a default is named even when unassigned, and its value, NULL if empty,
        // is sent. So of ID (assigned), NOTE (unassigned, no default) and CREATED (unassigned,
        // with a default), only ID and NOTE are listed.
        if (!writes(fields, column) || (fields[column].hasDefault && !assigned[column])) {
            continue;
        }
        columns.push_back(column);
        names << quoted(layout_.columns[column]);
        marks << QStringLiteral("?");
    }
    const bool returning = !layout_.returning.isEmpty();
    QString sql = QStringLiteral("INSERT INTO ") + quoted(layout_.table);
    sql += columns.empty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                                 QLatin1Char(')');
    sql += QStringLiteral(" RETURNING ") +
           (returning ? layout_.returning : QStringLiteral("RDB$DB_KEY"));
    Statement& insert = prepared(sql);
    for (size_t parameter = 0; parameter < columns.size(); ++parameter) {
        bindValue(insert, static_cast<int>(parameter), fields[columns[parameter]],
                  values[columns[parameter]]);
    }
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowPosted, layout_.table});
    insert.execute();
    step.done();
    // The key is last in either form: without a layout list it is the only column, so a count of 1
    // gives index 0.
    const int key = insert.columns().count() - 1;
    posted_.insert(insert.columns().value(key).toByteArray());
    if (returning) {
        return returnedRow(insert);
    }
    RowValues written = values;
    written[layout_.keyColumn] = insert.columns().value(key).toByteArray();
    return storedRow(std::move(written));
}

// The only returned column is the key, which is therefore also the last one, where
// executeOnOneRow() looks for it.
void RowWriter::remove(const RowValues& stored) {
    // A table gives the identifier of the row deleted back: no second question for the count.
    const bool returning = !layout_.returning.isEmpty();
    Statement& remove = prepared(QStringLiteral("DELETE FROM ") + quoted(layout_.table) +
                                 QStringLiteral(" WHERE RDB$DB_KEY = ?") +
                                 (returning ? QStringLiteral(" RETURNING RDB$DB_KEY") : QString()));
    bindKey(remove, 0, stored);
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowDeleted, layout_.table});
    executeOnOneRow(remove, returning);
    step.done();
}
