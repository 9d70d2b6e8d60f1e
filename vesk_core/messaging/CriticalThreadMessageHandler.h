#pragma once

#include <vesk_core/messaging/Msg.h>

namespace vesk
{
/** A receiver of router messages on the audio thread, fed by the CriticalThreadMessageRouter. */
class CriticalThreadMessageHandler
{
public:
    virtual ~CriticalThreadMessageHandler() = default;

    /** Audio thread, noexcept: called with a copy of each message sent to a registered id. */
    virtual void handleCriticalThreadMessage (const Msg& message) noexcept { juce::ignoreUnused (message); }
};
} // namespace vesk
