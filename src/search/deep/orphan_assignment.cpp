/*
 * Weighs each orphan directory sector against the file systems found by reading the first sector
 * of a few of its files under each geometry. assignOrphansByContent reads the directory sector
 * once, has orphanFitScore rate it for one file system after another, and rewrites the row only
 * when another one beats its present score. The tables of file systems and directory clusters must
 * be filled before, as both are its input.
 */
#include "search/deep/orphan_assignment.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "search/deep/deep_search.h"
#include "formats/file_end.h"

namespace salvage::search::deep {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kLongName = 0x0F;
// Bits 0x10 (directory) and 0x08 (volume label) together: an entry with either one is not a file
// whose data can be weighed.
constexpr std::uint8_t kDirectoryOrLabel = 0x18;

// The 8.3 extension of an entry, upper case, without the padding.
std::string extensionOf(const std::uint8_t* entry) {
    std::string ext;
    for (std::size_t i = 8; i < 11; ++i) {
        const char c = static_cast<char>(entry[i]);
        if (c == ' ') break;
        ext.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return ext;
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

int orphanFitScore(const fs::VolumeReader& device, std::span<const std::uint8_t> directorySector,
                   const ClusterGeometry& geometry, unsigned maxFiles) {
    if (geometry.spc == 0) return 0;
    int score = 0;
    unsigned weighed = 0;
    std::array<std::uint8_t, kSectorSize> first{};
    for (std::size_t at = 0; at + kEntrySize <= directorySector.size() && weighed < maxFiles; at += kEntrySize) {
        const std::uint8_t* e = directorySector.data() + at;
        if (e[0] == 0) break;  // the end of the directory
        if (e[11] == kLongName || (e[11] & kDirectoryOrLabel) != 0) continue;
        // The cluster number is stored in two halves, the high one at offset 20: halves of 1 and 2
        // give 65538.
        const std::uint64_t cluster = (std::uint64_t{le16(e, 20)} << 16) | le16(e, 26);
        const std::uint32_t size = le32(e, 28);
        if (cluster < 2 || size == 0) continue;
        // Keeps the sector sum of the read below from wrapping past 64 bits.
        if (cluster > (UINT64_MAX - geometry.cluster0Start) / geometry.spc) continue;
        // A read past the device's end succeeds with nothing in it: cleared
        // first, such a file reads as zeros, not as the previous file's bytes.
        first.fill(0);
        if (!device.read(geometry.cluster0Start + cluster * geometry.spc, 1, first.data())) continue;
        const std::string ext = extensionOf(e);
        // A file shorter than a sector is judged by its own bytes only; what lies behind its end
        // must not sway the score.
        const std::span<const std::uint8_t> bytes(first.data(), std::min<std::size_t>(size, first.size()));
        if (formats::hasFileEndRule(ext)) {
            ++weighed;
            formats::MemoryByteSource source(bytes);
            const auto end = formats::findFileEnd(ext, source, bytes.size());
            score += end.verdict == formats::EndVerdict::NotAFile || allZero(bytes) ? -1 : 1;
        } else if (allZero(bytes)) {
            ++weighed;
            --score;
        }
    }
    return score;
}

void assignOrphansByContent(const fs::VolumeReader& device, DeepSearchState& state) {
    const auto systems = state.fileSystems.rows();
    if (systems.size() < 2) return;
    const auto rows = state.dirClusters.rows();
    std::array<std::uint8_t, kSectorSize> sector{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DirClusterRow& row = rows[i];
        // fileSystem counts from 1, so number 1 is systems[0]; a number past the table would index
        // outside it.
        if (!row.orphan || !row.assigned() || row.fileSystem > systems.size()) continue;
        if (!device.read(row.Sector, 1, sector.data())) continue;
        auto scoreUnder = [&](const FatSystemRow& fs) {
            if (fs.SPC == 0 || row.Sector < fs.Cluster0Start) return std::optional<int>{};
            return std::optional<int>{orphanFitScore(device, sector, {fs.Cluster0Start, fs.SPC})};
        };
        const auto current = scoreUnder(systems[row.fileSystem - 1]);
        std::optional<std::size_t> best;
        // A present file system that cannot be scored counts as 0, so another needs at least 1 to
        // take the row. On a tie the earlier one stays.
        int bestScore = current.value_or(0);
        for (std::size_t n = 0; n < systems.size(); ++n) {
            if (n + 1 == row.fileSystem) continue;
            const auto score = scoreUnder(systems[n]);
            if (score && *score > bestScore) {
                bestScore = *score;
                best = n;
            }
        }
        if (!best) continue;
        const FatSystemRow& to = systems[*best];
        state.dirClusters.update(i, [&](DirClusterRow& r) {
            r.fileSystem = *best + 1;
            r.Cluster0Start = to.Cluster0Start;
            // The cluster number depends on the geometry and changes with it: sector 1064, with
            // cluster 0 at 1000 and 8 sectors per cluster, is cluster 8.
            r.selfCluster = (r.Sector - to.Cluster0Start) / to.SPC;
        });
    }
}

}  // namespace salvage::search::deep
