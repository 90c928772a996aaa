// runWithProgress: the wait ends with the work, Ctrl+C asks for one
// cooperative stop, and the program's SIGINT handling is given back.

#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

namespace salvage::cli {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Far longer than any test may take: a wait that runs out the interval shows
// as a failed time bound, never as a slow pass.
constexpr auto kLongInterval = 60s;
constexpr auto kPromptly = 20s;

using Handler = void (*)(int);
Handler currentSigint() {
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

TEST(RunWithProgress, ReturnsWhenTheWorkEndsAndPollsOnceMore) {
    bool worked = false;
    int polls = 0;
    const auto start = Clock::now();
    runWithProgress([&] { worked = true; }, [&] { ++polls; }, [] {}, kLongInterval);
    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_TRUE(worked);
    EXPECT_EQ(polls, 1);  // the final poll, after the work

    // Polls while the work runs, at the interval.
    std::atomic<int> during{0};
    runWithProgress(
        [&] {
            while (during.load() < 3) std::this_thread::yield();
        },
        [&] { ++during; }, [] {}, 1ms);
    EXPECT_GE(during.load(), 4);
}

TEST(RunWithProgress, RethrowsTheWorksException) {
    int polls = 0;
    EXPECT_THROW(
        runWithProgress([] { throw std::runtime_error("read failed"); }, [&] { ++polls; }, [] {}, kLongInterval),
        std::runtime_error);
    EXPECT_EQ(polls, 1);
}

TEST(RunWithProgress, CtrlCCallsTheInterruptOnceAndTheWorkStopsCooperatively) {
    const Handler before = currentSigint();
    std::atomic<int> interrupts{0};
    const auto start = Clock::now();
    runWithProgress(
        [&] {
            std::raise(SIGINT);
            std::raise(SIGINT);  // a second Ctrl+C asks nothing more
            while (interrupts.load() == 0) std::this_thread::yield();
        },
        [] {}, [&] { ++interrupts; }, kLongInterval);
    EXPECT_LT(Clock::now() - start, kPromptly);  // Ctrl+C wakes the polling thread
    EXPECT_EQ(interrupts.load(), 1);
    EXPECT_EQ(currentSigint(), before);
}

TEST(RunWithProgress, WithoutAnInterruptCtrlCKeepsItsUsualHandling) {
    const Handler before = currentSigint();
    Handler during = nullptr;
    runWithProgress([&] { during = currentSigint(); }, [] {}, {}, kLongInterval);
    EXPECT_EQ(during, before);
}

}  // namespace
}  // namespace salvage::cli
