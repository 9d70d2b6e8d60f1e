#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vantric
{
/** Makes the overview of one sound (a juce::AudioThumbnail of its peaks) from a streamed read on
    a juce::TimeSliceThread: a block at a time, keeping nothing of the sound but its peaks, a few
    MB whatever its length. Built and taken on the message thread; read on the time-slice thread,
    where cancel() stops it at the next block. */
class WaveformOverviewBuilder : public juce::TimeSliceClient
{
public:
    /** Called on the reading thread after each block read. */
    using BlockObserver = std::function<void (WaveformOverviewBuilder&)>;

    /** Will read the whole sound of reader into an overview on formats and cache; onStopped is
        called on the reading thread when the read ends, complete or cancelled. */
    WaveformOverviewBuilder (std::unique_ptr<juce::AudioFormatReader> reader,
                             juce::AudioFormatManager& formats,
                             juce::AudioThumbnailCache& cache,
                             std::function<void()> onStopped);
    ~WaveformOverviewBuilder() override;

    /** Stops the read at the next block; any thread. */
    void cancel();
    /** Whether cancel() was called. */
    bool isCancelled() const noexcept { return cancelled.load(); }
    /** Waits until cancel() is called or timeoutMs pass; true when cancelled. Any thread. */
    bool waitUntilCancelled (int timeoutMs);
    /** Whether every block has been read. */
    bool isFinished() const noexcept { return finished.load(); }
    /** Frames read so far. */
    juce::int64 getFramesRead() const noexcept { return framesRead.load(); }
    /** Frames in the sound. */
    juce::int64 getLengthInFrames() const noexcept { return lengthInFrames; }
    /** Channels of the sound. */
    int getNumChannels() const noexcept { return numChannels; }

    /** The complete overview, once; null until isFinished(). Message thread; the reading thread
        no longer touches the overview once the read has finished. */
    std::unique_ptr<juce::AudioThumbnail> takeOverview();

    /** Set before the builder is given to its thread (tests hold the read there). */
    void setBlockObserver (BlockObserver observer) { blockObserver = std::move (observer); }

    /** Source frames per overview point: 32, doubled until all the channels together hold at
        most 2^21 points (4 MB). */
    static int samplesPerPointFor (juce::int64 frames, int channels);

    /** Reads the whole sound in one slice, checking for cancel() between blocks: a time-slice
        thread with one client pauses a millisecond after every slice. Returns -1 (done). */
    int useTimeSlice() override;

private:
    void read();

    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::int64 lengthInFrames;
    const int numChannels;
    const double sampleRate;
    const int blockFrames;
    std::unique_ptr<juce::AudioThumbnail> overview;
    std::function<void()> onStopped;
    BlockObserver blockObserver;
    juce::WaitableEvent cancelledEvent{true};
    std::atomic<bool> cancelled{false}, finished{false}, stopped{false};
    std::atomic<juce::int64> framesRead{0};

    JUCE_DECLARE_NON_COPYABLE (WaveformOverviewBuilder)
};
} // namespace vantric
