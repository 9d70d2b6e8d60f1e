#include "SoundFileReading.h"

#include <platform/DiskLook.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <cmath>
#include <filesystem>
#include <limits>

namespace vantric
{
namespace
{
    // JUCE pads sound data that stops before the header says with silence, and a forged header
    // would have us size buffers of gigabytes: the file must hold what it claims. Uncompressed
    // data is measured against the file past the smallest header of its format; compressed data
    // against the most any frame of the file could unpack to.
    bool holdsWhatItClaims (const juce::AudioFormatReader& reader, const juce::String& extension, juce::int64 fileSize)
    {
        const auto frames = reader.lengthInSamples;

        if (extension == ".wav" || extension == ".aif" || extension == ".aiff")
        {
            const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) ((reader.bitsPerSample + 7) / 8);
            const juce::int64 smallestHeader = extension == ".wav" ? 44 : 54;
            return bytesPerFrame > 0 && frames <= (fileSize - smallestHeader) / bytesPerFrame;
        }

        return frames <= fileSize * 4096 + (1 << 20);
    }

    bool isRegularFile (const juce::File& file)
    {
        // A pipe or device would block the reader in open(): only regular files are read.
        std::error_code error;
        return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
    }
} // namespace

SoundFileOpening openSoundFile (const juce::File& file)
{
    SoundFileOpening result;

    if (!isRegularFile (file))
    {
        result.problem = "it is not a readable file";
        return result;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader;

    // The readers take small bites (a few kilobytes for WAV); a buffer in front of the file
    // halves the time a long sound takes to read. 64 KB reads as fast as more, and the header,
    // read on the message thread, costs one fill of it.
    if (auto* format = formats.findFormatForFileExtension (file.getFileExtension()))
        if (auto stream = file.createInputStream())
            reader.reset (format->createReaderFor (new juce::BufferedInputStream (stream.release(), 1 << 16, true), true));

    if (reader == nullptr)
    {
        result.problem = "it is not a sound file that can be read";
        return result;
    }

    if (reader->numChannels < 1 || reader->numChannels > 0xffffu)
        result.problem = "its header declares no channels";
    else if (!std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0)
        result.problem = "its header declares no sample rate";
    else if (reader->lengthInSamples <= 0)
        result.problem = "it holds no sound";
    else if (reader->lengthInSamples > std::numeric_limits<int>::max())
        result.problem = "it is too long to show";
    else if (!holdsWhatItClaims (*reader, file.getFileExtension().toLowerCase(), file.getSize()))
        result.problem = "it is shorter than its header says";
    else
        result.reader = std::move (reader);

    return result;
}

void reportRefusedSoundFile (const juce::File& file, const juce::String& problem)
{
    vesk::reportError (0, juce::String (__LINE__), "vantric/ui/SoundFileReading", "The sound file " + file.getFileName() + " was not read: " + problem + ".");
}
std::optional<SoundFileOpening> openSoundFileBounded (const juce::File& file, SoundFileOpener opener, std::function<void (SoundFileOpening)> late)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Shared by the waiting message thread, the look and its answer.
    struct Open
    {
        std::mutex lock;
        std::condition_variable came;
        bool hasCome = false;
        bool isTaken = false;
        SoundFileOpening opening;
    };

    // Opens out on the disk: once one has not answered in time, the next do not wait at all.
    static std::atomic<int> numOut{0};

    const auto mayWait = numOut.load() == 0;
    ++numOut;
    auto open = std::make_shared<Open>();

    sonaplex::platform::DiskLook::post ([open, file, opener = std::move (opener), late = std::move (late)]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            auto opening = opener != nullptr ? opener (file) : openSoundFile (file);
                                            --numOut;
                                            {
                                                const std::lock_guard<std::mutex> guard (open->lock);
                                                open->opening = std::move (opening);
                                                open->hasCome = true;
                                            }
                                            open->came.notify_all();

                                            return [open, late]
                                            {
                                                SoundFileOpening opening;
                                                {
                                                    const std::lock_guard<std::mutex> guard (open->lock);

                                                    if (std::exchange (open->isTaken, true))
                                                        return;

                                                    opening = std::move (open->opening);
                                                }

                                                if (late != nullptr)
                                                    late (std::move (opening));
                                            }; });

    std::unique_lock<std::mutex> guard (open->lock);

    if (mayWait)
        open->came.wait_for (guard, std::chrono::milliseconds (soundFileWaitMs), [&open]
                             { return open->hasCome; });

    // Given up on, it is the answer's to hand on.
    open->isTaken = open->hasCome;

    if (!open->hasCome)
        return std::nullopt;

    return std::move (open->opening);
}
} // namespace vantric
