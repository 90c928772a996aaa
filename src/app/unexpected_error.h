#pragma once
// The one place where an error nothing expected is written down: a worker
// that catches everything to keep the program running still leaves a line
// on standard error that says what failed and why.

#include <exception>
#include <string>
#include <string_view>

namespace salvage::app {

// The error's own text ("unknown error" for something not derived from
// std::exception).
std::string unexpectedErrorText(std::exception_ptr error);

// Writes "salvage: <operation> ended by an unexpected error: <text>" to
// standard error. Never throws.
void logUnexpectedError(std::string_view operation, std::exception_ptr error) noexcept;

}  // namespace salvage::app
