#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace sonaplex::audio
{
/**
    Reads the plain WAV files libraries are made of (integer PCM of 8, 16, 24 or 32 bits, or 32-bit
    float, little-endian, one format chunk before one data chunk that ends the file, its length
    real or the placeholder of a file written to a pipe) straight from their bytes into floats,
    the first channel only, each sample the value JUCE's WAV reader gives for it; whatever else a
    file holds is left to JUCE.
*/
namespace PlainWavReader
{
    /** Where a plain WAV file keeps its samples and how they are written. */
    struct Layout
    {
        int channels = 0;
        int bitsPerSample = 0;
        bool isFloat = false;
        double sampleRate = 0.0;
        int bytesPerFrame = 0;
        juce::int64 dataStart = 0; // offset of the first sample byte
        juce::int64 frames = 0;    // the data chunk's whole frames, all of them in the file

        bool operator== (const Layout& other) const noexcept;
    };

    /** The bytes read from a file's start that hold the header of any file read here. */
    constexpr size_t headerBytes = 1 << 16;

    /** The layout of a file of fileBytes bytes from its first count bytes; nothing when it is no
        plain WAV file, its data chunk does not start within them, or the file is cut short (its
        data stops before its data chunk says: LibrarySoundFile refuses such a file). */
    std::optional<Layout> parse (const uint8_t* head, size_t count, juce::int64 fileBytes);

    /** Writes the first channel of count whole frames as floats. */
    void convertFrames (const Layout& layout, const uint8_t* frames, juce::int64 count, float* destination) noexcept;

    /**
        Decodes a file handed over in consecutive chunks (as it is read for its digest, say) into
        destination, no more than capacity frames: the header is taken from the first chunk, frames
        split across chunks are joined, and a last frame the file cuts short is completed with zeros
        as JUCE does. Frames the file does not hold are left as destination had them.
    */
    class ChunkDecoder
    {
    public:
        ChunkDecoder (float* destination, juce::int64 capacity);

        /** The next chunk: it starts at offset, right after the previous one. */
        void take (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes);

        /** Ends the file: a frame begun but cut short is written. */
        void finish();

        /** The layout found in the first chunk; nothing when the file is no plain WAV (the caller
            then reads it with JUCE). */
        const std::optional<Layout>& getLayout() const noexcept { return layout; }

        /** Whether a layout was looked for (a first chunk came). */
        bool hasStarted() const noexcept { return started; }

    private:
        void write (const uint8_t* frameBytes, juce::int64 count) noexcept;

        float* destination;
        juce::int64 capacity;
        juce::int64 limit = 0, written = 0;
        std::optional<Layout> layout;
        bool started = false;
        uint8_t partial[1 << 10] = {};
        int partialBytes = 0;
    };
} // namespace PlainWavReader
} // namespace sonaplex::audio
