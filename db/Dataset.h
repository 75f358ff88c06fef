#pragma once

#include "db/Blob.h"
#include "db/Field.h"
#include "db/OrderKey.h"
#include "db/Progress.h"
#include "db/RowStore.h"
#include "db/ValueFormat.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class Database;
class SqlDescriptor;
class Statement;
class TransactionControl;

// Rows of a select on the shared connection: fetched only as far as someone needs them and kept
// in a compact row store, a current row, navigation, and the editing states. The live table of a
// table editor and the query of an SQL window derive from it; the connection closes every bound
// dataset before it disconnects, dropping an unposted row.
//
// Signals come in pairs around each change so that a model can follow it exactly.
class Dataset : public QObject {
    Q_OBJECT

public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(Database& database, QObject* parent = nullptr);
    ~Dataset() override;

    Database& database() const { return database_; }
    State state() const { return state_; }
    bool isOpen() const { return state_ != State::Inactive; }
    bool isEditing() const { return state_ == State::Edit || state_ == State::Insert; }

    // Connects when closed, starts the shared transaction when inactive, runs the select and
    // makes the first row current (fetching only that far).
    void open();
    // Drops an unposted row and the fetched rows. When closed, it only keeps a dataset that the
    // closing connection closed from reopening with the next connection.
    virtual void close();

    const std::vector<Field>& fields() const { return fields_; }
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    // The table (or view) whose rows the dataset writes by their identity (empty for none), and the
    // table's column each of its columns holds (empty for an expression): datasets of the
    // connection with the same table hold a row one of them posts under the same identity, whatever
    // their columns.
    virtual QString rowTable() const { return {}; }
    virtual QString tableColumn(int column) const {
        Q_UNUSED(column);
        return {};
    }
    // Runs the select the rows come from, as it stands (its filter, order and values), on
    // `statement` of the shared transaction: for work that reads every row itself, as an export
    // does, leaving the views and the current row alone. The first fieldCount() columns are the
    // fields. A result that must not run again (a data change, a procedure that may change data)
    // is refused with a DatabaseError.
    virtual void runReading(Statement& statement);
    const ValueFormat& valueFormat() const { return format_; }
    void setValueFormat(const ValueFormat& format) { format_ = format; }

    // Rows known so far: the fetched ones, and a row being inserted.
    int rowCount() const { return rows_ ? rows_->size() : 0; }
    // The rows the views have been told of; fewer than rowCount() only while views are on hold.
    int publishedRowCount() const { return published_; }
    bool isOnHold() const { return holds_ > 0; }

    // Puts the views on hold for a walk over many rows (a listing, a search, the last row): while
    // a hold lasts, fetched rows, moves and state changes are not reported one by one; when the
    // last hold ends the views hear of them once. Holds nest and end with their scope, errors
    // included.
    class ViewsOnHold {
    public:
        explicit ViewsOnHold(Dataset& dataset);
        ~ViewsOnHold();
        ViewsOnHold(const ViewsOnHold&) = delete;
        ViewsOnHold& operator=(const ViewsOnHold&) = delete;

    private:
        Dataset& dataset_;
    };
    bool allFetched() const { return allFetched_; }
    // Whether rows before the first one held are still to be read: after the select ran again
    // from a row's key (a commit, a rollback, Refresh), the rows before that row are read only
    // when the user moves above it.
    // The same holds for rows let go of to keep within the memory budget.
    bool hasRowsBefore() const { return headKey_.has_value() || headSkip_ > 0; }
    // Reads rows before the first one held and puts them before it, the current row staying the
    // same row; returns how many came: all of them after a select from a key, a thousand or so
    // where rows were let go of. Stopped through the progress callback or "Przerwij" while the
    // server runs the select, nothing changes and none came.
    int fetchRowsBefore();
    // Fetches up to `count` more rows; returns how many came.
    int fetchMore(int count);
    void fetchAll();

    // Runs a call that waits for the server: running the select with its first row, or a
    // statement. A window may run it while the user can stop it; it passes on what the call
    // throws. Without one the call simply runs.
    using ServerWait = std::function<void(const std::function<void()>& call)>;
    void setServerWait(ServerWait wait) { serverWait_ = std::move(wait); }

    // Long work on the dataset (fetching all rows, a walk over them, a blob) reports rows or
    // bytes done to this callback, which may stop it by throwing WorkCancelled.
    void setProgress(ProgressCallback progress) { progress_ = std::move(progress); }
    void reportProgress(qint64 done) const {
        if (progress_) {
            progress_(done);
        }
    }
    // Rows fetched from the server since the dataset was opened.
    qint64 fetchCount() const { return fetchCount_; }
    // Bytes the row store holds.
    size_t rowMemory() const { return rows_ ? rows_->memoryUsed() : 0; }
    // Rows held past the memory budget (RowMemoryBudget) are let go of, those farthest from the
    // current row first, never the current row nor the thousands around it; they are read again
    // when the user comes back to them. Rows placed by an order key are read again from the key;
    // others by running the select again and reading up to them, which the dataset tells its
    // views once (rowsNotKept). A result that cannot run again keeps every row.
    bool canLetRowsGo() const;
    // How many rows without an order key were let go of before those held: the position of the
    // first row held in the select. 0 for rows with a key.
    int rowsLetGoBefore() const { return headSkip_; }

    // The current row, or -1 when there is none.
    int currentRow() const { return current_; }
    bool isEmpty() const { return rowCount() == 0; }
    bool isFirst() const { return current_ <= 0 && !hasRowsBefore(); }
    bool isLast() const { return allFetched_ && current_ >= rowCount() - 1; }
    // Moving away from a row being edited posts it, or cancels it when nothing was changed.
    // Row numbers are those the caller sees: when leaving removes an unchanged new row, the
    // rows below it move up and the move still lands on the row that was asked for.
    // With rows before those held, first() runs the select again from its start rather than
    // read them all.
    void first();
    void prior();
    void next();
    // Fetches every remaining row and makes the last current. Stopped through the progress
    // callback, it keeps the rows fetched so far with the last of them current.
    void last();
    void moveTo(int row);
    // Moves to the row at this place in the select (0 for its first row), running the select
    // again from its start when rows before it were let go of. For rows without an order key,
    // whose place rowsLetGoBefore() counts.
    void moveToPlace(qint64 place);

    // Values of any known row; for the row being edited, its edited values.
    bool isNull(int row, int column) const;
    QByteArrayView rawValue(int row, int column) const;
    QString valueText(int row, int column) const;
    QString displayText(int row, int column) const;

    // Editing. A read-only dataset refuses with "Cannot modify a read-only dataset".
    virtual bool canModify() const { return false; }
    void edit();
    // Starts a new row before the current one (the first row of an empty dataset).
    void insert();
    // Starts a new row after the last one, fetching every row first.
    void append();
    void post();
    void cancel();
    void deleteRow();
    // Sets a value of the current row, putting the row into editing first.
    void setText(int column, const QString& text);
    void setNull(int column);
    void setRaw(int column, const QByteArray& raw);
    bool isModified() const { return modified_; }
    // What leaving the row does to a row being edited or inserted: input a view still holds goes
    // to it, then it is posted, or cancelled when nothing was changed. A refusal leaves the row
    // in editing and passes on.
    void leaveEditing();

    // Input a view still holds for the current row, such as an open cell editor's text or a
    // memo's typing: the view hands it to the row when asked (before the transaction's editing
    // rows are posted) and throws when it refuses the text. Each view has one taker, forgotten
    // when the view (`owner`) is destroyed.
    void setPendingInputTaker(QObject* owner, std::function<void()> take);
    void takePendingInput();

    // Posts a changed row (cancels an unchanged one), runs the select again and reads up to the
    // row that was current, or makes the first row current when it is gone. Rows with an order
    // key are found by it instead when far from the start, or gone, or moved: the select starts
    // from the current row's key, the rows before it left to be read when the user goes there,
    // and a row gone meanwhile gives way to the one after it (before it at the end).
    // Stopped through the progress callback, it keeps the rows read so far with the last of them
    // current; a failure leaves the rows read before it, the last of them current.
    void refresh();

    // Whether running the select again only reads: false for an open result of a statement that
    // is no query, which would do its work a second time.
    virtual bool canRunAgain() const { return true; }
    // Throws a DatabaseError that says so when the select must not run again.
    void requireRunnableAgain() const;
    // Whether the user may have the select run again in another order.
    virtual bool canReorder() const { return canRunAgain(); }

    // The column the user ordered the rows by; none (column -1) leaves the select's own order.
    struct ColumnOrder {
        int column = -1;
        bool descending = false;
        bool operator==(const ColumnOrder&) const = default;
    };
    const ColumnOrder& columnOrder() const { return order_; }
    // Whether the server can order the rows by this field (never by a blob).
    virtual bool canOrderBy(int column) const {
        Q_UNUSED(column);
        return false;
    }
    // Runs the select again in this order, with the first row current and fetched only that far;
    // the fields, and with them the views' columns, stay. A row being edited is posted first.
    // When the server refuses the ordered select, the rows, their order and the current row stay
    // as they were and the error passes. Refresh keeps the order; closing forgets it.
    void orderBy(ColumnOrder order);

    // Blob columns hold only the blob identifier; contents are read and written on demand, in
    // the shared transaction. NULL reads as empty. `progress` hears the bytes done.
    QByteArray readBlob(int row, int column, const ProgressCallback& progress = {});
    // Streams the blob to `sink` a segment at a time, in constant memory; `lengthCheck` hears
    // its length first, from the same open blob.
    void readBlob(int row, int column, const BlobSink& sink, const ProgressCallback& progress = {},
                  const BlobLengthCheck& lengthCheck = {});
    // The blob's bytes, or nothing when it holds more than `limit`: such a blob is not read past
    // the limit, so a reader that only wants short values never holds a large one.
    std::optional<QByteArray> readBlobUpTo(int row, int column, qsizetype limit);

    // What a blob column is given: its bytes from the start each time open() is called (a
    // refused post frees the blob it sent, and the content is written again), and their number.
    struct BlobContent {
        std::function<BlobSource()> open;
        qint64 size = 0;
    };
    // Writes the content as a new blob, then puts it into the current row, editing it first. A
    // write that fails or is stopped leaves the row as it was.
    void setBlob(int column, const QByteArray& content, const ProgressCallback& progress = {});
    void setBlob(int column, BlobContent content, const ProgressCallback& progress = {});

signals:
    void stateChanged();
    void currentRowChanged(int row);
    void aboutToReset();
    void wasReset();
    void aboutToInsertRows(int first, int last);
    void rowsInserted();
    void aboutToRemoveRows(int first, int last);
    void rowsRemoved();
    // The first time rows without an order key were let go of to keep within the memory budget.
    void rowsNotKept();
    void rowChanged(int row);
    // A post was refused because of this column; the view puts the focus on it.
    void focusFieldRequested(int column);

protected:
    // Prepares and runs the select on `select`, which the dataset keeps open while it is open.
    virtual void runSelect(Statement& select) = 0;
    // A statement that is no query and answered with its one row at once (RETURNING of a single
    // row, EXECUTE PROCEDURE): that row is the whole result.
    virtual bool hasSingleRow(Statement& select) const {
        Q_UNUSED(select);
        return false;
    }
    // Columns at the end of the select that are no fields (the row identifier).
    virtual int hiddenColumns() const { return 0; }
    // Adds what the dataset knows beyond the select's description to its fields.
    virtual void describeFields(std::vector<Field>& fields) const { Q_UNUSED(fields); }
    // The identity of a row that survives a new select (the row identifier), if the dataset has
    // one.
    virtual std::optional<QByteArray> rowIdentity(int row) const {
        Q_UNUSED(row);
        return std::nullopt;
    }
    // The same for the row a fetch put into `fetched`.
    virtual std::optional<QByteArray> identityOf(const SqlDescriptor& fetched) const {
        Q_UNUSED(fetched);
        return std::nullopt;
    }
    // The values that place a row in the select's order, when the select orders its rows
    // completely by columns it can compare (a table's primary key, after the column the user
    // sorted by); nothing otherwise. Read from the row as stored, not as being edited.
    virtual std::optional<OrderKey> orderKey(int row) const {
        Q_UNUSED(row);
        return std::nullopt;
    }
    // The same for a row's values laid out as the rows are.
    virtual std::optional<OrderKey> orderKeyOf(const RowValues& values) const {
        Q_UNUSED(values);
        return std::nullopt;
    }
    // Prepares and runs the select for the rows from the one with key `from` on (from the start
    // without one), in the same order; with `until`, only the rows before the one with that key.
    // With `readsBack` it reads back rows let go of: what the dataset knows of its select (how
    // rows are written, and which it posted) stays. Called only with keys that orderKey() gave.
    virtual void runSelectFrom(Statement& select, const OrderKey* from, const OrderKey* until,
                               bool readsBack) {
        Q_UNUSED(from);
        Q_UNUSED(until);
        Q_UNUSED(readsBack);
        runSelect(select);
    }
    // Runs the select as it stands on `select` to read back rows let go of, leaving what the
    // dataset knows of it as it is.
    virtual void runSelectToReadBack(Statement& select) { runSelect(select); }

    // Called when the select has run again.
    virtual void selectRanAgain() {}
    // Gives up what the user chose of the rows (their order, and in a table its filter), when
    // the select made with it fails after the table changed; true when there was something to
    // give up.
    virtual bool forgetUserChoices();
    // Running a select teaches the dataset about it (its table's columns, how its rows are
    // written): kept before a select runs and restored when it fails or is stopped, so that rows
    // kept from the select before go on with what was known when they were read.
    virtual void keepSelectState() {}
    virtual void restoreSelectState() {}
    // The row with this identity as stored now, laid out as the rows are; nothing for a dataset
    // that cannot read one row back.
    virtual std::optional<RowValues> readStoredRow(const QByteArray& identity) {
        Q_UNUSED(identity);
        return std::nullopt;
    }
    // Changes what the select is made of, then runs it again as orderBy() does; when the server
    // refuses, `undo` restores what `change` changed, the rows stay and the error passes.
    void runAgain(const std::function<void()>& change, const std::function<void()>& undo);
    // True for a fetched row that the dataset holds already: an open cursor also returns rows
    // that its own transaction inserted or moved after the cursor was opened.
    virtual bool holdsRow(const SqlDescriptor& fetched) const {
        Q_UNUSED(fetched);
        return false;
    }

    // Writing, for datasets that can modify. Each returns the row as the server stored it; an
    // update or delete that reaches no row is an error. `assigned` lists the columns to set.
    virtual RowValues writeUpdate(const RowValues& stored, const RowValues& edited,
                                  const std::vector<int>& assigned);
    virtual RowValues writeInsert(const RowValues& values, const std::vector<bool>& assigned);
    virtual void writeDelete(const RowValues& stored);

    const RowStore& rows() const { return *rows_; }
    void waitForServer(const std::function<void()>& call) const {
        if (serverWait_) {
            serverWait_(call);
        } else {
            call();
        }
    }

    Statement& select() { return *select_; }
    void refuseReadOnly() const;
    void setCurrent(int row);

private:
    friend class TransactionControl;

    // Where the dataset stood before its transaction ended or rewound: the current row by its
    // identity where it has one, else by position, and a row being edited or inserted. With an
    // order key (of the current row, or of the row below a new one), the select runs again from
    // that row, whatever its position.
    struct Standing {
        std::optional<QByteArray> identity;
        std::optional<OrderKey> orderKey;
        bool rowsBefore = false;
        int row = -1;
        State state = State::Browse;
        RowValues buffer;
        std::vector<bool> assigned;
        bool modified = false;
        // The select's columns the rows and the edited values were laid out in.
        QByteArray columns;
    };
    // For the transaction control, with the views on hold. suspend() remembers nothing and only
    // closes the cursor (the server closed it already when its transaction ended); resume() runs
    // the select again on the transaction that is active now and returns to where the dataset
    // stood, a row being edited or inserted included; when the row is gone, the row at its
    // position becomes current.
    Standing standing() const;
    void suspend();
    void resume(const Standing& standing);
    void returnTo(const Standing& standing);

    // Tells the views of a change from its begin to its end: the end is signalled when the scope
    // ends, errors and stops included, so no view is ever left half-told.
    template <auto Begin, auto End>
    class ChangeScope {
    public:
        template <typename... Args>
        explicit ChangeScope(Dataset& dataset, Args... args) : dataset_(dataset) {
            emit(dataset_.*Begin)(args...);
        }
        ~ChangeScope() { emit(dataset_.*End)(); }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        Dataset& dataset_;
    };
    using ResetScope = ChangeScope<&Dataset::aboutToReset, &Dataset::wasReset>;
    using InsertScope = ChangeScope<&Dataset::aboutToInsertRows, &Dataset::rowsInserted>;
    using RemoveScope = ChangeScope<&Dataset::aboutToRemoveRows, &Dataset::rowsRemoved>;

    // With `from`, the select runs from that order key on and the rows before it are left to be
    // read.
    // With `reuseSelect`, the select runs on the statement the rows came from, whose cursor ended
    // with its transaction: the same text needs no second prepare.
    void resetRows(bool keepRowsOnFailure = false, const OrderKey* from = nullptr,
                   bool reuseSelect = false);
    // Fetches until `row` is held or the rows end, reporting progress.
    void fetchUpTo(int row);
    // While a walk reads up to a row with none current, the rows far behind `row` go; returns
    // how many, which walkShift_ adds up for the walk's own row numbers.
    int trimBehind(int row);
    int walkShift_ = 0;
    // The first row from `from` on with this identity, fetching as far as needed with progress;
    // -1 when there is none.
    int findRow(const QByteArray& identity, int from, int limit = std::numeric_limits<int>::max());
    // Rows near enough to the start to read up to rather than start from their key: a few
    // fetches' worth.
    static constexpr int nearRows = 1000;
    static bool farFromStart(const Standing& standing);
    bool runFromStoredKey(const QByteArray& identity);
    // Reads the rows before those held: `rows` gets them, and `pages` the start of each page of
    // them let go of on the way, to keep within the budget.
    void readRowsBefore(RowStore& rows, std::vector<std::optional<OrderKey>>& pages);
    int readPlaceBefore(Statement& head, RowStore& rows);
    bool runSelectPast(Statement& select, int count, const std::optional<QByteArray>& first);
    // holdsRow(), for a row that is held now.
    bool holdsFetched(const SqlDescriptor& fetched) const;
    // Lets go of rows far from `anchor` while the rows held pass the budget, from one end: the
    // end the dataset is not reading at, so that row numbers a walk holds stay true.
    enum class Ends { Head, Tail };
    void keepWithinBudget(int anchor, Ends ends);
    size_t heldRowMemory() const;
    void letHeadGo(int count);
    void forgetRowsLetGo();
    bool isOutOfPlace(int row) const;
    void notePosted(const RowValues* stored);
    void fetchToEnd();
    void letTailGo(int count);
    // `currentShift` moves the current row's number as the views hear of the removal.
    void removeHeld(int first, int count, int currentShift);
    // Before the rows after those held are fetched: the select runs again from where they start.
    // Returns the rows that came on the way (the first of them, found by its identity).
    int reopenTail();
    static constexpr int pageRows = 1000;
    // Rows next to the current one that stay, whatever the budget: a page each way.
    static constexpr int keptNearRows = pageRows;
    // Leaves the dataset open with no rows, its cursor closed.
    void dropRows();
    void clearRows();
    void describeColumns();
    // The names and types of the select's columns, to tell whether values fit them.
    QByteArray columnsSignature() const;
    // Runs the select on a new statement with its first row, as open and orderBy need it.
    // On `reuse` when given (nothing is returned then), else on a new statement.
    std::unique_ptr<Statement> runFirstRow(bool& firstRow, const OrderKey* from = nullptr,
                                           Statement* reuse = nullptr);
    void requireSameColumns(Statement& select) const;
    void requireCurrentRow() const;
    // The content this edit gave a blob column of the row, if any.
    const BlobContent* keptBlob(int row, int column) const;
    ISC_QUAD blobId(int row, int column) const;
    // Before a blob of the row is read: after a write on the connection since the rows were
    // read, the row's blob identifiers are read again, since the one held may have been freed.
    void refreshBlobIds(int row);
    void shareStoredRow(int row);
    // The blob identifiers of a stored row, by the table's column names.
    void takeStoredBlobs(const QByteArray& identity,
                         const std::map<QString, std::optional<QByteArray>>& blobs);
    void rewriteKeptBlobs();
    void dropKeptBlobs();
    void requireOpen() const;
    void requireModifiable() const;
    void startRow(int row);
    void finishEditing();
    void removeCurrentRow();
    void checkRequired();
    void checkBrowseMode();
    void setValue(int column, std::optional<QByteArray> value);
    void publishRows();
    void notifyCurrentRow();
    void notifyState();
    void notifyRowChanged();

    Database& database_;
    ValueFormat format_ = ValueFormat::system();
    State state_ = State::Inactive;
    std::vector<Field> fields_;
    std::unique_ptr<Statement> select_;
    std::unique_ptr<RowStore> rows_;
    ProgressCallback progress_;
    ServerWait serverWait_;
    int published_ = 0;
    int holds_ = 0;
    bool currentPending_ = false;
    bool statePending_ = false;
    bool allFetched_ = true;
    std::exception_ptr fetchError_;
    // The order key of the first row held, while rows before it are unread.
    std::optional<OrderKey> headKey_;
    // Pages of rows let go of before those held, by the key of each page's first row (none for
    // the select's start), the last page next to the rows held. Before the first page, rows are
    // unread when headKey_ was set before any page went.
    std::vector<std::optional<OrderKey>> headPages_;
    // Rows without an order key let go of before those held.
    int headSkip_ = 0;
    // Rows let go of after those held: from this key on, or past this many rows of the select.
    std::optional<OrderKey> tailKey_;
    int tailSkip_ = -1;
    std::optional<QByteArray> tailIdentity_;
    int headSkipAfterRead_ = 0;
    bool rowsNotKeptTold_ = false;
    // Rows posted since the select ran whose place among the rows held is not their place in
    // the order (new rows, and rows whose order key changed), by identity: they are never let go
    // of, nor give a key to read the rest back by.
    std::set<QByteArray> rowsOutOfPlace_;
    qint64 fetchCount_ = 0;
    int current_ = -1;
    // The start of the shared transaction the select last ran in.
    quint64 selectGeneration_ = 0;
    // The connection's write count when the select of the rows ran, and of the one just run.
    quint64 selectWrites_ = 0;
    quint64 pendingSelectWrites_ = 0;
    RowValues buffer_;
    std::vector<bool> assigned_;
    bool modified_ = false;
    ColumnOrder order_;
    struct InputTaker {
        QPointer<QObject> owner;
        std::function<void()> take;
    };
    std::vector<InputTaker> inputTakers_;
    // The row whose blob identifiers were last read again, and the connection's write count
    // then: a second read of its blobs with no write between needs no second look.
    std::optional<QByteArray> blobIdsReadFor_;
    quint64 blobIdsReadAt_ = 0;
    // The contents this edit gave blob columns, kept until the row is posted: a refused statement
    // frees the blobs it was sent, and they are written again from here.
    std::map<int, BlobContent> keptBlobs_;
    bool keptBlobsFreed_ = false;
};
