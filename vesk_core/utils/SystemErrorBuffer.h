#pragma once

#include <vesk_core/utils/ErrorQueueBase.h>

#include <juce_events/juce_events.h>

namespace vesk
{
/** The process-wide queue of records waiting to be shown, shared by all plug-in instances;
    deleted with JUCE's other DeletedAtShutdown objects. */
class SystemErrorBuffer : public juce::DeletedAtShutdown,
                          public ErrorQueueBase
{
public:
    /** The buffer, created on first use (thread-safe); null only if asked for while it is being built. */
    static SystemErrorBuffer* getInstance();

    /** Clears the instance pointer, so a later getInstance builds a new, empty buffer. */
    ~SystemErrorBuffer() override;

private:
    SystemErrorBuffer() = default;

    JUCE_DECLARE_NON_COPYABLE (SystemErrorBuffer)
};
} // namespace vesk
