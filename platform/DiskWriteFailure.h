#pragma once

#include <juce_core/juce_core.h>

namespace sonaplex::platform
{
/** Why a write into folder failed, from its errno value, in words a user acts on: the state of
    the disk (full, read-only, failing, no permission, gone) and what mends it, as one or two
    sentences ending with a full stop, e.g. "The disk holding "/x" is full. Free some space on it,
    then try again.". Any thread. */
juce::String describeDiskWriteFailure (int errorCode, const juce::File& folder);

/** The same as one clause, for a message that goes on: "the disk holding "/x" is full; free some
    space on it", in lower case, with no full stop. Any thread. */
juce::String describeDiskWriteFailureBriefly (int errorCode, const juce::File& folder);
} // namespace sonaplex::platform
