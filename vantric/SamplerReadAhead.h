#pragma once

#include <vantric/PreviewStream.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace vantric
{

/** The sample player's "Background m_thread": opens preview files and decodes ahead, handing streams to the audio thread without locks.

    Hand-overs, each with a single writer: load requests (audio thread to reader), the newest opened
    stream (reader to audio thread; an unclaimed older one is freed by the reader), the stream being
    played (audio thread to reader), and streams that are done with (audio thread to reader, which frees
    them). The audio thread therefore never opens, decodes, allocates or frees. */
class SamplerReadAhead : private juce::TimeSliceClient
{
public:
    /** Registers the basic formats and starts the thread; ringSamples is the read-ahead per channel. */
    explicit SamplerReadAhead (int ringSamples);

    /** Stops the thread and frees every stream. */
    ~SamplerReadAhead() override;

    SamplerReadAhead (const SamplerReadAhead&) = delete;
    SamplerReadAhead& operator= (const SamplerReadAhead&) = delete;

    /** Queues a file to open; false when the queue of four requests is full. One calling thread at a time; audio-thread safe. */
    bool requestLoad (const juce::String& path, juce::uint32 requestId) noexcept;

    /** Returns the newest opened stream, now owned by the caller, or nullptr. Audio thread. */
    PreviewStream* takeOpened() noexcept;

    /** Returns the number of the latest request the reader has finished, opened or not. */
    juce::uint32 getFinishedRequest() const noexcept { return finishedRequest.load (std::memory_order_acquire); }

    /** Returns the number of the latest request whose file could not be opened. */
    juce::uint32 getFailedRequest() const noexcept { return failedRequest.load (std::memory_order_acquire); }

    /** Tells the reader which stream to keep filled (nullptr for none). Audio thread. */
    void setPlaying (PreviewStream* stream) noexcept { playing.store (stream); }

    /** Returns whether release() has room. Audio thread. */
    bool canRelease() const noexcept;

    /** Gives a stream back to be freed on the reader; false (keeping it with the caller) when there is no room. Audio thread. */
    bool release (PreviewStream* stream) noexcept;

    /** Returns the thread (named "Background m_thread"). */
    juce::TimeSliceThread& getThread() noexcept { return thread; }

    /** Opens a file to play: the reader for it, or null when it cannot be read. */
    using FileOpener = std::function<std::unique_ptr<juce::AudioFormatReader> (const juce::File&)>;

    /** Opens files with opener instead of by their extensions (the owner's rule for its sound
        files), on the reader's thread. Before the first requestLoad, which hands it over. */
    void setFileOpener (FileOpener opener) { fileOpener = std::move (opener); }

private:
    int useTimeSlice() override;
    void freeReleased();
    void openRequested();

    struct Request
    {
        juce::String path;
        juce::uint32 id = 0;
    };

    static constexpr int numRequestSlots = 4;
    static constexpr int numReleaseSlots = 16;

    int ringSamples;
    juce::AudioFormatManager formatManager;
    FileOpener fileOpener;
    juce::TimeSliceThread thread{"Background m_thread"};

    std::array<Request, numRequestSlots> requests;
    std::atomic<int> requestWrite{0}, requestRead{0};

    std::atomic<PreviewStream*> opened{nullptr};
    std::atomic<juce::uint32> finishedRequest{0};
    std::atomic<juce::uint32> failedRequest{0};
    std::atomic<PreviewStream*> playing{nullptr};

    std::array<PreviewStream*, numReleaseSlots> released{};
    std::atomic<int> releaseWrite{0}, releaseRead{0};
};

} // namespace vantric
