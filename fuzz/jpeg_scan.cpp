// The JPEG scan walker and the reassembly built on it. Input: one byte, then
// a candidate's bytes (offset 0: its SOI).
//   0  u8   bits 0-2: the block size the reassembly tries (512 << n, at
//           most 64 KiB); bit 7: the limit lies 4096 bytes past the data,
//           so reads come back short as on a disk that ends
// A walk stays within the limit, a state taken up again walks as the first
// walk did, and the pieces of a reassembled file lie within the bytes.

#include "formats/jpeg_scan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/byte_source.h"
#include "search/signature/jpeg_reassembly.h"

using namespace salvage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::uint64_t limit = bytes.size() + ((data[0] & 0x80) ? 4096 : 0);
    formats::MemoryByteSource source(bytes);

    formats::JpegScanLayout layout;
    if (formats::readJpegScanLayout(source, limit, layout) == formats::JpegLayoutResult::Walkable) {
        if (layout.scanStart > limit || layout.blocks.empty()) std::abort();
        formats::JpegScanWalker walker(layout, source, limit, true);
        walker.start();
        const formats::JpegWalk walk = walker.walk(UINT64_MAX);
        if (walk == formats::JpegWalk::Complete && walker.end() > limit) std::abort();
        if (walk == formats::JpegWalk::Broken && walker.brokeAt() > limit) std::abort();
        if (const auto state = walker.stateBefore(bytes.size() / 1024 * 512)) {
            formats::JpegScanWalker again(layout, source, limit, false);
            again.resume(*state);
            const formats::JpegWalk second = again.walk(UINT64_MAX);
            if (second != walk || (walk == formats::JpegWalk::Complete && again.end() != walker.end())) std::abort();
        }
    }

    search::signature::ReassemblyOptions options;
    options.blockSizes = {512u << (data[0] & 7)};
    options.maxCandidates = 64;
    options.maxFullWalks = 4;
    const search::signature::JpegAssembly assembly = search::signature::assembleJpeg(source, limit, options, {});
    std::uint64_t total = 0;
    for (const auto& piece : assembly.pieces) {
        if (piece.offset + piece.length > limit) std::abort();
        total += piece.length;
    }
    if (total != assembly.length) std::abort();
    return 0;
}
