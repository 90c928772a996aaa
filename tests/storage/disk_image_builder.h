#pragma once
// Small disk images for the partition tests: sparse files partitioned by
// sfdisk/sgdisk, with boot-sector texts stamped where recognition matters, and
// byte patches for what the tools will not write.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "storage/partition_listing.h"
#include "support/test_support.h"

namespace salvage::test {

inline void patchBytes(const std::string& image, std::uint64_t byteOffset, std::span<const std::uint8_t> bytes) {
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + image);
    const auto n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(byteOffset));
    ::close(fd);
    if (n != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("cannot write " + image);
}

inline void patchText(const std::string& image, std::uint64_t byteOffset, const std::string& text) {
    patchBytes(image, byteOffset, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

inline void patchLe32(const std::string& image, std::uint64_t byteOffset, std::uint32_t v) {
    const std::array<std::uint8_t, 4> b = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                           std::uint8_t(v >> 24)};
    patchBytes(image, byteOffset, b);
}

// A sparse image of `sectors` sectors.
inline void makeSparseImage(const std::string& image, std::uint64_t sectors) {
    int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(sectors * 512)) != 0)
        throw std::runtime_error("cannot create " + image);
    ::close(fd);
}

// Runs sfdisk with `script` on the image.
inline void sfdisk(const std::string& image, const std::string& script) {
    auto r = runCommand("printf '%s' " + shellQuote(script) + " | sfdisk -q --no-reread --no-tell-kernel " +
                        shellQuote(image));
    if (r.exitCode != 0) throw std::runtime_error("sfdisk failed: " + r.err);
}

inline void sgdisk(const std::string& image, const std::string& args) {
    auto r = runCommand("sgdisk " + args + " " + shellQuote(image));
    if (r.exitCode != 0) throw std::runtime_error("sgdisk failed: " + r.err + r.out);
}

// Boot-sector texts at the first sector of a partition.
inline void stampFat32(const std::string& image, std::uint64_t sector) {
    patchText(image, sector * 512 + 82, "FAT32   ");
}
inline void stampFat16(const std::string& image, std::uint64_t sector) {
    patchText(image, sector * 512 + 54, "FAT16   ");
}
inline void stampFat12(const std::string& image, std::uint64_t sector) {
    patchText(image, sector * 512 + 54, "FAT12   ");
}
inline void stampNtfs(const std::string& image, std::uint64_t sector) {
    patchText(image, sector * 512 + 3, "NTFS    ");
}
inline void stampExfat(const std::string& image, std::uint64_t sector) {
    patchText(image, sector * 512 + 3, "EXFAT   ");
}

// Reads sectors of an image file.
inline storage::SectorRead fileSectorRead(const std::string& image) {
    return [image](std::uint64_t n, std::span<std::uint8_t, 512> s) {
        int fd = ::open(image.c_str(), O_RDONLY);
        if (fd < 0) return false;
        const auto got = ::pread(fd, s.data(), 512, static_cast<off_t>(n * 512));
        ::close(fd);
        return got == 512;
    };
}

}  // namespace salvage::test
