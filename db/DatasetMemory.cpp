#include "db/Dataset.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/RowMemoryBudget.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <algorithm>
#include <utility>

// Keeping the rows held within the memory budget: letting rows far from the current one go, and
// reading them back when the user comes to them again.

int Dataset::trimBehind(int row) {
    if (current_ >= 0) {
        return 0;
    }
    const int before = rowCount();
    keepWithinBudget(row, Ends::Head);
    const int gone = before - rowCount();
    walkShift_ += gone;
    return gone;
}

void Dataset::forgetRowsLetGo() {
    headKey_.reset();
    headPages_.clear();
    headSkip_ = 0;
    tailKey_.reset();
    tailSkip_ = -1;
    tailIdentity_.reset();
    rowsOutOfPlace_.clear();
}

bool Dataset::isOutOfPlace(int row) const {
    if (rowsOutOfPlace_.empty()) {
        return false;
    }
    const std::optional<QByteArray> identity = rowIdentity(row);
    return identity && rowsOutOfPlace_.count(*identity) > 0;
}

// The current row was just posted, over `stored` (none for a new row).
void Dataset::notePosted(const RowValues* stored) {
    const std::optional<QByteArray> identity = rowIdentity(current_);
    if (!identity) {
        return;
    }
    const auto valuesOf = [](const std::optional<OrderKey>& key) {
        std::vector<std::optional<QByteArray>> values;
        for (const OrderKeyPart& part : key.value_or(OrderKey())) {
            values.push_back(part.value);
        }
        return values;
    };
    // An update leaves a row without an order key where it lies.
    const std::optional<OrderKey> after = orderKey(current_);
    if (stored == nullptr || (after && valuesOf(after) != valuesOf(orderKeyOf(*stored)))) {
        rowsOutOfPlace_.insert(*identity);
    }
}

int Dataset::fetchRowsBefore() {
    if (!hasRowsBefore()) {
        return 0;
    }
    RowStore rows(rows_->fixedSizes());
    std::vector<std::optional<OrderKey>> pages;
    try {
        readRowsBefore(rows, pages);
    } catch (const WorkCancelled&) {
        // Stopped by the user, here or on the server: the rows stay as they were.
        return 0;
    } catch (const DatabaseError& error) {
        if (!error.hasEngineCode(isc_cancelled)) {
            throw;
        }
        return 0;
    }
    const int count = rows.size();
    if (headSkip_ > 0) {
        headSkip_ = headSkipAfterRead_;
    } else if (!headPages_.empty()) {
        headKey_ = headPages_.back();
        headPages_.pop_back();
    } else {
        headPages_ = std::move(pages);
        headKey_ = headPages_.empty() ? std::nullopt : orderKeyOf(rows.values(0));
    }
    publishRows();
    if (count > 0) {
        const InsertScope insert(*this, 0, count - 1);
        rows_->prepend(rows);
        fetchCount_ += count;
        published_ += count;
        current_ += current_ >= 0 ? count : 0;
    }
    // The rows above were trimmed as they came; the rows far below go now. With no row current
    // (the rows from the key on are gone), the rows just read end where the user is.
    keepWithinBudget(current_ >= 0 ? current_ : rowCount() - 1, Ends::Tail);
    notifyCurrentRow();
    notifyState();
    return count;
}

// The rows read back come in a statement of their own: the select's cursor goes on where it is.
void Dataset::readRowsBefore(RowStore& rows, std::vector<std::optional<OrderKey>>& pages) {
    Statement head(database_, *database_.defaultTransaction());
    if (headSkip_ > 0) {
        headSkipAfterRead_ = readPlaceBefore(head, rows);
        return;
    }
    const OrderKey until = *headKey_;
    const std::optional<OrderKey> from =
        headPages_.empty() ? std::nullopt : std::optional(headPages_.back());
    waitForServer([&] { runSelectFrom(head, from ? &*from : nullptr, &until, true); });
    requireSameColumns(head);
    // Without pages, the rows before come whole: an order the server walks only forward has no
    // cheaper way to the ones just before the key. Those far above the current row go again
    // as they come, a page at a time, their first rows' keys kept.
    const size_t budget = RowMemoryBudget::bytes();
    qint64 fetched = 0;
    while (head.fetch()) {
        if (!holdsFetched(head.columns())) {
            rows.append(head.columns());
        }
        if (++fetched % pageRows == 0) {
            reportProgress(fetched);
            if (headPages_.empty() && rows.size() >= 2 * pageRows &&
                heldRowMemory() + rows.memoryUsed() > budget) {
                pages.push_back(pages.empty() ? std::nullopt : orderKeyOf(rows.values(0)));
                rows.dropFront(pageRows);
            }
        }
    }
}

// The page of rows just before the first one held, for rows without an order key: the select
// runs from its start up to the first row held, found by its identity where rows have one (rows
// changed meanwhile do not shift it), else by the number of rows let go of. Returns how many
// rows of the select come before the page.
int Dataset::readPlaceBefore(Statement& head, RowStore& rows) {
    const std::optional<QByteArray> firstHeld = rowCount() > 0 ? rowIdentity(0) : std::nullopt;
    const int wanted = std::min(headSkip_, pageRows);
    const auto read = [&](bool byIdentity) {
        rows.clear();
        int before = 0;
        bool found = false;
        waitForServer([&] { runSelectToReadBack(head); });
        requireSameColumns(head);
        while (!found && head.fetch()) {
            // The first row held is found even when the user posted it.
            found = byIdentity ? identityOf(head.columns()) == firstHeld
                               : before + rows.size() == headSkip_;
            if (!found && !holdsFetched(head.columns())) {
                rows.append(head.columns());
                if (rows.size() == 2 * wanted) {
                    rows.dropFront(wanted);
                    before += wanted;
                    reportProgress(before);
                }
            }
        }
        const int extra = std::max(0, rows.size() - wanted);
        rows.dropFront(extra);
        head.closeCursor();
        return std::pair(found || !byIdentity, before + extra);
    };
    if (firstHeld) {
        // A row deleted meanwhile is not found: then by the count.
        if (const auto [found, before] = read(true); found) {
            return before;
        }
    }
    return read(false).second;
}

// Past the rows before those let go of at the end: up to the first of them by its identity
// where rows have one, else by their number. True when that row came and was appended.
bool Dataset::runSelectPast(Statement& select, int count, const std::optional<QByteArray>& first) {
    waitForServer([&] { runSelectToReadBack(select); });
    requireSameColumns(select);
    for (int skipped = 0; first || skipped < count;) {
        if (!select.fetch()) {
            if (!first) {
                return false;
            }
            // Gone meanwhile: by the count after all.
            return runSelectPast(select, count, std::nullopt);
        }
        if (first && identityOf(select.columns()) == first) {
            rows_->append(select.columns());
            return true;
        }
        if (holdsFetched(select.columns())) {
            continue;
        }
        if (++skipped % pageRows == 0) {
            reportProgress(skipped);
        }
    }
    return false;
}

bool Dataset::holdsFetched(const SqlDescriptor& fetched) const {
    if (!holdsRow(fetched)) {
        return false;
    }
    // A posted row went with the others when rows were let go of for the memory budget; read
    // back, it is not held twice.
    const std::optional<QByteArray> identity = identityOf(fetched);
    if (!identity) {
        return true;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (rowIdentity(row) == identity) {
            return true;
        }
    }
    return false;
}

bool Dataset::canLetRowsGo() const {
    return canRunAgain();
}

size_t Dataset::heldRowMemory() const {
    size_t bytes = 0;
    for (const Dataset* dataset : database_.datasets_) {
        bytes += dataset->rowMemory();
    }
    return bytes;
}

void Dataset::keepWithinBudget(int anchor, Ends ends) {
    const size_t budget = RowMemoryBudget::bytes();
    if (!canLetRowsGo() || isEditing()) {
        return;
    }
    const auto wholePages = [](int rows) { return std::max(0, rows) / pageRows * pageRows; };
    // Down to three quarters of the budget, so that rows do not go a page with every fetch; the
    // store gives memory back in whole blocks, so it is measured again after each round.
    for (size_t goal = budget / 4 * 3; rowCount() > 0 && heldRowMemory() > budget;
         goal = goal / 4 * 3) {
        const size_t excess = heldRowMemory() - std::min(goal, heldRowMemory());
        const size_t perRow = std::max<size_t>(1, rows_->memoryUsed() / rowCount());
        const int wanted =
            wholePages(static_cast<int>(std::min<size_t>(excess / perRow + pageRows, rowCount())));
        // Never the current row nor the rows near it.
        const int room = ends == Ends::Tail
                             ? rowCount() - 1 - std::max(anchor, current_) - keptNearRows
                             : (current_ >= 0 ? std::min(anchor, current_) : anchor) - keptNearRows;
        int count = std::min(wanted, wholePages(room));
        // The row at the new end gives the key (or identity) the rest is read back by: one in
        // its place in the order.
        while (count > 0 && isOutOfPlace(ends == Ends::Tail ? rowCount() - count : count)) {
            --count;
        }
        if (count <= 0) {
            return;
        }
        if (ends == Ends::Tail) {
            letTailGo(count);
        } else {
            letHeadGo(count);
            anchor -= count;
        }
    }
}

void Dataset::letHeadGo(int count) {
    if (const std::optional<OrderKey> key = orderKey(count)) {
        headPages_.push_back(headKey_);
        for (int page = pageRows; page < count; page += pageRows) {
            // A page starts at its first row in its place; a page without one joins the last.
            int row = page;
            while (row < std::min(page + pageRows, count) && isOutOfPlace(row)) {
                ++row;
            }
            if (row < count && !isOutOfPlace(row)) {
                headPages_.push_back(orderKey(row));
            }
        }
        headKey_ = key;
    } else {
        headSkip_ += count;
        if (!std::exchange(rowsNotKeptTold_, true)) {
            emit rowsNotKept();
        }
    }
    removeHeld(0, count, current_ >= 0 ? -count : 0);
    notifyCurrentRow();
}

void Dataset::letTailGo(int count) {
    const int first = rowCount() - count;
    if (std::optional<OrderKey> key = orderKey(first)) {
        tailKey_ = std::move(key);
    } else {
        tailSkip_ = headSkip_ + first;
        tailIdentity_ = rowIdentity(first);
        if (!std::exchange(rowsNotKeptTold_, true)) {
            emit rowsNotKept();
        }
    }
    select_->closeCursor();
    allFetched_ = false;
    fetchError_ = nullptr;
    removeHeld(first, count, 0);
}

// The views know the rows up to published_; those past it go unannounced.
void Dataset::removeHeld(int first, int count, int currentShift) {
    const int known = std::clamp(published_ - first, 0, count);
    const auto drop = [&] {
        if (first == 0) {
            rows_->dropFront(count);
        } else {
            rows_->dropBack(count);
        }
        published_ -= known;
        current_ += currentShift;
    };
    if (known > 0) {
        const RemoveScope remove(*this, first, first + known - 1);
        drop();
    } else {
        drop();
    }
}

// On a statement of its own, which takes the select's place once it runs with the same columns:
// stopped or failed on the way, the rows after those held stay to be read the same way.
int Dataset::reopenTail() {
    auto reopened = std::make_unique<Statement>(database_, *database_.defaultTransaction());
    int came = 0;
    if (tailKey_) {
        waitForServer([&] { runSelectFrom(*reopened, &*tailKey_, nullptr, true); });
        requireSameColumns(*reopened);
    } else {
        came = runSelectPast(*reopened, tailSkip_, tailIdentity_) ? 1 : 0;
    }
    select_ = std::move(reopened);
    tailKey_.reset();
    tailSkip_ = -1;
    tailIdentity_.reset();
    return came;
}

void Dataset::moveToPlace(qint64 place) {
    if (place >= rowsLetGoBefore()) {
        moveTo(static_cast<int>(place - rowsLetGoBefore()));
        return;
    }
    first();
    moveTo(static_cast<int>(place));
}
