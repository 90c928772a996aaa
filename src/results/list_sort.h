#pragma once
// The order of the file list when a column header is clicked.

#include <string_view>

namespace salvage::results {

// Compares two cells of one column: as integers when both read as integers,
// else as decimal numbers when both read as numbers, else as dates or times
// when both read as such ("05-MAR-2024", "23:59:58", "05-MAR-2024 23:59:58"),
// else as case-sensitive text. Negative, zero or positive like strcmp.
int compareListCells(std::string_view a, std::string_view b);

}  // namespace salvage::results
