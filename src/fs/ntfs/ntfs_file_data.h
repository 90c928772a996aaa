#pragma once
// Where the data of an NTFS file lies, from its MFT record (fixups applied):
// the first unnamed data attribute, resident in the record or in runs of
// clusters.

#include <cstdint>
#include <optional>
#include <span>

#include "fs/file_data.h"

namespace salvage::fs::ntfs {

struct NtfsLayout {
    std::uint64_t cluster0Start = 0;
    std::uint32_t spc = 0;
    // Sectors taken off SPC × start cluster of every run before
    // cluster0Start is added: the first sector of a found ("Recognised")
    // partition whose cluster0Start is not 0, else 0.
    std::uint64_t recognisedOffset = 0;
};

// The resident content starts 24 bytes into its attribute.
constexpr std::size_t kResidentContentOffset = 24;

// nullopt when no file is to be written: resident content that would pass
// byte 1023 of the record. A record without an unnamed data attribute, or
// whose runs are all unusable, gives empty data (an empty file). A run whose
// position cannot be computed ends the list there.
std::optional<FileData> ntfsFileData(std::span<const std::uint8_t> record, std::uint64_t size,
                                     const NtfsLayout& layout);

}  // namespace salvage::fs::ntfs
