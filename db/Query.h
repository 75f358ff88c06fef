#pragma once

#include "db/ConnectionCounters.h"
#include "db/Dataset.h"
#include "db/EditableSelect.h"
#include "db/Metadata.h"
#include "db/RowWriter.h"

#include <optional>
#include <vector>

// The query of an SQL window: any statement on the shared connection, read-only. Parameters in
// the text (a colon and a name) are sent as NULL. "open" of a statement that is no query executes
// it and leaves an open result: the one row it returns (a data change with RETURNING that changed
// a row, EXECUTE PROCEDURE with output), or no rows; "execute" of a query is refused. Only a
// result that merely reads runs again (after a commit, in another order).
class Query : public Dataset {
    Q_OBJECT

public:
    explicit Query(Database& database, QObject* parent = nullptr);

    const QString& sql() const { return sql_; }
    void setSql(const QString& sql) { sql_ = sql; }

    // Executes the statement in the shared transaction; refuses a query. A statement that ends
    // or restarts the transaction is carried out as runIfTransactionStatement() does.
    void execute();
    // When the statement is a COMMIT, ROLLBACK or SET TRANSACTION, hands it to the transaction
    // control, which ends the shared transaction as the controls do (every dataset reopens at
    // its row), and returns true; else returns false and has run nothing. Such a statement is
    // refused by open().
    bool runIfTransactionStatement();

    // A statement that was executed by "open" is not run again when the transaction changes.
    bool canRunAgain() const override { return !isOpen() || (readsOnly_ && !runsRoutine_); }
    // A query that runs a procedure is sorted only when the user asks for it.
    bool canReorder() const override { return isOpen() && readsOnly_; }
    // A column of a query's result that is no blob or array; the server sorts what the
    // statement returns, wrapped as a derived table.
    bool canOrderBy(int column) const override;

    // Asks that the next open make the result editable where it can be: a SELECT from one table
    // or view that can be written (see EditableSelect) gets the rows' identifier added to it, and
    // its rows are then edited as a table editor's are, each write addressed by that identifier.
    // Columns that are expressions, computed or of another table stay read-only. Off at first.
    void setEditingWanted(bool wanted) { editingWanted_ = wanted; }
    bool editingWanted() const { return editingWanted_; }
    bool canModify() const override { return isOpen() && writer_.has_value(); }
    QString rowTable() const override;
    QString tableColumn(int column) const override;
    void runReading(Statement& statement) override;
    // After an open with editing wanted: the table edited ("Edycja: tablica COUNTRY") or why
    // the result is read-only ("Tylko do odczytu: złączenie tabel"); empty otherwise.
    const QString& editingStatus() const { return editingStatus_; }

    // What the last execute or open did, as the server tells it.
    struct Report {
        // The statement's type as the server classed it.
        int statementType = 0;
        // A cursor whose rows are fetched as they are needed.
        bool returnsRows = false;
        // An INSERT, UPDATE, DELETE or MERGE, also one that returns rows.
        bool changesData = false;
        // Rows an INSERT, UPDATE, DELETE or MERGE changed, as far as the server made the change
        // (a data change that returns a cursor makes it as its rows are fetched).
        std::optional<qint64> affectedRows;
        // Read only when details are wanted: the server's plan and the connection's counters
        // just before the statement ran.
        QString plan;
        std::optional<ConnectionCounters> countersBefore;
    };
    const Report& report() const { return report_; }
    // Whether execute and open also read the plan and the counters; off by default, since each
    // costs the server a question.
    void setDetailsWanted(bool wanted) { detailsWanted_ = wanted; }
    bool detailsWanted() const { return detailsWanted_; }

    // The text sent to the server: every parameter (outside strings, q-strings, quoted names and
    // comments) replaced by a question mark. A statement with a PSQL body (EXECUTE BLOCK, a
    // procedure, trigger, function or package) keeps its text: its colons name variables.
    static QString withParameterMarks(const QString& sql);

protected:
    void runSelect(Statement& select) override;
    bool hasSingleRow(Statement& select) const override;
    void describeFields(std::vector<Field>& fields) const override;
    int hiddenColumns() const override { return withKey_ ? 1 : 0; }
    std::optional<QByteArray> rowIdentity(int row) const override;
    std::optional<QByteArray> identityOf(const SqlDescriptor& fetched) const override;
    void runSelectToReadBack(Statement& select) override;
    bool holdsRow(const SqlDescriptor& fetched) const override;
    void selectRanAgain() override;
    void keepSelectState() override;
    void restoreSelectState() override;
    std::optional<RowValues> readStoredRow(const QByteArray& identity) override;
    RowValues writeUpdate(const RowValues& stored, const RowValues& edited,
                          const std::vector<int>& assigned) override;
    RowValues writeInsert(const RowValues& values, const std::vector<bool>& assigned) override;
    void writeDelete(const RowValues& stored) override;

private:
    // Prepares the statement, ordered as the user chose when they did.
    void prepare(Statement& statement, bool ordered = false) const;
    // Fills the report of a statement that has run.
    void describeRun(Statement& statement);
    void readCountersBefore();
    void readCatalogueTypes(Statement& select);
    // Decides whether the select about to run is edited in place, and how.
    void chooseEditing(const QString& text);
    // The table's columns the result's columns hold, once the select has run.
    void layOutWrites(Statement& select);

    QString sql_;
    bool readsOnly_ = true;
    bool runsRoutine_ = false;
    bool singleRow_ = false;
    bool detailsWanted_ = false;
    Report report_;
    // The catalogue's types of the columns a newer server sends as text, where they come
    // straight from a table or view.
    std::vector<std::optional<CatalogueType>> catalogueTypes_;
    bool editingWanted_ = false;
    QString editingStatus_;
    EditableSelect editable_;
    TableDefinition editedTable_;
    // The select carries the rows' identifier as its last, hidden column.
    bool withKey_ = false;
    // Set while the rows are edited in place.
    std::optional<RowWriter> writer_;
    // What the select before knew, while the next one runs.
    struct SelectState {
        bool readsOnly;
        bool runsRoutine;
        bool singleRow;
        Report report;
        std::vector<std::optional<CatalogueType>> catalogueTypes;
        QString editingStatus;
        EditableSelect editable;
        TableDefinition editedTable;
        bool withKey;
        std::optional<RowWriter> writer;
    };
    std::optional<SelectState> kept_;
};
