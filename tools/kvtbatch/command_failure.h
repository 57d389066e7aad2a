#pragma once
// A command's refusal: thrown with the message for standard error, caught where the command
// turns it into its exit code.

#include <stdexcept>

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
