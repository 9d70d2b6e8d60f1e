#pragma once

// What the offline host's check and render modes share: loading a plug-in as a host does,
// running its messages, reading audio and taking blocks through it.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace sonaplex::host
{
/** Prints the reason and gives the exit code of a failure (1). */
int fail (const juce::String& why);

/** The first plug-in found for the identifier (bundle path, or LV2 URI), made at the rate (48 kHz
    by default; an LV2 plug-in is prepared at it as it is made, a VST3 one is not prepared). */
std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormat& format, const juce::String& identifier, juce::String& error, double rate = 48000.0);

/** Copies an LV2 bundle into ~/.lv2 (JUCE's LV2 hosting only looks there and in the system
    folders); nothing to do when it is there already. */
juce::Result installLv2Bundle (const juce::File& bundle);

/** The plug-in a mode is told to host: its format, and what names the plug-in in that format. */
struct HostedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::String identifier;
};

/** The format kind names ("VST3" or "LV2") and the plug-in's identifier in it: a VST3 bundle's
    path, or the LV2 URI once the bundle is installed (installLv2Bundle). Fails for another kind,
    or an LV2 bundle that cannot be installed. */
juce::Result openFormat (const juce::String& kind, const juce::File& bundle, const juce::String& uri, HostedPlugin& hosted);

/** Whether a mode's leading words name a plug-in: VST3 and its bundle, or LV2, its bundle and its URI. */
bool namesPlugin (const juce::StringArray& positional);

/** The plug-in those words name (its bundle found from the working folder), opened as openFormat does. */
juce::Result openNamedPlugin (const juce::StringArray& positional, HostedPlugin& hosted);

/** Where the module those words name is loaded from: a VST3 bundle where it is, an LV2 bundle
    where openFormat installed it, so that a mode loading it itself loads what JUCE loaded. */
juce::File moduleBundleOf (const juce::StringArray& positional);

/** Lets the plug-in's own message-thread work (restores, timers) run until the condition holds,
    for up to timeoutMs; the condition's last answer. */
bool waitFor (const std::function<bool()>& condition, int timeoutMs);

/** Runs messages for the given time. */
void pumpFor (int milliseconds);

/** Handles every message already waiting, and those they post, up to a bound. */
void drainMessages();

/** Sizes the windows a JUCE host embeds a plug-in's editor window into (XEmbed) like the editor,
    where nothing has sized them yet: call it straight after the editor is made, before the
    message loop runs. Returns how many it sized. */
int sizeEmbeddingWindows (const juce::Component& editor);

/** One row of a parameter table ("index,name,minimum,maximum,default,skew"): a slot as a host
    must see it, in the plug-in's real units. */
struct ParameterRow
{
    int index = 0;
    juce::String name;
    double minimum = 0.0, maximum = 1.0, defaultValue = 0.0, skew = 1.0;

    /** A real value as the plug-in normalises it: the share of the range raised to the skew. */
    double toSkewedNormalised (double real) const;
    /** A real value as a share of the range, which is how LV2 hosts normalise a declared range. */
    double toLinearNormalised (double real) const;
};

/** Reads a parameter table; lines that are empty or start with '#' are skipped. */
juce::Result readParameterTable (const juce::File& file, juce::Array<ParameterRow>& table);

/** The plug-in's parameters for the table's rows, found by name (LV2 hosts list them in their
    own order); null where a row has none. */
juce::Array<juce::AudioProcessorParameter*> findSlots (juce::AudioPluginInstance& plugin, const juce::Array<ParameterRow>& table);

/** The value a parameter shows, read back as a number (both formats show real units). */
double shownValue (const juce::AudioProcessorParameter& parameter);

/** The plug-in's parameter of that name, or null. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name);

/** A WAV file's first two channels (the first twice for a mono file), and its rate; empty on failure. */
juce::AudioBuffer<float> readStereo (const juce::File& file, double& sampleRate);

/** What a mode that plays its input begins with: the format opened (openFormat) and the input
    read (readStereo); the first failure's text otherwise. */
juce::Result openFormatAndInput (const juce::String& kind, const juce::File& bundle, const juce::String& uri, const juce::File& input, HostedPlugin& hosted, juce::AudioBuffer<float>& audio, double& sampleRate);

/** Writes a 24-bit stereo WAV file. */
juce::Result writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);

/** Takes the input through the plug-in in blocks of blockSize (the first of firstBlockSize when
    given), then silence, and returns the output shifted back by the latency the plug-in reports
    at the end, so that it lines up with the input. The plug-in must be prepared for blockSize. */
juce::AudioBuffer<float> renderAligned (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, int blockSize, int firstBlockSize = 0);

/** The index of the first sample where the two differ (either channel), or -1 when they are equal. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** The RMS of channel 0 over [from, to), in dBFS (-200 for silence). */
double rmsDb (const juce::AudioBuffer<float>& audio, int from, int to);

/** What a host hears of a plug-in's news that its saved state changed (JUCE hands a VST3
    plug-in's setDirty and an LV2 plug-in's state:StateChanged to its listeners alike): how much,
    and how much of it came off the message thread; and, apart, the parameter changes it hears
    (a VST3 plug-in's performEdit, an LV2 plug-in's port written by its UI) and the change
    gestures around them (beginEdit and endEdit, an LV2 UI's touch). */
class StateNewsEars : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gesturesBegun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gesturesEnded; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    std::atomic<int> news{0}, offMessageThread{0};
    std::atomic<int> parameterChanges{0}, gesturesBegun{0}, gesturesEnded{0};
};

/** The host's state of a plug-in (getStateInformation) with the plug-in's own chunk in it replaced
    by chunk; false when the state is none of the forms JUCE's hosting keeps. */
bool replacePluginChunk (juce::MemoryBlock& state, const juce::MemoryBlock& chunk);

/** Writes "<news> <blocks>" and a line end into countFile whole, through a file beside it, for a
    script that reads it at any moment. */
void writeNewsCount (const juce::File& countFile, int news, juce::int64 blocks);

/** Writes the line of text and a line end into countFile whole, as writeNewsCount does. */
void writeCountLine (const juce::File& countFile, const juce::String& line);
} // namespace sonaplex::host
