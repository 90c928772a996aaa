#include "storage/boot_recognition.h"

namespace salvage::storage {

namespace {
// Offsets of the file-system texts in a boot sector.
constexpr std::size_t kFat32TypeText = 82;  // BS_FilSysType of a FAT32 boot sector
constexpr std::size_t kFat16TypeText = 54;  // BS_FilSysType of a FAT12/16 boot sector
constexpr std::size_t kOemName = 3;         // "NTFS    " / "EXFAT   "
constexpr std::size_t kGptSignature = 0;    // "EFI PART"

BootKind fromTypeByte(ByteSpan sector, std::uint8_t type, TableContext context) {
    switch (type) {
        case 0x04:
        case 0x06:
        case 0x0E:
            return BootKind::FAT16;
        case 0x0B:
        case 0x0C:
            return BootKind::FAT32;
        case 0x07:
            return bytesEqual(sector, kOemName, "EXFAT") ? BootKind::exFAT : BootKind::NTFS;
        case 0x01:
            return context == TableContext::ExtendedChain ? BootKind::FAT16 : BootKind::Unlisted;
        default:
            return BootKind::Unlisted;
    }
}
}  // namespace

BootKind recognizeBootSector(ByteSpan sector, std::uint8_t mbrType, TableContext context) {
    if (bytesEqual(sector, kFat32TypeText, "FAT32")) return BootKind::FAT32;
    if (bytesEqual(sector, kFat16TypeText, "FAT16")) return BootKind::FAT16;
    if (bytesEqual(sector, kOemName, "NTFS")) return BootKind::NTFS;
    if (bytesEqual(sector, kOemName, "EXFAT")) return BootKind::exFAT;
    if (context == TableContext::SignatureOnly) return BootKind::Unlisted;
    if (bytesEqual(sector, kGptSignature, "EFI")) return BootKind::GptHeader;
    return fromTypeByte(sector, mbrType, context);
}

std::string_view bootKindName(BootKind kind) {
    switch (kind) {
        case BootKind::FAT16:
            return "FAT16";
        case BootKind::FAT32:
            return "FAT32";
        case BootKind::NTFS:
            return "NTFS";
        case BootKind::exFAT:
            return "exFAT";
        default:
            return {};
    }
}

}  // namespace salvage::storage
