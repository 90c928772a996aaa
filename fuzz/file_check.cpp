// The check of a listed file's bytes (the file-end rules over the listed
// size, the JPEG decoder behind them). Input: one byte, then the file's bytes.
//   0  u8   the file's name: a row of kNames (modulo its size); bit 7 set: the
//           listed size lies 4096 bytes past the data, so reads come back
//           short as on a disk that fails
// The check must give one of its three answers, within the sanitizers'
// bounds of time and memory.

#include "formats/file_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "formats/byte_source.h"

using namespace salvage::formats;

namespace {

constexpr std::array<std::string_view, 12> kNames{
    "a.jpg", "a.png", "a.zip", "a.pdf", "a.mp4", "a.gz", "a.tif", "a.mp3", "a.ogg", "a.avi", "a.doc", "a.txt",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view name = kNames[(data[0] & 0x7F) % kNames.size()];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::uint64_t listed = bytes.size() + ((data[0] & 0x80) ? 4096 : 0);
    MemoryByteSource source(bytes);
    const FileCheck check = checkFileBytes(name, source, listed);
    if (check != FileCheck::Unchecked && check != FileCheck::Intact && check != FileCheck::Damaged) std::abort();
    if ((data[0] & 0x80) && bytes.size() > 0 && check == FileCheck::Intact) std::abort();  // it cannot be read whole
    return 0;
}
