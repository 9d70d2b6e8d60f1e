#include <vantric/SamplerReadAhead.h>

#include <sys/stat.h>

namespace vantric
{

namespace
{
    // A FIFO or a device named like a sound could block open() for ever; only regular files are read.
    bool isRegularFile (const juce::String& path)
    {
        struct stat info;
        return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }
} // namespace

SamplerReadAhead::SamplerReadAhead (int newRingSamples)
    : ringSamples (newRingSamples)
{
    formatManager.registerBasicFormats();
    thread.addTimeSliceClient (this);
    thread.startThread();
}

SamplerReadAhead::~SamplerReadAhead()
{
    thread.removeTimeSliceClient (this);
    // Waited for, never killed: the thread only ever opens regular files, so it ends promptly.
    thread.signalThreadShouldExit();
    thread.notify();
    thread.waitForThreadToExit (-1);

    freeReleased();
    delete opened.exchange (nullptr);
}

bool SamplerReadAhead::requestLoad (const juce::String& path, juce::uint32 requestId) noexcept
{
    const int write = requestWrite.load (std::memory_order_relaxed);
    const int next = (write + 1) % numRequestSlots;

    if (next == requestRead.load (std::memory_order_acquire))
        return false;

    // The slot's string is empty (the reader clears it), so this only shares the caller's text.
    requests[static_cast<size_t> (write)].path = path;
    requests[static_cast<size_t> (write)].id = requestId;
    requestWrite.store (next, std::memory_order_release);
    return true;
}

PreviewStream* SamplerReadAhead::takeOpened() noexcept
{
    return opened.exchange (nullptr, std::memory_order_acq_rel);
}

bool SamplerReadAhead::canRelease() const noexcept
{
    const int write = releaseWrite.load (std::memory_order_relaxed);
    return (write + 1) % numReleaseSlots != releaseRead.load (std::memory_order_acquire);
}

bool SamplerReadAhead::release (PreviewStream* stream) noexcept
{
    if (stream == nullptr)
        return true;

    if (!canRelease())
        return false;

    const int write = releaseWrite.load (std::memory_order_relaxed);
    released[static_cast<size_t> (write)] = stream;
    releaseWrite.store ((write + 1) % numReleaseSlots, std::memory_order_release);
    return true;
}

void SamplerReadAhead::freeReleased()
{
    for (;;)
    {
        const int read = releaseRead.load (std::memory_order_relaxed);
        if (read == releaseWrite.load (std::memory_order_acquire))
            return;

        std::unique_ptr<PreviewStream> done (released[static_cast<size_t> (read)]);
        released[static_cast<size_t> (read)] = nullptr;
        releaseRead.store ((read + 1) % numReleaseSlots, std::memory_order_release);
    }
}

void SamplerReadAhead::openRequested()
{
    const int read = requestRead.load (std::memory_order_relaxed);
    if (read == requestWrite.load (std::memory_order_acquire))
        return;

    auto& request = requests[static_cast<size_t> (read)];
    const juce::String path = request.path;
    const auto id = request.id;
    request.path = {};
    requestRead.store ((read + 1) % numRequestSlots, std::memory_order_release);

    std::unique_ptr<juce::AudioFormatReader> reader;

    // juce::File only accepts absolute paths; anything else is simply not a file we can open.
    if (juce::File::isAbsolutePath (path) && isRegularFile (path))
        reader = fileOpener ? fileOpener (juce::File (path)) : std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (juce::File (path)));

    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
    {
        failedRequest.store (id, std::memory_order_release);
        finishedRequest.store (id, std::memory_order_release);
        return;
    }

    auto stream = std::make_unique<PreviewStream> (std::move (reader), ringSamples, id, path);

    // An older stream nobody claimed was never played: it is ours to free.
    std::unique_ptr<PreviewStream> unclaimed (opened.exchange (stream.release(), std::memory_order_acq_rel));
    finishedRequest.store (id, std::memory_order_release);
}

int SamplerReadAhead::useTimeSlice()
{
    freeReleased();
    openRequested();

    auto* stream = playing.load();
    if (stream == nullptr)
        return 10;

    // While a preview is loaded, answer its jumps within a couple of milliseconds.
    return stream->fill() ? 0 : 2;
}

} // namespace vantric
