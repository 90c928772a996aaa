#pragma once
// A wait that ends early when woken, also by Ctrl+C: the command line's
// progress loop sleeps on it between polls. While one catches the
// interrupt, Ctrl+C only sets interrupted() and wakes the wait instead of
// ending the program (POSIX: a SIGINT handler posting a semaphore, as only
// async-signal-safe calls may; Windows: a console control handler setting
// an event).

#include <chrono>
#include <memory>

namespace salvage::platform {

class InterruptWait {
public:
    // `catchInterrupt`: Ctrl+C is taken over until the object goes; only one
    // such object at a time.
    explicit InterruptWait(bool catchInterrupt);
    ~InterruptWait();
    InterruptWait(const InterruptWait&) = delete;
    InterruptWait& operator=(const InterruptWait&) = delete;

    // Wakes one wait (now or the next), from any thread.
    void wake();
    // Sleeps until woken, Ctrl+C (when caught) or `interval` has passed.
    void waitFor(std::chrono::milliseconds interval);
    // Ctrl+C came since the object was made.
    bool interrupted() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace salvage::platform
