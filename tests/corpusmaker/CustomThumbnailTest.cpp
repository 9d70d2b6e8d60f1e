/*
 * Checks which image files are accepted as a library's custom thumbnail, first through
 * CustomThumbnail::check and then through the command-line builder. The helpers make image files
 * in memory, including a PNG with a forged size, and the test writes them to a temporary folder,
 * damaged or replaced by other kinds of file. The refused builds must run before the accepted one,
 * because they expect the thumbnail list not to exist and the accepted build creates it.
 */
#include "TestAudio.h"
#include "TestEnvironment.h"

#include <corpusmaker/engine/BuildMessages.h>
#include <corpusmaker/engine/CustomThumbnail.h>
#include <corpusmaker/engine/LibraryFolders.h>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>
#include <zlib.h>

using corpusmaker::CustomThumbnail;

namespace
{
juce::MemoryBlock encode (juce::ImageFileFormat& format, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    // The Graphics is a temporary that ends with this statement, so the drawing is finished before
    // the image is encoded.
    juce::Graphics (image).fillAll (juce::Colours::orange);
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::MemoryBlock png (int width, int height)
{
    juce::PNGImageFormat format;
    return encode (format, width, height);
}

// A PNG whose header chunk claims another size, with its checksum made right so that only the size is wrong.
juce::MemoryBlock pngClaiming (juce::uint32 width, juce::uint32 height)
{
    auto bytes = png (56, 56);
    auto* d = static_cast<unsigned char*> (bytes.getData());
    // PNG stores its numbers with the highest byte first, so 100000, hex 186A0, is written as 00
    // 01 86 A0.
    const auto put = [] (unsigned char* p, juce::uint32 v)
    {
        p[0] = static_cast<unsigned char> (v >> 24);
        p[1] = static_cast<unsigned char> (v >> 16);
        p[2] = static_cast<unsigned char> (v >> 8);
        p[3] = static_cast<unsigned char> (v);
    };
    put (d + 16, width); // signature 8, length 4, "IHDR" 4
    put (d + 20, height);
    // Must come after both sizes are written, since the checksum covers them: 17 bytes from offset
    // 12, the 4 of the chunk type and the 13 of its data. It is stored right behind them, at 12 +
    // 17 = 29.
    put (d + 29, static_cast<juce::uint32> (::crc32 (0, d + 12, 17)));
    return bytes;
}
} // namespace

TEST (CustomThumbnailTest, OnlyAWholePngOfExactly56PixelsIsTakenAndDamagedOnesAreRefusedNotFatal)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto good = png (56, 56);
    // The signature and header chunk end at byte 33, so flipping bits in bytes 60 to 69 leaves the
    // claimed size of 56 x 56 readable and damages only what follows. The file cut to 60 bytes
    // keeps its header in the same way.
    auto brokenChunk = good;
    for (size_t i = 60; i < 70 && i < brokenChunk.getSize(); ++i)
        static_cast<unsigned char*> (brokenChunk.getData())[i] ^= 0x5a;
    juce::JPEGImageFormat jpegFormat;

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
        const char* problem; // part of the reason; nullptr when the image is taken
    };
    // The returned function holds its own copy of the bytes, because it runs in the loop below,
    // long after the temporary blocks in the table are gone.
    const auto write = [] (juce::MemoryBlock bytes)
    {
        return [bytes] (const juce::File& f)
        { return f.replaceWithData (bytes.getData(), bytes.getSize()); };
    };
    // The FIFO has no writer, so a check that simply opened it for reading would wait forever; it
    // has to be refused by its type. The missing file's maker creates nothing and reports success,
    // so the check meets a path that does not exist.
    const Case cases[] = {
        {"good.png", write (good), nullptr},
        {"wide.png", write (png (57, 56)), "is 57 x 56 pixels, not 56 x 56"},
        {"cut short.png", write (juce::MemoryBlock (good.getData(), 60)), "damaged PNG"},
        {"broken chunk.png", write (brokenChunk), "damaged PNG"},
        {"huge header.png", write (pngClaiming (100000, 100000)), "too large"},
        {"jpeg.png", write (encode (jpegFormat, 56, 56)), "is not a PNG image"},
        {"empty.png", [] (const juce::File& f)
         { return f.create().wasOk(); },
         "is not a PNG image"},
        {"fifo.png", [] (const juce::File& f)
         { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0644) == 0; },
         "not a regular file (a FIFO)"},
        {"missing.png", [] (const juce::File&)
         { return true; },
         "No such file or directory"},
    };

    for (const auto& c : cases)
    {
        const auto file = temp.get().getChildFile (c.name);
        ASSERT_TRUE (c.make (file)) << c.name;
        const auto problem = CustomThumbnail::check (file);
        if (c.problem == nullptr)
        {
            EXPECT_FALSE (problem.has_value()) << c.name << ": " << problem.value_or ("");
        }
        else
        {
            // Must hold before the reason is dereferenced on the next line.
            ASSERT_TRUE (problem.has_value()) << c.name;
            EXPECT_TRUE (problem->contains (c.problem)) << c.name << ": " << *problem;
        }
    }

    // The command-line builder takes the same check: a damaged PNG is refused, nothing is appended.
    const auto list = corpusmaker::getCustomThumbnailListFile();
    const auto media = temp.get().getChildFile ("media");
    ASSERT_TRUE (media.createDirectory());
    // 60000 samples at 44100 Hz are about 1.4 seconds of noise, the only sound in the library.
    ASSERT_TRUE (corpusmaker::test::writeMonoWav (media.getChildFile ("a.wav"), corpusmaker::test::noise (60000, 1), 44100));
    // Everything but the thumbnail stays the same between runs, so a different result comes from
    // the image alone.
    const auto build = [&] (const juce::String& image)
    {
        return corpusmaker::test::runCorpusBuild ({"--folder", media.getFullPathName(), "--name", "Thumbs", "--rates", "44100", "--root", temp.get().getChildFile ("libraries").getFullPathName(), "--thumbnail", temp.get().getChildFile (image).getFullPathName()});
    };
    for (const auto* damaged : {"cut short.png", "broken chunk.png", "fifo.png"})
    {
        const auto result = build (damaged);
        EXPECT_EQ (result.exitCode, 1) << damaged << result.output;
        EXPECT_TRUE (result.output.contains (corpusmaker::BuildMessages::thumbnailSizeWrong)) << damaged << result.output;
        EXPECT_FALSE (list.exists()) << damaged;
    }
    EXPECT_EQ (build ("good.png").exitCode, 0);
    // An entry is a line break, the image's path, a space and the library's name. The whole file
    // is compared, so the refused builds left nothing in it.
    EXPECT_EQ (list.loadFileAsString(), "\r\n" + temp.get().getChildFile ("good.png").getFullPathName() + " Thumbs");
    // Shows that the accepted build also made its database: the table lists the one sound and an
    // entry named silence.
    EXPECT_EQ (corpusmaker::test::querySqlite (temp.get().getChildFile ("libraries/Thumbs/Clustering/44100/Clustered_44100_256.db"), "select group_concat(filename) from hashcodeTOfilename;"), "a.wav,silence");
}
