/*
 * Holds the fixed table of source colours and sends the router message that goes out on
 * modChanAddress.
 */
#include "ModulationSources.h"

#include <vesk_core/messaging/MessageRouter.h>

namespace vesk
{
std::map<juce::String, juce::Colour> makeModulationSourceColours()
{
    return {
        {"LFO1", juce::Colour (0xff90ee90)},
        {"VEL", juce::Colour (0xffffa500)},
        {"LFO2", juce::Colour (0xffadd8e6)},
        {"HUMAN", juce::Colour (0xff9acd32)},
        {"OPEN", juce::Colour (0xffff0000)},
    };
}

juce::Colour getModulationSourceColour (const juce::String& sourceName)
{
    // Built on the first call and reused afterwards; find() adds no entry for an unknown name, as
    // operator[] would.
    static const auto colours = makeModulationSourceColours();
    const auto found = colours.find (sourceName);
    return found != colours.end() ? found->second : juce::Colour (0xff555555);
}

void sendModChanNotification (MessageRouter& router)
{
    router.sendMessage (Msg{router.getMessageId (modChanAddress), juce::var ("c")});
}
} // namespace vesk
