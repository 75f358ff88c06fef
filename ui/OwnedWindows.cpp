#include "ui/OwnedWindows.h"

OwnedWindows::~OwnedWindows() {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        delete it->data();
    }
}
