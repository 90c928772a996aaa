#include "fs/boot_sector_fields.h"

// The start of a FAT copy, declared with the boot-sector fields.

namespace salvage::fs {

bool isFatStart(const std::uint8_t* b, FileSystemKind kind) {
    if (b[0] != 0xF8 || b[1] != 0xFF || b[2] != 0xFF) return false;
    if (kind == FileSystemKind::Fat16) {
        // Cell 1 is all ones but for the two flags of its high bits.
        return (b[3] & 0x3F) == 0x3F;
    }
    // Cell 0 0x0FFFFFF8, cell 1 an end mark (its high four bits either way),
    // cell 2 (the root) not a run of ones.
    return b[3] == 0x0F && b[4] == 0xFF && b[5] == 0xFF && b[6] == 0xFF && (b[7] & 0x0F) == 0x0F && b[11] != 0xFF;
}

}  // namespace salvage::fs
