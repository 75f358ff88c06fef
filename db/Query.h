#pragma once

#include "db/Dataset.h"

// The query of an SQL window: any statement on the shared connection, read-only. Parameters in
// the text (a colon and a name) are sent as NULL. "open" of a statement that is no query executes
// it and leaves an open result with no columns and no rows; "execute" of a query is refused.
class Query : public Dataset {
    Q_OBJECT

public:
    explicit Query(Database& database, QObject* parent = nullptr);

    const QString& sql() const { return sql_; }
    void setSql(const QString& sql) { sql_ = sql; }

    // Executes the statement in the shared transaction; refuses a query.
    void execute();

    // The text sent to the server: every parameter (outside strings, q-strings, quoted names and
    // comments) replaced by a question mark. A statement with a PSQL body (EXECUTE BLOCK, a
    // procedure, trigger, function or package) keeps its text: its colons name variables.
    static QString withParameterMarks(const QString& sql);

protected:
    void runSelect(Statement& select) override;
    int hiddenColumns() const override { return resultless_ ? resultColumns_ : 0; }

private:
    void prepare(Statement& statement) const;

    QString sql_;
    bool resultless_ = false;
    int resultColumns_ = 0;
};
