#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
class MessageRouter;

/** Sends text to "notify/error" on the router, synchronously. Message thread. */
void postErrorMessage (MessageRouter& router, const juce::String& text);
} // namespace vesk
