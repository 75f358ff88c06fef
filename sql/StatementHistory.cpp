/*
 * Keeps the statements run in SQL windows as a JSON array of strings and lets an editor step
 * through them. add() rereads the file before it appends, so entries written by other windows are
 * picked up then, while back() and forth() walk only the list in memory. position_ runs from 0 to
 * statements_.size(), and that last value means the walk is at the editor's own text, held in
 * draft_.
 */
#include "sql/StatementHistory.h"

#include "text/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

StatementHistory::StatementHistory(QString filePath) : filePath_(std::move(filePath)) {
    load();
    position_ = statements_.size();
}

QString StatementHistory::besideSettings(const QString& settingsPath) {
    const QFileInfo settings(settingsPath);
    return settings.absoluteDir().filePath(settings.completeBaseName() +
                                           QStringLiteral("-SQL-historia.json"));
}

// A file that is missing or unreadable gives an empty history: it only ever helps.
void StatementHistory::load() {
    if (filePath_.isEmpty()) {
        return;
    }
    QByteArray bytes;
    try {
        bytes = readRegularFile(filePath_);
    } catch (const FileError&) {
        // The list in memory stays as it was; when the constructor calls, that list is still
        // empty.
        return;
    }
    const QJsonArray items = QJsonDocument::fromJson(bytes).array();
    statements_.clear();
    for (const QJsonValue& item : items) {
        if (item.isString()) {
            statements_ << item.toString();
        }
    }
    dropOldest();
}

void StatementHistory::dropOldest() {
    if (statements_.size() > capacity) {
        statements_.remove(0, statements_.size() - capacity);
    }
    qsizetype kept = 0;
    qsizetype first = statements_.size();
    // Counts from the newest backwards. With sizes 600000, 500000 and 400000, the last two make
    // 900000 and fit; the first would make 1500000, so first stops at 1 and one entry goes.
    while (first > 0 && kept + statements_.at(first - 1).size() <= characterBudget) {
        kept += statements_.at(--first).size();
    }
    statements_.remove(0, first);
}

// Written beside and renamed over, so the old file stays whole when the write fails. Statements
// may hold passwords, so the file is its owner's alone, also where an earlier one was readable
// by others.
void StatementHistory::save() const {
    if (filePath_.isEmpty()) {
        return;
    }
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        return;
    }
    file.write(QJsonDocument(QJsonArray::fromStringList(statements_)).toJson());
    file.commit();
}

void StatementHistory::add(const QString& statement) {
    load();
    // Only the newest entry is compared, so running A, B, A keeps all three.
    if (!statement.trimmed().isEmpty() && statement.size() <= characterBudget &&
        (statements_.isEmpty() || statements_.last() != statement)) {
        statements_ << statement;
        dropOldest();
        save();
    }
    position_ = statements_.size();
    draft_.clear();
}

std::optional<QString> StatementHistory::back(const QString& shown) {
    if (position_ <= 0) {
        return std::nullopt;
    }
    // The draft is taken only as the walk begins; changes made to a recalled statement are not
    // kept.
    if (position_ == statements_.size()) {
        draft_ = shown;
    }
    --position_;
    return statements_.at(position_);
}

std::optional<QString> StatementHistory::forth() {
    if (position_ >= statements_.size()) {
        return std::nullopt;
    }
    ++position_;
    return position_ == statements_.size() ? draft_ : statements_.at(position_);
}
