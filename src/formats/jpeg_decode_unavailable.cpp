// The JPEG decode check where the program is built without libjpeg-turbo:
// every JPEG is judged by its markers alone, as one the decoder does not take.
#include "formats/jpeg_decode.h"

namespace salvage::formats {

JpegDecode decodeJpeg(ByteSource&, std::uint64_t) { return JpegDecode::CannotTell; }

}  // namespace salvage::formats
