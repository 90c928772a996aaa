#pragma once
// Finds the drive a scanning log was saved from among the drives listed now.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace salvage::scanlog {

// The disk number for a saved disk identity (model || size text || total
// sectors || disk number): an equal entry of `diskIdentities` first; else an
// entry equal in everything before its last "|", whose own last part gives
// the disk's present number (the disk was renumbered since the save).
// Entries whose last part is not a number are passed over; nullopt when no
// entry matches.
std::optional<std::uint16_t> matchDiskIdentity(std::string_view identity, std::span<const std::string> diskIdentities);

// Whether volume path + "|" + partitionEnd is an entry of `volumeList`.
bool matchVolume(std::string_view volumePath, std::uint64_t partitionEnd, std::span<const std::string> volumeList);

// Parses an unsigned decimal that fills the whole text; nullopt for an empty
// text, any other character, or a value beyond 64 bits.
std::optional<std::uint64_t> parseDecimal(std::string_view text);

}  // namespace salvage::scanlog
