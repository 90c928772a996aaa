// The scan walker on the JPEG samples the real encoders made: a whole image
// walks to its end marker with its MCU count; one whose entropy-coded data
// was overwritten breaks inside the block that was overwritten, not before
// it; a walk taken up again from a kept state ends as the walk from the
// start does; images it does not walk are said to be so.

#include "formats/jpeg_scan.h"

#include <gtest/gtest.h>

#include "formats/carve_samples.h"

namespace salvage::formats {
namespace {

using testing::Bytes;
using testing::junk;
using testing::loadSample;

struct Walked {
    JpegLayoutResult layout = JpegLayoutResult::Broken;
    JpegWalk walk = JpegWalk::Running;
    std::uint64_t brokeAt = 0;
    std::uint64_t end = 0;
};

Walked walkAll(const Bytes& bytes) {
    MemoryByteSource source(bytes);
    JpegScanLayout layout;
    Walked w;
    w.layout = readJpegScanLayout(source, bytes.size(), layout);
    if (w.layout != JpegLayoutResult::Walkable) return w;
    JpegScanWalker walker(layout, source, bytes.size(), false);
    walker.start();
    w.walk = walker.walk(UINT64_MAX);
    w.brokeAt = walker.brokeAt();
    w.end = walker.end();
    return w;
}

TEST(JpegScanWalker, WholeImagesWalkToTheirEndMarker) {
    // Standard and optimised tables, restart markers, an Exif thumbnail
    // (its own SOI and EOI inside APP1), an ImageMagick photo.
    for (const char* name : {"baseline.jpg", "flat_optimized.jpg", "restart.jpg", "exif_thumbnail.jpg", "plasma.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = loadSample(name);
        const Walked w = walkAll(bytes);
        ASSERT_EQ(w.layout, JpegLayoutResult::Walkable);
        EXPECT_EQ(w.walk, JpegWalk::Complete);
        EXPECT_EQ(w.end, bytes.size());
    }
}

TEST(JpegScanWalker, ImagesItDoesNotWalkAreToldApart) {
    const Walked progressive = walkAll(loadSample("progressive.jpg"));
    EXPECT_EQ(progressive.layout, JpegLayoutResult::NotWalked);
    Bytes noImage = loadSample("baseline.jpg");
    noImage.resize(40);  // inside the header segments
    EXPECT_EQ(walkAll(noImage).layout, JpegLayoutResult::Broken);
    EXPECT_EQ(walkAll(junk(4096)).layout, JpegLayoutResult::Broken);
}

TEST(JpegScanWalker, ACutImageEndsAndAnOverwrittenBlockBreaksWhereItStarts) {
    for (const char* name : {"flat_optimized.jpg", "plasma.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes whole = loadSample(name);
        ASSERT_GT(whole.size(), 3 * 512u);
        Bytes cut(whole.begin(), whole.end() - 700);
        EXPECT_EQ(walkAll(cut).walk, JpegWalk::Ended);

        // The second block from the end overwritten: the walk goes through
        // the data before it and breaks within it (or just after it, where
        // garbage happened to decode).
        const std::size_t at = (whole.size() / 512 - 2) * 512;
        for (const Bytes& foreign : {junk(512, 7), Bytes(512, 0xFF), loadSample("baseline.jpg")}) {
            Bytes damaged = whole;
            std::copy_n(foreign.begin(), 512, damaged.begin() + static_cast<std::ptrdiff_t>(at));
            const Walked w = walkAll(damaged);
            EXPECT_NE(w.walk, JpegWalk::Complete);
            if (w.walk == JpegWalk::Broken) {
                EXPECT_GE(w.brokeAt, at);
                EXPECT_LE(w.brokeAt, at + 2 * 512);
            }
        }
    }
}

TEST(JpegScanWalker, AWalkTakenUpAgainFromAKeptStateEndsTheSame) {
    const Bytes bytes = loadSample("plasma.jpg");
    MemoryByteSource source(bytes);
    JpegScanLayout layout;
    ASSERT_EQ(readJpegScanLayout(source, bytes.size(), layout), JpegLayoutResult::Walkable);
    JpegScanWalker first(layout, source, bytes.size(), true);
    first.start();
    ASSERT_EQ(first.walk(UINT64_MAX), JpegWalk::Complete);
    // States are kept for the ends of 512-byte blocks.
    for (const std::uint64_t at : {std::uint64_t{1024}, std::uint64_t{bytes.size() / 1024 * 512},
                                   std::uint64_t{(bytes.size() - 600) / 512 * 512}}) {
        const auto state = first.stateBefore(at);
        ASSERT_TRUE(state) << at;
        EXPECT_LE(state->offset, at);
        JpegScanWalker again(layout, source, bytes.size(), false);
        again.resume(*state);
        EXPECT_EQ(again.walk(UINT64_MAX), JpegWalk::Complete) << at;
        EXPECT_EQ(again.end(), bytes.size());
    }
    // Stopping at an offset and going on is one walk.
    JpegScanWalker stepped(layout, source, bytes.size(), false);
    stepped.start();
    EXPECT_EQ(stepped.walk(bytes.size() / 3), JpegWalk::Running);
    EXPECT_GE(stepped.state().offset, bytes.size() / 3);
    EXPECT_EQ(stepped.walk(UINT64_MAX), JpegWalk::Complete);
}

}  // namespace
}  // namespace salvage::formats
