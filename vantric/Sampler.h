#pragma once

#include <vantric/AudioSampleFifo.h>
#include <vantric/PreviewStream.h>
#include <vantric/SamplerReadAhead.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace vantric
{

/** Plays one sound file once between a start and an end fraction at a variable rate, with linear interpolation.

    Every member runs on the audio thread and never waits: files are opened and decoded ahead on the
    "Background m_thread"; until a requested file or the data after a jump is there, blocks come out
    silent without using up any of the span. */
class Sampler
{
public:
    /** What the latest load request came to. */
    enum class LoadState
    {
        empty,
        loading,
        loaded,
        failed
    };

    /** The highest playback rate; faster rates play at this one. */
    static constexpr float maximumRate = 4.0f;

    /** The largest slice rendered at once; longer blocks are rendered in equal slices of at most this size. */
    static constexpr int maxRenderBlock = 1024;

    /** Builds a silent player and starts its read-ahead thread; the two numbers are kept for the caller. */
    Sampler (int firstOption = 1, int secondOption = 1);

    /** Stops the read-ahead thread and frees every stream. Not on the audio thread. */
    virtual ~Sampler();

    Sampler (const Sampler&) = delete;
    Sampler& operator= (const Sampler&) = delete;

    /** Asks for the file to be opened off the audio thread; returns 0 when queued, 1 when it cannot be (empty path,
        four requests pending). An unreadable file leaves the previous one in place (see getLoadState). Audio thread. */
    virtual int loadFile (const juce::String& path, bool noReadAhead) noexcept;

    /** 0 plays from the start fraction, 1 stops; both jump to the start fraction and empty the FIFOs. Audio thread. */
    virtual void restart (int mode) noexcept;

    /** Sets the start fraction (0..1 of the file) and jumps there; a preview still inside the span restarts. Audio thread. */
    virtual void setStartFraction (float fraction) noexcept;

    /** Sets the end fraction (0..1 of the file). Audio thread. */
    virtual void setEndFraction (float fraction) noexcept;

    /** Sets the host rate and expected block size. Audio thread. */
    void prepareToPlay (int newBlockSize, double sampleRate) noexcept;

    /** Drops the file (and any pending request); the player becomes silent. Audio thread. */
    void unloadFile() noexcept;

    /** Renders numSamples into the first numChannels outputs; rateSource[0][0] is the base rate. Audio thread. */
    void getNextAudioBlock (float** outputs, int, int, int numSamples, int numChannels, float*** rateSource) noexcept;

    /** Sets the rate mode: 0 from the rate source, 1 from the rate envelope, other values rate 1. Audio thread. */
    void setRateMode (int mode) noexcept { rateMode = mode; }

    /** Sets the random rate variation, a share of the base rate drawn at each restart(0). Audio thread. */
    void setRateVariation (float variation) noexcept { rateVariation = variation; }

    /** Sets the five breakpoints (x rising from 0 to 1) of the rate envelope. Audio thread. */
    void setRateEnvelope (const std::array<float, 5>& xs, const std::array<float, 5>& ys) noexcept;

    /** Sets the five breakpoints of the gain envelope and switches it on or off. Audio thread. */
    void setGainEnvelope (const std::array<float, 5>& xs, const std::array<float, 5>& ys, bool isOn) noexcept;

    /** Returns what the latest load request came to. Audio thread. */
    LoadState getLoadState() noexcept;

    /** Returns whether the last block was silent because a file or read-ahead data was not there yet. */
    bool isWaitingForData() const noexcept { return waitingForData; }

    /** Returns the share of the span played, 0 to span. */
    float getProgress() const noexcept { return static_cast<float> (progress); }

    /** Returns |end - start|. */
    float getSpan() const noexcept { return span; }

    /** Returns the random rate offset drawn at the last restart(0). */
    float getRandomRateOffset() const noexcept { return randomRateOffset; }

    /** Returns the read-ahead thread. */
    juce::TimeSliceThread& getReadAheadThread() noexcept { return readAhead->getThread(); }

    /** Opens the files to play with opener instead of by their extensions (SamplerReadAhead::
        setFileOpener). Before the first loadFile; not on the audio thread. */
    void setFileOpener (SamplerReadAhead::FileOpener opener) { readAhead->setFileOpener (std::move (opener)); }

private:
    void takeOpenedStream() noexcept;
    void seekTo (float fraction) noexcept;
    void updateProgressSteps() noexcept;
    bool renderSlice (float** outputs, int offset, int n, int numChannels, float*** rateSource) noexcept;
    void fetch (int count) noexcept;
    float interpolate (float position, int channel) noexcept;
    float envelopeAt (const std::array<float, 5>& xs, const std::array<float, 5>& ys, float x) const noexcept;
    static void clearOutputs (float** outputs, int offset, int n, int numChannels) noexcept;

    int blockSize = 0;
    int rateMode = 0;
    int firstOption, secondOption;
    float lengthInSamples = 0.0f;
    // Progress is summed over many blocks: double keeps the end point exact to the sample.
    double progressPerBlock = 0.0;
    double progressPerSample = 0.0;
    double progress = 1.0;
    float startFraction = -1.0f;
    float endFraction = -1.0f;
    float currentRate = 1.0f;
    float randomRateOffset = 0.0f;
    float gain = 0.0f;
    std::array<float, 2> previousSample{}, nextSample{};
    std::array<int, 2> lastIndex{};
    bool useGainEnvelope = false;

    PreviewStream* current = nullptr;
    juce::AudioBuffer<float> transportBuffer{2, 2048};
    juce::AudioBuffer<float> chunkBuffer{2, 8192};
    std::array<std::unique_ptr<AudioSampleFifo>, 2> fifos;
    int readAheadSamples = 50000;
    std::unique_ptr<SamplerReadAhead> readAhead;

    int preparedBlockSize = 0;
    int samplesNeeded = 0;
    int fileChannels = 0;
    float hostRate = 0.0f;
    float fileRate = 0.0f;
    float rateVariation = 0.0f;
    float minimumRate = 0.1f;
    float lastBaseRate = 0.0f;
    float span = 0.0f;
    float readPosition = 0.0f;
    bool endReached = false;
    int validSamples = 0;
    static constexpr int breakpointCount = 5;
    std::array<float, breakpointCount> rateXs{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, rateYs{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, breakpointCount> gainXs{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}, gainYs{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    bool noReadAhead = false;

    juce::Random random;
    juce::uint32 lastRequest = 0;
    juce::uint32 discardedUpTo = 0;
    bool awaitingFile = false;
    bool waitingForData = false;
};

} // namespace vantric
