#pragma once
// A source device or image file, open for reading only: the one way bytes of
// a source reach the program. Nothing in the program opens a source for
// writing. Reads are positioned (no shared file offset), so one open file
// serves every thread of a search.
//
// The system behind it lives in one folder below platform/ (posix/ now);
// storage::Device and everything above it know only this interface.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"

namespace salvage::platform {

struct BlockFileOptions {
    // Reads that bypass the system's cache (O_DIRECT), so that every read
    // reaches the device and a failing sector cannot be answered from cached
    // pages: a read's buffer, offset and length must then be multiples of
    // BlockFile::readAlignment(). Where the device or file system refuses
    // that (tmpfs, some FUSE file systems), at the open or at the first read,
    // the file is read buffered and readAlignment() is 1.
    bool unbuffered = false;
};

// What one positioned read did.
struct BlockRead {
    // Bytes placed in the buffer (fewer at the end of the file, 0 past it);
    // on a failure, those read whole and in order before it (a failing disk
    // gives what lies before its bad sector).
    std::size_t bytes = 0;
    int error = 0;          // 0, or the system's reason the read failed (an errno value)

    bool failed() const { return error != 0; }
};

class BlockFile {
public:
    // Opens `path` read-only. On failure returns nullptr and sets `error` to
    // one line: the system's description ("No such file or directory"). A
    // block device the system refuses for lack of permission goes to the
    // privileged opener when one is installed (platform/privileged_open.h).
    static std::shared_ptr<BlockFile> open(const std::string& path, Error* error = nullptr,
                                           const BlockFileOptions& options = {});

    virtual ~BlockFile() = default;
    BlockFile(const BlockFile&) = delete;
    BlockFile& operator=(const BlockFile&) = delete;

    // Reads up to `length` bytes at byte `offset`, retrying interrupted and
    // partial reads until the length is read, the file ends or the system
    // reports a failure. A failed read reports the error and the bytes it
    // got before it (`bytes`); beyond those the buffer is not to be used.
    virtual BlockRead readAt(std::uint64_t offset, void* buffer, std::size_t length) const = 0;

    // Size in bytes, as the system gives it for a disk, or the file's size.
    virtual std::uint64_t size() const = 0;
    // The smallest unit the device addresses: 512 or 4096 for a disk, 512 for
    // an image file.
    virtual std::uint32_t logicalSectorSize() const = 0;
    // What an unbuffered read needs its buffer, offset and length to be
    // multiples of; 1 when reads are buffered.
    virtual std::size_t readAlignment() const = 0;

    // Where data lies from byte `offset` on: the first stretch at or after it
    // that may hold data. A hole (a stretch of a sparse image the file
    // system never stored) reads as zeros and is left out. When the system
    // cannot say (a disk, a file system without the query) everything
    // from `offset` to the end counts as data. `start` is size() when only
    // a hole is left.
    struct DataStretch {
        std::uint64_t start = 0;
        std::uint64_t end = 0;  // where the next hole begins, size() at most
    };
    virtual DataStretch dataFrom(std::uint64_t offset) const { return {offset, size()}; }

    // A disk or volume rather than an image file.
    virtual bool isBlockDevice() const = 0;
    // The path it was opened by.
    virtual const std::string& path() const = 0;

protected:
    BlockFile() = default;
};

using DeviceHandle = std::shared_ptr<BlockFile>;

}  // namespace salvage::platform
