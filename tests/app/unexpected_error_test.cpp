#include "app/unexpected_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace salvage::app {
namespace {

std::exception_ptr thrown(auto value) {
    try {
        throw value;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(UnexpectedError, TextOfWhatWasThrown) {
    EXPECT_EQ(unexpectedErrorText(thrown(std::runtime_error("disk gone"))), "disk gone");
    EXPECT_EQ(unexpectedErrorText(thrown(42)), "unknown error");
    EXPECT_EQ(unexpectedErrorText(nullptr), "unknown error");
}

TEST(UnexpectedError, LogLineNamesTheOperationAndTheError) {
    testing::internal::CaptureStderr();
    logUnexpectedError("listing a folder", thrown(std::runtime_error("short read")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "salvage: listing a folder ended by an unexpected error: short read\n");
}

}  // namespace
}  // namespace salvage::app
