#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::audio
{
/** How a notice lists what it met: the first few by name, the rest counted. Any thread. */
namespace NoticeLists
{
    /** How many entries a notice names before it only counts the rest. */
    constexpr int namedEntries = 5;

    /** "a; b; c" for at most namedEntries entries, then ", and N more" for the rest of total. */
    juce::String nameAFew (const juce::StringArray& entries, int total);
} // namespace NoticeLists
} // namespace sonaplex::audio
