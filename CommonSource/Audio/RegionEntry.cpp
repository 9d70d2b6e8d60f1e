/*
 * Cuts a comma-separated string into clamped start and end fractions, one token per pass.
 */
#include "RegionEntry.h"

#include <algorithm>

namespace sonaplex::audio
{
std::vector<RegionEntry> RegionEntry::parseList (const juce::String& regionString)
{
    std::vector<RegionEntry> entries;
    auto rest = regionString;
    while (rest.isNotEmpty())
    {
        const auto token = rest.upToFirstOccurrenceOf (",", false, false).trim();
        if (!token.contains ("-"))
            break;

        const auto start = token.upToFirstOccurrenceOf ("-", false, false).getFloatValue();
        const auto end = token.fromFirstOccurrenceOf ("-", false, false).getFloatValue();
        const auto s = juce::jlimit (0.0f, 1.0f, start);
        // An end before the start collapses onto it: "0.6-0.2" gives 0.6 to 0.6, still included,
        // as only 0 to 0 excludes.
        const auto e = std::max (s, std::min (1.0f, end));
        entries.push_back ({!(s == 0.0f && e == 0.0f), s, e});

        // Without a further comma this yields an empty string, which ends the loop.
        rest = rest.fromFirstOccurrenceOf (",", false, false);
    }
    return entries;
}
} // namespace sonaplex::audio
