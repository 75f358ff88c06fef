#include "db/Dataset.h"

#include "db/Database.h"
#include "db/DatabaseError.h"
#include "db/RepresentableText.h"
#include "db/Transaction.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

void Dataset::startRow(int row) {
    buffer_ = RowValues(rows_->columnCount());
    assigned_.assign(rows_->columnCount(), false);
    modified_ = false;
    state_ = State::Insert;
    publishRows();
    {
        const InsertScope insert(*this, row, row);
        rows_->insert(row, buffer_);
        published_ = rows_->size();
        current_ = row;
    }
    notifyState();
    notifyCurrentRow();
}

void Dataset::edit() {
    requireModifiable();
    if (isEditing()) {
        return;
    }
    if (isEmpty()) {
        insert();
        return;
    }
    requireCurrentRow();
    buffer_ = rows_->values(current_);
    assigned_.assign(rows_->columnCount(), false);
    modified_ = false;
    state_ = State::Edit;
    notifyState();
}

void Dataset::insert() {
    requireModifiable();
    checkBrowseMode();
    startRow(std::max(current_, 0));
}

void Dataset::append() {
    requireModifiable();
    checkBrowseMode();
    fetchToEnd();
    startRow(rowCount());
}

void Dataset::checkRequired() {
    for (int column = 0; column < fieldCount(); ++column) {
        if (fields_[column].isRequired() && !buffer_[column].has_value()) {
            // The view moves to the column before the error is shown.
            emit focusFieldRequested(column);
            throw DatabaseError(
                QStringLiteral("Field '%1' must have a value").arg(fields_[column].name()));
        }
    }
}

void Dataset::post() {
    if (state_ == State::Edit) {
        const RowValues stored = rows_->values(current_);
        std::vector<int> changed;
        for (int column = 0; column < fieldCount(); ++column) {
            if (assigned_[column]) {
                changed.push_back(column);
            }
        }
        // An update names every column this edit assigned, also one given the value this dataset
        // read (another window or user may have changed it since), and nothing else, so that
        // changes made to the row's other columns survive; a row with nothing assigned sends
        // nothing.
        if (!changed.empty()) {
            checkRequired();
            database_.defaultTransaction()->requireActive();
            rewriteKeptBlobs();
            try {
                rows_->replace(current_, writeUpdate(stored, buffer_, changed));
            } catch (...) {
                keptBlobsFreed_ = !keptBlobs_.empty();
                throw;
            }
            notePosted(&stored);
            shareStoredRow(current_);
        }
        finishEditing();
    } else if (state_ == State::Insert) {
        checkRequired();
        database_.defaultTransaction()->requireActive();
        rewriteKeptBlobs();
        try {
            rows_->replace(current_, writeInsert(buffer_, assigned_));
        } catch (...) {
            keptBlobsFreed_ = !keptBlobs_.empty();
            throw;
        }
        notePosted(nullptr);
        shareStoredRow(current_);
        finishEditing();
    }
}

void Dataset::finishEditing() {
    dropKeptBlobs();
    buffer_.clear();
    modified_ = false;
    state_ = State::Browse;
    notifyRowChanged();
    notifyState();
}

void Dataset::cancel() {
    if (state_ == State::Edit) {
        finishEditing();
    } else if (state_ == State::Insert) {
        removeCurrentRow();
    }
}

// The dataset is browsing again before anyone hears of the removal; the row after the removed
// one (fetched when need be) becomes current.
void Dataset::removeCurrentRow() {
    const int row = current_;
    dropKeptBlobs();
    buffer_.clear();
    modified_ = false;
    state_ = State::Browse;
    publishRows();
    {
        const RemoveScope remove(*this, row, row);
        rows_->remove(row);
        published_ = rows_->size();
        current_ = std::min(row, rowCount() - 1);
    }
    // The views hear of the new state and row whatever the fetch of the next row does.
    const auto tell = qScopeGuard([this] {
        notifyState();
        notifyCurrentRow();
    });
    if (row >= rowCount() && !allFetched_) {
        fetchMore(1);
        current_ = std::min(row, rowCount() - 1);
    }
}

void Dataset::deleteRow() {
    requireModifiable();
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (isEmpty()) {
        throw DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    }
    requireCurrentRow();
    writeDelete(rows_->values(current_));
    removeCurrentRow();
}

void Dataset::leaveEditing() {
    takePendingInput();
    checkBrowseMode();
}

void Dataset::checkBrowseMode() {
    if (state_ == State::Edit || state_ == State::Insert) {
        if (modified_) {
            post();
        } else {
            cancel();
        }
    }
}

void Dataset::setValue(int column, std::optional<QByteArray> value) {
    requireModifiable();
    if (fields_[column].computed) {
        throw DatabaseError(
            QStringLiteral("Field '%1' cannot be modified").arg(fields_[column].name()));
    }
    edit();
    keptBlobs_.erase(column);
    buffer_[column] = std::move(value);
    assigned_[column] = true;
    modified_ = true;
    notifyRowChanged();
}

void Dataset::setText(int column, const QString& text) {
    requireModifiable();
    // An empty text in a field that is no text clears it, as in every data-aware grid.
    if (text.isEmpty() && fields_[column].kind() != Field::Kind::Text) {
        setValue(column, std::nullopt);
        return;
    }
    if (fields_[column].kind() == Field::Kind::Text) {
        requireRepresentableValue(database_, text, fields_[column].name());
    }
    setValue(column, fields_[column].parse(text, database_.codec(), format_));
}

void Dataset::setNull(int column) {
    setValue(column, std::nullopt);
}

void Dataset::setRaw(int column, const QByteArray& raw) {
    setValue(column, raw);
}

RowValues Dataset::writeUpdate(const RowValues&, const RowValues&, const std::vector<int>&) {
    refuseReadOnly();
    return {};
}

RowValues Dataset::writeInsert(const RowValues&, const std::vector<bool>&) {
    refuseReadOnly();
    return {};
}

void Dataset::writeDelete(const RowValues&) {
    refuseReadOnly();
}
