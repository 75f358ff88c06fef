#pragma once

#include "db/Dataset.h"
#include "db/Metadata.h"
#include "db/RowFilter.h"
#include "db/RowWriter.h"

#include <optional>

// The live table: every column of one table in stored order, ordered by the primary key when
// there is one, with the row identifier RDB$DB_KEY travelling along as a hidden column. Posts and
// deletes go to the server at once, addressed by the row identifier, inside the shared
// transaction; the table never commits or rolls back.
class Table : public Dataset {
    Q_OBJECT

public:
    explicit Table(Database& database, QObject* parent = nullptr);

    const QString& tableName() const { return tableName_; }
    // What the catalogue said of the table when its select last ran.
    const TableDefinition& definition() const { return definition_; }
    // Takes effect at the next open.
    void setTableName(const QString& name) { tableName_ = name; }

    // A user table, or a view over one table; system tables and joined views are read-only.
    bool canModify() const override;
    QString rowTable() const override;
    QString tableColumn(int column) const override;
    void runReading(Statement& statement) override;
    // Any column but a blob; the rows are ordered by it, then by the primary key.
    bool canOrderBy(int column) const override;

    // The rows the filter keeps, found by the server; the rows stay addressed by the row
    // identifier, so a filtered table is edited as the whole one is. A row changed or inserted so
    // that it no longer matches stays until the select runs again.
    const RowFilter& filter() const { return filter_; }
    // Takes effect at the next open.
    void setFilter(RowFilter filter);
    // Runs the select again with this filter, with the first row current and fetched only that
    // far; a row being edited is posted first. A box's text or a condition that cannot be part
    // of the select throws FilterError and nothing runs; a select the server refuses keeps the
    // rows and the filter that were in force, and its error passes.
    void filterRows(RowFilter filter);

signals:
    // The filter in force changed: set or given up because the table no longer has what it
    // names.
    void filterChanged();

protected:
    void runSelect(Statement& select) override;
    int hiddenColumns() const override { return hasKey_ ? 1 : 0; }
    void describeFields(std::vector<Field>& fields) const override;
    bool holdsRow(const SqlDescriptor& fetched) const override;
    // The column the user sorted by, then the primary key: a table without one has no order
    // that places a row for certain.
    std::optional<OrderKey> orderKey(int row) const override;
    std::optional<OrderKey> orderKeyOf(const RowValues& values) const override;
    void runSelectFrom(Statement& select, const OrderKey* from, const OrderKey* until,
                       bool readsBack) override;
    void runSelectToReadBack(Statement& select) override;
    std::optional<QByteArray> rowIdentity(int row) const override;
    std::optional<QByteArray> identityOf(const SqlDescriptor& fetched) const override;
    void selectRanAgain() override;
    bool forgetUserChoices() override;
    void keepSelectState() override;
    void restoreSelectState() override;
    std::optional<RowValues> readStoredRow(const QByteArray& identity) override;
    RowValues writeUpdate(const RowValues& stored, const RowValues& edited,
                          const std::vector<int>& assigned) override;
    RowValues writeInsert(const RowValues& values, const std::vector<bool>& assigned) override;
    void writeDelete(const RowValues& stored) override;

private:
    QString quoted(const QString& name) const;
    QString selectList(bool withRowIdentifier = true) const;
    // The ORDER BY clause: the column the user chose, then the primary key.
    QString orderClause() const;
    // The columns of the ORDER BY clause, each with its field, in order; empty without a primary
    // key.
    struct OrderColumn {
        QString name;
        bool descending;
        int field;
    };
    std::vector<OrderColumn> orderColumns() const;
    // The select of the rows, with a condition of its own besides the filter's.
    QString selectText(const QString& condition);
    // The writer of the rows the select just ran for.
    void prepareWriter();
    // The WHERE clause of the filter, its values in filterValues_.
    QString whereClause();
    // The filter's values come first; `others` markers follow them.
    void bindFilterValues(Statement& select, int others = 0) const;
    int keyColumn() const { return fieldCount(); }

    QString tableName_;
    TableDefinition definition_;
    bool hasKey_ = false;
    std::optional<RowWriter> writer_;
    // What the select before knew, while the next one runs.
    struct SelectState {
        TableDefinition definition;
        bool hasKey;
        std::optional<RowWriter> writer;
    };
    std::optional<SelectState> kept_;
    RowFilter filter_;
    struct FilterValue {
        // The field compared with, by its place in the select.
        int field;
        QString text;
        bool asText;
    };
    std::vector<FilterValue> filterValues_;
};
