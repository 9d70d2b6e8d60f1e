/*
 * Pins the exact text that floats are turned into, digit for digit, for single values and for a
 * comma-separated list of bands.
 */
#include <corpusmaker/engine/RowText.h>
#include <gtest/gtest.h>

TEST (RowTextTest, ShortFloatsUsePercentG)
{
    const std::pair<float, const char*> cases[] = {
        {0.5f, "0.5"},
        {1234.567f, "1234.57"},
        {0.000015f, "1.5e-05"},
        {0.0f, "0"},
        {-1.0f, "-1"},
        {22050.0f, "22050"},
        {1234567.0f, "1.23457e+06"},
        {0.1f, "0.1"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (corpusmaker::formatShortFloat (value), text) << value;
}

TEST (RowTextTest, MelValuesHaveExactlyFiveDecimals)
{
    // The last case shows the ceiling: 92233720368547.75807 is the largest signed 64-bit integer,
    // 9223372036854775807, divided by 100000, so 1e30 stops there instead of overflowing.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.00000"},
        {12.5f, "12.50000"},
        {0.000004f, "0.00000"},
        {0.000006f, "0.00001"},
        {-0.25f, "-0.25000"},
        {123456.789f, "123456.78906"},
        {1.0e30f, "92233720368547.75807"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (corpusmaker::formatFiveDecimals (value), text) << value;

    EXPECT_EQ (corpusmaker::formatMelBands ({1.0f, 0.5f, 0.0f, 2.25f, 100.0f}), "1.00000,0.50000,0.00000,2.25000,100.00000");
    EXPECT_EQ (corpusmaker::formatMelBands ({}), "");
}
