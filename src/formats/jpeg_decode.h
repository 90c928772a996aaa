#pragma once
// A JPEG's entropy-coded data decoded (libjpeg-turbo, at 1/8 scale: every
// Huffman code is read, almost no pixel work is done). The marker walk cannot
// see sectors of a JPEG that were overwritten with zeros or with another
// file's data between two markers; the decoder can: the codes lose step, the
// scan ends before or after its last block, a restart marker comes out of
// turn. Zeros alone prove nothing: an encoder with optimised tables writes a
// flat area as zero bits.

#include <cstdint>

#include "formats/byte_source.h"

namespace salvage::formats {

enum class JpegDecode {
    Clean,       // every scan decoded, no sign of damage
    Damaged,     // the decoder failed, or found its data corrupt
    CannotTell,  // a JPEG the decoder does not take (12-bit, lossless, too large for its memory bound)
};

// Decodes the image whose bytes are the first `length` of `source`.
JpegDecode decodeJpeg(ByteSource& source, std::uint64_t length);

}  // namespace salvage::formats
