#include "cli/progress_line.h"

#include "app/progress_rules.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>

#include "platform/interrupt_wait.h"

namespace salvage::cli {

ProgressLine::ProgressLine(std::string label, bool quiet)
    : label_(std::move(label)),
      quiet_(quiet),
      terminal_(::isatty(STDERR_FILENO) == 1),
      start_(std::chrono::steady_clock::now()) {}

std::string progressTail(const std::string& tail, std::uint64_t done, std::uint64_t total,
                         std::chrono::milliseconds elapsed) {
    const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    const auto left = app::estimateTimeLeft(elapsed, fraction);
    if (!left) return tail;
    return tail.empty() ? app::timeLeftText(*left) : tail + ", " + app::timeLeftText(*left);
}

ProgressLine::~ProgressLine() { finish(); }

void ProgressLine::update(std::uint64_t done, std::uint64_t total, const std::string& unit, const std::string& tail) {
    if (quiet_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (drawn_ && now - last_ < interval) return;
    last_ = now;
    const std::string shown =
        progressTail(tail, done, total, std::chrono::duration_cast<std::chrono::milliseconds>(now - start_));
    if (terminal_) {
        const int percent = total ? static_cast<int>(done * 100 / total) : 0;
        const int filled = percent / 5;
        fmt::print(stderr, "\r{}: [{}{}] {:3}%  {} / {} {}, {}\x1b[K", label_, std::string(filled, '#'),
                   std::string(20 - filled, '.'), percent, done, total, unit, shown);
    } else {
        fmt::print(stderr, "{}: {} / {} {}, {}\n", label_, done, total, unit, shown);
    }
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressLine::finish() {
    if (quiet_ || !terminal_ || !drawn_) return;
    fmt::print(stderr, "\n");
    drawn_ = false;
}

void runWithProgress(const std::function<void()>& work, const std::function<void()>& poll,
                     const std::function<void()>& interrupt, std::chrono::milliseconds interval) {
    // The polling thread sleeps on a wait that the worker wakes when the
    // work ends and Ctrl+C wakes when it is caught.
    platform::InterruptWait wake(static_cast<bool>(interrupt));
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        wake.wake();
    });
    bool stopAsked = false;
    while (!done) {
        wake.waitFor(interval);
        if (interrupt && wake.interrupted() && !stopAsked) {
            stopAsked = true;
            interrupt();
        }
        if (!done) poll();
    }
    worker.join();
    poll();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace salvage::cli
