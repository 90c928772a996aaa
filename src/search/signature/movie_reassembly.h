#pragma once
// Puts an MP4/MOV movie that was written in two pieces back together. Its
// top-level boxes are walked from the file type box on; where the box after
// the media data is not where the media data's size puts it, the movie box
// is looked for after the break (within a bounded distance): where it is
// found gives the shift of the second piece. The movie box's chunk offsets
// (stco/co64), samples per chunk and sample sizes say where every sample
// lies in the file; a piece boundary (a block end inside the media data) is
// taken only when it is the one boundary at which every sample of the
// length-prefixed video tracks (H.264, H.265) is a chain of units that ends
// exactly at the sample's end.

#include <cstdint>
#include <vector>

#include "formats/byte_source.h"
#include "search/signature/jpeg_reassembly.h"
#include "search/signature/zip_reassembly.h"

namespace salvage::search::signature {

// The movie whose file type box lies at offset 0 of `device` (bytes up to
// `deviceLimit`). NotWalked when its boxes end in place, or do not break
// after the media data; Broken (`length`: the media data's end) when no
// single boundary checks out.
ZipAssembly assembleMovie(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                          const SectorTests& tests);

}  // namespace salvage::search::signature
