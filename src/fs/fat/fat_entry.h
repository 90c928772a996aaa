#pragma once
// FAT directory entries: the 32-byte 8.3 entry, its long name and the rules
// that decide whether an entry is shown at all.
//
// 8.3 entry layout (offsets in bytes):
//   0  name, 8 bytes, space padded (0x00 ends the directory, 0xE5 deleted)
//   8  extension, 3 bytes, space padded
//  11  attributes (0x0F long-name part, 0x10 directory)
//  20  high half of the first cluster
//  22  time, 24 date (FAT format)
//  26  low half of the first cluster
//  28  file size in bytes

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace salvage::fs {

constexpr std::size_t kFatEntrySize = 32;
constexpr std::size_t kFatEntriesPerSector = 16;
constexpr std::uint8_t kFatDeletedMark = 0xE5;

namespace fat_attr {
constexpr std::uint8_t ReadOnly = 0x01, Hidden = 0x02, System = 0x04, VolumeLabel = 0x08, Directory = 0x10,
                       Archive = 0x20, LongName = 0x0F;
}

using SectorSpan = std::span<const std::uint8_t, kSectorSize>;

// Fetches one 512-byte sector by number into `out`; false when it cannot be
// read. The long-name walk uses it to step into earlier sectors.
using SectorFetch = std::function<bool(std::uint64_t sector, std::span<std::uint8_t, kSectorSize> out)>;

struct FatEntry {
    std::string displayName;  // long name (extension rule applied), else the 8.3 name
    std::string shortName;    // 8.3 name; '_' in place of the first character when deleted
    bool deleted = false;
    std::uint8_t attr = 0;
    std::uint32_t firstCluster = 0;  // as stored: high half × 65536 + low half
    std::uint32_t size = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;

    std::uint16_t storedHighHalf() const { return static_cast<std::uint16_t>(firstCluster >> 16); }
    bool isDirectory() const { return (attr & fat_attr::Directory) != 0; }
};

struct EntryFilter {
    bool foldersOnly = false;
    bool filesOnly = false;
    // Files larger than this are not real (only checked below 2^32).
    std::uint64_t byteLimit = UINT64_MAX;
};

struct DecodedEntry {
    std::optional<FatEntry> entry;  // empty when the entry is not usable
    bool endOfDirectory = false;    // byte 0 was 0x00
};

// Decodes entry `index` (0..15) of a directory sector. `sectorNumber` and
// `fetch` let the long-name walk continue into earlier sectors; an empty
// fetch keeps it inside this sector.
DecodedEntry decodeFatEntry(SectorSpan sector, unsigned index, std::uint64_t sectorNumber, const EntryFilter& filter,
                            const SectorFetch& fetch = {});

// The long name whose parts precede the 8.3 entry at `entryOffset`, as UTF-8;
// empty when there is none. Walks back at most 20 parts and 256 characters.
std::string assembleLongName(SectorSpan sector, std::size_t entryOffset, std::uint64_t sectorNumber,
                             const SectorFetch& fetch = {});

// An 8.3 name is usable when neither part holds a control character, one of
// " \ / ? * < > | : or a character 128..255, and the extension, if any, is
// letters and digits but not digits only. Code points as converted from the
// code page. `hasLongName` admits the characters 128..255: the alias of a
// long name with accented letters carries them (NAÏVEC~1 for naïve café.txt),
// and the long-name parts in front of it show the entry is a real one.
bool isValidShortName(std::u32string_view base, std::u32string_view extension, bool hasLongName = false);

// Reconciles a long name with the extension of its 8.3 alias. The alias
// extension wins only when it is not the start of the long name's extension
// (ignoring case): report.docx/DOC stays, photo.jpeg/JPG becomes photo.jpg;
// a long name without an extension gets the alias extension as stored.
std::string applyShortExtension(std::string longName, std::string_view shortExtension);

// FAT date and time as the decoder accepts them: a zero date or a real
// calendar month, day 1..31 and a year not after `currentYear`; hours below
// 25, minutes and seconds below 61.
bool isPlausibleFatDate(std::uint16_t date, int currentYear);
bool isPlausibleFatTime(std::uint16_t time);

}  // namespace salvage::fs
