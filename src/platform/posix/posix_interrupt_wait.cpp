// The interruptible wait on a POSIX system: a semaphore that the SIGINT
// handler posts (sem_post may be called from a signal handler, a condition
// variable's notify may not).
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/interrupt_wait.h"

namespace salvage::platform {

namespace {

// A signal handler receives only the signal number, so what it shares with the waiting object has
// to be global.
std::atomic<bool> interruptSeen{false};
std::atomic<sem_t*> wakeOnInterrupt{nullptr};

extern "C" void onInterrupt(int) {
    // Set before the post, so that a waiter woken by it already sees the flag.
    interruptSeen = true;
    if (sem_t* wake = wakeOnInterrupt.load()) ::sem_post(wake);
}

timespec deadlineAfter(std::chrono::milliseconds interval) {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count();
    t.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
    t.tv_nsec += static_cast<long>(ns % 1'000'000'000);
    // Both parts are below one second, so one carry is enough: 10.7 s plus 1500 ms gives 11 s and
    // 1,200,000,000 ns, then 12.2 s.
    if (t.tv_nsec >= 1'000'000'000) {
        ++t.tv_sec;
        t.tv_nsec -= 1'000'000'000;
    }
    return t;
}

}  // namespace

struct InterruptWait::State {
    sem_t wake;
    bool caught = false;
    struct sigaction previous {};
};

InterruptWait::InterruptWait(bool catchInterrupt) : state_(std::make_unique<State>()) {
    ::sem_init(&state_->wake, 0, 0);
    interruptSeen = false;
    if (catchInterrupt) {
        state_->caught = true;
        // Published before the handler is installed, so the first SIGINT already finds the
        // semaphore.
        wakeOnInterrupt = &state_->wake;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &state_->previous);
    }
}

InterruptWait::~InterruptWait() {
    // The reverse of the constructor: the old handler returns first, then the pointer is cleared,
    // and only then is the semaphore destroyed.
    if (state_->caught) {
        ::sigaction(SIGINT, &state_->previous, nullptr);
        wakeOnInterrupt = nullptr;
    }
    ::sem_destroy(&state_->wake);
}

void InterruptWait::wake() { ::sem_post(&state_->wake); }

void InterruptWait::waitFor(std::chrono::milliseconds interval) {
    const timespec deadline = deadlineAfter(interval);
    // The deadline is absolute, so a retry after EINTR does not lengthen the wait. A post made
    // before the call is counted and ends it at once.
    while (::sem_clockwait(&state_->wake, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
    }
}

bool InterruptWait::interrupted() const { return state_->caught && interruptSeen; }

}  // namespace salvage::platform
