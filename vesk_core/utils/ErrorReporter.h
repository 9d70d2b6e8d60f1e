#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The address that serious errors ask the user to write to. */
inline constexpr const char* kSupportEmailAddress = "support@vantric.com";

/** Records of severity above 0 waiting for display are limited to this many. */
inline constexpr int kMaxQueuedErrorRecords = 5;

/** Reports a problem from any thread but the audio thread: queues it for display when severity > 0
    (at most 5 waiting) and logs it (rate-limited, only when the log exists). Returns at once: the
    log's line is written by the log writer's thread, so the caller never waits for the disk or
    for another process's lock of the log. Never fails; always returns 0. */
int reportError (int severity, const juce::String& line, const juce::String& file, const juce::String& message);
} // namespace vesk
