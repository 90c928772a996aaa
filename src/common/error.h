#pragma once
// The core's one error type: what kind of failure, where on the device when
// a sector is involved, and one line of detail for the user. Operations that
// can fail hand one back through an `Error*` (left alone on success); the CLI
// and the desktop program show `detail` as it stands.

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>

namespace salvage {

enum class ErrorKind : std::uint8_t {
    NotFound,     // no disk or image is known by that name
    CannotOpen,   // a device, image, file or folder could not be opened or made
    ReadFailed,   // the source could not be read
    WriteFailed,  // the destination could not be written
    Limit,        // a limit of the program was reached
    OutOfMemory,  // a buffer could not be had
    Unexpected,   // an exception no code named
};

inline constexpr std::uint64_t kNoSector = ~std::uint64_t{0};

struct Error {
    ErrorKind kind = ErrorKind::Unexpected;
    std::uint64_t sector = kNoSector;  // the sector involved, in 512-byte units; kNoSector when none
    std::string detail;                // one line: what failed, and the system's reason
    int systemCode = 0;                // the errno behind it, 0 when the system said nothing

    bool permissionDenied() const { return systemCode == EACCES || systemCode == EPERM; }
};

// Sets `*out` when the caller asked for the error; for the `Error*` parameters.
inline void report(Error* out, Error error) {
    if (out) *out = std::move(error);
}

inline std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.detail; }

}  // namespace salvage
