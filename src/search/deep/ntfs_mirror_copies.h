#pragma once
// The MFT's mirror repeats the MFT's first records ($MFT, $MFTMirr,
// $LogFile, $Volume), so the NTFS sweep finds each of them twice: once in
// the MFT, once in the mirror. Here the mirror's copies are told from the
// MFT's own, so that each of those files is listed once: the MFT's record,
// or the mirror's copy where the MFT's is gone.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "search/deep/deep_tables.h"

namespace salvage::search::deep {

// The records below this number are the ones a mirror may repeat (four of
// them; more where a cluster holds more records).
constexpr std::uint64_t kMirroredRecordsBelow = 16;

// A file record of the first ones, where the sweep found it.
struct FirstRecordCopy {
    std::uint64_t sector = 0;
    std::uint64_t recordNumber = 0;
    std::uint32_t recordSectors = 2;
    bool operator==(const FirstRecordCopy&) const = default;
};

// Where an MFT and its mirror start, as the boot sector says.
struct MftAndMirror {
    std::uint64_t mft = 0;
    std::uint64_t mirror = 0;
};

// The sectors of the copies in `copies` that are a mirror's repeat of a
// record its MFT still holds. A run of copies (record n at n records past
// its start) is a mirror when `known` says so, or when another run lies
// where the mirror's and the MFT's first clusters, read from a copy of
// $MFT and of $MFTMirr (`selves`) at the start of either run, put the MFT
// at a whole power-of-two number of sectors per cluster. Runs that pair up
// in neither way are all kept: their copies are not repeats of each other.
std::vector<std::uint64_t> mirrorRepeats(std::span<const FirstRecordCopy> copies, std::span<const MftSelfRecord> selves,
                                         std::optional<MftAndMirror> known = std::nullopt);

}  // namespace salvage::search::deep
