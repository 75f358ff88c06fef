#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

// The windows that the program opens besides the main window. They belong to the application:
// whatever is left of them, shown or hidden, is destroyed with this object, newest first and
// without running their close handling.
class OwnedWindows {
public:
    OwnedWindows() = default;
    OwnedWindows(const OwnedWindows&) = delete;
    OwnedWindows& operator=(const OwnedWindows&) = delete;
    ~OwnedWindows();

    void adopt(QWidget* window) { windows_.emplace_back(window); }
    // Destroys the windows that are left, newest first.
    void destroyAll();

private:
    std::vector<QPointer<QWidget>> windows_;
};
