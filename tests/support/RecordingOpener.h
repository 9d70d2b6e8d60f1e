#pragma once

#include "WaitLimit.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sonaplex::test
{
/** A recording `xdg-open` first on PATH while it lives: each call writes its arguments, exactly
    as received, to a file of its own; nothing is opened. PATH is restored on destruction. */
class RecordingOpener
{
public:
    RecordingOpener();
    ~RecordingOpener();

    /** The calls so far, oldest first, each as its argument list. */
    std::vector<juce::StringArray> getCalls() const;

    /** Waits until at least count calls are recorded, or the timeout passes; returns the calls. */
    std::vector<juce::StringArray> waitForCalls (int count, int timeoutMs = waitLimitMs) const;

    /** The folder holding the script and the records. */
    const juce::File& getFolder() const noexcept { return folder; }

private:
    juce::File folder;
    juce::String previousPath;

    JUCE_DECLARE_NON_COPYABLE (RecordingOpener)
};
} // namespace sonaplex::test
