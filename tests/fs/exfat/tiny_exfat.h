#pragma once
// Small exFAT volumes built sector by sector for the reader tests: FAT at
// sector 1, cluster 2 at sector 8, SPC sectors per cluster (1, 2, 4 or 8),
// 64 sectors in all. Entries are appended to a directory cluster in order.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/partition_params.h"
#include "support/test_support.h"

namespace salvage::fs::exfat::test {

class TinyExfat {
public:
    static constexpr std::uint64_t kSectors = 64;
    static constexpr std::uint64_t kHeap = 8;  // sector of cluster 2

    explicit TinyExfat(std::uint32_t spc = 1) : spc_(spc), bytes_(kSectors * 512, 0) {}

    std::uint32_t spc() const { return spc_; }
    std::uint64_t clusterSector(std::uint32_t cluster) const { return kHeap + std::uint64_t{cluster - 2} * spc_; }

    void fat(std::uint32_t cluster, std::uint32_t next) { put32(512 + 4 * cluster, next); }
    void fatMedia() {
        put32(512, 0xFFFFFFF8);
        put32(516, 0xFFFFFFFF);
    }
    // A file or folder entry set (file, stream, one name entry).
    TinyExfat& file(std::uint32_t dirCluster, const std::u16string& name, std::uint32_t first, std::uint64_t length,
                    bool directory = false, std::uint8_t flags = 0x01, bool deleted = false) {
        const std::size_t at = slot(dirCluster, 3);
        bytes_[at] = deleted ? 0x05 : 0x85;
        bytes_[at + 1] = 2;
        bytes_[at + 4] = directory ? 0x10 : 0x20;
        bytes_[at + 32] = deleted ? 0x40 : 0xC0;
        bytes_[at + 33] = flags;
        put32(at + 32 + 20, first);
        put64(at + 32 + 24, length);
        bytes_[at + 64] = deleted ? 0x41 : 0xC1;
        for (std::size_t i = 0; i < name.size() && i < 15; ++i) put16(at + 64 + 2 + 2 * i, name[i]);
        return *this;
    }
    // An entry of `type` with a first cluster, a length and, at 4, a checksum.
    void entry(std::uint32_t dirCluster, std::uint8_t type, std::uint32_t first = 0, std::uint64_t length = 0,
               std::uint32_t checksum = 0) {
        const std::size_t at = slot(dirCluster, 1);
        bytes_[at] = type;
        put32(at + 4, checksum);
        put32(at + 20, first);
        put64(at + 24, length);
    }
    void raw(std::uint32_t dirCluster, std::uint8_t type) { entry(dirCluster, type); }
    void bytesAt(std::uint64_t sector, const std::vector<std::uint8_t>& data) {
        std::copy(data.begin(), data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    }

    std::string write(const salvage::test::TempDir& dir, const std::string& name = "tiny.img") const {
        const std::string path = dir.file(name);
        salvage::test::writeFile(path, bytes_);
        return path;
    }

    // The parameters an intact boot sector would give.
    ScanTarget target(const std::string& path) const {
        ScanTarget t;
        t.devicePath = path;
        t.fileSystem = FileSystemKind::Exfat;
        t.endSector = t.partitionEnd = kSectors;
        t.targetParams.SPC = spc_;
        t.targetParams.SPF = 7;
        t.targetParams.firstFAT = 1;
        t.targetParams.fatByteOffset = 512;
        t.targetParams.heapClusterOffset = static_cast<std::uint32_t>(kHeap / spc_);
        t.targetParams.Cluster0Start = kHeap;
        t.targetParams.RootStart = 2;
        return t;
    }

private:
    std::size_t slot(std::uint32_t cluster, std::size_t entries) {
        std::size_t& used = used_[cluster];
        const std::size_t at = clusterSector(cluster) * 512 + 32 * used;
        used += entries;
        return at;
    }
    void put16(std::size_t o, std::uint16_t v) {
        bytes_[o] = static_cast<std::uint8_t>(v);
        bytes_[o + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void put32(std::size_t o, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void put64(std::size_t o, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes_[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::uint32_t spc_;
    std::vector<std::uint8_t> bytes_;
    std::map<std::uint32_t, std::size_t> used_;
};

}  // namespace salvage::fs::exfat::test
