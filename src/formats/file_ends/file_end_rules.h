#pragma once
// The file-end rules, one per format family (one source file each), and the
// verdict helpers they share. Only file_end.cpp's table and the tests call
// the rules directly; everything else goes through findFileEnd.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/byte_source.h"
#include "formats/file_end.h"

namespace salvage::formats {

inline FileEnd endsAt(std::uint64_t length, std::string refinedExtension = {}) {
    return FileEnd{EndVerdict::Complete, length, std::move(refinedExtension)};
}
inline FileEnd notAFile() { return FileEnd{EndVerdict::NotAFile, 0, {}}; }
inline FileEnd unknownEnd() { return FileEnd{EndVerdict::Unknown, 0, {}}; }
// The structure that starts at `structureStart` has a length that points
// past the reader's limit.
inline FileEnd pastTheLimit(std::uint64_t structureStart, std::string refinedExtension = {}) {
    FileEnd end{EndVerdict::Unknown, 0, std::move(refinedExtension)};
    end.pastLimit = true;
    end.heldUntil = structureStart;
    return end;
}

// A rule reads the candidate through `r` (offset 0 = the header's sector) and
// never looks past r.limit().
using FileEndRule = FileEnd (*)(ByteReader& r);

FileEnd jpegEnd(ByteReader& r);
FileEnd pngEnd(ByteReader& r);
FileEnd gifEnd(ByteReader& r);
FileEnd bmpEnd(ByteReader& r);
FileEnd riffEnd(ByteReader& r);
FileEnd isoBmffEnd(ByteReader& r);
FileEnd pdfEnd(ByteReader& r);
FileEnd zipEnd(ByteReader& r);
FileEnd tiffEnd(ByteReader& r);
FileEnd rafEnd(ByteReader& r);
FileEnd matroskaEnd(ByteReader& r);
FileEnd sqliteEnd(ByteReader& r);
FileEnd gzipEnd(ByteReader& r);
FileEnd oggEnd(ByteReader& r);
FileEnd mp3End(ByteReader& r);
FileEnd flacEnd(ByteReader& r);
FileEnd sevenZipEnd(ByteReader& r);
FileEnd rarEnd(ByteReader& r);
FileEnd ole2End(ByteReader& r);
FileEnd psdEnd(ByteReader& r);
FileEnd asfEnd(ByteReader& r);
FileEnd flvEnd(ByteReader& r);
FileEnd mpegPsEnd(ByteReader& r);
FileEnd mpegTsEnd(ByteReader& r);
FileEnd rtfEnd(ByteReader& r);
FileEnd xmlEnd(ByteReader& r);
FileEnd htmlEnd(ByteReader& r);

// One row of the dispatcher's table.
struct FileEndRuleEntry {
    std::string_view extension;
    FileEndRule rule;
};
// Every extension with a rule, in table order.
std::span<const FileEndRuleEntry> fileEndRules();

}  // namespace salvage::formats
