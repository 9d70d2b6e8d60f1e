#include "LibraryAudioDecoder.h"

#include "FileHashCheck.h"
#include "PlainWavReader.h"
#include "RegularFiles.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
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

    // What weighing found of each file: its length and rate, and the layout of a plain WAV file.
    struct Weights
    {
        std::map<int, int> lengths;
        std::map<int, double> rates;
        int64_t totalBytes = 0;
        bool allOpened = true, stopped = false;
    };

    // A file at a time (a library may hold more files than a process may keep open). A plain WAV
    // file is weighed by its header alone; the others by the reader the rule opens.
    Weights weigh (const std::map<int, juce::String>& files, const std::function<bool()>& stop, const LibraryAudioDecoder::Problems& problems)
    {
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
            if (const auto head = RegularFiles::readHead (file, PlainWavReader::headerBytes); head.has_value())
                plain = PlainWavReader::parse (head->bytes.data(), head->bytes.size(), head->fileBytes);
            juce::String whyNot;
            if (plain.has_value())
            {
                frames = plain->frames;
                rate = plain->sampleRate;
            }
            else if (const auto opened = corpusmaker::LibrarySoundFile::open (file); opened.isOpen())
            {
                frames = opened.reader->lengthInSamples;
                rate = opened.reader->sampleRate;
            }
            else
            {
                frames = -1;
                whyNot = opened.whyNot;
            }
            if (frames < 0 || frames > std::numeric_limits<int>::max())
            {
                if (problems.fileFailed)
                    problems.fileFailed (path, whyNot.isNotEmpty() ? whyNot : juce::String ("it is too long to play"));
                weights.allOpened = false;
                continue;
            }
            weights.lengths[id] = static_cast<int> (frames);
            weights.rates[id] = rate;
            weights.totalBytes += frames * static_cast<int64_t> (sizeof (float));
        }
        return weights;
    }

    // One sound to decode into its place in the copy: placed before decoding when it was weighed,
    // else as its length becomes known from the bytes read.
    struct Job
    {
        int id = 0;
        juce::String path;
        bool weighed = false;
        int length = 0;
        double rate = 0.0;
        int64_t offset = -1;   // where its samples are in the copy's room, once placed
        bool readOnce = false; // read once for its digest and samples together
        bool failed = false;
        juce::String whyNot; // why it could not be read, when the rule said
    };

    // Decodes the jobs handed out one by one; true unless stopped.
    class SideBySide
    {
    public:
        SideBySide (std::vector<Job>& jobsToDo, SoundStore& storeToFill, bool roomCappedByBudget, DecodedAudioBudget& budgetToUse, const std::function<bool()>& stopCheck, FileHashCheck::ReadPromise* digestPromise)
            : jobs (jobsToDo)
            , store (storeToFill)
            , cappedByBudget (roomCappedByBudget)
            , budget (budgetToUse)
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
                                          {
                                              juce::Thread::setCurrentThreadName ("Sound Decoder");
                                              work(); });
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

        /** Puts a weighed job in place before the decoding begins; false when it does not fit. */
        bool placeWeighed (Job& job) { return place (job, job.length, job.rate) != nullptr; }

        /** The bytes reserved in the budget for the samples placed so far. */
        int64_t getReservedBytes() const noexcept { return reserved.load(); }
        /** Whether a sound did not fit what the budget had left. */
        bool wentOverBudget() const noexcept { return overBudget.load(); }
        /** Whether a sound did not fit the room its file's size gave it. */
        bool ranShortOfRoom() const noexcept { return roomShort.load(); }

    private:
        void work()
        {
            try
            {
                for (auto index = nextJob.fetch_add (1); index < jobs.size() && !stopped.load(); index = nextJob.fetch_add (1))
                    decodeOne (jobs[index]);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> held (failureLock);
                failure = std::current_exception();
                stopped = true;
            }
        }

        // The room for a sound of frames samples, its bytes reserved in the budget; nullptr when
        // the sound cannot be held (the job failed, or the budget is spent: all stop).
        float* place (Job& job, juce::int64 frames, double rate)
        {
            if (frames < 0 || frames > std::numeric_limits<int>::max())
            {
                job.failed = true;
                return nullptr;
            }
            const auto bytes = frames * static_cast<int64_t> (sizeof (float));
            if (!budget.tryReserve (bytes))
                return spent();
            auto offset = nextSample.load();
            do
            {
                // The room is what the files' sizes allow, or what the budget has left.
                if (offset + frames > store.getCapacity())
                {
                    budget.release (bytes);
                    if (cappedByBudget)
                        return spent();
                    // Grown since its size was taken, or more sound than bytes (an Ogg Vorbis
                    // file named .wav): weighed first, it is placed where it fits.
                    job.failed = true;
                    roomShort = true;
                    return nullptr;
                }
            } while (!nextSample.compare_exchange_weak (offset, offset + frames));
            reserved += bytes;
            job.offset = offset;
            job.length = static_cast<int> (frames);
            job.rate = rate;
            auto* samples = store.getRoom() + offset;
            SoundStore::prepareForWriting (samples, frames);
            return samples;
        }

        float* spent()
        {
            overBudget = true;
            stopped = true;
            return nullptr;
        }

        void decodeOne (Job& job)
        {
            const juce::File file (job.path);
            if (job.readOnce)
            {
                // One read gives the header, the digest and the samples: the sound is placed as
                // its header comes, and a file that is no plain WAV is opened by the rule below.
                std::optional<PlainWavReader::ChunkDecoder> decoder;
                const auto whole = FileHashCheck::readRemembering (
                    file,
                    stop,
                    [this, &job, &decoder] (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)
                    {
                        if (!decoder.has_value() && offset == 0 && !job.failed && !stopped.load())
                            if (const auto layout = PlainWavReader::parse (bytes, count, fileBytes); layout.has_value())
                                if (auto* samples = place (job, layout->frames, layout->sampleRate))
                                    decoder.emplace (samples, layout->frames);
                        if (decoder.has_value())
                            decoder->take (bytes, count, offset, fileBytes);
                    },
                    promise);
                if (stop() || stopped.load())
                {
                    stopped = true;
                    return;
                }
                if (!whole || job.failed)
                {
                    job.failed = true;
                    return;
                }
                if (decoder.has_value())
                {
                    decoder->finish();
                    if (decoder->getLayout()->isFloat)
                        corpusmaker::LibrarySoundFile::tidy (store.getRoom() + job.offset, static_cast<size_t> (job.length));
                    return;
                }
            }
            else if (promise != nullptr)
            {
                // Read by the rule's reader below; its digest is still made here, as promised.
                FileHashCheck::readRemembering (file, stop, {}, promise);
            }
            const auto opened = RegularFiles::isRegularFile (file) ? corpusmaker::LibrarySoundFile::open (file) : corpusmaker::LibrarySoundFile::Opened{};
            if (!opened.isOpen())
            {
                job.failed = true;
                job.whyNot = opened.whyNot;
                return;
            }
            auto& reader = *opened.reader;
            // A weighed file that changed since is read no further than it was weighed.
            const auto present = reader.lengthInSamples;
            if (!job.weighed && place (job, present, reader.sampleRate) == nullptr)
                return;
            const auto count = static_cast<int> (std::min<juce::int64> (present, job.length));
            float* channels[] = {store.getRoom() + job.offset};
            juce::AudioBuffer<float> samples (channels, 1, job.length);
            // Chunked, so a newer request or shutdown never waits for a long file.
            for (int start = 0; start < count; start += readChunkSamples)
            {
                if (stop())
                {
                    stopped = true;
                    return;
                }
                const auto chunk = std::min (readChunkSamples, count - start);
                reader.read (&samples, start, chunk, start, true, false);
            }
        }

        std::vector<Job>& jobs;
        SoundStore& store;
        const bool cappedByBudget;
        DecodedAudioBudget& budget;
        const std::function<bool()>& stop;
        FileHashCheck::ReadPromise* promise;
        std::atomic<size_t> nextJob{0};
        std::atomic<int64_t> nextSample{0}, reserved{0};
        std::atomic<bool> stopped{false}, overBudget{false}, roomShort{false};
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

namespace
{
    // A file named .wav is most likely a WAV file: read once for its digest and its samples.
    bool hasWavName (const juce::String& path)
    {
        return path.endsWithIgnoreCase (".wav");
    }

    LibraryAudioDecoder::Result decodeOnce (DecodedLibrary& copy, const std::map<int, juce::String>& files, DecodedAudioBudget& budget, const std::function<bool()>& stop, const LibraryAudioDecoder::Problems& problems, FileHashCheck::ReadPromise* promise, bool weighAll, bool& roomShort)
    {
        using Result = LibraryAudioDecoder::Result;

        // A file named .wav is opened once: its length comes with its first bytes, so it is not
        // weighed before. A WAV or AIFF file holds no more first-channel samples than bytes; its room
        // is taken from that much (or what the budget has left, if less), and what it turns out not
        // to need is given back (one that holds more, an Ogg Vorbis file named .wav, has the whole
        // library weighed and read again). Files of other names are weighed first, each opened for
        // that too, and read by what they hold as well.
        std::map<int, juce::String> weighedFiles;
        std::vector<Job> jobs;
        int64_t wavBytes = 0;
        bool allOpened = true;
        for (const auto& [id, path] : files)
        {
            if (path == "silence")
                continue;
            if (weighAll || !hasWavName (path))
            {
                weighedFiles[id] = path;
                continue;
            }
            const auto size = RegularFiles::regularFileSize (juce::File (path));
            if (size < 0)
            {
                if (problems.fileFailed)
                    problems.fileFailed (path, RegularFiles::whatIsAt (path) == "nothing" ? juce::String ("it is not there") : "it is " + RegularFiles::whatIsAt (path) + ", not a sound file");
                allOpened = false;
                continue;
            }
            wavBytes += size;
            Job job{id, path};
            job.readOnce = true;
            jobs.push_back (std::move (job));
        }
        const auto weights = weigh (weighedFiles, stop, problems);
        if (weights.stopped)
            return Result::stopped;
        allOpened = allOpened && weights.allOpened;
        for (const auto& [id, length] : weights.lengths)
            jobs.push_back ({id, weighedFiles.at (id), true, length, weights.rates.at (id)});
        std::sort (jobs.begin(), jobs.end(), [] (const Job& a, const Job& b)
                   { return a.id < b.id; });

        const auto sizeSamples = wavBytes + weights.totalBytes / static_cast<int64_t> (sizeof (float));
        const auto budgetSamples = std::max<int64_t> (0, budget.getLimitBytes() - budget.getUsedBytes()) / static_cast<int64_t> (sizeof (float));
        // Each decoding thread puts the pages of the sounds it writes in place itself: the first
        // touch of fresh memory is much of a first load, and it goes faster side by side.
        if (!copy.sounds.reserve (std::min (sizeSamples, budgetSamples), SoundStore::Pages::byWriters))
            throw std::bad_alloc();

        SideBySide decoding (jobs, copy.sounds, budgetSamples < sizeSamples, budget, stop, promise);
        bool finished = false;
        try
        {
            finished = true;
            for (auto& job : jobs)
                if (job.weighed && !decoding.placeWeighed (job))
                    finished = false;
            finished = finished && decoding.run();
        }
        catch (...)
        {
            copy.bytes = decoding.getReservedBytes();
            throw;
        }
        copy.bytes = decoding.getReservedBytes();
        roomShort = decoding.ranShortOfRoom();

        if (decoding.wentOverBudget())
        {
            // Nothing stays reserved; the whole library is weighed for the text that says how large it is.
            budget.release (copy.bytes);
            copy.bytes = 0;
            copy.sounds.clear();
            const auto whole = weigh (files, stop, {});
            if (whole.stopped)
                return Result::stopped;
            if (problems.tooLarge)
                problems.tooLarge (whole.totalBytes);
            return Result::tooLarge;
        }
        if (!finished)
            return Result::stopped;
        if (roomShort && !weighAll)
            return Result::someFilesFailed; // read again, every file weighed first

        bool allLoaded = allOpened;
        for (const auto& job : jobs)
        {
            if (job.failed)
            {
                if (problems.fileFailed)
                    problems.fileFailed (job.path, job.whyNot.isNotEmpty() ? job.whyNot : juce::String ("it changed while it was read"));
                allLoaded = false;
            }
            else if (job.offset >= 0)
            {
                copy.sounds.addAt (job.offset, job.length, job.id, job.rate);
            }
        }
        copy.sounds.releaseUnusedRoom();
        return allLoaded ? Result::loaded : Result::someFilesFailed;
    }
} // namespace

LibraryAudioDecoder::Result LibraryAudioDecoder::decode (DecodedLibrary& copy, const std::map<int, juce::String>& files, DecodedAudioBudget& budget, const std::function<bool()>& stop, const Problems& problems, FileHashCheck::ReadPromise* promise)
{
    decodesBegun.fetch_add (1, std::memory_order_relaxed);
    copy.files = files;
    bool roomShort = false;
    const auto result = decodeOnce (copy, files, budget, stop, problems, promise, false, roomShort);
    if (!roomShort || result != Result::someFilesFailed)
        return result;
    budget.release (copy.bytes);
    copy.bytes = 0;
    copy.sounds.clear();
    return decodeOnce (copy, files, budget, stop, problems, promise, true, roomShort);
}
} // namespace sonaplex::audio
