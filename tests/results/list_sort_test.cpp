#include "results/list_sort.h"

#include <gtest/gtest.h>

namespace salvage::results {
namespace {

TEST(ListSort, ComparesByTheKindBothCellsShare) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"9", "10", -1},                     // integers, not text ("9" > "10" as text)
        {"1048576", "999", 1},
        {"-3", "2", -1},
        {"2.5", "10", -1},                   // decimals once one is not an integer
        {"3.25", "3.125", 1},
        {"02-JAN-2024", "15-DEC-2023", 1},   // dates, not text
        {"31-DEC-1999", "01-JAN-2000", -1},
        {"09:05:00", "10:00:00", -1},
        {"23:59:58", "03:00:00", 1},
        {"Zebra.txt", "apple.txt", -1},      // case-sensitive text: 'Z' < 'a'
        {"apple", "apple", 0},
        {"10", "FOLDER", -1},                // mixed kinds fall back to text
        {"02-JAN-2024", "notadate", -1},
        {"", "0", -1},
    };
    for (const auto& c : cases) {
        const int r = compareListCells(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        const int back = compareListCells(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace salvage::results
