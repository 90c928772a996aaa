#pragma once
// The size text shown everywhere a byte count is shown.

#include <cstdint>
#include <string>

namespace salvage::storage {

// "%u Byte" below 1024, else "%6.2f %cB" after dividing by 1024 (rounded to
// the nearest whole number) while the value is at least 1 MiB; the text is
// padded to six characters before the unit as the format gives it.
std::string formatSize(std::uint64_t bytes);

// formatSize without the padding: 8,004,829,184 gives "7.46 GB".
std::string formatSizeTrimmed(std::uint64_t bytes);

// Leading and trailing blanks removed.
std::string trimmed(std::string_view text);

}  // namespace salvage::storage
