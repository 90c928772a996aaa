#pragma once
// Text forms of the FAT-format date and time, as the file lists show them.
// Also used by the exFAT and NTFS listings, which keep FAT-format stamps.

#include <cstdint>
#include <string>

namespace salvage::fs {

// "DD-MON-YYYY": day in two digits, the month as JAN..DEC (ERR outside 1..12),
// year 1980 + bits 15-9. A zero date stands for today's date.
std::string formatFatDate(std::uint16_t date);

// "HH:MM:SS": hours bits 15-11, minutes bits 10-5, seconds 2 × bits 4-0.
std::string formatFatTime(std::uint16_t time);

}  // namespace salvage::fs
