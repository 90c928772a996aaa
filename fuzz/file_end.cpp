// Format-aware file ends of carved files. Input: one byte, then the
// candidate's bytes.
//   0  u8   the extension: its rule-table row (modulo the table's size); bit 7
//           set: the limit lies 4096 bytes past the data, so reads come back
//           short as on a disk that fails
// Every rule runs through findFileEnd and directly; a Complete end must lie
// within the limit.

#include "formats/file_end.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/byte_source.h"
#include "formats/file_ends/file_end_rules.h"

using namespace salvage::formats;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const auto rules = fileEndRules();
    const auto& entry = rules[(data[0] & 0x7F) % rules.size()];
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::uint64_t limit = bytes.size() + ((data[0] & 0x80) ? 4096 : 0);

    MemoryByteSource source(bytes);
    const FileEnd end = findFileEnd(entry.extension, source, limit);
    if (end.verdict == EndVerdict::Complete && (end.length == 0 || end.length > limit)) std::abort();

    ByteReader reader(source, limit);
    const FileEnd raw = entry.rule(reader);
    if (raw.verdict == EndVerdict::Complete && raw.length > limit) std::abort();
    return 0;
}
