#pragma once

#include <stdexcept>

// The one error kind of the settings layer: an unreadable settings file, a stored value that is
// not of the type asked for.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
