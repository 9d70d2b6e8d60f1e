#pragma once

#include <CommonSource/Audio/TessivDSP.h>
#include <vesk_plugin/store/CriticalThreadValueTree.h>

#include <WaitLimit.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace sonaplex::audio::test
{
/** White noise at level (linear), seconds long at 44.1 kHz, from seed: input for a voice. */
std::vector<float> noise (double seconds, float level, int seed);

/** Records what a voice tells its listeners (message thread). */
struct VoiceEvents : TessivDSP::Listener
{
    void loadingStateChanged (bool isLoading, int) override { loading.push_back (isLoading); }
    void audioFilesMissing (int, const juce::String& name, const sonaplex::audio::LoadReport::MissingFiles&, bool isNews) override
    {
        missingLibraries.add (name);
        missingNews.push_back (isNews);
    }
    void loadErrorReported (const juce::String& line, const juce::String& message) override
    {
        lines.add (line);
        messages.add (message);
        told.add ("line " + line);
    }
    void libraryOutcome (int, const sonaplex::audio::LoadReport& outcome) override
    {
        outcomes.push_back (outcome.flag);
        outcomeMessages.add (outcome.message);
        current.push_back (outcome.isCurrent);
        kept.push_back (outcome.isKept);
        outcomeDigests.add (outcome.soundsDigest);
        told.add (outcome.flag ? "loaded" : "failed");
    }
    void voiceStateTold (int, sonaplex::audio::LoadTeller::VoiceState state, const juce::String& text) override
    {
        if (state == sonaplex::audio::LoadTeller::VoiceState::readingAgain)
            ++readsAgain;
        if (state == sonaplex::audio::LoadTeller::VoiceState::waiting)
        {
            waitTexts.add (text);
            told.add ("waiting");
        }
    }

    std::vector<bool> loading, outcomes, current, kept, missingNews;
    int readsAgain = 0;
    juce::StringArray outcomeMessages, outcomeDigests;
    juce::StringArray missingLibraries, lines, messages;
    juce::StringArray waitTexts; // what the voice said while it waited for its library to hold still
    juce::StringArray told;      // dialogs ("line <code>"), outcomes ("loaded", "failed") and waits ("waiting"), in order
};

/** One voice on a tree of its own (typed as the audio copy, so watcher calls are immediate),
    prepared at rate (0: not prepared, as before a host gives its rate). */
struct VoiceTestRig
{
    explicit VoiceTestRig (double rate = 44100.0);

    /** Sets the library path property on the calling thread (the voice's "audio thread"). */
    void setLibraryPath (const juce::String& path);

    /** Asks for a library as a session does (the path set, one silent hop processed), chosen first
        as a tile click does when byChoice. Returns at once: the loader reads it meanwhile. */
    void askFor (const juce::String& path, bool byChoice);

    /** Runs hops of input (all channels get it) through both engines until the voice plays or timeoutMs pass; pumps messages. */
    bool loadAndPlay (const juce::String& path, int timeoutMs = sonaplex::test::waitLimitMs);

    /** Runs silent hops and delivers the voice's reports until done() holds or timeoutMs pass. */
    bool runUntil (const std::function<bool()>& done, int timeoutMs = sonaplex::test::waitLimitMs);

    /** Runs hops until the voice plays, or the time runs out. */
    bool playUntilPlaying (int timeoutMs = sonaplex::test::waitLimitMs);

    /** Chooses a library as the editor's store does, and waits (without audio) for its outcome. */
    bool chooseAndWait (const juce::String& path);

    /** After a choice of the library the voice has: waits (without audio) for the loader's
        answer; whether it kept the library (nothing read). */
    bool keptOnceLookedAt();

    /** Processes one hop: input is copied to a 2-channel buffer, the output returned in it. */
    void processHop (juce::AudioBuffer<float>& hop, bool withTransients = false);

    /** Renders a mono signal hop by hop; the output's channel 0. */
    std::vector<float> render (const std::vector<float>& input, bool withTransients = false);

    juce::ValueTree root, libraryNode, controlNode;
    double rate;
    VoiceEvents events;
    std::unique_ptr<TessivDSP> voice;
    juce::AudioBuffer<float> inputCopy{2, 256};
};

/** A mono file's samples at 44100 Hz (converted with sox when needed), or nothing. */
std::vector<float> loadMono44100 (const juce::File& file);

/** Root mean square of a stretch of samples. */
double rmsOf (const std::vector<float>& samples, size_t start, size_t count);
} // namespace sonaplex::audio::test
