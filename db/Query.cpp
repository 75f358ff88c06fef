#include "db/Query.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/OrderedSelect.h"
#include "db/SqlCharacters.h"
#include "db/Statement.h"
#include "db/TransactionControl.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

Query::Query(Database& database, QObject* parent) : Dataset(database, parent) {}

namespace {

// Statements whose text holds a PSQL body, where a colon names a variable, not a parameter.
bool hasBody(const QString& sql) {
    static const QRegularExpression body(
        QStringLiteral("^(?:\\s|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*"
                       "(?:EXECUTE\\s+BLOCK|(?:CREATE(?:\\s+OR\\s+ALTER)?|ALTER|RECREATE)\\s+"
                       "(?:PROCEDURE|TRIGGER|FUNCTION|PACKAGE))\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return body.match(sql).hasMatch();
}

// INSERT, UPDATE, DELETE, MERGE and UPDATE OR INSERT, which older servers describe as procedure
// calls when they return a row.
bool isDataChange(const QString& sql) {
    static const QRegularExpression start(
        QStringLiteral("^(?:\\s|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*(?:INSERT|UPDATE|DELETE|MERGE)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return start.match(sql).hasMatch();
}

// The names a statement uses, as the catalogue stores them: unquoted names upper-cased, quoted
// names as written; strings, q-strings and comments are passed over.
QStringList namesUsed(const QString& sql) {
    QStringList names;
    const qsizetype length = sql.size();
    qsizetype i = 0;
    while (i < length) {
        if (const std::optional<LiteralEnd> literal = literalAt(sql, i)) {
            if (literal->quotedName) {
                names << sql.sliced(i + 1, std::max<qsizetype>(literal->end - i - 2, 0))
                             .replace(QStringLiteral("\"\""), QStringLiteral("\""));
            }
            i = literal->end;
        } else if (isNameCharacter(sql.at(i))) {
            const qsizetype start = i;
            while (i < length && isNameCharacter(sql.at(i))) {
                ++i;
            }
            if (sql.at(start).isLetter()) {
                names << sql.sliced(start, i - start).toUpper();
            }
        } else {
            ++i;
        }
    }
    names.removeDuplicates();
    return names;
}

} // namespace

QString Query::withParameterMarks(const QString& sql) {
    if (hasBody(sql)) {
        return sql;
    }
    QString result;
    result.reserve(sql.size());
    const qsizetype length = sql.size();
    qsizetype i = 0;
    while (i < length) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < length ? sql.at(i + 1) : QChar();
        if (const std::optional<LiteralEnd> literal = literalAt(sql, i)) {
            // Strings, quoted names and comments go through unchanged.
            result += QStringView(sql).sliced(i, literal->end - i);
            i = literal->end;
        } else if (c == QLatin1Char(':') && (next.isLetter() || next == QLatin1Char('_'))) {
            i += 1;
            while (i < length && isNameCharacter(sql.at(i))) {
                ++i;
            }
            result += QLatin1Char('?');
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

void Query::prepare(Statement& statement, bool ordered) const {
    if (sql_.trimmed().isEmpty()) {
        throw DatabaseError(QStringLiteral("Empty query"));
    }
    const ColumnOrder& order = columnOrder();
    // The select runs with the rows' identifier when its rows are edited in place.
    const QString text =
        ordered && withKey_ ? editable_.withRowIdentifier : withParameterMarks(sql_);
    statement.prepare(
        ordered && order.column >= 0
            ? orderedSelect(text, fieldCount() + hiddenColumns(), order.column, order.descending)
            : text);
    for (int i = 0; i < statement.parameters().count(); ++i) {
        statement.parameters().bindNull(i);
    }
}

void Query::readCountersBefore() {
    report_ = Report();
    if (detailsWanted_) {
        report_.countersBefore = ConnectionCounters::read(database());
    }
}

void Query::describeRun(Statement& statement) {
    report_.statementType = statement.type();
    report_.returnsRows = statement.isQuery();
    const int type = statement.type();
    report_.changesData = type == Statement::Insert || type == Statement::Update ||
                          type == Statement::Delete || statement.isChangingQuery() ||
                          isDataChange(sql_);
    if (report_.changesData) {
        report_.affectedRows = statement.affectedRows();
    }
    if (detailsWanted_) {
        report_.plan = statement.plan();
    }
}

namespace {

// Only these can be statements that end or restart the transaction; anything else needs no
// question to the server to tell.
bool mayBeTransactionStatement(const QString& sql) {
    static const QRegularExpression start(
        QStringLiteral("^(?:\\s|--[^\\n]*(?:\\n|$)|/\\*.*?\\*/)*"
                       "(?:COMMIT|ROLLBACK|RELEASE|SET\\s+TRANSACTION)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return start.match(sql).hasMatch();
}

// Runs a statement that is no query, or a query that changes data, as one change that can be
// taken back, unless it works on savepoints itself. A changing query's cursor stays open. The
// transaction's own statements never run here: the transaction control owns its end.
void executeAsChange(Database& database, Statement& statement) {
    if (TransactionControl::isTransactionStatement(statement.type())) {
        throw DatabaseError(QStringLiteral("Not permitted"));
    }
    if (statement.type() == isc_info_sql_stmt_savepoint) {
        statement.execute();
        return;
    }
    TransactionControl::Step step(database.transactionControl(),
                                  {TransactionControl::Change::Kind::Statement, {}});
    statement.execute();
    const int type = statement.type();
    // Rows counted for these; anything else (DDL, a procedure, a block) may change anything.
    // A data change that returns a cursor makes its changes as its rows are fetched, after this:
    // it counts as a change whatever it will have changed.
    const bool counted =
        type == Statement::Insert || type == Statement::Update || type == Statement::Delete;
    step.done(!counted || statement.affectedRows() > 0);
}

} // namespace

void Query::runSelect(Statement& select) {
    // An ordered select that fails leaves the open result, and its report, as they were.
    Report before = report_;
    auto keepReport = qScopeGuard([&] {
        if (isOpen()) {
            report_ = std::move(before);
        }
    });
    readCountersBefore();
    // Whether the rows are edited is decided as the result opens; it stays so while it is open.
    if (!isOpen()) {
        chooseEditing(withParameterMarks(sql_));
    }
    try {
        prepare(select, true);
    } catch (const DatabaseError&) {
        // An open result keeps its columns: only a new one may drop the identifier.
        if (!withKey_ || isOpen()) {
            throw;
        }
        // The server would not take the row identifier in this select: it is shown as written.
        writer_.reset();
        withKey_ = false;
        editingStatus_ =
            QStringLiteral("Tylko do odczytu: serwer nie dodał identyfikatora wiersza");
        prepare(select, true);
    }
    readsOnly_ = select.isQuery() && !select.isChangingQuery();
    // A query that runs a procedure or a function may change data as its rows are fetched: run
    // again when the transaction ends, it would change them a second time. Asked before the
    // statement runs, so that the server's long work comes last, where a stop can reach it.
    runsRoutine_ = readsOnly_ && namesRoutine(database(), namesUsed(sql_));
    if (readsOnly_) {
        select.execute();
    } else {
        executeAsChange(database(), select);
    }
    // A data change with RETURNING that reached no row still fills the output, with NULLs.
    singleRow_ = !select.isQuery() && select.columns().count() > 0 &&
                 !(isDataChange(sql_) && select.affectedRows() == 0);
    describeRun(select);
    readCatalogueTypes(select);
    layOutWrites(select);
    keepReport.dismiss();
}

void Query::chooseEditing(const QString& text) {
    writer_.reset();
    withKey_ = false;
    editingStatus_.clear();
    if (!editingWanted_) {
        return;
    }
    editable_ = readEditableSelect(text, database().sqlDialect());
    if (editable_.readOnlyReason.isEmpty()) {
        editedTable_ =
            readTableDefinition(database(), editable_.table, database().defaultTransaction());
        if (!editedTable_.isModifiable()) {
            editable_.readOnlyReason =
                QStringLiteral("tablicy \"%1\" nie można zmieniać").arg(editable_.table);
        }
    }
    if (!editable_.readOnlyReason.isEmpty()) {
        editingStatus_ = QStringLiteral("Tylko do odczytu: ") + editable_.readOnlyReason;
        return;
    }
    // Laid out once the select has run and told where its columns come from.
    withKey_ = true;
    writer_.emplace(database(), RowWriter::Layout{editable_.table, {}, 0, editable_.oneRow, {}});
    editingStatus_ = QStringLiteral("Edycja: tablica ") + editable_.table;
}

// Only items that are the table's columns as they stand are written; the one-row select must be
// seen by the server with just the row identifier as its parameter and the same columns, or the
// result stays read-only.
void Query::layOutWrites(Statement& select) {
    if (!writer_) {
        return;
    }
    const auto readOnly = [this] {
        writer_.reset();
        editingStatus_ =
            QStringLiteral("Tylko do odczytu: serwer nie dodał identyfikatora wiersza");
    };
    const int visible = select.columns().count() - 1;
    {
        Statement oneRow(database(), *database().defaultTransaction());
        oneRow.prepare(editable_.oneRow);
        if (oneRow.parameters().count() != 1 || oneRow.columns().count() != visible + 1) {
            readOnly();
            return;
        }
    }
    RowWriter::Layout layout = writer_->layout();
    layout.keyColumn = visible;
    layout.columns.assign(visible, QString());
    const std::vector<ColumnOrigin>& origins = select.columnOrigins();
    int column = 0;
    for (const EditableSelect::Item item : editable_.items) {
        const int count = item == EditableSelect::Item::AllColumns
                              ? static_cast<int>(editedTable_.columns.size())
                              : 1;
        for (int i = 0; i < count && column < visible; ++i, ++column) {
            if (item != EditableSelect::Item::Expression &&
                column < static_cast<int>(origins.size()) &&
                origins[column].relation == editable_.table) {
                layout.columns[column] = origins[column].field;
            }
        }
    }
    if (column != visible) {
        readOnly();
        return;
    }
    writer_.emplace(database(), std::move(layout));
}

bool Query::hasSingleRow(Statement& select) const {
    Q_UNUSED(select);
    return singleRow_;
}

bool Query::canOrderBy(int column) const {
    if (!isOpen() || !readsOnly_ || column < 0 || column >= fieldCount()) {
        return false;
    }
    const Field& field = fields()[column];
    return !field.isBlob() && field.sqlType() != SQL_ARRAY;
}

// Servers before 4.0 have no types that travel as text.
void Query::readCatalogueTypes(Statement& select) {
    catalogueTypes_.assign(select.columns().count(), std::nullopt);
    if (database().serverMajorVersion() < 4) {
        return;
    }
    std::vector<ColumnName> asked;
    for (int i = 0; i < select.columns().count(); ++i) {
        const short type = static_cast<short>(select.columns()[i].sqltype & ~1);
        const ColumnOrigin& origin = select.columnOrigins().at(i);
        if ((type == SQL_VARYING || type == SQL_TEXT) && !origin.relation.isEmpty() &&
            !origin.field.isEmpty()) {
            asked.emplace_back(origin.relation, origin.field);
        }
    }
    if (asked.empty()) {
        return;
    }
    // The select runs in the default transaction, so the question goes there too.
    const std::map<ColumnName, CatalogueType> types =
        readColumnTypes(database(), asked, database().defaultTransaction());
    for (int i = 0; i < select.columns().count(); ++i) {
        const ColumnOrigin& origin = select.columnOrigins().at(i);
        if (const auto found = types.find({origin.relation, origin.field}); found != types.end()) {
            const short type = static_cast<short>(select.columns()[i].sqltype & ~1);
            if (type == SQL_VARYING || type == SQL_TEXT) {
                catalogueTypes_[i] = found->second;
            }
        }
    }
}

void Query::describeFields(std::vector<Field>& fields) const {
    for (size_t i = 0; i < fields.size() && i < catalogueTypes_.size(); ++i) {
        if (const auto& type = catalogueTypes_[i]) {
            fields[i].takeCatalogueType(type->fieldType, type->scale, type->precision);
        }
    }
    if (!writer_) {
        return;
    }
    // A column the rows' table does not hold as such is read-only, like a computed one.
    const std::vector<QString>& columns = writer_->layout().columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& field = fields[i];
        field.computed = true;
        for (const ColumnDefinition& column : editedTable_.columns) {
            if (i < columns.size() && column.name == columns[i] && !column.isArray) {
                field.computed = column.computed;
                field.hasDefault = column.hasDefault;
                field.notNull = column.notNull;
            }
        }
    }
}

std::optional<QByteArray> Query::rowIdentity(int row) const {
    if (!withKey_) {
        return std::nullopt;
    }
    return rows().value(row, fieldCount()).toByteArray();
}

std::optional<QByteArray> Query::identityOf(const SqlDescriptor& fetched) const {
    if (!withKey_) {
        return std::nullopt;
    }
    return fetched.value(fieldCount()).toByteArray();
}

void Query::runSelectToReadBack(Statement& select) {
    prepare(select, true);
    select.execute();
}

bool Query::holdsRow(const SqlDescriptor& fetched) const {
    return writer_ && writer_->postedAny() &&
           writer_->posted(fetched.value(writer_->layout().keyColumn).toByteArray());
}

void Query::selectRanAgain() {
    if (writer_) {
        writer_->forgetPosted();
    }
}

// Results of the same select hold the same rows alike.
// Only a result that merely reads runs again: a data change or a procedure would change the
// data a second time.
void Query::runReading(Statement& statement) {
    requireRunnableAgain();
    prepare(statement, true);
    statement.execute();
}

void Query::keepSelectState() {
    kept_.emplace(SelectState{readsOnly_, runsRoutine_, singleRow_, report_, catalogueTypes_,
                              editingStatus_, editable_, editedTable_, withKey_, writer_});
}

void Query::restoreSelectState() {
    if (!kept_) {
        return;
    }
    SelectState& kept = *kept_;
    readsOnly_ = kept.readsOnly;
    runsRoutine_ = kept.runsRoutine;
    singleRow_ = kept.singleRow;
    report_ = std::move(kept.report);
    catalogueTypes_ = std::move(kept.catalogueTypes);
    editingStatus_ = std::move(kept.editingStatus);
    editable_ = std::move(kept.editable);
    editedTable_ = std::move(kept.editedTable);
    withKey_ = kept.withKey;
    writer_.reset();
    if (kept.writer) {
        writer_.emplace(std::move(*kept.writer));
    }
    kept_.reset();
}

std::optional<RowValues> Query::readStoredRow(const QByteArray& identity) {
    if (!writer_) {
        return std::nullopt;
    }
    return writer_->readStored(identity);
}

QString Query::rowTable() const {
    return writer_ ? editable_.table : QString();
}

QString Query::tableColumn(int column) const {
    return writer_ ? writer_->layout().columns.at(column) : QString();
}

RowValues Query::writeUpdate(const RowValues& stored, const RowValues& edited,
                             const std::vector<int>& assigned) {
    return writer_->update(fields(), stored, edited, assigned);
}

RowValues Query::writeInsert(const RowValues& values, const std::vector<bool>& assigned) {
    return writer_->insert(fields(), values, assigned);
}

void Query::writeDelete(const RowValues& stored) {
    writer_->remove(stored);
}

bool Query::runIfTransactionStatement() {
    if (!mayBeTransactionStatement(sql_)) {
        return false;
    }
    database().prepareForWork();
    int type = 0;
    {
        Statement statement(database(), *database().defaultTransaction());
        waitForServer([&] {
            prepare(statement);
            type = statement.type();
        });
    }
    if (!TransactionControl::isOwnedStatement(type, sql_)) {
        return false;
    }
    report_ = Report();
    report_.statementType = type;
    database().transactionControl().runTransactionStatement(type, withParameterMarks(sql_));
    return true;
}

void Query::execute() {
    if (runIfTransactionStatement()) {
        return;
    }
    database().prepareForWork();
    Statement statement(database(), *database().defaultTransaction());
    readCountersBefore();
    waitForServer([&] {
        prepare(statement);
        if (statement.isQuery() && !statement.isChangingQuery()) {
            throw DatabaseError(QStringLiteral("Cannot execute a query that returns a result set"));
        }
        executeAsChange(database(), statement);
        describeRun(statement);
        // The rows a changing query returns are not shown; the change is made all the same.
        if (statement.isQuery()) {
            while (statement.fetch()) {
            }
            statement.closeCursor();
        }
    });
}
