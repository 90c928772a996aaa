#pragma once
// The metadata segments of a JPEG (the markers with a length between its
// SOI and its first scan), as far as they tell whether an offset lies inside
// one: an Exif thumbnail is a whole JPEG inside the photo's APP1 segment.

#include <cstdint>

#include "formats/byte_source.h"

namespace salvage::formats {

// Whether `offset` lies inside a segment (past its marker) of the JPEG whose
// SOI is at `jpegStart`, and the marker after that segment is where its
// length says: a segment whose end does not lead on to the next marker is
// not trusted. False when the structure breaks before reaching `offset`.
bool insideJpegSegment(ByteReader& r, std::uint64_t jpegStart, std::uint64_t offset);

}  // namespace salvage::formats
