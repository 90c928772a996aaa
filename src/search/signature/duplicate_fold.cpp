#include "search/signature/duplicate_fold.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace salvage::search::signature {

ContentHash::ContentHash()
    : crc_(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0))),
      adler_(static_cast<std::uint32_t>(adler32(0L, Z_NULL, 0))) {}

void ContentHash::add(const std::uint8_t* data, std::size_t size) {
    // zlib takes at most 4 GiB a call.
    while (size > 0) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc_ = static_cast<std::uint32_t>(crc32(crc_, data, n));
        adler_ = static_cast<std::uint32_t>(adler32(adler_, data, n));
        data += n;
        size -= n;
    }
}

std::optional<std::filesystem::path> DuplicateIndex::equalTo(const std::filesystem::path& path, std::uint64_t size,
                                                             std::uint64_t hash) const {
    const auto found = kept_.find({size, hash});
    if (found == kept_.end()) return std::nullopt;
    for (const std::filesystem::path& candidate : found->second)
        if (sameBytes(candidate, path)) return candidate;
    return std::nullopt;
}

void DuplicateIndex::add(const std::filesystem::path& path, std::uint64_t size, std::uint64_t hash) {
    kept_[{size, hash}].push_back(path);
}

bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::ifstream x(a, std::ios::binary);
    std::ifstream y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(1 << 16);
    std::vector<char> by(1 << 16);
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        const std::streamsize nx = x.gcount();
        if (nx != y.gcount()) return false;
        if (!std::equal(bx.begin(), bx.begin() + nx, by.begin())) return false;
        if (nx == 0 || !x || !y) return x.eof() && y.eof() && x.gcount() == y.gcount();
    }
}

}  // namespace salvage::search::signature
