#pragma once
// Puts a JPEG that was written in pieces back together. Its scan is walked
// from the header on; where the entropy-coded data breaks (or runs into a
// sector another file holds), the blocks just before the break are tried as
// the end of the piece, and the blocks after it (within a bounded distance,
// not taken by another file, not starting one) as the start of the next:
// a continuation must decode on through its first few KiB before the whole
// join is walked, and the file is taken only when the joined data decodes to
// the end marker with the image's full MCU count. A third piece is looked
// for the same way where the second one breaks.

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/byte_source.h"
#include "formats/jpeg_scan.h"

namespace salvage::search::signature {

// A run of the device's bytes, by offset from the file's first byte.
struct FilePiece {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct ReassemblyOptions {
    // Sizes of the blocks a file system wrote the pieces in, tried in turn
    // (the cluster size when it is known, else 4 KiB and then 512 bytes).
    std::vector<std::uint32_t> blockSizes{4096, 512};
    std::uint32_t maxPieces = 3;
    // How far after the end of a piece the next one may start.
    std::uint64_t maxDistance = 32ull << 20;
    // Bytes a continuation must decode through before the join is walked
    // whole.
    std::uint64_t windowBytes = 4096;
    // Candidates examined (each a few KiB of decoding) per break, and joins
    // walked whole per file.
    std::uint32_t maxCandidates = 512;
    std::uint32_t maxFullWalks = 24;
};

// What is known about the device's sectors around the file, by offset from
// the file's first byte (multiples of 512).
struct SectorTests {
    // The sector belongs to a file already carved (or to a piece of one).
    std::function<bool(std::uint64_t offset)> taken;
    // A header of a file type starts in the sector (its 512 bytes).
    std::function<bool(const std::uint8_t* sector)> startsFile;
    // The length of the whole file whose header lies at the offset, as its
    // format ends it (0: none, or its end is not known): its sectors are
    // another file's.
    std::function<std::uint64_t(std::uint64_t offset)> wholeFileAt;
};

enum class ScanOutcome {
    Whole,        // the file decodes to its end marker in one piece
    Reassembled,  // put together from `pieces`
    Broken,       // it breaks and no continuation was found
    NotWalked,    // a JPEG the walker does not take, or its data ends with the range
};

struct JpegAssembly {
    ScanOutcome outcome = ScanOutcome::NotWalked;
    std::vector<FilePiece> pieces;  // Whole and Reassembled: the file's bytes in order
    std::uint64_t length = 0;       // the sum of the pieces
};

// Walks the JPEG whose header lies at offset 0 of `device` (bytes up to
// `deviceLimit`), reassembling it when it breaks.
JpegAssembly assembleJpeg(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                          const SectorTests& tests);

// The same walk in one piece only: Whole, Broken (no pieces looked for) or
// NotWalked.
JpegAssembly walkJpeg(formats::ByteSource& device, std::uint64_t deviceLimit);

// Bytes of the pieces in order, as one stream; the last piece runs on to
// `deviceLimit`.
class PieceByteSource final : public formats::ByteSource {
public:
    PieceByteSource(formats::ByteSource& device, std::uint64_t deviceLimit, std::vector<FilePiece> pieces);
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override;
    // The stream's offset `logical` as an offset of the device, and the
    // stream's length.
    std::uint64_t deviceOffset(std::uint64_t logical) const;
    std::uint64_t length() const { return length_; }

private:
    formats::ByteSource& device_;
    std::vector<FilePiece> pieces_;
    std::uint64_t length_ = 0;
};

}  // namespace salvage::search::signature
