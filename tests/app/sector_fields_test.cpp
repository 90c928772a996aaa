#include "app/sector_fields.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

TEST(SectorFields, WritesAndReadsSectorNumbers) {
    EXPECT_EQ(sectorText(0), "0");
    EXPECT_EQ(sectorText(18446744073709551615ULL), "18446744073709551615");

    struct Case {
        const char* text;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"2048", 2048},
        {"  2048 ", 2048},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ULL},
        {"18446744073709551616", std::nullopt},  // beyond 64 bits
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-1", std::nullopt},
        {"+5", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSector(c.text), c.value) << '"' << c.text << '"';
}

TEST(SectorFields, FieldsMoveTheSliderOnlyWhileEndIsNotBeforeStart) {
    EXPECT_EQ(rangeFromFields("100", "900"), (SectorRange{100, 900}));
    EXPECT_EQ(rangeFromFields("500", "500"), (SectorRange{500, 500}));
    EXPECT_EQ(rangeFromFields("900", "100"), std::nullopt);
    EXPECT_EQ(rangeFromFields("100", ""), std::nullopt);  // half-typed
    EXPECT_EQ(rangeFromFields("abc", "100"), std::nullopt);
}

}  // namespace
}  // namespace salvage::app
