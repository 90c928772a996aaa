// Device arrivals and removals on Windows: a message-only window on its own
// thread receives WM_DEVICECHANGE for disk interfaces and volumes; each
// event is queued and one byte written to a pipe, whose read end is the
// descriptor a listener waits on.
#include <windows.h>
#include <dbt.h>
#include <fcntl.h>
#include <io.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/device_monitor.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// GUID_DEVINTERFACE_DISK.
constexpr GUID kDiskInterface = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// Shared by the window thread, which adds events, and the caller of receive(), which takes them;
// the mutex guards the queue. It lives on the heap until the monitor's destructor has joined the
// thread.
struct MonitorState {
    std::thread thread;
    HWND window = nullptr;
    int writeFd = -1;
    std::mutex mutex;
    std::deque<DeviceEvent> events;
};

// Guards the map below, which ties a monitor's address to its state: setUp() adds the entry and
// the destructor removes it.
std::mutex statesMutex;
std::map<const DeviceMonitor*, MonitorState*> states;

// The lock covers the lookup alone. The pointer returned stays valid only while the monitor lives,
// so receive() must not run alongside the destructor.
MonitorState* stateOf(const DeviceMonitor* monitor) {
    std::lock_guard lock(statesMutex);
    auto it = states.find(monitor);
    return it == states.end() ? nullptr : it->second;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null for the messages sent while the window is being created, before setUp()'s thread stores
    // the pointer; those go to the default procedure.
    auto* state = reinterpret_cast<MonitorState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_DEVICECHANGE && state && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        DeviceEvent event;
        event.action = wParam == DBT_DEVICEARRIVAL ? "add" : "remove";
        if (header && header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
            const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
            event.devnode = win32::narrow(device->dbcc_name);
            event.devtype = "disk";
        } else if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
            // Bit 0 stands for A, so a mask of 0x10 has bit 4 set and gives "E:".
            for (int letter = 0; letter < 26; ++letter)
                if (volume->dbcv_unitmask & (1u << letter)) event.devnode = std::string(1, char('A' + letter)) + ":";
            event.devtype = "partition";
        } else {
            return TRUE;
        }
        {
            // The event is queued before its byte is written, so a listener woken by the pipe
            // finds it. The lock ends before the write: a full pipe blocks the writer, and
            // receive() needs the mutex to drain it.
            std::lock_guard lock(state->mutex);
            state->events.push_back(std::move(event));
        }
        const char byte = 1;
        ::_write(state->writeFd, &byte, 1);
        return TRUE;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// A failure does not throw; fail() keeps it as text in error_.
DeviceMonitor::DeviceMonitor() {
    if (auto reason = setUp()) fail(*reason);
}

std::optional<std::string> DeviceMonitor::setUp() {
    int fds[2] = {-1, -1};
    if (::_pipe(fds, 4096, _O_BINARY) != 0) return std::string("cannot make a pipe");
    auto* state = new MonitorState;
    state->writeFd = fds[1];
    fd_ = fds[0];
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool ok = false;
    // The window is created on the thread that runs the message loop, because Windows delivers a
    // window's messages to the thread that created it.
    state->thread = std::thread([state, ready, &ok] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"SalvageDeviceMonitor";
        ::RegisterClassW(&windowClass);
        state->window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          windowClass.hInstance, nullptr);
        // The state is attached before registration, so the first notification already finds its
        // queue.
        if (state->window) {
            ::SetWindowLongPtrW(state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = kDiskInterface;
            ok = ::RegisterDeviceNotificationW(state->window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) != nullptr;
        }
        ::SetEvent(ready);
        if (!ok) return;
        MSG message;
        // GetMessageW gives 0 for WM_QUIT, which the destructor posts, and -1 on an error; both
        // end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        ::DestroyWindow(state->window);
    });
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
    {
        std::lock_guard lock(statesMutex);
        // Entered even when registration failed, so that the destructor still joins the thread and
        // frees the state.
        states[this] = state;
    }
    if (!ok) return std::string("no notification window");
    return std::nullopt;
}

// Setting fd_ to -1 makes receive() answer nothing and keeps the destructor from closing the
// descriptor twice.
void DeviceMonitor::fail(const std::string& reason) {
    error_ = "Can't register device notification: " + reason;
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
}

DeviceMonitor::~DeviceMonitor() {
    MonitorState* state = nullptr;
    {
        std::lock_guard lock(statesMutex);
        auto it = states.find(this);
        if (it != states.end()) {
            state = it->second;
            states.erase(it);
        }
    }
    if (state) {
        if (state->window) ::PostMessageW(state->window, WM_QUIT, 0, 0);
        // The join comes before the write end is closed and the state deleted, since the thread
        // uses both until it ends. A thread that returned early must be joined as well, or
        // destroying its std::thread would end the program.
        if (state->thread.joinable()) state->thread.join();
        ::_close(state->writeFd);
        delete state;
    }
    if (fd_ >= 0) ::_close(fd_);
}

// Takes one event and one byte per call, so the pipe stays readable while events remain. An empty
// queue returns before the read, which would otherwise block.
std::optional<DeviceEvent> DeviceMonitor::receive() {
    MonitorState* state = stateOf(this);
    if (!state || fd_ < 0) return std::nullopt;
    std::lock_guard lock(state->mutex);
    if (state->events.empty()) return std::nullopt;
    char byte = 0;
    ::_read(fd_, &byte, 1);
    DeviceEvent event = std::move(state->events.front());
    state->events.pop_front();
    return event;
}

}  // namespace salvage::platform
