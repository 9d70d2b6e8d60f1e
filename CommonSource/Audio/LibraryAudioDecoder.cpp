#include "LibraryAudioDecoder.h"

#include "FileHashCheck.h"
#include "LibraryFileChecks.h"
#include "PlainWavReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sonaplex::audio
{
namespace
{
    constexpr int readChunkSamples = 1 << 16;

    void registerFormats (juce::AudioFormatManager& formats)
    {
        formats.registerFormat (new juce::WavAudioFormat(), true);
        formats.registerFormat (new juce::AiffAudioFormat(), false);
        formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
    }

    // Only regular files are opened; an uncompressed file counts no more frames than its bytes hold.
    std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file, juce::int64& frames)
    {
        const auto bytes = LibraryFileChecks::regularFileSize (file);
        if (bytes < 0)
            return nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader != nullptr)
            frames = LibraryFileChecks::framesPresent (*reader, bytes);
        return reader;
    }

    // What weighing found of each file: its length and rate, and the layout of a plain WAV file.
    struct Weights
    {
        std::map<int, int> lengths;
        std::map<int, double> rates;
        std::map<int, PlainWavReader::Layout> plainLayouts;
        int64_t totalBytes = 0;
        bool allOpened = true, stopped = false;
    };

    // A file at a time (a library may hold more files than a process may keep open). A plain WAV
    // file is weighed by its header alone; the others by JUCE's reader.
    Weights weigh (const std::map<int, juce::String>& files, const std::function<bool()>& stop, const LibraryAudioDecoder::Problems& problems)
    {
        juce::AudioFormatManager formats;
        registerFormats (formats);
        Weights weights;
        for (const auto& [id, path] : files)
        {
            if (stop())
            {
                weights.stopped = true;
                return weights;
            }
            if (path == "silence")
                continue;
            const juce::File file (path);
            juce::int64 frames = 0;
            double rate = 0.0;
            std::optional<PlainWavReader::Layout> plain;
            if (PlainWavReader::hasWavName (file))
                if (const auto head = LibraryFileChecks::readHead (file, PlainWavReader::headerBytes); head.has_value())
                    plain = PlainWavReader::parse (head->bytes.data(), head->bytes.size(), head->fileBytes);
            if (plain.has_value())
            {
                frames = plain->frames;
                rate = plain->sampleRate;
                weights.plainLayouts[id] = *plain;
            }
            else if (const auto reader = openReader (formats, file, frames); reader != nullptr)
            {
                rate = reader->sampleRate;
            }
            else
            {
                frames = -1;
            }
            if (frames < 0 || frames > std::numeric_limits<int>::max())
            {
                if (problems.fileFailed)
                    problems.fileFailed();
                weights.allOpened = false;
                continue;
            }
            weights.lengths[id] = static_cast<int> (frames);
            weights.rates[id] = rate;
            weights.totalBytes += frames * static_cast<int64_t> (sizeof (float));
        }
        return weights;
    }

    // One sound to decode into its place in the copy.
    struct Job
    {
        int id = 0;
        juce::String path;
        juce::AudioBuffer<float>* buffer = nullptr;
        std::optional<PlainWavReader::Layout> plain;
        bool failed = false;
    };

    // Decodes the jobs handed out one by one; true unless stopped.
    class SideBySide
    {
    public:
        SideBySide (std::vector<Job>& jobsToDo, const std::function<bool()>& stopCheck, FileHashCheck::ReadPromise* digestPromise)
            : jobs (jobsToDo)
            , stop (stopCheck)
            , promise (digestPromise)
        {
        }

        // Runs the helpers and this thread until every job is done or a stop; rethrows a helper's failure.
        bool run()
        {
            const auto helpers = static_cast<int> (std::min<size_t> (jobs.size(), static_cast<size_t> (juce::jlimit (1, 4, juce::SystemStats::getNumCpus() / 2)))) - 1;
            std::vector<std::thread> threads;
            try
            {
                for (int t = 0; t < helpers; ++t)
                    threads.emplace_back ([this]
                                          { work(); });
            }
            catch (...)
            {
                // Without helpers the loader decodes alone.
            }
            work();
            for (auto& thread : threads)
                thread.join();
            if (failure != nullptr)
                std::rethrow_exception (failure);
            return !stopped.load() && !stop();
        }

    private:
        void work()
        {
            try
            {
                juce::AudioFormatManager formats;
                registerFormats (formats);
                for (auto index = nextJob.fetch_add (1); index < jobs.size() && !stopped.load(); index = nextJob.fetch_add (1))
                    decodeOne (formats, jobs[index]);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> held (failureLock);
                failure = std::current_exception();
                stopped = true;
            }
        }

        void decodeOne (juce::AudioFormatManager& formats, Job& job)
        {
            const juce::File file (job.path);
            auto* samples = job.buffer->getWritePointer (0);
            const auto capacity = job.buffer->getNumSamples();
            SoundStore::prepareForWriting (samples, capacity);
            if (job.plain.has_value())
            {
                // One read gives the digest and the samples; the header is read again from it,
                // and a file no longer the one weighed goes to JUCE as below.
                PlainWavReader::ChunkDecoder decoder (samples, capacity);
                const auto whole = FileHashCheck::readRemembering (
                    file,
                    stop,
                    [&decoder] (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)
                    { decoder.take (bytes, count, offset, fileBytes); },
                    promise);
                if (stop())
                {
                    stopped = true;
                    return;
                }
                if (whole && decoder.getLayout().has_value() && *decoder.getLayout() == *job.plain)
                {
                    decoder.finish();
                    return;
                }
                if (!whole)
                {
                    job.failed = true;
                    return;
                }
                std::fill (samples, samples + capacity, 0.0f);
            }
            else if (promise != nullptr)
            {
                // Read with JUCE below; its digest is still made here, as promised.
                FileHashCheck::readRemembering (file, stop, {}, promise);
            }
            const auto bytes = LibraryFileChecks::regularFileSize (file);
            std::unique_ptr<juce::AudioFormatReader> reader (bytes < 0 ? nullptr : formats.createReaderFor (file));
            if (reader == nullptr)
            {
                job.failed = true;
                return;
            }
            // A file that changed since it was weighed is read no further than it was weighed.
            const auto count = static_cast<int> (std::min<juce::int64> (LibraryFileChecks::framesPresent (*reader, bytes), capacity));
            // Chunked, so a newer request or shutdown never waits for a long file.
            for (int start = 0; start < count; start += readChunkSamples)
            {
                if (stop())
                {
                    stopped = true;
                    return;
                }
                reader->read (job.buffer, start, std::min (readChunkSamples, count - start), start, true, false);
            }
        }

        std::vector<Job>& jobs;
        const std::function<bool()>& stop;
        FileHashCheck::ReadPromise* promise;
        std::atomic<size_t> nextJob{0};
        std::atomic<bool> stopped{false};
        std::mutex failureLock;
        std::exception_ptr failure;
    };
} // namespace

namespace
{
    std::atomic<int> decodesBegun{0};
} // namespace

int LibraryAudioDecoder::getNumDecodesBegun() noexcept
{
    return decodesBegun.load (std::memory_order_relaxed);
}

LibraryAudioDecoder::Result LibraryAudioDecoder::decode (DecodedLibrary& copy, const std::map<int, juce::String>& files, DecodedAudioBudget& budget, const std::function<bool()>& stop, const Problems& problems, bool promiseDigests)
{
    decodesBegun.fetch_add (1, std::memory_order_relaxed);
    // Each file is read once: its digest is made from the same bytes the decoder takes, and a
    // file check running meanwhile waits for that digest rather than read the file again.
    std::unique_ptr<FileHashCheck::ReadPromise> promise;
    if (promiseDigests)
    {
        juce::StringArray paths;
        for (const auto& [id, file] : files)
            if (file != "silence")
                paths.add (file);
        promise = std::make_unique<FileHashCheck::ReadPromise> (paths);
    }

    // The whole library is weighed first; only what fits the budget is then decoded.
    const auto weights = weigh (files, stop, problems);
    if (weights.stopped)
        return Result::stopped;
    if (!budget.tryReserve (weights.totalBytes))
    {
        if (problems.tooLarge)
            problems.tooLarge (weights.totalBytes);
        return Result::tooLarge;
    }
    copy.bytes = weights.totalBytes;
    copy.files = files;
    // Each decoding thread puts the pages of the sounds it writes in place itself: the first
    // touch of fresh memory is much of a first load, and it goes faster side by side.
    if (!copy.sounds.reserve (weights.totalBytes / static_cast<int64_t> (sizeof (float)), SoundStore::Pages::byWriters))
        throw std::bad_alloc();

    // Every sound gets its place first; then the files are decoded side by side, a few at a time.
    std::vector<Job> jobs;
    for (const auto& [id, length] : weights.lengths)
    {
        const auto plain = weights.plainLayouts.find (id);
        jobs.push_back ({id, files.at (id), &copy.sounds.add (length, id, weights.rates.at (id)), plain != weights.plainLayouts.end() ? std::optional<PlainWavReader::Layout> (plain->second) : std::nullopt, false});
    }
    if (!SideBySide (jobs, stop, promise.get()).run())
        return Result::stopped;

    bool allLoaded = weights.allOpened;
    for (const auto& job : jobs)
    {
        if (job.failed)
        {
            if (problems.fileFailed)
                problems.fileFailed();
            allLoaded = false;
        }
    }
    return allLoaded ? Result::loaded : Result::someFilesFailed;
}
} // namespace sonaplex::audio
