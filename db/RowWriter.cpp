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

void requireOneRow(Statement& statement) {
    if (statement.affectedRows() != 1) {
        throw DatabaseError(QStringLiteral("Record not found or changed by another user"));
    }
}

} // namespace

RowWriter::RowWriter(Database& database, Layout layout)
    : database_(database), layout_(std::move(layout)) {}

QString RowWriter::quoted(const QString& name) const {
    return quoteIdentifier(name, database_.sqlDialect());
}

bool RowWriter::writes(const std::vector<Field>& fields, int column) const {
    return column < static_cast<int>(layout_.columns.size()) &&
           !layout_.columns[column].isEmpty() && !fields[column].computed;
}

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
    return stored ? std::move(*stored) : written;
}

RowValues RowWriter::readStored(const QByteArray& identity) {
    std::optional<RowValues> stored = fetchStored(identity);
    if (!stored) {
        throw DatabaseError(QStringLiteral("Record not found or changed by another user"));
    }
    return std::move(*stored);
}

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
    RowValues stored(probe.size());
    for (int column = 0; column < reread.columns().count(); ++column) {
        if (!reread.columns().isNull(column)) {
            stored[column] = reread.columns().value(column).toByteArray();
        }
    }
    return stored;
}

RowValues RowWriter::update(const std::vector<Field>& fields, const RowValues& stored,
                            const RowValues& edited, const std::vector<int>& assigned) {
    QStringList assignments;
    for (int column : assigned) {
        assignments << quoted(layout_.columns[column]) + QStringLiteral(" = ?");
    }
    Statement update(database_, *database_.defaultTransaction());
    update.prepare(QStringLiteral("UPDATE ") + quoted(layout_.table) + QStringLiteral(" SET ") +
                   assignments.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE RDB$DB_KEY = ?"));
    int parameter = 0;
    for (int column : assigned) {
        bindValue(update, parameter++, fields[column], edited[column]);
    }
    bindKey(update, parameter, stored);
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowPosted, layout_.table});
    update.execute();
    requireOneRow(update);
    step.done();

    RowValues written = edited;
    written[layout_.keyColumn] = stored[layout_.keyColumn];
    posted_.insert(written[layout_.keyColumn].value_or(QByteArray()));
    return storedRow(std::move(written));
}

RowValues RowWriter::insert(const std::vector<Field>& fields, const RowValues& values,
                            const std::vector<bool>& assigned) {
    QStringList names;
    QStringList marks;
    std::vector<int> columns;
    for (int column = 0; column < static_cast<int>(fields.size()); ++column) {
        if (!writes(fields, column) || (fields[column].hasDefault && !assigned[column])) {
            continue;
        }
        columns.push_back(column);
        names << quoted(layout_.columns[column]);
        marks << QStringLiteral("?");
    }
    Statement insert(database_, *database_.defaultTransaction());
    QString sql = QStringLiteral("INSERT INTO ") + quoted(layout_.table);
    sql += columns.empty() ? QStringLiteral(" DEFAULT VALUES")
                           : QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) +
                                 QLatin1Char(')');
    sql += QStringLiteral(" RETURNING RDB$DB_KEY");
    insert.prepare(sql);
    for (size_t parameter = 0; parameter < columns.size(); ++parameter) {
        bindValue(insert, static_cast<int>(parameter), fields[columns[parameter]],
                  values[columns[parameter]]);
    }
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowPosted, layout_.table});
    insert.execute();
    step.done();

    RowValues written = values;
    written[layout_.keyColumn] = insert.columns().value(0).toByteArray();
    posted_.insert(*written[layout_.keyColumn]);
    return storedRow(std::move(written));
}

void RowWriter::remove(const RowValues& stored) {
    Statement remove(database_, *database_.defaultTransaction());
    remove.prepare(QStringLiteral("DELETE FROM ") + quoted(layout_.table) +
                   QStringLiteral(" WHERE RDB$DB_KEY = ?"));
    bindKey(remove, 0, stored);
    TransactionControl::Step step(database_.transactionControl(),
                                  {TransactionControl::Change::Kind::RowDeleted, layout_.table});
    remove.execute();
    requireOneRow(remove);
    step.done();
}
