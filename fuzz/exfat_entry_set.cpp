// exFAT directory entries and the assembly of entry sets: every 32 bytes of
// the input is one entry fed to the assembler in order. Each set's
// last-modified time is turned into the moment and the texts it stands for.

#include <cstddef>
#include <cstdint>

#include "fs/entry_time_text.h"
#include "fs/exfat/exfat_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage::fs::exfat;
    EntrySetAssembler sets;
    for (std::size_t at = 0; at + kEntrySize <= size; at += kEntrySize) {
        const Entry entry = decodeEntry(salvage::ByteSpan(data + at, kEntrySize));
        if (auto set = sets.feed(entry)) {
            (void)set->name.size();
            (void)salvage::fs::fileTimeInstant(set->modified);
            (void)salvage::fs::listedTime(set->modified);
        }
    }
    // A short tail decodes as the end of the directory.
    (void)decodeEntry(salvage::ByteSpan(data + size - size % kEntrySize, size % kEntrySize));
    return 0;
}
