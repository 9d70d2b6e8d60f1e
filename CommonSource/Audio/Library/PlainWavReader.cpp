/*
 * Turns the bytes of a WAV file into first-channel floats. parse walks the chunks at the file's
 * start and gives a Layout, or nothing as soon as something does not fit; convertFrames uses that
 * Layout to step through whole frames. ChunkDecoder ties the two together for a file that arrives
 * in pieces: its first take parses, each take converts the whole frames it can and carries a split
 * one over in partial, and finish comes after the last piece.
 */
#include "PlainWavReader.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>

#include <algorithm>
#include <cstring>

namespace sonaplex::audio::PlainWavReader
{
namespace
{
    // The size of ChunkDecoder::partial, which holds one split frame: raise both together. 256
    // channels of 32 bits are 1024 bytes and just fit.
    constexpr int maxBytesPerFrame = 1 << 10;

    uint32_t u32 (const uint8_t* p) noexcept
    {
        return static_cast<uint32_t> (p[0]) | (static_cast<uint32_t> (p[1]) << 8) | (static_cast<uint32_t> (p[2]) << 16) | (static_cast<uint32_t> (p[3]) << 24);
    }

    uint16_t u16 (const uint8_t* p) noexcept
    {
        return static_cast<uint16_t> (p[0] | (p[1] << 8));
    }

    bool isTag (const uint8_t* p, const char* tag) noexcept
    {
        return std::memcmp (p, tag, 4) == 0;
    }

    // The sub-format GUIDs of WAVE_FORMAT_EXTENSIBLE after their first four bytes (PCM is 1, float 3).
    constexpr uint8_t guidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
} // namespace

// Comparing the rates exactly is sound for layouts from parse, whose rate is a whole 32-bit number
// held in a double.
bool Layout::operator== (const Layout& other) const noexcept
{
    return channels == other.channels && bitsPerSample == other.bitsPerSample && isFloat == other.isFloat && sampleRate == other.sampleRate
           && bytesPerFrame == other.bytesPerFrame && dataStart == other.dataStart && frames == other.frames;
}

std::optional<Layout> parse (const uint8_t* head, size_t count, juce::int64 fileBytes)
{
    // Anything unusual (RF64, a second format or data chunk, chunks after the data, an empty
    // chunk that ends JUCE's walk early, a format JUCE reads some other way) goes to JUCE.
    if (count < 12 || fileBytes < 12 || !isTag (head, "RIFF") || !isTag (head + 8, "WAVE"))
        return std::nullopt;
    // A file written to a pipe ends its RIFF and its data at the file's end (the rule's reading).
    const auto riffDeclared = u32 (head + 4);
    // The RIFF length leaves out the eight bytes of tag and length before it, so a declared 1036
    // ends at byte 1044. It is widened before the addition, which could overflow 32 bits.
    const auto riffEnd = corpusmaker::LibrarySoundFile::isPlaceholderLength (riffDeclared, fileBytes - 8) ? fileBytes : static_cast<juce::int64> (riffDeclared) + 8;
    const auto available = std::min<juce::int64> (static_cast<juce::int64> (count), fileBytes);

    std::optional<Layout> format;
    juce::int64 position = 12;
    while (position < riffEnd && position < fileBytes)
    {
        // Only a chunk's tag and length must lie within the bytes at hand; the samples may run far
        // beyond them, and the format body is checked on its own below.
        if (position + 8 > available)
            return std::nullopt;
        const auto* chunk = head + position;
        const auto declared = u32 (chunk + 4);
        const auto body = position + 8;
        const auto isData = isTag (chunk, "data");
        const auto length = isData && corpusmaker::LibrarySoundFile::isPlaceholderLength (declared, fileBytes - body) ? fileBytes - body : static_cast<juce::int64> (declared);
        // Chunks start at even offsets: a body of 5 bytes is followed by one pad byte, so the next
        // chunk starts 6 after it.
        const auto chunkEnd = body + length + (length & 1);

        if (isTag (chunk, "fmt "))
        {
            if (format.has_value() || length < 16 || body + length > available)
                return std::nullopt;
            const auto* f = head + body;
            const auto tag = u16 (f);
            Layout found;
            found.channels = u16 (f + 2);
            // Read as signed, so a rate of 2^31 or more turns negative and is refused with zero.
            const auto rate = static_cast<int32_t> (u32 (f + 4));
            found.bitsPerSample = u16 (f + 14);
            if (found.channels < 1 || found.channels >= 0x8000 || rate <= 0)
                return std::nullopt;
            found.sampleRate = static_cast<double> (rate);
            if (tag == 1)
            {
                found.isFloat = false;
            }
            else if (tag == 3)
            {
                found.isFloat = true;
            }
            else if (tag == 0xfffe)
            {
                // The sub-format takes bytes 24 to 27 of the body and the rest of its GUID 28 to
                // 39, hence at least 40.
                if (length < 40)
                    return std::nullopt;
                const auto sub = u32 (f + 24);
                if ((sub != 1 && sub != 3) || std::memcmp (f + 28, guidTail, sizeof (guidTail)) != 0)
                    return std::nullopt;
                found.isFloat = sub == 3;
            }
            else
            {
                return std::nullopt;
            }
            const auto bits = found.bitsPerSample;
            if (found.isFloat ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return std::nullopt;
            // Worked out from channels and bits: two channels of 24 bits make 6. It is at least 1
            // here, so the division into frames below is sound.
            found.bytesPerFrame = found.channels * bits / 8;
            if (found.bytesPerFrame > maxBytesPerFrame)
                return std::nullopt;
            format = found;
        }
        else if (isData)
        {
            // The data must close the walk: nothing after it that JUCE would read on.
            if (!format.has_value() || (chunkEnd < riffEnd && chunkEnd < fileBytes))
                return std::nullopt;
            auto layout = *format;
            layout.dataStart = body;
            const auto bytesPerFrame = static_cast<juce::int64> (layout.bytesPerFrame);
            // Rounds down: 1003 bytes of 4-byte frames give 250 frames, and the last 3 bytes are
            // not counted.
            layout.frames = length / bytesPerFrame;
            // Cut short: the rule refuses it, with the reason, where JUCE would pad it with silence.
            if (fileBytes - body < layout.frames * bytesPerFrame)
                return std::nullopt;
            return layout;
        }
        else if (isTag (chunk, "RF64") || isTag (chunk, "ds64") || length == 0)
        {
            return std::nullopt;
        }
        // Other chunks are stepped over by their length; position grows by at least 8 each time,
        // so the walk ends.
        position = chunkEnd;
    }
    return std::nullopt;
}

void convertFrames (const Layout& layout, const uint8_t* frames, juce::int64 count, float* destination) noexcept
{
    const auto step = static_cast<size_t> (layout.bytesPerFrame);
    // The values of JUCE's reading: the sample widened to 32 bits, then scaled by 1 / 0x7fffffff
    // in float (exactly 2^-31); floats are taken as they are.
    constexpr auto scale = 1.0f / static_cast<float> (0x7fffffff);
    // p stays on the first channel's sample, as each step is a whole frame.
    const auto* p = frames;
    // Floats get a case of their own, because 32 bits alone would not tell them from integers.
    switch (layout.isFloat ? 0 : layout.bitsPerSample)
    {
        case 0:
            for (juce::int64 i = 0; i < count; ++i, p += step)
                std::memcpy (destination + i, p, sizeof (float));
            break;
        // 8-bit samples are unsigned around 128: 192 becomes 64, then 2^30 once widened, and so
        // 0.5; 0 becomes -1.
        case 8:
            for (juce::int64 i = 0; i < count; ++i, p += step)
                destination[i] = static_cast<float> (static_cast<int32_t> (static_cast<uint32_t> (static_cast<uint8_t> (p[0] - 128)) << 24)) * scale;
            break;
        case 16:
            for (juce::int64 i = 0; i < count; ++i, p += step)
                destination[i] = static_cast<float> (static_cast<int32_t> (static_cast<uint32_t> (u16 (p)) << 16)) * scale;
            break;
        // The three bytes go to the top of the word so that the sample's sign lands in bit 31.
        case 24:
            for (juce::int64 i = 0; i < count; ++i, p += step)
                destination[i] = static_cast<float> (static_cast<int32_t> ((static_cast<uint32_t> (p[0]) << 8) | (static_cast<uint32_t> (p[1]) << 16) | (static_cast<uint32_t> (p[2]) << 24))) * scale;
            break;
        case 32:
            for (juce::int64 i = 0; i < count; ++i, p += step)
                destination[i] = static_cast<float> (static_cast<int32_t> (u32 (p))) * scale;
            break;
        default:
            break;
    }
}

ChunkDecoder::ChunkDecoder (float* destinationToFill, juce::int64 capacityInFrames)
    : destination (destinationToFill)
    , capacity (std::max<juce::int64> (0, capacityInFrames))
{
}

// Frames beyond limit are dropped. Without a layout limit is still 0, so the return comes before
// layout is dereferenced.
void ChunkDecoder::write (const uint8_t* frameBytes, juce::int64 count) noexcept
{
    count = std::min (count, limit - written);
    if (count <= 0)
        return;
    convertFrames (*layout, frameBytes, count, destination + written);
    written += count;
}

void ChunkDecoder::take (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)
{
    if (!started)
    {
        // Set whatever comes of it: the header is looked for once, and if the first chunk does not
        // start the file, all later ones are ignored.
        started = true;
        if (offset == 0)
            layout = parse (bytes, count, fileBytes);
        if (layout.has_value())
            limit = std::min (layout->frames, capacity);
    }
    if (!layout.has_value() || written >= limit)
        return;

    // Only what lies past the header and was not taken yet.
    const auto bytesPerFrame = layout->bytesPerFrame;
    // The file offset of the first byte still needed. With samples from 44 and 6-byte frames, a
    // first chunk of 100 bytes gives 9 frames and 2 bytes over, so next is 44 + 54 + 2 = 100.
    const auto next = layout->dataStart + written * bytesPerFrame + partialBytes;
    const auto end = offset + static_cast<juce::int64> (count);
    // The chunk ends before that byte, as one wholly inside the header does, or starts after it; a
    // gap is never bridged.
    if (end <= next || offset > next)
        return;
    const auto* p = bytes + (next - offset);
    auto left = static_cast<size_t> (end - next);

    if (partialBytes > 0)
    {
        const auto wanted = std::min (left, static_cast<size_t> (bytesPerFrame - partialBytes));
        std::memcpy (partial + partialBytes, p, wanted);
        partialBytes += static_cast<int> (wanted);
        p += wanted;
        left -= wanted;
        // A chunk smaller than what the frame lacks only adds to it, so one frame may span several
        // chunks.
        if (partialBytes < bytesPerFrame)
            return;
        partialBytes = 0;
        write (partial, 1);
    }
    const auto whole = static_cast<juce::int64> (left / static_cast<size_t> (bytesPerFrame));
    write (p, whole);
    // Stops here so that bytes after the last wanted frame are not kept as the start of another.
    if (written >= limit)
        return;
    const auto rest = left - static_cast<size_t> (whole) * static_cast<size_t> (bytesPerFrame);
    // rest is less than one frame, so it fits in partial, which is empty at this point.
    std::memcpy (partial, p + static_cast<size_t> (whole) * static_cast<size_t> (bytesPerFrame), rest);
    partialBytes = static_cast<int> (rest);
}

void ChunkDecoder::finish()
{
    // Something is left over only when the chunks stopped before fileBytes was reached. A second
    // call finds partialBytes at 0 and does nothing.
    if (!layout.has_value() || partialBytes == 0 || written >= limit)
        return;
    std::memset (partial + partialBytes, 0, static_cast<size_t> (layout->bytesPerFrame - partialBytes));
    partialBytes = 0;
    write (partial, 1);
}
} // namespace sonaplex::audio::PlainWavReader
