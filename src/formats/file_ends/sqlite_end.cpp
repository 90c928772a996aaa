// SQLite: the header's page size (offset 16) times its database size in pages
// (offset 28), which the header vouches for only while the change counter
// (24) equals the "version-valid-for" number (92).

#include <cstring>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

FileEnd sqliteEnd(ByteReader& r) {
    const auto h = r.bytes(0, 100);
    if (h.empty()) return unknownEnd();
    if (std::memcmp(h.data(), "SQLite format 3\0", 16) != 0) return notAFile();
    const std::uint32_t field = loadBe16(h.data() + 16);
    const std::uint64_t pageSize = field == 1 ? 65536 : field;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return notAFile();
    // Read and write versions 1 (journal) or 2 (WAL); payload fractions fixed.
    if (h[18] < 1 || h[18] > 2 || h[19] < 1 || h[19] > 2 || h[21] != 64 || h[22] != 32 || h[23] != 32)
        return notAFile();
    const std::uint32_t pages = loadBe32(h.data() + 28);
    if (pages == 0 || loadBe32(h.data() + 24) != loadBe32(h.data() + 92)) return unknownEnd();
    const std::uint64_t length = pages * pageSize;
    if (!r.within(length, 0)) return unknownEnd();
    return endsAt(length);
}

}  // namespace salvage::formats
