#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk
{
class MessageRouter;
struct ObjConfig;
} // namespace vesk

namespace default_windows
{
/** The address the windows ask the editor to hide or show its oscilloscope with. */
inline constexpr const char* toggleOscAddress = "toggleOsc";
inline constexpr const char* hideOscilloscope = "hideOscilloscope";
inline constexpr const char* showOscilloscope = "showOscilloscope";

/** The router of a window's construction context (which must have one). */
vesk::MessageRouter& routerOf (const vesk::ObjConfig& config);

/** Sends value to a named address, synchronously. */
void sendNamed (vesk::MessageRouter& router, const juce::String& address, const juce::var& value);

/** Sends "toggleOsc" with the text, synchronously. */
void sendToggleOsc (vesk::MessageRouter& router, const juce::String& value);

// Readers of message payloads: anything else than the stated types is no payload at all, so the
// receiving window stays as it was.

/** A bool, or a number read as a bool. */
std::optional<bool> readFlag (const juce::var& value);

/** A whole number (int, int64, or a double without a fraction) within the int range. */
std::optional<int> readWholeNumber (const juce::var& value);

/** A library name: a text or a number in its text form, that is one path component (no
    separators, not "." or "..", no leading dot, no control characters). */
std::optional<juce::String> readLibraryName (const juce::var& value);
} // namespace default_windows
