// The one opener a program installs, shared by every system's side of
// privileged_open.h.

#include <mutex>
#include <utility>

#include "platform/privileged_open.h"

namespace salvage::platform {

namespace {

std::mutex& openerMutex() {
    static std::mutex mutex;
    return mutex;
}

PrivilegedOpener& installedOpener() {
    static PrivilegedOpener opener;
    return opener;
}

}  // namespace

void installPrivilegedOpener(PrivilegedOpener opener) {
    std::lock_guard lock(openerMutex());
    installedOpener() = std::move(opener);
}

bool hasPrivilegedOpener() {
    std::lock_guard lock(openerMutex());
    return static_cast<bool>(installedOpener());
}

PrivilegedOpener currentPrivilegedOpener() {
    std::lock_guard lock(openerMutex());
    return installedOpener();
}

}  // namespace salvage::platform
