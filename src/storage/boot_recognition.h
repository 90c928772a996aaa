#pragma once
// Names the file system of a partition from its first sector and, where the
// sector carries no signature, from the partition-table type byte.

#include <cstdint>
#include <string_view>

#include "common/bytes.h"

namespace salvage::storage {

// What a partition's first sector turned out to be.
enum class BootKind : std::uint8_t {
    Unlisted,  // not a partition the listing shows
    FAT16,
    FAT32,
    NTFS,
    exFAT,
    GptHeader,  // an "EFI PART" header: the disk is listed from its GPT
};

// Where the entry that points at the sector was found. The type byte decides
// only for table entries; 0x01 counts as FAT16 only inside an extended chain.
enum class TableContext : std::uint8_t {
    Primary,        // one of the four MBR entries
    ExtendedChain,  // an entry of an extended boot record
    SignatureOnly,  // a GPT entry: only the boot-sector signatures count
};

// Tested in this order on the sector: "FAT32" at 82, "FAT16" at 54, "NTFS" at
// 3, "EXFAT" at 3, "EFI" at 0; then the MBR type byte (04/06/0E FAT16, 0B/0C
// FAT32, 07 exFAT or NTFS, 01 FAT16 in the chain). A short sector matches no
// signature.
BootKind recognizeBootSector(ByteSpan sector, std::uint8_t mbrType, TableContext context);

// The signature tests alone (FAT32, FAT16, NTFS, exFAT), as for a GPT entry.
inline BootKind recognizeBootSignature(ByteSpan sector) {
    return recognizeBootSector(sector, 0, TableContext::SignatureOnly);
}

// "FAT16", "FAT32", "NTFS", "exFAT"; empty for Unlisted and GptHeader.
std::string_view bootKindName(BootKind kind);

inline bool isFileSystem(BootKind kind) { return kind != BootKind::Unlisted && kind != BootKind::GptHeader; }

// The file system a whole disk or a range is read as: the name its first
// sector's signature gives, empty when it carries none.
inline std::string_view fileSystemOfFirstSector(ByteSpan sector) {
    const BootKind kind = recognizeBootSignature(sector);
    return isFileSystem(kind) ? bootKindName(kind) : std::string_view{};
}

}  // namespace salvage::storage
