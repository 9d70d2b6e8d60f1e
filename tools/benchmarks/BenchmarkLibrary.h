#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace sonaplex::bench
{
/** Runs a program with an argument list; true when it ended with exit code 0 within a minute. */
bool runTool (const juce::StringArray& arguments, juce::String& output);

/** The data home ($XDG_DATA_HOME points at it) for a benchmark's library: a temporary folder
    removed with everything in it, or, when $SONAPLEX_BENCH_DATA_HOME names a folder, that folder,
    kept so the next run reuses the library built there. */
struct TemporaryDataHome
{
    /** Creates the folder under the system's temporary folder, named after prefix. */
    explicit TemporaryDataHome (const juce::String& prefix);
    ~TemporaryDataHome();

    /** Whether the folder is kept from run to run. */
    bool isKept() const noexcept { return kept; }

    const bool kept;
    const juce::File folder;
};

/** Writes a synthetic 48 kHz library into libraryFolder: numSounds pink-noise sounds made by sox,
    a frame every hop, every tenth frame with a transient. Returns an error text, empty on success. */
juce::String makeSyntheticLibrary (const juce::File& workFolder, const juce::File& libraryFolder, int numSounds, int framesPerSound, int hopSize);

/** Every sonic-pi sample as a 48 kHz stereo WAV in mediaFolder, forwards and reversed (a little over
    ten minutes of real recordings), and with slowCopies also played at three quarters of its speed.
    Returns the files written and adds up their length in seconds. */
juce::StringArray makeSonicPiMedia (const juce::File& mediaFolder, double& seconds, bool slowCopies = false);

/** The sonic-pi drum loops and hits (kicks, snares, kit pieces, hand drums, percussion) as stereo
    WAVs at their own rate (44.1 kHz) in mediaFolder, as they are and at three quarters of their
    speed: attacks in nearly every frame of the library. Returns the files written and adds up
    their length in seconds. */
juce::StringArray makeSonicPiDrumMedia (const juce::File& mediaFolder, double& seconds);

/** Builds a library named name under librariesRoot from mediaFolder at rate with the analysis
    engine itself. Returns an error text, empty on success. */
juce::String buildRealLibrary (const juce::File& mediaFolder, const juce::String& name, const juce::File& librariesRoot, int rate);

/** The same at each of rates. */
juce::String buildRealLibrary (const juce::File& mediaFolder, const juce::String& name, const juce::File& librariesRoot, const std::vector<int>& rates);

/** Runs queued messages until condition holds or timeoutMs pass; the result is the condition's last value. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

/** Runs only the messages already waiting, at most most of them, so a store's and an engine's timers keep up. */
void pumpPending (int most = 64);

/** The amen loop at 48 kHz, mono, normalised to -1 dBFS so its hits pass the default onset
    threshold, cut to whole blocks of blockSize so it loops without a seam inside a block.
    Returns an error text, empty on success. */
juce::String makeAmenLoop (const juce::File& workFolder, int blockSize, std::vector<float>& samples);
} // namespace sonaplex::bench
