#pragma once

#include <stdexcept>

// A value or a file that data in and out cannot take, in words for the user.
class ExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
