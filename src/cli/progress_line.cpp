#include "cli/progress_line.h"

#include "app/progress_rules.h"

#include <fmt/format.h>
#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <thread>

namespace salvage::cli {

namespace {

// The polling thread sleeps on a semaphore that the worker posts when the
// work ends and the SIGINT handler posts on Ctrl+C: sem_post may be called
// from a signal handler, a condition variable's notify may not.
std::atomic<bool> interrupted{false};
std::atomic<sem_t*> wakeOnInterrupt{nullptr};
extern "C" void onInterrupt(int) {
    interrupted = true;
    if (sem_t* wake = wakeOnInterrupt.load()) ::sem_post(wake);
}

timespec deadlineAfter(std::chrono::milliseconds interval) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count();
    t.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec += static_cast<long>(ns % 1'000'000'000);
    if (t.tv_nsec >= 1'000'000'000) {
        ++t.tv_sec;
        t.tv_nsec -= 1'000'000'000;
    }
    return t;
}

// Sleeps until `wake` is posted or `interval` has passed.
void waitFor(sem_t& wake, std::chrono::milliseconds interval) {
    const timespec deadline = deadlineAfter(interval);
    while (::sem_clockwait(&wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
}

}  // namespace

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
    sem_t wake;
    ::sem_init(&wake, 0, 0);
    interrupted = false;
    struct sigaction action {};
    struct sigaction previous {};
    if (interrupt) {
        wakeOnInterrupt = &wake;
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &previous);
    }

    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        ::sem_post(&wake);
    });
    bool stopAsked = false;
    while (!done) {
        waitFor(wake, interval);
        if (interrupt && interrupted && !stopAsked) {
            stopAsked = true;
            interrupt();
        }
        if (!done) poll();
    }
    worker.join();
    if (interrupt) {
        ::sigaction(SIGINT, &previous, nullptr);
        wakeOnInterrupt = nullptr;
    }
    ::sem_destroy(&wake);
    poll();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace salvage::cli
