#pragma once

// The calls a host makes into an instance over a session, for the modes that time each of them
// (cycles, walk): each mode passes its own clock, which bounds the call and says why it failed.

#include "HostSupport.h"

#include <functional>
#include <memory>

namespace sonaplex::host
{
/** Makes the call, named by step, and measures it; false when the mode's bound failed it (having
    said why). */
using TimedCall = std::function<bool (const char* step, const std::function<void()>& call)>;

/** The rate and block size a timed session plays at. */
constexpr double sessionRate = 48000.0;
constexpr int sessionBlockSize = 512;

/** Opens the plug-in the arguments name and gives the first type its module holds, as a host's
    scan finds it (JUCE's scan makes an instance of its own and deletes it). */
juce::Result openFirstType (const juce::StringArray& positional, HostedPlugin& hosted, juce::PluginDescription& description);

/** Makes an instance of the description, timed as step; false, having said why, when the call
    failed its bound or made none. */
bool makeInstance (const TimedCall& timed, HostedPlugin& hosted, const juce::PluginDescription& description, std::unique_ptr<juce::AudioPluginInstance>& plugin, const char* step);

/** Plays the blocks through the instance, an impulse at the start of each, each block timed as "process". */
bool play (const TimedCall& timed, juce::AudioPluginInstance& plugin, int blocks);

/** Restores the state into the instance, prepares it for stereo at the session's rate and plays
    the blocks through it, each call timed. */
bool restorePrepareAndPlay (const TimedCall& timed, juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state, int blocks);

/** Opens the instance's editor on the desktop at the screen's origin, timed as "open editor";
    false, having said why, when the call failed its bound or made no editor. */
bool openEditor (const TimedCall& timed, juce::AudioPluginInstance& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor);

/** Closes the editor as a host does, every message handled while it still exists, timed as
    "close editor". */
bool closeEditor (const TimedCall& timed, std::unique_ptr<juce::AudioProcessorEditor>& editor);

/** Puts bytes that are no state of the plug-in's in place of its own chunk in the host's state
    of it; false, having said why, when the state is none of the forms JUCE's hosting keeps. */
bool makeUnreadable (juce::MemoryBlock& state);
} // namespace sonaplex::host
