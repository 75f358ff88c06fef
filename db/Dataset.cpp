#include "db/Dataset.h"

#include "db/Database.h"

#include <algorithm>

Dataset::Dataset(Database& database, QObject* parent) : QObject(parent), database_(database) {
    database_.datasets_.push_back(this);
}

Dataset::~Dataset() {
    auto& list = database_.datasets_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}
