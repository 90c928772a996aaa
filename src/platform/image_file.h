#pragma once
// The image file an imaging run writes: opened read-write, positioned
// writes, its size set without writing (a sparse file), synced on demand.
// Never a source device: the imaging command refuses an image on the
// device it reads before it gets here.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"

namespace salvage::platform {

class ImageFile {
public:
    // `create`: a new file (refused when one exists); otherwise an existing
    // regular file, to go on filling.
    static std::unique_ptr<ImageFile> open(const std::string& path, bool create, Error* error = nullptr);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // Each returns 0 or the errno of the failure.
    int writeAt(std::uint64_t offset, const void* data, std::size_t length);
    int setSize(std::uint64_t size);
    int sync();
    // Starts writing [offset, offset + length) to the disk without waiting,
    // so that the next sync has little left to do.
    void startWriteback(std::uint64_t offset, std::size_t length);

private:
    explicit ImageFile(int fd) : fd_(fd) {}
    int fd_;
};

// Replaces the file at `path` by `contents` as one step: written to a
// temporary file beside it, synced, renamed over it, and the folder synced,
// so a crash leaves either the old file or the new one. 0 or an errno.
int replaceFileAtomically(const std::string& path, const std::string& contents);

// The bytes of a small file (a map); nullopt-like: false with errno in `error`.
bool readSmallFile(const std::string& path, std::string& contents, int& error);

// Whether writing `target` would write to the storage `sourcePath` names:
// the same file, or a file on a file system that lives on that block
// device or on another partition of its disk.
bool onSourceStorage(const std::string& sourcePath, const std::string& target);

}  // namespace salvage::platform
