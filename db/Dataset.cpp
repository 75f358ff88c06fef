#include "db/Dataset.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "db/TransactionControl.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace {

// Moving past the fetched rows reads this many ahead, so that a walk row by row reaches the
// server, and the views, once a block.
constexpr int readAheadRows = 256;

} // namespace

Dataset::Dataset(Database& database, QObject* parent) : QObject(parent), database_(database) {
    database_.datasets_.push_back(this);
}

Dataset::~Dataset() {
    auto& list = database_.datasets_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Dataset::open() {
    if (isOpen()) {
        return;
    }
    database_.prepareForWork();
    // A failure leaves the dataset closed, with no half-open result behind.
    bool firstRow = false;
    std::unique_ptr<Statement> select = runFirstRow(firstRow);

    {
        const ResetScope reset(*this);
        select_ = std::move(select);
        selectGeneration_ = database_.defaultTransaction()->generation();
        selectWrites_ = pendingSelectWrites_;
        const SqlDescriptor& columns = select_->columns();
        describeColumns();
        // Only the first row: a view asks for the rest as it needs them.
        if (firstRow) {
            rows_->append(columns);
        }
        allFetched_ = !firstRow || !select_->isQuery();
        fetchError_ = nullptr;
        fetchCount_ = rows_->size();
        published_ = rows_->size();
        current_ = rowCount() > 0 ? 0 : -1;
        state_ = State::Browse;
    }
    emit stateChanged();
    emit currentRowChanged(current_);
}

QByteArray Dataset::columnsSignature() const {
    QByteArray signature;
    const SqlDescriptor& columns = select_->columns();
    for (int i = 0; i < columns.count(); ++i) {
        signature += QByteArray::number(columns[i].sqltype & ~1) + ',' +
                     QByteArray::number(columns[i].sqllen) + ',' +
                     QByteArray::number(columns[i].sqlscale) + ',' +
                     QByteArray::number(columns[i].sqlsubtype) + ',' +
                     QByteArray(columns[i].aliasname, columns[i].aliasname_length) + ';';
    }
    return signature;
}

// The fields and an empty row store for the columns of the select.
void Dataset::describeColumns() {
    const SqlDescriptor& columns = select_->columns();
    const int visible = columns.count() - hiddenColumns();
    fields_.clear();
    std::vector<int> sizes;
    for (int i = 0; i < columns.count(); ++i) {
        const Field field(columns[i], select_->columnName(i), database_.sqlDialect());
        if (i < visible) {
            fields_.push_back(field);
        }
        sizes.push_back(field.isVarying() ? 0 : field.byteLength());
    }
    describeFields(fields_);
    rows_ = std::make_unique<RowStore>(std::move(sizes));
}

// The server does its work while the select runs and its first row comes.
std::unique_ptr<Statement> Dataset::runFirstRow(bool& firstRow, const OrderKey* from,
                                                Statement* reuse) {
    std::unique_ptr<Statement> made;
    if (reuse == nullptr) {
        made = std::make_unique<Statement>(database_, *database_.defaultTransaction());
    }
    Statement* const select = reuse != nullptr ? reuse : made.get();
    firstRow = false;
    const quint64 writes = database_.writeCount();
    keepSelectState();
    try {
        waitForServer([&] {
            if (from != nullptr) {
                runSelectFrom(*select, from, nullptr, false);
            } else {
                runSelect(*select);
            }
            if (select->isQuery()) {
                firstRow = select->fetch();
                if (!firstRow) {
                    select->closeCursor();
                }
            } else {
                firstRow = hasSingleRow(*select);
            }
        });
    } catch (...) {
        // The rows kept go on with what the dataset knew when they were read.
        restoreSelectState();
        throw;
    }
    pendingSelectWrites_ = writes;
    return made;
}

void Dataset::requireRunnableAgain() const {
    if (!canRunAgain()) {
        throw DatabaseError(QStringLiteral(
            "Wyniku tego polecenia nie można odczytać ponownie: polecenie zmieniłoby dane."));
    }
}

void Dataset::runReading(Statement& statement) {
    Q_UNUSED(statement);
    throw DatabaseError(QStringLiteral("Tych wierszy nie można odczytać ponownie."));
}

void Dataset::close() {
    if (!isOpen()) {
        // Closed by the connection meanwhile: its owner wants it to stay closed.
        database_.transactionControl().forgetClosed(this);
        return;
    }
    std::unique_ptr<Statement> select;
    {
        const ResetScope reset(*this);
        state_ = State::Inactive;
        dropKeptBlobs();
        buffer_.clear();
        modified_ = false;
        current_ = -1;
        order_ = {};
        fields_.clear();
        rows_.reset();
        forgetRowsLetGo();
        rowsNotKeptTold_ = false;
        published_ = 0;
        allFetched_ = true;
        fetchError_ = nullptr;
        select = std::move(select_);
    }
    emit stateChanged();
    emit currentRowChanged(current_);
    select.reset();
}

// Runs the select again, then puts its first row in place of the rows. The select runs and its
// first row comes while the window waits for the server with "Przerwij": a filter that finds few
// rows, or a sort, can keep the server reading long. When that fails the rows stay if
// `keepRowsOnFailure` (the cursor they came from is still open), else the dataset is left empty.
void Dataset::resetRows(bool keepRowsOnFailure, const OrderKey* from, bool reuseSelect) {
    bool firstRow = false;
    std::unique_ptr<Statement> select;
    try {
        // Prepared anew: a committed change of the table (a column added, dropped or given
        // another type) shows, and the fields follow it.
        for (;;) {
            try {
                select = runFirstRow(firstRow, from, reuseSelect ? select_.get() : nullptr);
                break;
            } catch (const DatabaseError& error) {
                // A key the table no longer orders by, or the order or filter the user chose
                // for the columns before: the select's own rows from the start, in its own
                // order. A lost connection or a stop says nothing of them.
                if (error.isConnectionLost() || error.hasEngineCode(isc_cancelled)) {
                    throw;
                }
                if (from != nullptr) {
                    from = nullptr;
                } else if (!forgetUserChoices()) {
                    throw;
                }
            }
        }
    } catch (...) {
        if (!keepRowsOnFailure) {
            dropRows();
        }
        throw;
    }
    const ResetScope reset(*this);
    clearRows();
    if (select) {
        select_ = std::move(select);
    }
    describeColumns();
    if (firstRow) {
        rows_->append(select_->columns());
    }
    allFetched_ = !firstRow || !select_->isQuery();
    fetchCount_ = rows_->size();
    // Views on hold learn of the row when the hold ends, and then fetch what they need.
    published_ = holds_ > 0 ? 0 : rows_->size();
    current_ = rowCount() > 0 ? 0 : -1;
    if (from != nullptr) {
        headKey_ = *from;
    }
    selectGeneration_ = database_.defaultTransaction()->generation();
    selectWrites_ = pendingSelectWrites_;
}

void Dataset::dropRows() {
    const ResetScope reset(*this);
    clearRows();
    select_->closeCursor();
}

void Dataset::clearRows() {
    state_ = State::Browse;
    dropKeptBlobs();
    buffer_.clear();
    modified_ = false;
    rows_->clear();
    forgetRowsLetGo();
    published_ = 0;
    current_ = -1;
    fetchCount_ = 0;
    allFetched_ = true;
    fetchError_ = nullptr;
    walkShift_ = 0;
}

Dataset::Standing Dataset::standing() const {
    Standing standing;
    // Rows without a key are found again by their place in the select.
    standing.row = current_ >= 0 ? current_ + headSkip_ : current_;
    standing.state = state_;
    standing.columns = columnsSignature();
    if (isEditing()) {
        standing.buffer = buffer_;
        standing.assigned = assigned_;
        standing.modified = modified_;
    }
    if (state_ != State::Insert && current_ >= 0) {
        standing.identity = rowIdentity(current_);
    }
    // The first row needs no key to be found again, unless rows before it are still unread.
    const int keyRow = state_ == State::Insert ? current_ + 1 : current_;
    if ((current_ > 0 || hasRowsBefore()) && keyRow < rowCount()) {
        standing.orderKey = orderKey(keyRow);
    }
    standing.rowsBefore = hasRowsBefore();
    return standing;
}

// A result that cannot run again keeps the rows it has; its cursor ends with the transaction.
void Dataset::suspend() {
    if (!isOpen()) {
        return;
    }
    allFetched_ = true;
    select_->closeCursor();
}

void Dataset::resume(const Standing& standing) {
    if (!isOpen() || !canRunAgain()) {
        return;
    }
    resetRows(false, farFromStart(standing) ? &*standing.orderKey : nullptr, true);
    selectRanAgain();
    returnTo(standing);
}

bool Dataset::farFromStart(const Standing& standing) {
    return standing.orderKey && (standing.row > nearRows || standing.rowsBefore);
}

// Reads up to the row by its identity, or by its position when it has none or is gone; a row
// that was being edited goes on being edited with its changes laid over the row as it is now,
// and a new row is started again at its place. A row with an order key that is not near the
// start where it was (gone, or moved by its own change) is found by its key instead: the select
// runs from it, and a row gone gives way to the one after it. Stopped through the progress
// callback, the rows read so far stay with the last of them current.
void Dataset::returnTo(const Standing& standing) {
    const bool findsRow = standing.identity && standing.state != State::Insert;
    int wanted = std::max(standing.row, 0);
    int insertAt = standing.row;
    int found = -1;
    // No row is current while the rows are read up to the row: those far behind may go.
    current_ = -1;
    walkShift_ = 0;
    try {
        if (!hasRowsBefore() && standing.orderKey && findsRow) {
            found = findRow(*standing.identity, 0, standing.row + nearRows);
            if (found < 0) {
                resetRows(false, &*standing.orderKey);
                selectRanAgain();
            }
        }
        if (hasRowsBefore()) {
            wanted = insertAt = 0;
            if (rowCount() == 0) {
                // Nothing from the row on: the row before it stands in its place.
                fetchRowsBefore();
                wanted = insertAt = rowCount();
            }
            if (findsRow && rowCount() > 0 && rowIdentity(0) == standing.identity) {
                found = 0;
            } else if (findsRow && runFromStoredKey(*standing.identity)) {
                wanted = insertAt = 0;
                found = rowCount() > 0 && rowIdentity(0) == standing.identity ? 0 : -1;
            }
        } else if (findsRow && found < 0) {
            // No key in force (none, or the rows are no longer in its order): by identity,
            // however far.
            found = findRow(*standing.identity, 0);
        }
        if (found < 0) {
            fetchUpTo(wanted - walkShift_);
        }
        wanted -= walkShift_;
        insertAt -= walkShift_;
    } catch (const WorkCancelled&) {
        found = -1;
        wanted = insertAt = rowCount() - 1;
    } catch (...) {
        // A fetch that failed still leaves a real row current among those that came.
        current_ = std::min(wanted, rowCount() - 1);
        notifyState();
        notifyCurrentRow();
        throw;
    }
    const bool sameRow = found >= 0;
    current_ = sameRow ? found : std::min(wanted, rowCount() - 1);
    // Changes laid out for other columns (the table changed shape meanwhile) fit no row now.
    const bool sameColumns = standing.columns == columnsSignature();
    if (sameColumns && standing.state == State::Insert) {
        startRow(std::clamp(insertAt, 0, rowCount()));
        buffer_ = standing.buffer;
        assigned_ = standing.assigned;
        modified_ = standing.modified;
    } else if (sameColumns && standing.state == State::Edit && sameRow) {
        buffer_ = rows_->values(current_);
        for (size_t column = 0; column < buffer_.size(); ++column) {
            if (standing.assigned[column]) {
                buffer_[column] = standing.buffer[column];
            }
        }
        assigned_ = standing.assigned;
        modified_ = standing.modified;
        state_ = State::Edit;
    }
    keepWithinBudget(current_, Ends::Head);
    notifyState();
    notifyCurrentRow();
}

// A row the rewound transaction moved in the order (a change of its sorted column taken back) is
// not where its key was: its key as stored now places it, read by its identity. False when the
// row is gone or cannot be read back, the rows staying as they are.
bool Dataset::runFromStoredKey(const QByteArray& identity) {
    std::optional<RowValues> stored;
    try {
        stored = readStoredRow(identity);
    } catch (const DatabaseError& error) {
        if (error.isConnectionLost()) {
            throw;
        }
        return false;
    }
    const std::optional<OrderKey> key = stored ? orderKeyOf(*stored) : std::nullopt;
    if (!key) {
        return false;
    }
    resetRows(false, &*key, true);
    selectRanAgain();
    return true;
}

// In steps of a thousand rows, so that the progress window counts and "Przerwij" lands soon.
void Dataset::fetchUpTo(int row) {
    constexpr int step = 1000;
    while (row >= rowCount() && fetchMore(std::min(row - rowCount() + 1, step)) > 0) {
        reportProgress(rowCount());
        row -= trimBehind(row);
    }
}

// A row at a time with a report after each, so that a stop lands between rows however far apart
// a filter puts them.
int Dataset::findRow(const QByteArray& identity, int from, int limit) {
    for (int row = from; row < limit; ++row) {
        if (row >= rowCount()) {
            if (fetchMore(1) == 0) {
                return -1;
            }
            reportProgress(rowCount());
            if (row % pageRows == 0) {
                const int gone = trimBehind(row);
                row -= gone;
                limit = limit == std::numeric_limits<int>::max() ? limit : limit - gone;
            }
        }
        if (rowIdentity(row) == identity) {
            return row;
        }
    }
    return -1;
}

int Dataset::fetchMore(int count) {
    if (allFetched_ || count <= 0) {
        return 0;
    }
    // A fetch that failed after some rows came gave those rows first; its error comes now, when
    // whoever walks the rows has reached it.
    if (fetchError_) {
        allFetched_ = true;
        std::rethrow_exception(std::exchange(fetchError_, nullptr));
    }
    int fetched = 0;
    if (tailKey_ || tailSkip_ >= 0) {
        fetched = reopenTail();
    }
    // The rows become known to the views all at once, after the fetch, or when a hold ends.
    const auto publish = [&] {
        fetchCount_ += fetched;
        if (holds_ == 0) {
            publishRows();
        }
    };
    try {
        while (fetched < count && select_->fetch()) {
            if (!holdsFetched(select_->columns())) {
                rows_->append(select_->columns());
                ++fetched;
            }
        }
    } catch (...) {
        if (fetched == 0) {
            allFetched_ = true;
            publish();
            throw;
        }
        fetchError_ = std::current_exception();
        publish();
        return fetched;
    }
    if (fetched < count) {
        allFetched_ = true;
        select_->closeCursor();
    }
    publish();
    return fetched;
}

void Dataset::fetchAll() {
    const ViewsOnHold hold(*this);
    while (fetchMore(1000) > 0) {
        reportProgress(rowCount());
    }
}

void Dataset::publishRows() {
    if (rows_ && rows_->size() > published_) {
        const InsertScope insert(*this, published_, rows_->size() - 1);
        published_ = rows_->size();
    }
}

void Dataset::setCurrent(int row) {
    if (row != current_) {
        current_ = row;
        notifyCurrentRow();
    }
}

void Dataset::notifyCurrentRow() {
    if (holds_ > 0) {
        currentPending_ = true;
    } else {
        emit currentRowChanged(current_);
    }
}

void Dataset::notifyState() {
    if (holds_ > 0) {
        statePending_ = true;
    } else {
        emit stateChanged();
    }
}

void Dataset::notifyRowChanged() {
    publishRows();
    emit rowChanged(current_);
}

Dataset::ViewsOnHold::ViewsOnHold(Dataset& dataset) : dataset_(dataset) {
    ++dataset_.holds_;
}

Dataset::ViewsOnHold::~ViewsOnHold() {
    if (--dataset_.holds_ > 0) {
        return;
    }
    dataset_.publishRows();
    if (std::exchange(dataset_.currentPending_, false)) {
        emit dataset_.currentRowChanged(dataset_.current_);
    }
    if (std::exchange(dataset_.statePending_, false)) {
        emit dataset_.stateChanged();
    }
}

void Dataset::first() {
    if (!hasRowsBefore()) {
        moveTo(0);
        return;
    }
    requireOpen();
    const ViewsOnHold hold(*this);
    checkBrowseMode();
    database_.prepareForWork();
    resetRows(true);
    selectRanAgain();
    notifyState();
    notifyCurrentRow();
}

void Dataset::prior() {
    moveTo(current_ - 1);
}

void Dataset::next() {
    moveTo(current_ + 1);
}

void Dataset::last() {
    requireOpen();
    const ViewsOnHold hold(*this);
    checkBrowseMode();
    try {
        fetchToEnd();
    } catch (const WorkCancelled&) {
        // The rows fetched so far stay; the last of them becomes current.
    }
    setCurrent(rowCount() - 1);
}

// The last row fetched is current as they come, so that rows far above it may go.
void Dataset::fetchToEnd() {
    const ViewsOnHold hold(*this);
    qint64 done = rowCount();
    for (int fetched = 0; (fetched = fetchMore(1000)) > 0;) {
        done += fetched;
        setCurrent(rowCount() - 1);
        keepWithinBudget(current_, Ends::Head);
        reportProgress(done);
    }
}

void Dataset::moveTo(int row) {
    requireOpen();
    if (row == current_) {
        return;
    }
    // Leaving a new row that was never changed removes it: rows below it move up by one.
    const int from = current_;
    const bool dropsNewRow = state_ == State::Insert && !modified_;
    checkBrowseMode();
    if (dropsNewRow && row > from) {
        --row;
    }
    if (row < 0 && hasRowsBefore()) {
        row += fetchRowsBefore();
    }
    if (row >= rowCount()) {
        fetchMore(std::max(row - rowCount() + 1, readAheadRows));
    }
    setCurrent(std::clamp(row, rowCount() > 0 ? 0 : -1, rowCount() - 1));
    keepWithinBudget(current_, Ends::Head);
}

bool Dataset::isNull(int row, int column) const {
    if (isEditing() && row == current_) {
        return !buffer_[column].has_value();
    }
    return rows_->isNull(row, column);
}

QByteArrayView Dataset::rawValue(int row, int column) const {
    if (isEditing() && row == current_) {
        return buffer_[column] ? QByteArrayView(*buffer_[column]) : QByteArrayView();
    }
    return rows_->value(row, column);
}

QString Dataset::valueText(int row, int column) const {
    if (isNull(row, column)) {
        return {};
    }
    return fields_[column].valueText(rawValue(row, column), database_.codec(), format_);
}

QString Dataset::displayText(int row, int column) const {
    return fields_[column].displayText(isNull(row, column), rawValue(row, column),
                                       database_.codec(), format_);
}

void Dataset::requireOpen() const {
    if (!isOpen()) {
        throw DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }
}

void Dataset::requireCurrentRow() const {
    if (current_ < 0 || current_ >= rowCount()) {
        throw DatabaseError(QStringLiteral("No current record"));
    }
}

void Dataset::refuseReadOnly() const {
    throw DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}

void Dataset::requireModifiable() const {
    requireOpen();
    if (!canModify()) {
        refuseReadOnly();
    }
}

void Dataset::refresh() {
    requireOpen();
    const ViewsOnHold hold(*this);
    checkBrowseMode();
    const Standing standing = this->standing();
    // A COMMIT or ROLLBACK run as a statement may have ended the shared transaction.
    database_.prepareForWork();
    // Stopped or failed while the select runs, the rows stay as they were; a stop the user
    // asked for says nothing more, as a stop of the row search below.
    try {
        resetRows(true, farFromStart(standing) ? &*standing.orderKey : nullptr);
    } catch (const DatabaseError& error) {
        if (error.hasEngineCode(isc_cancelled)) {
            return;
        }
        throw;
    }
    selectRanAgain();
    if (standing.orderKey) {
        returnTo(standing);
        return;
    }
    int found = -1;
    // Stopped, the rows read so far stay with the last of them current, as after a stopped
    // "last"; failed, the same.
    auto settle = qScopeGuard([&] {
        current_ = rowCount() - 1;
        notifyState();
        notifyCurrentRow();
    });
    try {
        if (standing.identity) {
            // No row is current on the way: the rows far behind may go.
            current_ = -1;
            found = findRow(*standing.identity, 0);
        }
    } catch (const WorkCancelled&) {
        found = rowCount() - 1;
    }
    settle.dismiss();
    current_ = found >= 0 ? found : (rowCount() > 0 ? 0 : -1);
    keepWithinBudget(current_, Ends::Head);
    notifyState();
    notifyCurrentRow();
}

void Dataset::setPendingInputTaker(QObject* owner, std::function<void()> take) {
    std::erase_if(inputTakers_, [owner](const InputTaker& taker) {
        return taker.owner.isNull() || taker.owner == owner;
    });
    inputTakers_.push_back({owner, std::move(take)});
}

void Dataset::takePendingInput() {
    // A taker may end another view (a refusal shown in a message box), so the list is copied.
    const std::vector<InputTaker> takers = inputTakers_;
    for (const InputTaker& taker : takers) {
        if (!taker.owner.isNull()) {
            taker.take();
        }
    }
}
