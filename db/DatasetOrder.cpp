#include "db/Dataset.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QScopeGuard>

#include <utility>

// The rows are kept in a store laid out by the columns' types and lengths: an ordered select
// that describes its columns otherwise cannot take the old one's place.
void Dataset::requireSameColumns(Statement& select) const {
    const SqlDescriptor& before = select_->columns();
    const SqlDescriptor& now = select.columns();
    bool same = before.count() == now.count();
    for (int i = 0; same && i < now.count(); ++i) {
        same = (before[i].sqltype & ~1) == (now[i].sqltype & ~1) &&
               before[i].sqllen == now[i].sqllen && before[i].sqlscale == now[i].sqlscale &&
               before[i].sqlsubtype == now[i].sqlsubtype;
    }
    if (!same) {
        throw DatabaseError(QStringLiteral("The ordered rows have other columns"));
    }
}

void Dataset::orderBy(ColumnOrder order) {
    requireOpen();
    // A result that running the select again would make anew (a statement that is no query)
    // has no order to change.
    if (!canReorder() || (order.column >= 0 && !canOrderBy(order.column))) {
        throw DatabaseError(QStringLiteral("Cannot order the rows by this field"));
    }
    const ColumnOrder previous = order_;
    runAgain([&] { order_ = order; }, [&] { order_ = previous; });
}

bool Dataset::forgetUserChoices() {
    return std::exchange(order_, ColumnOrder{}).column >= 0;
}

void Dataset::runAgain(const std::function<void()>& change, const std::function<void()>& undo) {
    requireOpen();
    checkBrowseMode();
    database_.prepareForWork();
    change();
    auto keepPrevious = qScopeGuard(undo);
    bool firstRow = false;
    std::unique_ptr<Statement> select = runFirstRow(firstRow);
    requireSameColumns(*select);
    keepPrevious.dismiss();

    {
        const ResetScope reset(*this);
        select_ = std::move(select);
        selectGeneration_ = database_.defaultTransaction()->generation();
        selectWrites_ = pendingSelectWrites_;
        rows_->clear();
        forgetRowsLetGo();
        if (firstRow) {
            rows_->append(select_->columns());
        }
        allFetched_ = !firstRow;
        fetchError_ = nullptr;
        fetchCount_ = rows_->size();
        published_ = rows_->size();
        current_ = rowCount() > 0 ? 0 : -1;
    }
    selectRanAgain();
    emit stateChanged();
    emit currentRowChanged(current_);
}
