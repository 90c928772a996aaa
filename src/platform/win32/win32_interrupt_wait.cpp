// The interruptible wait on Windows: an auto-reset event, set by wake() and
// by the console control handler on Ctrl+C (which the system calls on a
// thread of its own).
#include <windows.h>

#include <atomic>

#include "platform/interrupt_wait.h"

namespace salvage::platform {

namespace {

std::atomic<bool> interruptSeen{false};
std::atomic<HANDLE> wakeOnInterrupt{nullptr};

BOOL WINAPI onControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    interruptSeen = true;
    if (HANDLE wake = wakeOnInterrupt.load()) ::SetEvent(wake);
    return TRUE;
}

}  // namespace

struct InterruptWait::State {
    HANDLE wake = nullptr;
    bool caught = false;
};

InterruptWait::InterruptWait(bool catchInterrupt) : state_(std::make_unique<State>()) {
    state_->wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    interruptSeen = false;
    if (catchInterrupt) {
        state_->caught = true;
        wakeOnInterrupt = state_->wake;
        ::SetConsoleCtrlHandler(onControl, TRUE);
    }
}

InterruptWait::~InterruptWait() {
    if (state_->caught) {
        ::SetConsoleCtrlHandler(onControl, FALSE);
        wakeOnInterrupt = nullptr;
    }
    ::CloseHandle(state_->wake);
}

void InterruptWait::wake() { ::SetEvent(state_->wake); }

void InterruptWait::waitFor(std::chrono::milliseconds interval) {
    ::WaitForSingleObject(state_->wake, static_cast<DWORD>(interval.count()));
}

bool InterruptWait::interrupted() const { return state_->caught && interruptSeen; }

}  // namespace salvage::platform
