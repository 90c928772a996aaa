#pragma once
// Folding carved files whose bytes equal an earlier carved file's: each
// file's bytes are hashed as they are written; a new file is looked up by
// size and hash among the files kept, and only when the bytes of a candidate
// read back equal its own is it a duplicate. A card filled and emptied many
// times holds the same photo several times.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace salvage::search::signature {

// The running hash of a file's bytes in the order they are written (CRC-32
// and Adler-32 side by side: two cheap checks that different bytes rarely
// pass together; the bytes are compared anyway before a file is folded).
class ContentHash {
public:
    ContentHash();
    void add(const std::uint8_t* data, std::size_t size);
    std::uint64_t value() const { return (std::uint64_t{crc_} << 32) | adler_; }

private:
    std::uint32_t crc_;
    std::uint32_t adler_;
};

// The files kept so far, across the passes of one carve.
class DuplicateIndex {
public:
    // The kept file whose bytes equal those of the file at `path` (of
    // `size` bytes and hash `hash`), or nullopt.
    std::optional<std::filesystem::path> equalTo(const std::filesystem::path& path, std::uint64_t size,
                                                 std::uint64_t hash) const;
    // Records a kept file.
    void add(const std::filesystem::path& path, std::uint64_t size, std::uint64_t hash);

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::filesystem::path>> kept_;
};

// Whether two files hold the same bytes (false when either cannot be read).
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace salvage::search::signature
