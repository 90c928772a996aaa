#include "fs/ntfs/run_list.h"

#include <algorithm>

#include "fs/ntfs/ntfs_record.h"

namespace salvage::fs::ntfs {
namespace {
constexpr std::size_t kRunListOffset = 32;  // in a non-resident attribute header
}

std::vector<FileRun> decodeRuns(ByteSpan bytes, std::size_t position, std::size_t limit) {
    std::vector<FileRun> runs;
    limit = std::min(limit, bytes.size());
    std::uint64_t reference = 0;
    while (position < limit) {
        const std::uint8_t header = bytes[position];
        if (header == 0) break;
        const std::size_t lengthWidth = header & 0x0F;
        const std::size_t offsetWidth = header >> 4;
        if (lengthWidth > 8 || offsetWidth > 8) break;
        if (!fits(bytes, position + 1, lengthWidth + offsetWidth)) break;
        FileRun run;
        run.length = leN(bytes.data(), position + 1, lengthWidth);
        if (offsetWidth == 0) {
            run.sparse = true;
        } else {
            std::uint64_t raw = leN(bytes.data(), position + 1 + lengthWidth, offsetWidth);
            // Sign-extend the field to 64 bits.
            if (offsetWidth < 8 && (raw >> (8 * offsetWidth - 1)) != 0) raw |= ~std::uint64_t{0} << (8 * offsetWidth);
            const auto delta = static_cast<std::int64_t>(raw);
            if (delta < 0 && static_cast<std::uint64_t>(-(delta + 1)) + 1 > reference) break;
            if (delta > 0 && static_cast<std::uint64_t>(delta) > ~std::uint64_t{0} - reference) break;
            reference += static_cast<std::uint64_t>(delta);
            run.start = reference;
        }
        runs.push_back(run);
        position += 1 + lengthWidth + offsetWidth;
    }
    return runs;
}

bool decodeRunList(ByteSpan record, std::size_t attributeOffset, std::vector<FileRun>& runs) {
    runs.clear();
    const ByteSpan rec = recordBytes(record);
    const auto offset = read16(rec, attributeOffset + kRunListOffset);
    if (!offset) return false;
    const std::size_t start = attributeOffset + *offset;
    if (start + 1 > rec.size()) return false;
    runs = decodeRuns(rec, start, rec.size());
    return true;
}

}  // namespace salvage::fs::ntfs
