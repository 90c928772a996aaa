#include "search/signature/definitions/file_type1.h"

#include <charconv>

namespace salvage::search::signature {

std::uint64_t FileType1::maximumSizeBytes() const {
    std::uint64_t value = 0;
    const char* end = maximumSize.data() + maximumSize.size();
    const auto [stop, error] = std::from_chars(maximumSize.data(), end, value);
    if (error != std::errc() || stop != end) return 0;
    return value;
}

}  // namespace salvage::search::signature
