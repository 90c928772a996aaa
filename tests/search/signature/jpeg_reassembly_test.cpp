// Putting a JPEG written in pieces back together, on layouts built in memory
// from a photo ImageMagick made: split around unrelated data, around
// another whole photo, in three pieces; a continuation that another file
// holds is not taken; two halves of different photos are not joined; a whole
// photo is one piece.

#include "search/signature/jpeg_reassembly.h"

#include <gtest/gtest.h>

#include <set>

#include "formats/carve_samples.h"

namespace salvage::search::signature {
namespace {

using formats::testing::Bytes;
using formats::testing::junk;
using formats::testing::loadSample;

constexpr std::size_t kBlock = 4096;

Bytes padded(Bytes b) {
    b.resize((b.size() + kBlock - 1) / kBlock * kBlock, 0);
    return b;
}

struct Layout {
    Bytes device;
    std::vector<FilePiece> pieces;  // where the photo lies
    std::set<std::uint64_t> taken;  // sectors another file holds
};

// The photo cut at the given block counts, the gaps between its pieces
// filled with `gaps` in turn.
Layout split(const Bytes& photo, const std::vector<std::size_t>& cutBlocks, const std::vector<Bytes>& gaps) {
    Layout l;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cutBlocks.size(); ++i) {
        const std::size_t to = i < cutBlocks.size() ? cutBlocks[i] * kBlock : photo.size();
        l.pieces.push_back({l.device.size(), to - from});
        const Bytes piece = padded(
            Bytes(photo.begin() + static_cast<std::ptrdiff_t>(from), photo.begin() + static_cast<std::ptrdiff_t>(to)));
        l.device.insert(l.device.end(), piece.begin(), piece.end());
        if (i < gaps.size()) {
            const Bytes gap = padded(gaps[i]);
            l.device.insert(l.device.end(), gap.begin(), gap.end());
        }
        from = to;
    }
    const Bytes tail = junk(2 * kBlock, 99);
    l.device.insert(l.device.end(), tail.begin(), tail.end());
    return l;
}

JpegAssembly assemble(const Layout& l, const ReassemblyOptions& options = {}) {
    formats::MemoryByteSource source(l.device);
    SectorTests tests;
    tests.taken = [&](std::uint64_t offset) { return l.taken.contains(offset / 512); };
    tests.startsFile = [](const std::uint8_t* s) { return s[0] == 0xFF && s[1] == 0xD8 && s[2] == 0xFF; };
    return assembleJpeg(source, l.device.size(), options, tests);
}

Bytes bytesOf(const Bytes& device, const std::vector<FilePiece>& pieces) {
    Bytes out;
    for (const FilePiece& p : pieces)
        out.insert(out.end(), device.begin() + static_cast<std::ptrdiff_t>(p.offset),
                   device.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    return out;
}

TEST(JpegReassembly, PiecesAroundOtherDataArePutBackTogether) {
    const Bytes photo = loadSample("plasma.jpg");  // 15 KB: four blocks
    const Bytes other = loadSample("flat_optimized.jpg");
    struct Case {
        const char* name;
        std::vector<std::size_t> cuts;
        std::vector<Bytes> gaps;
    };
    const std::vector<Case> cases = {
        {"around unrelated data", {2}, {junk(3 * kBlock, 5)}},
        {"around another whole photo", {1}, {other}},
        {"around zeros and text", {3}, {Bytes(kBlock, 0)}},
        {"in three pieces", {1, 2}, {junk(kBlock, 6), Bytes(2 * kBlock, 'a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout l = split(photo, c.cuts, c.gaps);
        const JpegAssembly a = assemble(l);
        ASSERT_EQ(a.outcome, ScanOutcome::Reassembled);
        ASSERT_EQ(a.pieces.size(), l.pieces.size());
        for (std::size_t i = 0; i < a.pieces.size(); ++i) {
            EXPECT_EQ(a.pieces[i].offset, l.pieces[i].offset) << i;
            EXPECT_EQ(a.pieces[i].length, l.pieces[i].length) << i;
        }
        EXPECT_EQ(bytesOf(l.device, a.pieces), photo);
    }
}

TEST(JpegReassembly, AWholePhotoIsOnePiece) {
    const Bytes photo = loadSample("plasma.jpg");
    const Layout l = split(photo, {}, {});
    const JpegAssembly a = assemble(l);
    ASSERT_EQ(a.outcome, ScanOutcome::Whole);
    ASSERT_EQ(a.pieces.size(), 1u);
    EXPECT_EQ(a.length, photo.size());
}

TEST(JpegReassembly, NoWrongJoin) {
    const Bytes photo = loadSample("plasma.jpg");
    // The continuation lies in sectors another file holds.
    Layout held = split(photo, {2}, {junk(kBlock, 5)});
    for (std::uint64_t s = held.pieces[1].offset / 512; s < (held.pieces[1].offset + held.pieces[1].length) / 512; ++s)
        held.taken.insert(s);
    EXPECT_EQ(assemble(held).outcome, ScanOutcome::Broken);
    // The rest of the photo lies further than the distance allowed.
    ReassemblyOptions near;
    near.maxDistance = kBlock;
    EXPECT_EQ(assemble(split(photo, {2}, {junk(3 * kBlock, 5)}), near).outcome, ScanOutcome::Broken);
    // The first half of one photo, then the second half of another.
    const Bytes other = loadSample("flat_optimized.jpg");
    Layout decoy = split(photo, {2}, {junk(kBlock, 5)});
    decoy.device.resize(decoy.pieces[1].offset);
    decoy.device.insert(decoy.device.end(), other.begin() + kBlock, other.end());
    decoy.device.resize(decoy.device.size() + 2 * kBlock, 0);
    EXPECT_NE(assemble(decoy).outcome, ScanOutcome::Reassembled);
}

TEST(JpegReassembly, PieceBytesRunAcrossTheirBounds) {
    const Bytes device = junk(8 * 512, 3);
    formats::MemoryByteSource source(device);
    PieceByteSource stream(source, device.size(), {{1024, 700}, {3072, 0}});
    EXPECT_EQ(stream.length(), 700 + device.size() - 3072);
    Bytes out(1200);
    ASSERT_EQ(stream.read(200, out.data(), out.size()), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 500, device.begin() + 1224));
    EXPECT_TRUE(std::equal(out.begin() + 500, out.end(), device.begin() + 3072));
    EXPECT_EQ(stream.deviceOffset(699), 1723u);
    EXPECT_EQ(stream.deviceOffset(700), 3072u);
    EXPECT_EQ(stream.read(stream.length(), out.data(), 10), 0u);
}

}  // namespace
}  // namespace salvage::search::signature
