#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sonaplex::platform
{
/**
    Where path is, with every symbolic link on its way resolved, and its last entry's too when
    followLast (a broken link too: where it leads). Below the first entry that is missing, the
    rest is taken as spelled. None when a link cannot be read or links go round (over 40).
    Looks at entries only; opens nothing.
*/
std::optional<juce::File> resolvePlace (const juce::File& path, bool followLast);

/**
    True when path, resolved as resolvePlace does, is folder or lies below it, folder's links
    resolved too: whole entries are compared, never the text of the paths. This is how the
    programs tell whether a write, rename or delete stays in a folder of their own however it is
    reached (a link on the way to the folder is the user's choice of place; a link below it that
    leads out is not theirs to follow).
*/
bool liesWithin (const juce::File& path, const juce::File& folder, bool followLast);
} // namespace sonaplex::platform
