#include "search/signature/header_matcher.h"

#include <algorithm>

namespace salvage::search::signature {

HeaderMatcher::HeaderMatcher(const DefinitionList& list) {
    headers_.resize(list.records.size());
    for (std::size_t r = 0; r < list.records.size(); ++r) {
        const FileType1& record = list.records[r];
        Header& h = headers_[r];
        h.length = static_cast<std::size_t>(std::clamp(record.headerLength, 0, kMaxHeaderBytes));
        for (std::size_t i = 0; i < h.length; ++i) h.bytes[i] = static_cast<std::uint8_t>(record.headerBytes[i]);
    }
    for (const std::int32_t offset : list.offsets) {
        if (offset < 1) continue;
        OffsetIndex index;
        index.at = static_cast<std::size_t>(offset - 1);
        // Counting sort of the offset's records by first byte, keeping their order.
        std::array<std::uint32_t, 256> counts{};
        for (std::size_t r = 0; r < list.records.size(); ++r)
            if (list.records[r].headerOffset == offset && headers_[r].length > 0) ++counts[headers_[r].bytes[0]];
        for (std::size_t b = 0; b < 256; ++b) index.start[b + 1] = index.start[b] + counts[b];
        index.records.resize(index.start[256]);
        std::array<std::uint32_t, 256> next{};
        std::copy_n(index.start.begin(), 256, next.begin());
        for (std::size_t r = 0; r < list.records.size(); ++r)
            if (list.records[r].headerOffset == offset && headers_[r].length > 0)
                index.records[next[headers_[r].bytes[0]]++] = static_cast<std::uint32_t>(r);
        if (!index.records.empty()) offsets_.push_back(std::move(index));
    }
}

}  // namespace salvage::search::signature
