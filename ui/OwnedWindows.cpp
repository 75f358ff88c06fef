/*
 * Deletes the adopted windows; one already gone has a null QPointer, harmless to delete.
 */
#include "ui/OwnedWindows.h"

OwnedWindows::~OwnedWindows() {
    destroyAll();
}

void OwnedWindows::destroyAll() {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        delete it->data();
    }
    windows_.clear();
}
