/*
 * Sends messages to addresses given as text and turns message payloads into typed values for the
 * windows. A send looks up the address's id in the router and passes it on with the value. The
 * readers return an empty optional for a payload they do not accept, so a caller can leave before
 * it changes any state.
 */
#include "WindowMessages.h"

#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/toolkit/ObjConfig.h>

#include <cmath>
#include <limits>

namespace default_windows
{
vesk::MessageRouter& routerOf (const vesk::ObjConfig& config)
{
    jassert (config.router != nullptr); // the editor gives every window its router
    return config.router->getRouter();
}

void sendNamed (vesk::MessageRouter& router, const juce::String& address, const juce::var& value)
{
    router.sendMessage ({router.getMessageId (address), value});
}

void sendToggleOsc (vesk::MessageRouter& router, const juce::String& value)
{
    sendNamed (router, toggleOscAddress, value);
}

std::optional<bool> readFlag (const juce::var& value)
{
    // Zero gives false and other numbers true; a text, even "1", gives nothing.
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return (bool) value;

    return std::nullopt;
}

std::optional<int> readWholeNumber (const juce::var& value)
{
    if (value.isInt())
        return (int) value;

    if (value.isInt64() || value.isDouble())
    {
        const auto number = (double) value;

        // The range is tested before the cast, because casting a double outside the int range is
        // undefined. 3.0 gives 3, while 3.5, NaN and 2147483648.0 give nothing.
        if (std::isfinite (number) && number == std::floor (number) && number >= (double) std::numeric_limits<int>::min()
            && number <= (double) std::numeric_limits<int>::max())
            return (int) number;
    }

    return std::nullopt;
}

std::optional<juce::String> readLibraryName (const juce::var& value)
{
    if (!(value.isString() || value.isInt() || value.isInt64() || value.isDouble()))
        return std::nullopt;

    const auto name = value.toString();

    if (vesk::checkLibraryName (name).failed())
        return std::nullopt;

    return name;
}
} // namespace default_windows
