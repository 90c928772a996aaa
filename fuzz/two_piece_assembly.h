#pragma once
// The body of the fuzz targets of the reassemblies that put a file written
// in two pieces back together from its own structure (ZIP, MP4/MOV). Input:
// one byte, then a candidate's bytes (offset 0: the file's first header).
//   0  u8   bits 0-2: the block size the reassembly tries (512 << n, at
//           most 64 KiB); bit 7: the limit lies 4096 bytes past the data,
//           so reads come back short as on a disk that ends
// The pieces of a reassembled file lie within the limit and add up to its
// length; a broken one ends within the limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/byte_source.h"
#include "search/signature/zip_reassembly.h"

namespace salvage::fuzz {

template <typename Assemble>
int runTwoPieceAssembly(const std::uint8_t* data, std::size_t size, Assemble assemble) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::uint64_t limit = bytes.size() + ((data[0] & 0x80) ? 4096 : 0);
    formats::MemoryByteSource source(bytes);
    search::signature::ReassemblyOptions options;
    options.blockSizes = {512u << (data[0] & 7)};
    options.maxCandidates = 64;
    const search::signature::ZipAssembly assembly = assemble(source, limit, options);
    std::uint64_t total = 0;
    for (const auto& piece : assembly.pieces) {
        if (piece.offset + piece.length > limit) std::abort();
        total += piece.length;
    }
    if (assembly.outcome == search::signature::ScanOutcome::Reassembled && total != assembly.length) std::abort();
    if (assembly.length > limit) std::abort();
    return 0;
}

}  // namespace salvage::fuzz
