#pragma once

#include "exchange/RowFormat.h"

// SQL statements that put the rows into a table: an INSERT a row, or UPDATE OR INSERT matching
// the key columns given, and a COMMIT every so many rows if asked. Every value is a literal
// written so that the server reads back exactly the value exported: texts quoted with their
// quotes doubled, bytes as x'…', dates and times as quoted ISO texts, numbers that a double cannot
// hold as quoted texts the column converts exactly.
class InsertWriter : public RowFormat {
public:
    struct Options {
        QString table;
        // UPDATE OR INSERT instead of INSERT, matching the key columns given or, without them,
        // the table's primary key.
        bool updateOrInsert = false;
        QStringList matching;
        // A COMMIT after every this many rows; 0 for none.
        int commitEvery = 0;
        unsigned short dialect = 3;
    };

    explicit InsertWriter(Options options) : options_(std::move(options)) {}

    void appendStart(const QStringList& names, QString& out) override;
    void appendRow(const std::vector<ExportValue>& values, QString& out) override;
    void appendEnd(QString& out) override;

private:
    Options options_;
    // Up to the column list's closing parenthesis and " VALUES (".
    QString head_;
    QString tail_;
    qint64 rows_ = 0;
};
