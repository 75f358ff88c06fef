/*
 * Answers questions about tables, columns and routines by querying the RDB$ system tables. Names
 * from the caller go to the server as bound parameters, encoded by the connection's codec; names
 * read back are decoded and lose their blank padding. Simple queries go through the forEachRow
 * helpers, which hand rows to a callback, while those with many parameters drive a Statement
 * themselves. The work is a lambda run by readMetadata, or directly in the caller's transaction
 * where one is given and active, and it fills locals captured by reference.
 */
#include "db/Metadata.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <functional>

namespace {

// Cuts only spaces and only at the end, so a delimited name that begins with a blank keeps it;
// trimmed() would lose it.
QString withoutTrailingBlanks(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    text.truncate(end);
    return text;
}

// Runs a query of the system tables with the given name bound to its one parameter (if it has
// one) and hands every row to `row`. A name longer than the name columns hold names nothing, so
// the server's truncation error for it means no rows.
void forEachRowOf(Statement& statement, const QString& name,
                  const std::function<void(const SqlDescriptor&)>& row) {
    Database& database = statement.database();
    // Queries with no marker come with an empty name, and there is then no parameter to bind.
    if (statement.parameters().count() > 0) {
        statement.parameters().bindText(0, database.codec().encode(name));
    }
    try {
        statement.execute();
    } catch (const DatabaseError& error) {
        // Only execute() is guarded, as that is where the over-long name shows. Other errors, and
        // errors from fetching, reach the caller.
        if (error.hasEngineCode(isc_string_truncation)) {
            return;
        }
        throw;
    }
    while (statement.fetch()) {
        row(statement.columns());
    }
}

void forEachRow(Database& database, Transaction& transaction, const QString& sql,
                const QString& name, const std::function<void(const SqlDescriptor&)>& row) {
    Statement statement(database, transaction);
    statement.prepare(sql);
    forEachRowOf(statement, name, row);
}

QString textOf(const Database& database, const SqlDescriptor& columns, int index) {
    return withoutTrailingBlanks(database.codec().decode(columns.value(index)));
}

// Four columns from `first` on: RDB$FIELD_TYPE, RDB$FIELD_SCALE, RDB$FIELD_PRECISION,
// RDB$FIELD_SUB_TYPE.
CatalogueType catalogueTypeOf(const SqlDescriptor& row, int first) {
    // The braces fill CatalogueType by position, so a select must list type, scale, precision and
    // sub-type in this order: with `first` 5 it reads columns 5 to 8.
    return {static_cast<int>(row.integer(first)), static_cast<int>(row.integer(first + 1)),
            static_cast<int>(row.integer(first + 2)), static_cast<int>(row.integer(first + 3))};
}

} // namespace

QStringList readTableNames(Database& database) {
    QStringList names;
    database.readMetadata([&](Transaction& transaction) {
        forEachRow(database, transaction,
                   QStringLiteral("Select RDB$RELATION_NAME from RDB$RELATIONS  where "
                                  "RDB$VIEW_BLR is NULL and RDB$SYSTEM_FLAG = 0 ORDER BY "
                                  "RDB$RELATION_NAME"),
                   QString(), [&](const SqlDescriptor& row) { names << textOf(database, row, 0); });
    });
    return names;
}

QStringList readColumnNames(Database& database, const QString& storedName) {
    QStringList names;
    database.readMetadata([&](Transaction& transaction) {
        forEachRow(database, transaction,
                   QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
                                  "WHERE RDB$RELATION_NAME = ? ORDER BY RDB$FIELD_POSITION"),
                   storedName,
                   [&](const SqlDescriptor& row) { names << textOf(database, row, 0); });
    });
    return names;
}

// One statement: an open costs as few round trips to the server as it can. The relation's own
// values come with each of its columns (a relation has at least one), and a column's place in
// the primary key with the column.
TableDefinition readTableDefinition(Database& database, const QString& storedName,
                                    Transaction* given) {
    TableDefinition table;
    // One flag decides both halves: an active given transaction goes with a statement from
    // keptStatement, anything else with the metadata transaction and a statement prepared afresh.
    // A transaction given but not active counts as none.
    const bool inGiven = given != nullptr && given->isActive();
    const auto read = [&](Transaction& transaction) {
        // Identity columns (Firebird 3 and later) are filled by the server like a default. Every
        // server that says its version is one of those; another is asked.
        bool knowsIdentity = database.serverMajorVersion() >= 3;
        // The main query may name RDB$IDENTITY_TYPE only where that column exists, else it cannot
        // be prepared. The system tables describe themselves, so a row here proves the column; no
        // row leaves the flag false.
        if (!knowsIdentity) {
            forEachRow(database, transaction,
                       QStringLiteral("SELECT 1 FROM RDB$RELATION_FIELDS WHERE "
                                      "RDB$RELATION_NAME = 'RDB$RELATION_FIELDS' AND "
                                      "RDB$FIELD_NAME = 'RDB$IDENTITY_TYPE'"),
                       QString(), [&](const SqlDescriptor&) { knowsIdentity = true; });
        }
        // Extends the "no default" test below: a column then lacks a default only if its own
        // default, its domain's and the identity type are all NULL.
        const QString identity =
            knowsIdentity ? QStringLiteral(" AND RF.RDB$IDENTITY_TYPE IS NULL") : QString();
        std::vector<std::pair<qint64, QString>> keyColumns;
        // A default or NOT NULL may be set on the column (RF) or on its domain (F), so both are
        // looked at. The place in the key comes from a subselect, not a join, so columns outside
        // the key still give a row, with NULL there.
        const QString sql =
            QStringLiteral("SELECT RF.RDB$FIELD_NAME, "
                           "CASE WHEN F.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
                           "CASE WHEN RF.RDB$DEFAULT_SOURCE IS NULL AND "
                           "F.RDB$DEFAULT_SOURCE IS NULL") +
            identity +
            QStringLiteral(
                " THEN 0 ELSE 1 END, "
                "CASE WHEN COALESCE(RF.RDB$NULL_FLAG, 0) = 1 OR "
                "COALESCE(F.RDB$NULL_FLAG, 0) = 1 THEN 1 ELSE 0 END, "
                "CASE WHEN F.RDB$DIMENSIONS IS NULL THEN 0 ELSE 1 END, "
                "F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SCALE, 0), "
                "COALESCE(F.RDB$FIELD_PRECISION, 0), COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
                "COALESCE(R.RDB$SYSTEM_FLAG, 0), COALESCE(R.RDB$DBKEY_LENGTH, 0), "
                "(SELECT S.RDB$FIELD_POSITION FROM RDB$RELATION_CONSTRAINTS C "
                "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                "WHERE C.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND "
                "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' AND "
                "S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME), "
                "CASE WHEN R.RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END "
                "FROM RDB$RELATIONS R "
                "JOIN RDB$RELATION_FIELDS RF ON RF.RDB$RELATION_NAME = R.RDB$RELATION_NAME "
                "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                "WHERE R.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION");
        // Indexes follow the select list: 0 name, 1 to 4 flags, 5 to 8 type, 9 and 10 relation
        // values, 11 place in the key, 12 view mark. A column inserted midway shifts those after
        // it. Relation values repeat on each row, so overwriting them is harmless; with no row
        // `exists` stays false.
        const auto takeRow = [&](const SqlDescriptor& row) {
            table.exists = true;
            table.systemFlag = static_cast<int>(row.integer(9));
            table.dbKeyLength = static_cast<int>(row.integer(10));
            table.isView = row.integer(12) != 0;
            const QString name = textOf(database, row, 0);
            // Filled by position: the four bools must keep ColumnDefinition's order, as swapping
            // two would still compile.
            table.columns.push_back({name, row.integer(1) != 0, row.integer(2) != 0,
                                     row.integer(3) != 0, row.integer(4) != 0,
                                     catalogueTypeOf(row, 5)});
            // Tests for NULL, not zero: position 0 is the key's first column.
            if (!row.isNull(11)) {
                keyColumns.emplace_back(row.integer(11), name);
            }
        };
        if (inGiven) {
            forEachRowOf(database.keptStatement(transaction, sql), storedName, takeRow);
        } else {
            forEachRow(database, transaction, sql, storedName, takeRow);
        }
        // Rows arrive in table order, which need not be key order. For columns A, B with PRIMARY
        // KEY (B, A) the pairs are (1, A), (0, B), and sorting by position gives B, A.
        std::sort(keyColumns.begin(), keyColumns.end());
        for (const auto& [position, name] : keyColumns) {
            table.primaryKey << name;
        }
    };
    if (inGiven) {
        read(*given);
    } else {
        database.readMetadata(read);
    }
    return table;
}

std::map<ColumnName, CatalogueType>
readColumnTypes(Database& database, std::vector<ColumnName> columns, Transaction* given) {
    // unique() drops only equal neighbours, so the sort must come first.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    std::map<ColumnName, CatalogueType> types;
    // A hundred columns to a question: a result's columns cost one round trip or two together.
    constexpr size_t perQuestion = 100;
    const auto read = [&](Transaction& transaction) {
        for (size_t first = 0; first < columns.size(); first += perQuestion) {
            // The last question takes what is left: 250 columns go as 100, 100 and 50.
            const size_t count = std::min(perQuestion, columns.size() - first);
            QStringList pairs;
            for (size_t i = 0; i < count; ++i) {
                pairs << QStringLiteral("(RF.RDB$RELATION_NAME = ? AND RF.RDB$FIELD_NAME = ?)");
            }
            Statement statement(database, transaction);
            statement.prepare(
                QStringLiteral(
                    "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, "
                    "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$FIELD_PRECISION, 0), "
                    "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) FROM RDB$RELATION_FIELDS RF "
                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE ") +
                pairs.join(QStringLiteral(" OR ")));
            for (size_t i = 0; i < count; ++i) {
                const ColumnName& column = columns[first + i];
                // Each pair owns two markers, relation then column: the third pair (i = 2) fills 4
                // and 5.
                const int index = static_cast<int>(2 * i);
                statement.parameters().bindText(index, database.codec().encode(column.first));
                statement.parameters().bindText(index + 1, database.codec().encode(column.second));
            }
            statement.execute();
            while (statement.fetch()) {
                const SqlDescriptor& row = statement.columns();
                types[{textOf(database, row, 0), textOf(database, row, 1)}] =
                    catalogueTypeOf(row, 2);
            }
        }
    };
    // Returns before readMetadata, so an empty request does not touch the server.
    if (columns.empty()) {
        return types;
    }
    if (given != nullptr && given->isActive()) {
        read(*given);
    } else {
        database.readMetadata(read);
    }
    return types;
}

// Leans towards true, which warns the caller that data may change. Candidates are compared as
// given, without folding case, and one match among procedures, functions or packages is enough.
bool namesRoutine(Database& database, const QStringList& candidates) {
    // A name longer than the name columns hold names nothing.
    const qsizetype longest = database.serverMajorVersion() >= 4 ? 63 : 31;
    QStringList storedNames;
    for (const QString& name : candidates) {
        if (name.size() <= longest) {
            storedNames << name;
        }
    }
    // "IN ()" is not valid SQL, so an empty list is answered before the query is built.
    if (storedNames.isEmpty()) {
        return false;
    }
    // Too many names for one question are taken as naming one.
    if (storedNames.size() > 200) {
        return true;
    }
    QStringList marks;
    marks.fill(QStringLiteral("?"), storedNames.size());
    const QString list = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    const QString sql =
        QStringLiteral("SELECT 1 FROM RDB$DATABASE WHERE "
                       "EXISTS (SELECT * FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME IN %1) OR "
                       "EXISTS (SELECT * FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME IN %1 "
                       "AND RDB$FUNCTION_BLR IS NOT NULL) OR "
                       "EXISTS (SELECT * FROM RDB$PACKAGES WHERE RDB$PACKAGE_NAME IN %1)")
            .arg(list);
    bool found = false;
    database.readMetadata([&](Transaction& transaction) {
        Statement statement(database, transaction);
        statement.prepare(sql);
        // %1 stands three times in the query, so the names repeat as a block: for A and B the six
        // markers take A, B, A, B, A, B, which i % 2 yields.
        for (int i = 0; i < statement.parameters().count(); ++i) {
            statement.parameters().bindText(
                i, database.codec().encode(storedNames[i % storedNames.size()]));
        }
        statement.execute();
        // RDB$DATABASE holds a single row, so the select returns it when one EXISTS holds and
        // nothing otherwise; whether the fetch succeeds is the whole answer.
        found = statement.fetch();
    });
    return found;
}
