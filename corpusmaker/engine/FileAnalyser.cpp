#include "FileAnalyser.h"

#include "AudioFileLoader.h"
#include "LibraryLayout.h"
#include "RowText.h"
#include <corpusmaker/soundfiles/RegularFileInputStream.h>

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace corpusmaker
{
namespace
{
    // Lets the MD5 of a large file be interrupted: reads end early once a stop is requested.
    class StoppableInputStream final : public juce::InputStream
    {
    public:
        StoppableInputStream (juce::InputStream& sourceStream, const std::function<bool()>& stop)
            : source (sourceStream)
            , shouldStop (stop)
        {
        }

        juce::int64 getTotalLength() override { return source.getTotalLength(); }
        bool isExhausted() override { return stopped || source.isExhausted(); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            // MD5 reads 512 bytes at a time; asking every 256 KB is often enough.
            if (stopped || ((++reads & 511) == 0 && shouldStop != nullptr && shouldStop()))
            {
                stopped = true;
                return 0;
            }
            return source.read (destination, maxBytes);
        }

        bool wasStopped() const noexcept { return stopped; }

    private:
        juce::InputStream& source;
        const std::function<bool()>& shouldStop;
        bool stopped = false;
        unsigned int reads = 0;
    };

    enum class HashOutcome
    {
        done,
        failed,
        stopped
    };

    HashOutcome hashFile (const juce::File& file, const std::function<bool()>& shouldStop, juce::String& hash)
    {
        RegularFileInputStream fileStream (file);
        if (!fileStream.openedOk())
            return HashOutcome::failed;

        juce::BufferedInputStream buffered (fileStream, 1 << 18);
        StoppableInputStream stream (buffered, shouldStop);
        const juce::MD5 md5 (stream);
        if (stream.wasStopped())
            return HashOutcome::stopped;
        if (fileStream.hasReadError())
            return HashOutcome::failed;
        hash = md5.toHexString();
        return HashOutcome::done;
    }

    float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    float floorSmall (float value, float threshold) noexcept
    {
        return value < threshold ? 0.0f : value;
    }

    std::vector<double> asDoubles (const std::vector<int>& rates)
    {
        return {rates.begin(), rates.end()};
    }
} // namespace

std::pair<const char*, int> FileAnalyser::Rows::column (size_t row, int textColumn) const noexcept
{
    const auto index = row * textColumns + static_cast<size_t> (textColumn);
    const auto begin = index == 0 ? 0u : textEnds[index - 1];
    return {text.data() + begin, static_cast<int> (textEnds[index] - begin)};
}

FileAnalyser::FileAnalyser (std::vector<int> buildRates)
    : rates (std::move (buildRates))
    , samples (rates.size())
{
    for (const auto rate : rates)
    {
        transients.push_back (std::make_unique<TransientDetector>());
        transients.back()->prepareForRate (rate);
        blockAnalysers.push_back (std::make_unique<FrameAnalyser> (LibraryLayout::blockSize, 2 * LibraryLayout::blockSize, rate));
    }
}

FileAnalyser::~FileAnalyser() = default;

bool FileAnalyser::isUsableEntry (const MediaFolder::Entry& entry)
{
    return entry.kind == MediaFolder::Entry::Kind::regular && AudioFileLoader::hasLoadableExtension (juce::File ("/" + entry.name));
}

std::vector<int64_t> FileAnalyser::bytesNeeded (const MediaFolder::Entry& entry) const
{
    if (!isUsableEntry (entry) || !entry.hasUtf8Name)
        return std::vector<int64_t> (rates.size(), 0);
    return AudioFileLoader::bytesNeeded (entry.file, asDoubles (rates));
}

void FileAnalyser::releaseMemory()
{
    for (auto& buffer : samples)
        SampleBuffer().swap (buffer);
}

void FileAnalyser::keepOrReleaseBuffers()
{
    int64_t kept = 0;
    for (const auto& buffer : samples)
        kept += static_cast<int64_t> (buffer.capacity() * sizeof (float));
    if (kept > keptBufferBytes)
        releaseMemory();
}

FileAnalyser::Result FileAnalyser::analyse (const MediaFolder::Entry& entry, const std::function<bool()>& shouldStop, bool ratesTogether)
{
    Result result;
    result.rates.resize (rates.size());
    const auto failAll = [&] (Kind kind, const juce::String& reason)
    {
        for (auto& rate : result.rates)
            rate = {kind, reason, {}};
        return std::move (result);
    };

    if (!isUsableEntry (entry))
        return result;
    if (!entry.hasUtf8Name)
        return failAll (Kind::unreadable, "its name is not valid UTF-8"); // the plug-in finds sounds by the UTF-8 path stored

    const auto loaded = [] (AudioFileLoader::Outcome outcome, const juce::String& reason)
    {
        return RateResult{outcome == AudioFileLoader::Outcome::outOfMemory ? Kind::outOfMemory : Kind::unreadable, reason, {}};
    };

    auto oneAtATime = !ratesTogether || rates.size() == 1;
    if (!oneAtATime)
    {
        const auto loads = AudioFileLoader::loadAtRates (entry.file, asDoubles (rates), samples, shouldStop);
        const auto anyIs = [&] (AudioFileLoader::Outcome outcome)
        {
            return std::any_of (loads.begin(), loads.end(), [&] (const AudioFileLoader::RateLoad& l)
                                { return l.outcome == outcome; });
        };
        if (anyIs (AudioFileLoader::Outcome::stopped))
        {
            result.stopped = true;
            return result;
        }

        // Together they did not fit: one rate at a time, as each would alone.
        oneAtATime = anyIs (AudioFileLoader::Outcome::outOfMemory);
        for (size_t i = 0; i < rates.size() && !oneAtATime; ++i)
        {
            if (loads[i].outcome != AudioFileLoader::Outcome::loaded)
                result.rates[i] = loaded (loads[i].outcome, loads[i].reason);
            else if (!analyseRate (i, samples[i], result.rates[i], shouldStop))
                result.stopped = true;
            if (result.stopped)
                return result;
        }
    }

    if (oneAtATime)
    {
        for (size_t i = 0; i < rates.size(); ++i)
        {
            juce::String reason;
            const auto outcome = AudioFileLoader::load (entry.file, rates[i], samples[i], shouldStop, &reason);
            if (outcome == AudioFileLoader::Outcome::stopped)
                result.stopped = true;
            else if (outcome != AudioFileLoader::Outcome::loaded)
                result.rates[i] = loaded (outcome, reason);
            else if (!analyseRate (i, samples[i], result.rates[i], shouldStop))
                result.stopped = true;
            if (result.stopped)
                return result;
            if (rates.size() > 1)
                SampleBuffer().swap (samples[i]); // room for the next rate
        }
    }

    keepOrReleaseBuffers();

    if (std::none_of (result.rates.begin(), result.rates.end(), [] (const RateResult& r)
                      { return r.kind == Kind::analysed; }))
        return result;

    // The bytes of the file are the same at every rate: one hash serves them all.
    const auto hashed = hashFile (entry.file, shouldStop, result.hash);
    if (hashed == HashOutcome::stopped)
        result.stopped = true;
    else if (hashed == HashOutcome::failed)
        for (auto& rate : result.rates)
            if (rate.kind == Kind::analysed)
                rate = {Kind::unreadable, {}, {}};
    return result;
}

bool FileAnalyser::analyseRate (size_t index, const SampleBuffer& buffer, RateResult& result, const std::function<bool()>& shouldStop)
{
    const auto rate = rates[index];
    if (static_cast<double> (buffer.size()) < static_cast<double> (rate))
    {
        result = {Kind::tooShort, {}, {}};
        return true;
    }

    try
    {
        auto& detector = *transients[index];
        if (!detector.detect (buffer.data(), static_cast<int> (buffer.size()), rate, shouldStop))
            return false;
        if (!buildRows (index, buffer, result.rows, shouldStop))
            return false;
        result.kind = Kind::analysed;
    }
    catch (const std::bad_alloc&)
    {
        // The rows built so far go with the result; the next file or rate may be small enough.
        transients[index]->clear();
        result = {Kind::outOfMemory, {}, {}};
    }
    return true;
}

bool FileAnalyser::buildRows (size_t index, const SampleBuffer& buffer, Rows& rows, const std::function<bool()>& shouldStop)
{
    const auto rate = rates[index];
    const auto& detector = *transients[index];
    const auto& positions = detector.getPositions();
    const auto& values = detector.getValues();
    const auto& lengths = detector.getLengths();
    size_t nextTransient = 0;

    auto& analyser = *blockAnalysers[index];
    analyser.clear();

    const auto length = static_cast<double> (buffer.size());
    const auto blocks = static_cast<size_t> (std::ceil ((length - static_cast<double> (rate)) / LibraryLayout::blockSize));
    rows.blockStarts.reserve (blocks);
    rows.textEnds.reserve (blocks * Rows::textColumns);
    rows.text.reserve (blocks * 80);
    rows.keys.reserve (blocks * 3);

    char number[32];
    std::vector<char> melText (32 * 8 + 1);
    const auto append = [&rows] (const char* text, int count)
    {
        rows.text.insert (rows.text.end(), text, text + count);
        rows.textEnds.push_back (static_cast<uint32_t> (rows.text.size()));
    };
    const auto appendFloat = [&] (float value)
    { append (number, formatShortFloat (value, number)); };
    const auto appendInt = [&] (int value)
    { append (number, std::snprintf (number, sizeof (number), "%d", value)); };

    int row = 0;
    for (int block = 0; static_cast<double> (block) < length - static_cast<double> (rate); block += LibraryLayout::blockSize, ++row)
    {
        if ((row & 255) == 0 && shouldStop != nullptr && shouldStop())
            return false;

        while (nextTransient < positions.size() && positions[nextTransient] < block)
            ++nextTransient;
        int q = -1, s = 0;
        float r = 0.0f;
        if (nextTransient < positions.size() && positions[nextTransient] < block + LibraryLayout::blockSize)
        {
            q = positions[nextTransient];
            r = values[nextTransient];
            s = static_cast<int> (lengths[nextTransient]);
        }

        analyser.pushSamples (buffer.data() + block);
        const auto x = floorSmall (finiteOrZero (analyser.peak()), 0.00001f);
        const auto y = floorSmall (finiteOrZero (analyser.spectralCentroid()), 0.00001f);
        const auto z = floorSmall (finiteOrZero (analyser.spectralFlatness()), 0.00001f);
        analyser.melBandEnergiesInto (mel);
        const auto p = floorSmall (finiteOrZero (analyser.rms()), 0.0001f);

        rows.blockStarts.push_back (block);
        appendFloat (x);
        appendFloat (y);
        appendFloat (z);
        append (melText.data(), formatMelBands (mel.data(), static_cast<int> (std::min<size_t> (mel.size(), 8)), melText.data()));
        appendFloat (p);
        appendInt (q);
        appendFloat (finiteOrZero (r));
        appendInt (s);

        // Read back here, on the analysis' own thread, for the rebuild's sort to take as they are.
        const auto row = rows.size() - 1;
        const auto decimal = [&] (int c, double& value)
        {
            const auto [text, count] = rows.column (row, c);
            return readPlainDecimal (text, count, value);
        };
        const auto whole = [&] (int c)
        {
            const auto [text, count] = rows.column (row, c);
            return isPlainWholeNumber (text, count);
        };
        double keys[3] = {};
        double unused = 0.0;
        rows.plainNumbers = rows.plainNumbers && decimal (0, keys[0]) && decimal (1, keys[1]) && decimal (2, keys[2])
                            && decimal (4, unused) && whole (5) && decimal (6, unused) && whole (7);
        rows.keys.insert (rows.keys.end(), keys, keys + 3);
    }
    return true;
}
} // namespace corpusmaker
