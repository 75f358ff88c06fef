#pragma once

#include <QObject>

class Database;

// A dataset bound to a connection: the live table of a table editor, the query of an SQL window.
// The connection closes every bound dataset before it disconnects; unposted changes are dropped.
class Dataset : public QObject {
    Q_OBJECT

public:
    explicit Dataset(Database& database, QObject* parent = nullptr);
    ~Dataset() override;

    Database& database() const { return database_; }
    virtual bool isOpen() const = 0;
    // Closes the dataset, dropping any unposted change; does nothing when it is closed.
    virtual void close() = 0;

private:
    Database& database_;
};
