/*
 * Joins the leading entries; the caller's total, not the list's size, sets the remainder.
 */
#include "NoticeLists.h"

#include <algorithm>

namespace sonaplex::audio::NoticeLists
{
juce::String nameAFew (const juce::StringArray& entries, int total)
{
    juce::StringArray named;
    for (int i = 0; i < std::min (entries.size(), namedEntries); ++i)
        named.add (entries[i]);
    auto text = named.joinIntoString ("; ");
    // Seven entries with total 9 name five, then add ", and 4 more".
    if (total > named.size())
        text << ", and " << (total - named.size()) << " more";
    return text;
}
} // namespace sonaplex::audio::NoticeLists
