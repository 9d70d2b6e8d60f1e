/*
 * Turns region strings into per-sound entries and builds such strings from play states and
 * positions. Both directions read their input through one token walker, which moves a position
 * forward instead of cutting the text. The output of buildList is in the form parseList reads,
 * with "0-0" standing for a sound that is left out.
 */
#include "RegionEntry.h"

#include "NoLibraryTexts.h"

#include <algorithm>

namespace sonaplex::audio
{
namespace
{
    // Walks comma-separated tokens by position, so a list of thousands stays linear.
    struct TokenWalk
    {
        explicit TokenWalk (const juce::String& listText)
            : text (listText)
        {
        }

        // Leaves token untouched when it returns false. A trailing comma yields no extra empty
        // token, but an empty token between two commas is returned.
        bool next (juce::String& token)
        {
            if (position >= text.length())
                return false;
            const auto comma = text.indexOfChar (position, ',');
            const auto end = comma < 0 ? text.length() : comma;
            token = text.substring (position, end).trim();
            position = comma < 0 ? text.length() : comma + 1;
            return true;
        }

        // A reference, so the string walked must outlive the walker.
        const juce::String& text;
        int position = 0;
    };
} // namespace

std::vector<RegionEntry> RegionEntry::parseList (const juce::String& regionString)
{
    std::vector<RegionEntry> entries;
    TokenWalk walk (regionString);
    juce::String token;
    while (walk.next (token))
    {
        if (!token.contains ("-"))
            break;

        const auto start = token.upToFirstOccurrenceOf ("-", false, false).getFloatValue();
        const auto end = token.fromFirstOccurrenceOf ("-", false, false).getFloatValue();
        const auto s = juce::jlimit (0.0f, 1.0f, start);
        // An end before the start collapses onto it: "0.5-0.2" becomes 0.5 to 0.5, which still
        // counts as included.
        const auto e = std::max (s, std::min (1.0f, end));
        entries.push_back ({!(s == 0.0f && e == 0.0f), s, e});
    }
    return entries;
}

juce::String RegionEntry::buildList (const juce::String& playStates, const juce::String& positions)
{
    if (playStates.isEmpty() || playStates == kNoFileLoadedText)
        return {};

    juce::MemoryOutputStream out;
    TokenWalk states (playStates), places (positions);
    juce::String state, place;
    while (states.next (state))
    {
        // Advances for a "0" as well, to keep both lists in step. With states "1,0,1" and
        // positions "0.1-0.5,0-1" the result is "0.1-0.5,0-0,0-0", as the third sound has no
        // position left.
        const auto hasPlace = places.next (place);
        if (state == "1")
            out << (hasPlace && place.containsChar ('-') ? place : juce::String ("0-0")) << ",";
        else if (state == "0")
            out << "0-0,";
    }
    auto list = out.toUTF8();
    return list.endsWithChar (',') ? list.dropLastCharacters (1) : list;
}
} // namespace sonaplex::audio
