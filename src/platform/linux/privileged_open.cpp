/*
 * Gives a block device whose plain open was refused a second try through the installed privileged
 * opener, and builds UDisks2 object paths from device paths. Each refusal carries the error number
 * of the first open, so callers can still branch on it; what went wrong in the second try appears
 * only in the text.
 */
#include "platform/privileged_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace salvage::platform {

namespace {

Error refusal(int code, const std::string& why = {}) {
    std::string detail = std::strerror(code);
    if (!why.empty()) detail += " (" + why + ")";
    return Error{ErrorKind::CannotOpen, kNoSector, std::move(detail), code};
}

// The opener's text on one line, whatever it sent.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

bool privilegedOpenMayHelp(int code, bool blockDevice) { return blockDevice && (code == EACCES || code == EPERM); }

int openWithPrivilege(const std::string& path, int code, bool blockDevice, Error* error) {
    // An empty opener covers two cases alike, an error that privilege cannot cure and no opener
    // installed: both report the plain refusal.
    const PrivilegedOpener opener = privilegedOpenMayHelp(code, blockDevice) ? currentPrivilegedOpener() : PrivilegedOpener{};
    if (!opener) {
        report(error, refusal(code));
        return -1;
    }
    PrivilegedOpenResult result = opener(path);
    if (result.fd < 0) {
        report(error,
               refusal(code, "asking for access failed: " +
                                 (result.error.empty() ? std::string("no reason given") : oneLine(result.error))));
        return -1;
    }
    // Sources are read, never written: a descriptor that could write is
    // given back unused.
    const int flags = ::fcntl(result.fd, F_GETFL);
    // F_GETFL returns status flags along with the access mode, hence the mask. The descriptor
    // belongs to this function once the opener returns it, so a refusal has to close it.
    if (flags < 0 || (flags & O_ACCMODE) != O_RDONLY) {
        ::close(result.fd);
        report(error, refusal(code, "the access granted was not read-only"));
        return -1;
    }
    ::fcntl(result.fd, F_SETFD, FD_CLOEXEC);
    return result.fd;
}

// Takes only a name directly below /dev/; "/dev/mapper/x" gives an empty string. Bytes other than
// ASCII letters and digits become "_" and two hex digits, so "/dev/dm-0" ends in "dm_2d0".
std::string udisksBlockObjectPath(const std::string& devicePath) {
    constexpr std::string_view kDev = "/dev/";
    if (devicePath.rfind(kDev, 0) != 0) return {};
    const std::string name = devicePath.substr(kDev.size());
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::string path = "/org/freedesktop/UDisks2/block_devices/";
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : name) {
        // Unsigned, so that a byte above 0x7F cannot give a negative index into the hex digits.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            path += ch;
        } else {
            path += '_';
            path += kHex[c >> 4];
            path += kHex[c & 0x0F];
        }
    }
    return path;
}

}  // namespace salvage::platform
