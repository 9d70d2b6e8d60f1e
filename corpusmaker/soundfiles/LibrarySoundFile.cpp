#include "LibrarySoundFile.h"

#include "RegularFileInputStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace corpusmaker
{
namespace
{
    // Readers take small bites (a few kilobytes for WAV); reading ahead costs less than the decoding.
    constexpr int bufferBytes = 1 << 18;

    // Passes reads through, and while watching notes whether one got fewer bytes than it asked
    // for: JUCE fills sound data that stops before its header says with silence, without a word.
    class EndWatch final : public juce::InputStream
    {
    public:
        explicit EndWatch (juce::InputStream* sourceToOwn)
            : source (sourceToOwn)
        {
        }

        void watch (bool shouldWatch) noexcept
        {
            watching = shouldWatch;
            cameShort = false;
        }

        bool readCameShort() const noexcept { return cameShort; }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int maxBytesToRead) override
        {
            const auto got = source->read (destination, maxBytesToRead);
            if (watching && got < maxBytesToRead)
                cameShort = true;
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool watching = false, cameShort = false;
    };

    // Passes reads through with a few four-byte words of the header replaced: the real lengths
    // of a file written to a pipe, so JUCE's readers take its sound data to the file's end.
    class MendedHeader final : public juce::InputStream
    {
    public:
        struct Word
        {
            juce::int64 offset = 0;
            uint8_t bytes[4] = {};
        };

        MendedHeader (juce::InputStream* sourceToOwn, std::vector<Word> wordsToMend)
            : source (sourceToOwn)
            , words (std::move (wordsToMend))
        {
        }

        juce::int64 getTotalLength() override { return source->getTotalLength(); }
        bool isExhausted() override { return source->isExhausted(); }
        juce::int64 getPosition() override { return source->getPosition(); }
        bool setPosition (juce::int64 position) override { return source->setPosition (position); }

        int read (void* destination, int maxBytesToRead) override
        {
            const auto start = source->getPosition();
            const auto got = source->read (destination, maxBytesToRead);
            if (got <= 0)
                return got;
            for (const auto& word : words)
                for (juce::int64 i = std::max (start, word.offset); i < std::min (start + got, word.offset + 4); ++i)
                    static_cast<uint8_t*> (destination)[i - start] = word.bytes[i - word.offset];
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        std::vector<Word> words;
    };

    uint32_t wordOf (const uint8_t* p, bool bigEndian) noexcept
    {
        return bigEndian ? (static_cast<uint32_t> (p[0]) << 24) | (static_cast<uint32_t> (p[1]) << 16) | (static_cast<uint32_t> (p[2]) << 8) | p[3]
                         : (static_cast<uint32_t> (p[3]) << 24) | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[1]) << 8) | p[0];
    }

    MendedHeader::Word wordAt (juce::int64 offset, uint32_t value, bool bigEndian) noexcept
    {
        MendedHeader::Word word;
        word.offset = offset;
        for (int i = 0; i < 4; ++i)
            word.bytes[bigEndian ? 3 - i : i] = static_cast<uint8_t> (value >> (8 * i));
        return word;
    }

    // The header words of a WAV (RIFF) or AIFF file that hold placeholder lengths, with the real
    // ones: the sound data's to the file's end (AIFF's frame count too), and the whole file's.
    // RF64 keeps its lengths elsewhere and is read as it is. Only chunk headers are read, and no
    // more of them than a header of any sense holds.
    std::vector<MendedHeader::Word> placeholderMends (juce::InputStream& stream, LibrarySoundFile::Format format, juce::int64 fileBytes)
    {
        constexpr int chunksWalked = 4096;
        const auto isAiff = format == LibrarySoundFile::Format::aiff;
        uint8_t head[12] = {};
        if (format == LibrarySoundFile::Format::oggVorbis || !stream.setPosition (0) || stream.read (head, 12) != 12)
            return {};
        if (!isAiff && std::memcmp (head, "RIFF", 4) != 0)
            return {};
        std::vector<MendedHeader::Word> mends;
        std::optional<juce::int64> framesAt;
        int bytesPerFrame = 0;
        juce::int64 position = 12;
        for (int chunk = 0; chunk < chunksWalked && position + 8 <= fileBytes; ++chunk)
        {
            uint8_t header[8] = {};
            if (!stream.setPosition (position) || stream.read (header, 8) != 8)
                return {};
            const auto declared = wordOf (header + 4, isAiff);
            const auto body = position + 8;
            if (isAiff && std::memcmp (header, "COMM", 4) == 0 && declared >= 8)
            {
                uint8_t comm[8] = {};
                if (stream.read (comm, 8) != 8)
                    return {};
                // JUCE's AIFF reader counts a frame's bytes so.
                bytesPerFrame = static_cast<int> ((static_cast<unsigned> ((comm[0] << 8) | comm[1]) * static_cast<unsigned> ((comm[6] << 8) | comm[7])) >> 3);
                framesAt = body + 2;
            }
            if (std::memcmp (header, isAiff ? "SSND" : "data", 4) == 0)
            {
                const auto following = fileBytes - body;
                if (LibrarySoundFile::isPlaceholderLength (declared, following) && following <= 0xffffffff)
                {
                    mends.push_back (wordAt (position + 4, static_cast<uint32_t> (following), isAiff));
                    if (isAiff && framesAt.has_value() && bytesPerFrame > 0)
                    {
                        uint8_t offset[4] = {};
                        if (stream.read (offset, 4) != 4)
                            return {};
                        const auto samplesStart = body + 8 + static_cast<juce::int64> (wordOf (offset, true));
                        const auto frames = std::max<juce::int64> (0, fileBytes - samplesStart) / bytesPerFrame;
                        mends.push_back (wordAt (*framesAt, static_cast<uint32_t> (frames), true));
                    }
                }
                // The data that runs to the file's end ends the RIFF or FORM there too.
                if ((!mends.empty() || LibrarySoundFile::isPlaceholderLength (wordOf (head + 4, isAiff), fileBytes - 8)) && fileBytes - 8 <= 0xffffffff)
                    mends.push_back (wordAt (4, static_cast<uint32_t> (fileBytes - 8), isAiff));
                return mends;
            }
            position = body + declared + (declared & 1);
        }
        return {};
    }

    // Reads through the reader of the file's format, its samples as the rule reads them: floats
    // tidied (integer samples are always finite and within full scale).
    class TidyingReader final : public juce::AudioFormatReader
    {
    public:
        explicit TidyingReader (std::unique_ptr<juce::AudioFormatReader> sourceToRead)
            : juce::AudioFormatReader (nullptr, sourceToRead->getFormatName())
            , source (std::move (sourceToRead))
        {
            sampleRate = source->sampleRate;
            bitsPerSample = source->bitsPerSample;
            lengthInSamples = source->lengthInSamples;
            numChannels = source->numChannels;
            usesFloatingPointData = source->usesFloatingPointData;
            metadataValues = source->metadataValues;
        }

        bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override
        {
            const auto read = source->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples);
            if (usesFloatingPointData)
                for (int channel = 0; channel < numDestChannels; ++channel)
                    if (destChannels[channel] != nullptr)
                        LibrarySoundFile::tidy (reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer, static_cast<size_t> (std::max (0, numSamples)));
            return read;
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> source;
    };

    std::unique_ptr<juce::AudioFormat> formatFor (LibrarySoundFile::Format format)
    {
        switch (format)
        {
            case LibrarySoundFile::Format::wav:
                return std::make_unique<juce::WavAudioFormat>();
            case LibrarySoundFile::Format::aiff:
                return std::make_unique<juce::AiffAudioFormat>();
            case LibrarySoundFile::Format::oggVorbis:
                return std::make_unique<juce::OggVorbisAudioFormat>();
        }
        return nullptr;
    }

    const char* formatName (LibrarySoundFile::Format format)
    {
        switch (format)
        {
            case LibrarySoundFile::Format::wav:
                return "WAV";
            case LibrarySoundFile::Format::aiff:
                return "AIFF";
            case LibrarySoundFile::Format::oggVorbis:
                return "Ogg Vorbis";
        }
        return "";
    }

    // Ogg's page checksum: CRC-32 with the polynomial 0x04c11db7, first bit highest, starting
    // from 0, the page's own checksum field taken as zeros.
    uint32_t oggPageChecksum (const uint8_t* page, size_t bytes) noexcept
    {
        static const auto table = []
        {
            std::array<uint32_t, 256> t{};
            for (uint32_t i = 0; i < 256; ++i)
            {
                auto r = i << 24;
                for (int bit = 0; bit < 8; ++bit)
                    r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
                t[i] = r;
            }
            return t;
        }();
        uint32_t crc = 0;
        for (size_t i = 0; i < bytes; ++i)
        {
            const auto byte = i >= 22 && i < 26 ? uint8_t{0} : page[i];
            crc = (crc << 8) ^ table[((crc >> 24) & 0xffu) ^ byte];
        }
        return crc;
    }

    // Whether an Ogg stream ends with its last page whole: a copy cut short keeps every page
    // before the cut, and the decoder plays them as a shorter sound, so only the end tells. The
    // last page that checks out must close the stream; a page begun and not ended is the cut.
    bool oggEndsWhole (juce::InputStream& stream, juce::int64 fileBytes)
    {
        constexpr juce::int64 largestPage = 27 + 255 + 255 * 255;
        const auto start = std::max<juce::int64> (0, fileBytes - 2 * largestPage);
        std::vector<uint8_t> tail (static_cast<size_t> (fileBytes - start));
        if (!stream.setPosition (start) || stream.read (tail.data(), static_cast<int> (tail.size())) != static_cast<int> (tail.size()))
            return false;
        const auto* t = tail.data();
        const auto n = tail.size();
        for (size_t p = n >= 4 ? n - 4 + 1 : 0; p-- > 0;)
        {
            if (std::memcmp (t + p, "OggS", 4) != 0)
                continue;
            if (p + 27 > n)
                return false;
            if (t[p + 4] != 0)
                continue; // no page of the one Ogg version
            const size_t segments = t[p + 26];
            if (p + 27 + segments > n)
                return false;
            size_t body = 0;
            for (size_t s = 0; s < segments; ++s)
                body += t[p + 27 + s];
            const auto end = p + 27 + segments + body;
            if (end > n)
                return false;
            const auto stored = static_cast<uint32_t> (t[p + 22]) | (static_cast<uint32_t> (t[p + 23]) << 8) | (static_cast<uint32_t> (t[p + 24]) << 16) | (static_cast<uint32_t> (t[p + 25]) << 24);
            if (oggPageChecksum (t + p, end - p) != stored)
                continue; // four such bytes inside a page, or a damaged page: look further back
            return (t[p + 5] & 0x04) != 0;
        }
        return false;
    }

    LibrarySoundFile::Opened refused (LibrarySoundFile::Opened opened, const juce::String& why, bool isCutShort = false)
    {
        opened.reader.reset();
        opened.whyNot = why;
        opened.isCutShort = isCutShort;
        return opened;
    }
} // namespace

bool LibrarySoundFile::hasSoundName (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    if (dot < 0)
        return false;
    const auto extension = fileName.substring (dot).toLowerCase();
    return extension == ".wav" || extension == ".aif" || extension == ".ogg";
}

std::optional<LibrarySoundFile::Format> LibrarySoundFile::formatOf (const uint8_t* head, size_t count) noexcept
{
    if (count >= 12 && (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0) && std::memcmp (head + 8, "WAVE", 4) == 0)
        return Format::wav;
    if (count >= 12 && std::memcmp (head, "FORM", 4) == 0 && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0))
        return Format::aiff;
    if (count >= 4 && std::memcmp (head, "OggS", 4) == 0)
        return Format::oggVorbis;
    return std::nullopt;
}

LibrarySoundFile::Opened LibrarySoundFile::open (const juce::File& file)
{
    Opened opened;
    if (!hasSoundName (file.getFileName()))
        return refused (std::move (opened), juce::String ("only ") + soundNamesText() + " files are read");

    auto stream = std::make_unique<RegularFileInputStream> (file);
    if (!stream->openedOk())
        return refused (std::move (opened), stream->getError());
    opened.fileBytes = stream->getTotalLength();
    if (opened.fileBytes == 0)
        return refused (std::move (opened), "it is empty");

    uint8_t head[formatHeadBytes] = {};
    const auto headBytes = stream->read (head, static_cast<int> (sizeof (head)));
    const auto format = formatOf (head, static_cast<size_t> (std::max (0, headBytes)));
    if (!format.has_value())
        return refused (std::move (opened), stream->hasReadError() ? stream->getError() : juce::String ("it is not a WAV, AIFF or Ogg Vorbis file"));
    opened.format = *format;
    if (*format == Format::oggVorbis && !oggEndsWhole (*stream, opened.fileBytes))
        return refused (std::move (opened), "it is cut short, its Ogg stream ending before its last page", true);
    auto mends = placeholderMends (*stream, *format, opened.fileBytes);
    if (!stream->setPosition (0))
        return refused (std::move (opened), stream->getError());

    const auto readAs = formatFor (*format);
    juce::InputStream* buffered = new juce::BufferedInputStream (stream.release(), bufferBytes, true);
    if (!mends.empty())
        buffered = new MendedHeader (buffered, std::move (mends));
    auto* watch = new EndWatch (buffered);
    // The reader takes the stream over, and deletes it when it cannot read it.
    opened.reader.reset (readAs->createReaderFor (watch, true));
    auto& reader = opened.reader;
    if (reader == nullptr)
        return refused (std::move (opened), juce::String ("its ") + formatName (*format) + " header cannot be read");
    if (reader->numChannels < 1 || reader->numChannels > static_cast<unsigned int> (maxChannels))
    {
        // JUCE reads the 16-bit channel count as signed: 65535 arrives sign-extended.
        const auto declared = reader->numChannels > 0xffffu ? (reader->numChannels & 0xffffu) : reader->numChannels;
        return refused (std::move (opened), "its header declares " + juce::String (declared) + " channels");
    }
    if (reader->sampleRate <= 0.0 || !std::isfinite (reader->sampleRate))
        return refused (std::move (opened), "its header declares no sample rate");
    if (reader->lengthInSamples < 0)
        return refused (std::move (opened), "its header declares no length");

    if (*format == Format::oggVorbis)
    {
        // No page unpacks to more than a few thousand frames: a forged length must not size buffers.
        if (reader->lengthInSamples > opened.fileBytes * 4096 + (1 << 20))
            return refused (std::move (opened), "its header claims more sound than the file can hold");
    }
    else if (reader->lengthInSamples > 0)
    {
        // The last frame the header claims, read as any frame is: it must come whole from the file.
        float last = 0.0f;
        float* channels[] = {&last};
        watch->watch (true);
        const auto read = reader->read (channels, 1, reader->lengthInSamples - 1, 1);
        const auto isShort = watch->readCameShort();
        watch->watch (false);
        if (!read || isShort)
            return refused (std::move (opened), "it is cut short, its sound data ending before its header says", true);
    }
    opened.reader = std::make_unique<TidyingReader> (std::move (opened.reader));
    return opened;
}

bool LibrarySoundFile::isPlaceholderLength (uint32_t declared, juce::int64 bytesFollowing) noexcept
{
    if (declared == 0)
        return bytesFollowing > 0;
    if (static_cast<juce::int64> (declared) <= bytesFollowing)
        return false;
    return declared == 0xffffffffu || (declared >= 0x7f000000u && declared <= 0x7fffffffu);
}

bool LibrarySoundFile::holdsWholeSound (const juce::File& file)
{
    const auto opened = open (file);
    return opened.isOpen() && opened.reader->lengthInSamples > 0;
}

void LibrarySoundFile::tidy (float* samples, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        samples[i] = std::isfinite (samples[i]) ? std::clamp (samples[i], -largestMagnitude, largestMagnitude) : 0.0f;
}
} // namespace corpusmaker
