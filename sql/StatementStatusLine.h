#pragma once

#include "db/ConnectionCounters.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

// The line under the SQL editor that says what the last statement did: the rows it changed or
// the rows fetched so far, and the time it took; with "Plan i statystyka" ticked also the
// server's plan and what the statement cost the connection (page reads, writes, fetches, marks).
// It only shows text, so it never takes the focus from the editor.
class StatementStatusLine : public QWidget {
    Q_OBJECT

public:
    explicit StatementStatusLine(QWidget* parent = nullptr);

    QCheckBox* detailsBox() const { return detailsBox_; }
    bool detailsWanted() const;

    // A statement ran; `affectedRows` for an INSERT, UPDATE or DELETE.
    void showExecuted(std::optional<qint64> affectedRows, qint64 milliseconds);
    // A script ran `statements` statements (up to its end or its failure), which changed
    // `affectedRows` rows together.
    void showScript(int statements, qint64 affectedRows, qint64 milliseconds);
    // A query opened with `rows` fetched so far.
    void showOpened(int rows, qint64 milliseconds);
    // More rows of the open query were fetched.
    void setRowsFetched(int rows);
    // The plan and the counters' difference, shown beneath when details are wanted.
    void showDetails(const QString& plan, const std::optional<ConnectionCounters>& cost);
    // Nothing ran, or it failed.
    void clear();
    // A word about the result in place of the summary, such as why it was not sorted.
    void showNotice(const QString& text);
    // Whether the open result is edited in place, and of which table, or why it is read-only;
    // after the summary until the next statement.
    void showEditing(const QString& text);

    // That rows of the result far from the current one are not kept; after the summary until the
    // next statement.
    void showRowsNotKept(const QString& text);

    QString summaryText() const;
    QString detailsText() const;

private:
    void showSummary();

    QLabel* summary_;
    QLabel* details_;
    QCheckBox* detailsBox_;
    QString rowsText_;
    QString timeText_;
    QString editingText_;
    QString memoryText_;
};
