#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace vesk
{
class MessageRouter;

/** The colour of each modulation source by name ("LFO1", "VEL", "LFO2", "HUMAN", "OPEN"). */
std::map<juce::String, juce::Colour> makeModulationSourceColours();

/** The colour of a source; dark grey (ff555555) for a name not in the table. */
juce::Colour getModulationSourceColour (const juce::String& sourceName);

/** The address modulation labels and rings talk on. */
inline constexpr const char* modChanAddress = "notify/modchan";

/** Sends "c" to "notify/modchan" through the router, synchronously: hide every ring label. */
void sendModChanNotification (MessageRouter& router);
} // namespace vesk
