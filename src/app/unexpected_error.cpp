#include "app/unexpected_error.h"

#include <cstdio>

namespace salvage::app {

std::string unexpectedErrorText(std::exception_ptr error) {
    if (!error) return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

void logUnexpectedError(std::string_view operation, std::exception_ptr error) noexcept {
    try {
        const std::string text = unexpectedErrorText(error);
        std::fprintf(stderr, "salvage: %.*s ended by an unexpected error: %s\n", static_cast<int>(operation.size()),
                     operation.data(), text.c_str());
    } catch (...) {
        std::fputs("salvage: an operation ended by an unexpected error\n", stderr);
    }
}

}  // namespace salvage::app
