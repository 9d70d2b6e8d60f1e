#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vantric
{

/** One opened preview file, decoded at the host rate by the read-ahead thread into a stereo ring that the audio thread reads.

    The read-ahead thread is the only producer (fill), the audio thread the only consumer (requestSeek,
    getNumReady, read); neither ever waits for the other. A seek is a numbered request: the consumer
    ignores the ring until the producer has acknowledged that number, then skips to the first sample
    written for it, so data from before the seek is never played. */
class PreviewStream
{
public:
    /** Takes the reader; the ring holds readAheadSamples samples per channel. Built on the read-ahead thread (allocates). */
    PreviewStream (std::unique_ptr<juce::AudioFormatReader> reader, int readAheadSamples, juce::uint32 requestId, const juce::String& path);

    /** Frees the decoder. Never on the audio thread. */
    ~PreviewStream();

    PreviewStream (const PreviewStream&) = delete;
    PreviewStream& operator= (const PreviewStream&) = delete;

    /** Returns the file's channel count. */
    int getNumChannels() const noexcept { return numChannels; }
    /** Returns the file's sample rate. */
    double getFileRate() const noexcept { return fileRate; }
    /** Returns the file's length in file samples. */
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    /** Returns the number of the load request that opened it. */
    juce::uint32 getRequestId() const noexcept { return requestId; }
    /** Returns the file's path. */
    const juce::String& getPath() const noexcept { return path; }

    /** Asks for output from hostPosition (host samples) at hostRate; earlier data is dropped. Audio thread. */
    void requestSeek (juce::int64 hostPosition, double hostRate) noexcept;

    /** Returns how many samples of the latest seek are ready; 0 until the producer has answered it. Audio thread. */
    int getNumReady() noexcept;

    /** The most samples per channel the ring can hold ready at once. */
    int getCapacity() const noexcept { return ringSize - 1; }

    /** Copies up to n ready samples per channel and returns how many. Audio thread. */
    int read (float* left, float* right, int n) noexcept;

    /** Answers a pending seek and decodes until the ring is full; returns whether it did anything. Read-ahead thread. */
    bool fill();

private:
    int getRoom() const noexcept;
    void applySeek (juce::int64 hostPosition, double hostRate);

    static constexpr int decodeBlockSize = 2048;

    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    juce::AudioSource* transport = nullptr;
    int numChannels;
    double fileRate;
    juce::int64 lengthInSamples;
    juce::uint32 requestId;
    juce::String path;

    int ringSize;
    std::vector<float> ringLeft, ringRight;
    std::atomic<int> readPosition{0};
    std::atomic<int> writePosition{0};

    std::atomic<juce::uint32> requestedSeek{0};
    std::atomic<juce::int64> requestedPosition{0};
    std::atomic<double> requestedRate{0.0};
    std::atomic<juce::uint32> answeredSeek{0};
    std::atomic<int> seekStartPosition{0};
    bool isAligned = false;

    juce::uint32 producedSeek = 0;
    double preparedRate = 0.0;
    juce::AudioBuffer<float> decodeBuffer{2, decodeBlockSize};
};

} // namespace vantric
