#pragma once
// Which definitions' headers stand in a sector. For every header offset of a
// list, the records are indexed by their first byte, so a sector costs one
// table lookup per distinct offset; a full comparison follows only where the
// first byte matches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/signature/definitions/definition_list.h"

namespace salvage::search::signature {

class HeaderMatcher {
public:
    explicit HeaderMatcher(const DefinitionList& list);

    // Calls found(recordIndex) for every record of the list whose header
    // stands in the sector at `sector`, in the order of the offset list and
    // then of the records; `available` bytes can be read from `sector` (a
    // header running past them does not match). Stops when found returns
    // false.
    template <class Found>
    void match(const std::uint8_t* sector, std::size_t available, Found&& found) const {
        for (const OffsetIndex& index : offsets_) {
            if (index.at >= available) continue;
            const std::uint8_t first = sector[index.at];
            for (std::uint32_t i = index.start[first]; i < index.start[first + 1u]; ++i) {
                const Header& h = headers_[index.records[i]];
                if (h.length > available - index.at) continue;
                if (!sameBytes(sector + index.at, h)) continue;
                if (!found(index.records[i])) return;
            }
        }
    }

private:
    struct Header {
        std::array<std::uint8_t, 64> bytes{};
        std::size_t length = 0;
    };
    // The records of one offset, grouped by first byte: those of byte b are
    // records[start[b]] up to records[start[b + 1]].
    struct OffsetIndex {
        std::size_t at = 0;  // 0-based position in the sector
        std::array<std::uint32_t, 257> start{};
        std::vector<std::uint32_t> records;
    };

    static bool sameBytes(const std::uint8_t* p, const Header& h) {
        for (std::size_t i = 1; i < h.length; ++i)
            if (p[i] != h.bytes[i]) return false;
        return true;
    }

    std::vector<Header> headers_;  // one per record of the list
    std::vector<OffsetIndex> offsets_;
};

}  // namespace salvage::search::signature
