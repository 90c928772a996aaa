// The date readers of carved photos and clips (Exif in JPEG and TIFF, the
// movie header, PNG tIME), and the JPEG segment walk that tells a thumbnail
// inside a photo. Input: one byte, then the file's bytes.
//   0  u8   bit 0 set: the readers see 4096 bytes more than there are, so
//           reads come back short as on a disk that fails
// Every reader runs through readMediaInfo and directly; a date it gives must
// be a valid one.

#include "formats/media_date.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/byte_source.h"
#include "formats/jpeg_segments.h"

using namespace salvage::formats;

namespace {

void expectValid(const std::optional<MediaDate>& date) {
    if (date && !isValidMediaDate(*date)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::uint64_t limit = bytes.size() + ((data[0] & 1) ? 4096 : 0);
    MemoryByteSource source(bytes);

    const MediaInfo info = readMediaInfo(source, limit);
    expectValid(info.taken);
    if (info.model.size() > 256) std::abort();

    ByteReader reader(source, limit);
    expectValid(readJpegExif(reader).taken);
    expectValid(readTiffExif(reader, 0, limit).taken);
    expectValid(readMovieCreation(reader));
    expectValid(readPngTime(reader));
    for (std::uint64_t offset = 0; offset < bytes.size(); offset += 509) insideJpegSegment(reader, 0, offset);
    return 0;
}
