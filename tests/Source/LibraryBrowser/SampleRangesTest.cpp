/*
 * Checks the text form of per-sound start and end positions in three table-driven tests: reading a
 * comma-separated list, writing one, and clamping a single pair. Reading and writing meet in a
 * round trip, where written text is parsed and written again. Expected values pin the fallback for
 * bad input as well as the normal results.
 */
#include <Source/LibraryBrowser/SampleRanges.h>

#include <gtest/gtest.h>

#include <limits>

namespace library_browser
{
namespace
{
    // Flattens the ranges into one string so a failed case shows every pair at once. An empty
    // vector gives an empty string, which the zero-sounds case expects.
    juce::String describe (const std::vector<SampleRange>& ranges)
    {
        juce::StringArray parts;
        for (const auto& r : ranges)
            parts.add ("(" + juce::String (r.start) + "," + juce::String (r.end) + ")");
        return parts.joinIntoString (" ");
    }
} // namespace

TEST (SampleRangesTest, ReadsEachTokenClampedWithTheLeadingMinusAsSeparator)
{
    // The sound count fixes the result's length: missing tokens become (0,0) and extra ones are
    // dropped. In "-0.2-1" the first minus ends an empty start, read as 0, so 0.2 becomes the end.
    const struct
    {
        const char* text;
        int sounds;
        const char* expected;
    } cases[] = {
        {"0-1,0-1,0-1", 3, "(0,1) (0,1) (0,1)"},
        {"0.5-0.2", 1, "(0.5,0.5)"},
        {"-0.2-1", 1, "(0,0.2)"},
        {"0.25-0.75, 0.1-0.3 ,0.9-2", 3, "(0.25,0.75) (0.1,0.3) (0.9,1)"},
        {"abc-def", 1, "(0,0)"},
        {"0.3", 1, "(0.3,0.3)"},
        {"0-1", 3, "(0,1) (0,0) (0,0)"},
        {"", 2, "(0,0) (0,0)"},
        {"0-1,,0.5-1", 3, "(0,1) (0,0) (0.5,1)"},
        {"0.1-0.2,", 2, "(0.1,0.2) (0,0)"},
        {"\xc3\xa9-1,\xe2\x82\xac,0.2-0.4", 3, "(0,1) (0,0) (0.2,0.4)"},
        {"0-1,0.2-0.4,0.6-0.8,0.1-1", 2, "(0,1) (0.2,0.4)"},
        {"nan-inf,1e999-0.5,0.2-nan", 3, "(0,0) (0,0.5) (0.2,0.2)"},
        {"no file loaded", 1, "(0,0)"},
        {"0-1", 0, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (parseSampleRanges (juce::String::fromUTF8 (c.text), c.sounds)), c.expected) << "\"" << c.text << "\"";
}

TEST (SampleRangesTest, WritesPlainDecimalsOfAtMostSixSignificantDigits)
{
    // The limit counts significant digits, not decimal places, so 0.0000123456789 keeps its
    // leading zeros and ends in 123457, while 1.0e-30 is written as 0.
    const struct
    {
        std::vector<SampleRange> ranges;
        const char* expected;
    } cases[] = {
        {{{0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}}, "0-1,0-1,0-1"},
        {{{0.25f, 0.75f}}, "0.25-0.75"},
        {{{1.0f / 3.0f, 2.0f / 3.0f}}, "0.333333-0.666667"},
        {{{0.0000123456789f, 0.9999999f}}, "0.0000123457-1"},
        {{{1.0e-30f, 0.5f}}, "0-0.5"},
        {{}, ""},
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatSampleRanges (c.ranges), c.expected);

    // What is written reads back as itself (no exponent whose "-" would split a token).
    const std::vector<SampleRange> written{{0.0000123457f, 0.5f}, {0.125f, 0.875f}};
    const auto text = formatSampleRanges (written);
    const auto read = parseSampleRanges (text, 2);
    EXPECT_EQ (formatSampleRanges (read), text);
}

TEST (SampleRangesTest, ClampingKeepsStartAtMostEndInsideTheUnitRange)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    // Non-finite values count as 0, not as the nearest bound: an infinite end becomes 0, then
    // rises to the start, giving (0.5,0.5).
    const struct
    {
        float start, end;
        SampleRange expected;
    } cases[] = {
        {-0.2f, 1.0f, {0.0f, 1.0f}},
        {0.7f, 0.3f, {0.7f, 0.7f}},
        {0.2f, 1.4f, {0.2f, 1.0f}},
        {nan, 0.5f, {0.0f, 0.5f}},
        {0.5f, inf, {0.5f, 0.5f}},
        {1.5f, 2.0f, {1.0f, 1.0f}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (clampSampleRange (c.start, c.end), c.expected) << c.start << " " << c.end;
}
} // namespace library_browser
