#pragma once
// BlockFile on a POSIX system: a descriptor open O_RDONLY, read with pread,
// sized by BLKGETSIZE64 / BLKSSZGET for a block device and by fstat for an
// image file, whose holes lseek finds.

#include <atomic>
#include <memory>
#include <string>

#include "common/error.h"
#include "platform/block_file.h"

namespace salvage::platform {

class PosixBlockFile final : public BlockFile {
public:
    // Takes over `fd`, a descriptor open for reading only, as the file at
    // `path`. A descriptor open for writing, or of a folder, is closed and
    // refused (nullptr, `error` set).
    static std::shared_ptr<PosixBlockFile> fromDescriptor(int fd, const std::string& path, Error* error = nullptr);

    ~PosixBlockFile() override;

    BlockRead readAt(std::uint64_t offset, void* buffer, std::size_t length) const override;
    std::uint64_t size() const override;
    std::uint32_t logicalSectorSize() const override;
    std::size_t readAlignment() const override;
    // Image files: SEEK_DATA / SEEK_HOLE; a disk is data throughout.
    DataStretch dataFrom(std::uint64_t offset) const override;
    bool isBlockDevice() const override { return blockDevice_; }
    const std::string& path() const override { return path_; }

    // Turns on O_DIRECT for the descriptor; false where it is refused.
    bool makeUnbuffered();

private:
    PosixBlockFile(int fd, std::string path, bool blockDevice);
    int fd_;
    std::string path_;
    bool blockDevice_;
    // O_DIRECT is on; cleared (for the whole descriptor) when a read is
    // refused for it, as a file system that accepts the flag but cannot
    // read so does.
    mutable std::atomic<bool> direct_{false};
};

}  // namespace salvage::platform
