// The buffered reader the file-end rules share: reads stay below the limit
// and inside what the source delivered, and searches find patterns that
// straddle its block boundaries.

#include "formats/byte_source.h"

#include <gtest/gtest.h>

#include <vector>

namespace salvage::formats {
namespace {

// A source that delivers only its first `good` bytes, like a disk with a bad
// sector, and counts its reads.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::vector<std::uint8_t> bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        ++reads;
        if (offset % 512 != 0) ++unaligned;
        if (offset >= good_) return 0;
        const std::size_t n = std::min<std::size_t>(size, good_ - offset);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, out);
        return n;
    }
    int reads = 0;
    int unaligned = 0;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t good_;
};

std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST(ByteReader, ReadsFieldsInBothByteOrders) {
    const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    MemoryByteSource source(bytes);
    ByteReader r(source, bytes.size());
    EXPECT_EQ(r.be16(0), 0x1234);
    EXPECT_EQ(r.le16(0), 0x3412);
    EXPECT_EQ(r.be32(4), 0x9ABCDEF0u);
    EXPECT_EQ(r.le32(4), 0xF0DEBC9Au);
    EXPECT_EQ(r.be64(0), 0x123456789ABCDEF0ull);
    EXPECT_EQ(r.le64(0), 0xF0DEBC9A78563412ull);
    EXPECT_FALSE(r.be32(5));  // runs past the end
    EXPECT_FALSE(r.u8(8));
    EXPECT_FALSE(r.u8(~0ull));
    EXPECT_TRUE(r.matches(1, "\x34\x56"));
    EXPECT_FALSE(r.matches(7, std::string_view("\xF0\x00", 2)));
}

TEST(ByteReader, NeverReadsPastTheLimit) {
    const auto bytes = counting(1000);
    MemoryByteSource source(bytes);
    ByteReader r(source, 100);
    EXPECT_TRUE(r.u8(99));
    EXPECT_FALSE(r.u8(100));
    EXPECT_TRUE(r.bytes(90, 10).size() == 10);
    EXPECT_TRUE(r.bytes(91, 10).empty());
    EXPECT_EQ(r.block(50).size(), 50u);
    EXPECT_FALSE(r.findByte(0, 1000, bytes[150]));
    EXPECT_FALSE(r.within(101, 0));
    EXPECT_FALSE(r.within(50, ~0ull));
}

TEST(ByteReader, AShortReadEndsTheReadableBytes) {
    FailingSource source(counting(300000), 70000);
    ByteReader r(source, 300000);
    EXPECT_TRUE(r.u8(69999));
    EXPECT_FALSE(r.u8(70000));
    EXPECT_FALSE(r.bytes(69990, 20).size());
    EXPECT_EQ(r.knownEnd(), 70000u);
    const int reads = source.reads;
    EXPECT_FALSE(r.u8(200000));  // known unreadable: no read is tried again
    EXPECT_EQ(source.reads, reads);
    EXPECT_EQ(r.block(69000).size(), 1000u);
}

TEST(ByteReader, FindsPatternsAcrossBlockBoundaries) {
    std::vector<std::uint8_t> bytes(300000, 0x20);
    const std::string_view pattern = "%%EOF";
    for (const std::size_t at : {std::size_t{0}, ByteReader::kBlockSize - 2, 2 * ByteReader::kBlockSize - 1,
                                 std::size_t{200001}, bytes.size() - pattern.size()}) {
        auto b = bytes;
        std::copy(pattern.begin(), pattern.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        MemoryByteSource source(b);
        ByteReader r(source, b.size());
        EXPECT_EQ(r.find(0, b.size(), pattern), at) << at;
        EXPECT_EQ(r.findByte(0, b.size(), '%'), at) << at;
        // A match must end before `to`.
        EXPECT_FALSE(r.find(0, at + pattern.size() - 1, pattern)) << at;
        EXPECT_FALSE(r.find(at + 1, b.size(), pattern)) << at;
    }
}

TEST(ByteReader, ReadsInLargeBlocksOfWholeSectors) {
    FailingSource source(counting(1 << 20), 1 << 20);
    ByteReader r(source, 1 << 20);
    for (std::uint64_t off = 0; off + 4 <= (1 << 20); off += 16) (void)r.be32(off);
    EXPECT_LE(source.reads, 20);
    // Fields read backwards and at odd offsets: still sector-aligned reads,
    // and the right bytes.
    const auto bytes = counting(1 << 20);
    for (std::uint64_t off = (1 << 20) - 3; off > 200003; off -= 200003) {
        const auto v = r.u8(off);
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, bytes[off]) << off;
        const auto span = r.bytes(off - 777, 700);
        ASSERT_EQ(span.size(), 700u);
        EXPECT_EQ(span[0], bytes[off - 777]) << off;
    }
    EXPECT_EQ(source.unaligned, 0);
}

}  // namespace
}  // namespace salvage::formats
