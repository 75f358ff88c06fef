/*
 * Holds the installed dialog service without owning it, and falls back on the Qt one.
 */
#include "ui/DialogService.h"

#include "ui/QtDialogService.h"

namespace {

DialogService* installed = nullptr;

} // namespace

DialogService& DialogService::current() {
    static QtDialogService real;
    return installed != nullptr ? *installed : real;
}

void DialogService::install(DialogService* service) {
    installed = service;
}
