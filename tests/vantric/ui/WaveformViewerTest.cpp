/*
 * Tests how the waveform viewer reads and draws a sound whose overview is built on another thread.
 * Known signals are written to disk, loaded, painted into an image and measured by rows and
 * columns, or compared pixel by pixel with a thumbnail built in memory. HeldRead stops a read
 * after its first block, so that replacing the sound, deleting the editor or cutting the file
 * short happens at a known moment. The results of a read come through the message loop, which is
 * why the tests pump it before they count or paint.
 */
#include "EffectPanelTestSupport.h"

#include <ErrorLogFixture.h>

#include <vantric/ui/WaveformViewerAndEditor.h>

#include <CpuStarvation.h>
#include <ExternalTools.h>
#include <MessagePump.h>
#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <memory>
#include <thread>

namespace vantric::test
{
namespace
{
    constexpr int viewerWidth = 362;
    constexpr int viewerHeight = 100;
    constexpr double rate = 48000.0;

    /** Writes channels of samples as a 24-bit WAV file at 48 kHz. */
    juce::File writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels)
    {
        // Sized from the first channel, so there must be at least one channel and all of them must
        // have the same length; the copy loop below uses each channel's own size.
        juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());

        for (size_t c = 0; c < channels.size(); ++c)
            buffer.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());

        // A stream opened on an existing file would append to it.
        file.deleteFile();
        auto stream = file.createOutputStream();
        juce::WavAudioFormat wav;
        // A writer that is created takes over the stream. If creation fails, the stream still
        // belongs to the unique_ptr and is deleted here.
        std::unique_ptr<juce::AudioFormatWriter> writer (stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), 24, {}, 0));

        if (writer == nullptr)
        {
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
            return file;
        }

        // The writer owns the stream from now on, and keeping it here as well would delete it
        // twice. The writer completes the file when it is destroyed at the end of this function,
        // before the caller can load it.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    std::vector<float> sine (int frames, float amplitude)
    {
        std::vector<float> samples ((size_t) frames);

        for (int i = 0; i < frames; ++i)
            samples[(size_t) i] = amplitude * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) rate);

        return samples;
    }

    // The position must lie inside the sound, since it is used as an index without a check.
    std::vector<float> impulse (int frames, int at, float amplitude)
    {
        std::vector<float> samples ((size_t) frames, 0.0f);
        samples[(size_t) at] = amplitude;
        return samples;
    }

    /** Runs the message loop until a message posted now has been delivered: whatever was posted
        before it has been delivered too. */
    void deliverEverythingPostedSoFar()
    {
        // Shared with the callback, so a message delivered after the wait has given up still finds
        // a flag to set.
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered]
                                         { *delivered = true; });
        // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([delivered]
                                                { return delivered->load(); },
                                                60000));
    }

    /** How many threads of this process carry the name. */
    int countThreadsNamed (const std::string& name)
    {
        int count = 0;

        // Linux lists each thread of the process as a folder here, with its name in the file comm.
        for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
        {
            // A thread may end between being listed and being read. The line then stays empty and
            // is not counted.
            std::ifstream comm (task.getFile().getChildFile ("comm").getFullPathName().toStdString());
            std::string line;
            std::getline (comm, line);
            // Linux cuts thread names to 15 characters, so a longer name would never match; "thumb
            // cache" has 11.
            count += line == name ? 1 : 0;
        }

        return count;
    }

    /** Holds the viewer's next read after its first block, until the read is cancelled or,
        with untilReleased, until the test releases it. */
    struct HeldRead
    {
        explicit HeldRead (WaveformViewer& viewer, bool untilReleased = false)
        {
            // The observer runs on the reading thread while the test looks at the flags from its
            // own, hence the atomics and events. It captures this, so a HeldRead has to outlive
            // the reads that call it.
            viewer.setOverviewBlockObserver ([this, untilReleased] (WaveformOverviewBuilder& builder)
                                             {
                                                 // Only the first call is held. Later blocks, and the
                                                 // reads of later sounds, pass straight through
                                                 // although the observer stays installed.
                                                 if (held.exchange (true))
                                                     return;

                                                 reached.signal();
                                                 // With untilReleased the thread stays here even
                                                 // after a cancel, which lets a test prove that
                                                 // nobody waits for it. Without it, the cancel itself
                                                 // ends the wait. Reaching the 60 s limit sets
                                                 // timedOut, so a stuck read shows up as a failure
                                                 // rather than a hang.
                                                 timedOut = ! (untilReleased ? released.wait (60000) : builder.waitUntilCancelled (60000));
                                                 // Read after the wait, so it tells whether the
                                                 // cancel had come by the time the block went on.
                                                 wasCancelled = builder.isCancelled(); });
        }

        std::atomic<bool> held{false}, wasCancelled{false}, timedOut{false};
        juce::WaitableEvent reached, released;
    };

    /** The rows of one column painted at least at a quarter of the waveform's alpha. */
    juce::Range<int> paintedRows (const juce::Image& image, int x, juce::Range<int> lane)
    {
        int first = -1, last = -1;

        for (int y = lane.getStart(); y < lane.getEnd(); ++y)
            if (image.getPixelAt (x, y).getAlpha() >= 0x2c)
            {
                first = first < 0 ? y : first;
                last = y;
            }

        // The end is one past the last painted row, and gaps between the first and last are not
        // noticed. A column with nothing painted gives an empty range.
        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    /** The whole sound summarised in memory and drawn as the viewer drew it before its reads
        moved off the message thread. */
    juce::Image drawnFromMemory (const std::vector<std::vector<float>>& decoded, int width)
    {
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache (1);
        // 32 samples to a point, which is also the finest that samplesPerPointFor gives in the
        // last test. Another value would group the samples differently and break the pixel
        // comparison.
        juce::AudioThumbnail thumbnail (32, formats, cache);
        juce::AudioBuffer<float> buffer ((int) decoded.size(), (int) decoded[0].size());

        for (size_t c = 0; c < decoded.size(); ++c)
            buffer.copyFrom ((int) c, 0, decoded[c].data(), (int) decoded[c].size());

        thumbnail.reset (buffer.getNumChannels(), rate, buffer.getNumSamples());
        thumbnail.addBlock (0, buffer, 0, buffer.getNumSamples());

        juce::Image image (juce::Image::ARGB, width, viewerHeight, true);
        juce::Graphics g (image);
        // Colour, alpha and the 0.95 zoom have to equal what the viewer uses, because the images
        // are compared for exact equality.
        g.setColour (juce::Colour (0xffffffff).withAlpha ((juce::uint8) 0xb3));
        thumbnail.drawChannels (g, {0, 0, width, viewerHeight}, 0.0, thumbnail.getTotalLength(), 0.95f);
        return image;
    }

    class WaveformViewerLogTest : public vesk_test::ErrorLogFixture
    {
    };
} // namespace

TEST (WaveformViewerTest, ASineSilenceAndImpulseAreDrawnAtTheirPeaks)
{
    sonaplex::test::ScopedTempFolder folder;
    constexpr int frames = 96000;

    // Per lane: a sine's peak, or silence, or one sample at a fraction of the sound.
    struct Lane
    {
        // A lane left at its defaults stands for silence: no sine, and a negative impulse
        // position.
        float sinePeak = 0.0f;
        float impulseAt = -1.0f, impulsePeak = 0.0f;
    };

    const struct
    {
        const char* name;
        std::vector<std::vector<float>> channels;
        std::vector<Lane> lanes;
    } cases[] = {
        {"sine.wav", {sine (frames, 0.5f)}, {{0.5f}}},
        {"loud sine.wav", {sine (frames, 0.9f)}, {{0.9f}}},
        {"silence.wav", {std::vector<float> (frames, 0.0f)}, {{}}},
        {"impulse.wav", {impulse (frames, frames / 2, 0.9f)}, {{0.0f, 0.5f, 0.9f}}},
        {"late impulse.wav", {impulse (frames, frames * 3 / 4, 0.6f)}, {{0.0f, 0.75f, 0.6f}}},
        {"sine over silence.wav", {sine (frames, 0.5f), std::vector<float> (frames, 0.0f)}, {{0.5f}, {}}},
    };

    // One viewer takes all the sounds in turn, so anything left over from the previous one would
    // show up in the next image.
    WaveformViewer viewer (juce::Colour (0xffffffff));
    viewer.setSize (viewerWidth, viewerHeight);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        viewer.loadFile (writeWav (folder.get().getChildFile (c.name), c.channels));
        ASSERT_TRUE (waitForOverview (viewer));
        EXPECT_EQ (viewer.getThumbnail().getNumChannels(), (int) c.channels.size());
        EXPECT_NEAR (viewer.getThumbnail().getTotalLength(), frames / rate, 1.0e-9);

        const auto image = paintToImage (viewer);
        const auto laneHeight = viewerHeight / (int) c.lanes.size();

        for (size_t l = 0; l < c.lanes.size(); ++l)
        {
            const auto& lane = c.lanes[l];
            const juce::Range<int> rows ((int) l * laneHeight, ((int) l + 1) * laneHeight);
            const auto middle = (float) (rows.getStart() + rows.getEnd()) * 0.5f;
            // Half the lane's height times the 0.95 zoom times the peak. In one lane of 100 rows a
            // peak of 0.5 reaches 23.75 rows, from 26.25 to 73.75; in the first of two lanes it
            // reaches 11.875 around row 25.
            const auto reach = [&] (float peak)
            { return peak * 0.95f * (float) laneHeight * 0.5f; };
            int impulseColumns = 0;

            // The outermost column on each side is left out.
            for (int x = 1; x < viewerWidth - 1; ++x)
            {
                const auto painted = paintedRows (image, x, rows);
                ASSERT_FALSE (painted.isEmpty()) << "column " << x << " lane " << l << ": every column is drawn";

                // A column covers about 265 of the 96000 frames, more than two periods of 440 Hz
                // (109 frames each), so every column has to show both peaks.
                if (lane.sinePeak > 0.0f)
                {
                    EXPECT_NEAR ((float) painted.getStart(), middle - reach (lane.sinePeak), 1.5f) << "column " << x;
                    EXPECT_NEAR ((float) painted.getEnd(), middle + reach (lane.sinePeak), 1.5f) << "column " << x;
                }
                else if (lane.impulseAt >= 0.0f && std::abs ((float) x - lane.impulseAt * viewerWidth) <= 1.5f && painted.getStart() < middle - 3.0f)
                {
                    // The impulse rises from the middle; nothing of it goes below.
                    ++impulseColumns;
                    // The late impulse lies at 0.75 * 362 = 271.5, and its 0.6 reaches 28.5 rows
                    // up, to row 21.5. Neighbouring columns that hold no part of it fall through
                    // to the check for silence.
                    EXPECT_NEAR ((float) painted.getStart(), middle - reach (lane.impulsePeak), 1.5f) << "column " << x;
                    EXPECT_LE ((float) painted.getEnd(), middle + 1.5f) << "column " << x;
                }
                else
                {
                    // Silence: a line through the middle.
                    EXPECT_GE ((float) painted.getStart(), middle - 1.5f) << "column " << x;
                    EXPECT_LE ((float) painted.getEnd(), middle + 1.5f) << "column " << x;
                }
            }

            if (lane.impulseAt >= 0.0f)
            {
                // Without this count a viewer that drew no impulse at all would pass, since its
                // columns would all be taken for silence.
                EXPECT_GE (impulseColumns, 1) << "the impulse is drawn where it is";
            }
        }
    }
}

TEST (WaveformViewerTest, TheOverviewDrawsAsTheWholeSoundSummarisedInMemoryDid)
{
    sonaplex::test::ScopedTempFolder folder;
    // The sounds differ in length, channel count and bit depth. The second lasts about 59259
    // frames, which 32 does not divide, so its last point covers fewer samples than the others.
    const struct
    {
        const char* name;
        juce::StringArray soxArguments;
    } sounds[] = {
        {"swelling tones.wav", {"-c", "2", "-b", "16", "synth", "10", "sine", "440", "sine", "660", "tremolo", "0.7", "90", "vol", "0.8"}},
        {"odd length.wav", {"-c", "1", "-b", "16", "synth", "1.23457", "square", "110", "fade", "0.5", "0", "0.6", "vol", "0.6"}},
        {"eight channels.wav", {"-c", "8", "-b", "24", "synth", "2", "sine", "100", "sine", "200", "noise", "sine", "400", "sine", "500", "sine", "600", "sine", "700", "sine", "800", "vol", "0.5"}},
    };

    WaveformViewer viewer (juce::Colour (0xffffffff));

    for (const auto& s : sounds)
    {
        SCOPED_TRACE (s.name);
        const auto file = folder.get().getChildFile (s.name);
        juce::StringArray arguments{"sox", "-n", "-r", "48000"};
        // The first four arguments describe the output file and have to stand before its name in
        // sox's command line; the rest is the effect chain and has to follow it.
        arguments.addArray (s.soxArguments, 0, 4);
        arguments.add (file.getFullPathName());
        arguments.addArray (s.soxArguments, 4);
        const auto made = sonaplex::test::runProcess (arguments);
        ASSERT_EQ (made.exitCode, 0) << made.output;
        // The reference is built from the written file, not from the signal asked for, so any
        // rounding to 16 or 24 bits is the same on both sides.
        const auto decoded = decodeWithSox (file);

        // The widths change how many points fall into one column, from 1000 columns down to 37,
        // and 349 makes the division uneven.
        for (const auto width : {viewerWidth, 349, 1000, 37})
        {
            viewer.setSize (width, viewerHeight);
            viewer.loadFile (file);
            ASSERT_TRUE (waitForOverview (viewer));

            const auto shown = paintToImage (viewer);
            const auto expected = drawnFromMemory (decoded, width);
            int differing = 0;

            for (int y = 0; y < viewerHeight; ++y)
                for (int x = 0; x < width; ++x)
                    differing += shown.getPixelAt (x, y) == expected.getPixelAt (x, y) ? 0 : 1;

            EXPECT_EQ (differing, 0) << "at width " << width;
        }
    }
}

TEST (WaveformViewerTest, WhilePendingEachChannelIsADashedLineAndAReplacedSoundNeverShows)
{
    sonaplex::test::ScopedTempFolder folder;
    const auto first = makeSineFile (folder.get(), "first.wav", 1, 1.0);
    const auto pending = makeSineFile (folder.get(), "pending.wav", 2, 3.0);
    const auto last = makeSineFile (folder.get(), "last.wav", 1, 2.0);

    WaveformViewer viewer (juce::Colour (0xffffffff));
    viewer.setSize (viewerWidth, viewerHeight);
    int overviewsTaken = 0;
    // Counts the overviews the viewer takes over, so one taken from a replaced sound would be seen
    // even if it was never painted.
    viewer.onOverviewReady = [&overviewsTaken]
    { ++overviewsTaken; };

    viewer.loadFile (first);
    ASSERT_TRUE (waitForOverview (viewer));
    ASSERT_EQ (overviewsTaken, 1);

    // Installed only after the first sound is complete, so it is the second sound's read that is
    // held, and it stays held even when cancelled.
    HeldRead hold (viewer, true);
    viewer.loadFile (pending);
    ASSERT_TRUE (hold.reached.wait (60000)) << "the read of the second sound begins";
    EXPECT_TRUE (viewer.isOverviewPending());
    EXPECT_EQ (viewer.getThumbnail().getTotalLength(), 0.0) << "the first sound's overview is let go";

    // Two lanes of dashes at their middles (25 and 75), nothing of the first sound.
    const auto image = paintToImage (viewer);

    for (int y = 0; y < viewerHeight; ++y)
    {
        int painted = 0;

        for (int x = 0; x < viewerWidth; ++x)
            painted += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        // The sound has two channels, so the lanes are 50 rows high with middles at 25 and 75. A
        // thin line centred on such a boundary touches the row on either side of it. Half of 362
        // columns is 181, and 12 either way allows for dashes cut off at the ends.
        if (y == 24 || y == 25 || y == 74 || y == 75)
            EXPECT_NEAR (painted, viewerWidth / 2, 12) << "row " << y << ": dashes, half the row";
        else
            EXPECT_EQ (painted, 0) << "row " << y;
    }

    EXPECT_GT (image.getPixelAt (1, 25).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 25).getAlpha(), 0) << "a gap between dashes";

    // Replaced while it is read: the read is cancelled without the message thread waiting for
    // its block, and only the last sound is drawn.
    viewer.loadFile (last);
    EXPECT_TRUE (viewer.isOverviewPending());
    hold.released.signal();
    ASSERT_TRUE (waitForOverview (viewer));
    // Anything the cancelled read may have posted is delivered first; otherwise the count below
    // could be taken too early.
    deliverEverythingPostedSoFar();
    EXPECT_FALSE (hold.timedOut.load()) << "the read was held until released";
    EXPECT_TRUE (hold.wasCancelled.load());

    EXPECT_EQ (overviewsTaken, 2) << "the replaced sound's overview is never taken";
    EXPECT_NEAR (viewer.getThumbnail().getTotalLength(), 2.0, 1.0e-9);
    EXPECT_EQ (viewer.getThumbnail().getNumChannels(), 1);
    EXPECT_EQ (paintToImage (viewer).getPixelAt (180, 50).getAlpha(), 0xb3);
}

TEST (WaveformViewerTest, AnEditorDeletedWhileItsOverviewIsReadStopsItsThreadAndDrawsNothing)
{
    sonaplex::test::ScopedTempFolder folder;
    const auto sound = makeSineFile (folder.get(), "long.wav", 2, 20.0);
    // Other viewers in the process may have threads of the same name, so the test compares with
    // this number rather than with zero.
    const auto threadsBefore = countThreadsNamed ("thumb cache");

    juce::Component parent;
    parent.setSize (viewerWidth, viewerHeight);
    auto editor = std::make_unique<WaveformViewerAndEditor> (juce::Colour (0xffffffff), true);
    editor->setSize (viewerWidth, viewerHeight);
    parent.addAndMakeVisible (*editor);
    // Owned jointly with the callback, so the counter can still be read after the editor and its
    // callback are gone.
    auto ready = std::make_shared<std::atomic<int>> (0);
    editor->getViewer().onOverviewReady = [ready]
    { ++*ready; };
    ASSERT_TRUE (sonaplex::test::pumpUntil ([threadsBefore]
                                            { return countThreadsNamed ("thumb cache") == threadsBefore + 1; },
                                            60000))
        << "the viewer's cache has its thread (it names itself once started)";

    // This hold ends only through a cancel, so the deletion below must cancel the read; merely
    // waiting for it would take the full minute and set timedOut.
    HeldRead hold (editor->getViewer());
    editor->loadFile (sound);
    ASSERT_TRUE (hold.reached.wait (60000));
    ASSERT_TRUE (editor->getViewer().isOverviewPending());

    editor.reset();
    // Checked directly after the deletion without pumping, so the editor's destructor has to
    // cancel the read and also wait until its block has ended.
    EXPECT_TRUE (hold.wasCancelled.load()) << "the read was stopped, not finished";
    EXPECT_FALSE (hold.timedOut.load()) << "the editor's deletion cancelled the read";
    EXPECT_TRUE (sonaplex::test::pumpUntil ([threadsBefore]
                                            { return countThreadsNamed ("thumb cache") == threadsBefore; },
                                            60000))
        << "the thread has stopped";

    // A ready message posted before the deletion would be delivered here and must not reach the
    // callback.
    deliverEverythingPostedSoFar();
    EXPECT_EQ (ready->load(), 0);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST (WaveformViewerTest, ViewersDeletedOnAStarvedMachineWaitForTheirThreadsWithoutAKill)
{
    // Each viewer's cache has a thread; deleted while the process is starved of CPU, a thread may
    // wait seconds to run, past the 2 s after which JUCE's cache kills it (which aborts the process).
    sonaplex::test::ScopedTempFolder folder;
    std::vector<juce::File> sounds;
    for (int i = 0; i < 3; ++i)
        sounds.push_back (makeSineFile (folder.get(), "sound" + juce::String (i) + ".wav", 2, 20.0));

    // The test has no expectation about the deletion itself: it passes when the process survives
    // three rounds of four viewers.
    sonaplex::host::CpuStarvation starvation;
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<WaveformViewer>> viewers;
        for (int i = 0; i < 4; ++i)
        {
            viewers.push_back (std::make_unique<WaveformViewer> (juce::Colour (0xffffffff)));
            viewers.back()->setSize (viewerWidth, viewerHeight);
            // Some are reading their sound when they go, some have finished, some never had one.
            if (i != 3)
                viewers.back()->loadFile (sounds[(size_t) i]);
            if (i == 1)
            {
                ASSERT_TRUE (waitForOverview (*viewers.back()));
            }
        }

        // Starvation starts only once the viewers are set up, so it covers their deletion and not
        // the wait for the finished one. A failed wait above also returns before it has begun.
        starvation.begin();
        viewers.clear();
        // Ended before the next round, which has to load sounds again at normal speed.
        starvation.end();
    }
    deliverEverythingPostedSoFar();
}

TEST (WaveformViewerTest, ASoundCutShortOnDiskWhileItIsReadEndsInSilence)
{
    sonaplex::test::ScopedTempFolder folder;
    const auto sound = makeSineFile (folder.get(), "cut.wav", 1, 4.0);
    // One second of mono 16-bit sound at 48 kHz is 96000 bytes, after a 44-byte header. The cut
    // below counts on this layout.
    ASSERT_EQ (sound.getSize(), 44 + 4 * 96000);

    WaveformViewer viewer (juce::Colour (0xffffffff));
    viewer.setSize (viewerWidth, viewerHeight);
    // Holds the read with the file already open and its length known, so the cut falls in the
    // middle of reading.
    HeldRead hold (viewer, true);
    viewer.loadFile (sound);
    ASSERT_TRUE (hold.reached.wait (60000));

    // Another program rewrites the file in place, shorter: the read goes on to the length its
    // header gave and finds nothing past the cut.
    ASSERT_EQ (::truncate (sound.getFullPathName().toRawUTF8(), 44 + 2 * 96000), 0);
    hold.released.signal();
    ASSERT_TRUE (waitForOverview (viewer));
    // The length stays at the 4 s of the header even though only 2 s of data are left.
    EXPECT_NEAR (viewer.getThumbnail().getTotalLength(), 4.0, 1.0e-9);

    const auto image = paintToImage (viewer);
    const juce::Range<int> lane (0, viewerHeight);

    for (int x = 1; x < viewerWidth - 1; ++x)
    {
        const auto painted = paintedRows (image, x, lane);

        // The cut at 2 of 4 s falls on column 181. Columns 180 to 182 are not checked, because
        // they may hold both sine and silence.
        if (x < viewerWidth / 2 - 1)
        {
            // A peak of 0.5 reaches 23.75 rows above the middle at 50, so the sine starts near row
            // 26.
            EXPECT_NEAR (painted.getStart(), 26, 1) << "column " << x << ": the sine";
        }
        else if (x > viewerWidth / 2 + 1)
        {
            EXPECT_TRUE (painted.getStart() >= 48 && painted.getEnd() <= 52) << "column " << x << ": silence";
        }
    }
}

TEST_F (WaveformViewerLogTest, ANamedPipeIsNeverOpenedByTheViewerOrTheEditor)
{
    createLogFile();
    sonaplex::test::ScopedTempFolder folder;
    // The name ends in .wav, so the extension alone would let it through. Opening a pipe for
    // reading blocks until somebody opens it for writing, which would freeze the message thread.
    const auto pipe = folder.get().getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Should anything wait in open() for a writer, a writer comes after a minute and the test fails.
    juce::WaitableEvent done;
    std::atomic<bool> releasedAReader{false};
    // Between here and the join the test uses only EXPECT. An ASSERT that returned early would
    // destroy a running std::thread, which ends the whole process.
    std::thread watchdog ([&]
                          {
                              if (done.wait (60000))
                                  return;

                              // Opening without waiting succeeds only if a reader is there. It
                              // then wakes that reader, and the close ends its input.
                              const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                              if (fd >= 0)
                              {
                                  releasedAReader = true;
                                  ::close (fd);
                              } });

    WaveformViewerAndEditor editor (juce::Colour (0xffffffff), true);
    editor.setSize (viewerWidth, viewerHeight);
    editor.loadFile (pipe);
    editor.filesDropped (juce::StringArray (pipe.getFullPathName()), 1, 1);
    WaveformViewer viewer (juce::Colour (0xffffffff));
    viewer.loadFile (pipe);

    EXPECT_FALSE (editor.getViewer().isOverviewPending());
    EXPECT_FALSE (viewer.isOverviewPending());
    EXPECT_FALSE (viewer.hasSound());
    // Nothing was loaded before, so a refused pipe leaves the count at zero.
    EXPECT_EQ (editor.getNumSamples(), 0);

    // A writer that does not wait finds no reader: nothing holds the pipe open, or waits to.
    const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    // Saved at once, because the checks that follow may make calls that change errno.
    const auto error = errno;
    EXPECT_EQ (fd, -1);
    EXPECT_EQ (error, ENXIO);

    if (fd >= 0)
        ::close (fd);

    // Wakes the watchdog before the join, which would otherwise last until its minute is over.
    done.signal();
    watchdog.join();
    EXPECT_FALSE (releasedAReader.load());
    // One record each for loadFile, filesDropped and the viewer on its own.
    EXPECT_EQ (readRecordLines().size(), 3) << "refused once by each read of the editor and by the viewer";
}

TEST (WaveformOverviewBuilderTest, AnOverviewHoldsAtMostFourMegabytesAndATenMinuteSoundItsFinestPoints)
{
    // Ten minutes at 48 kHz are 28800000 frames, or 900001 points of 32. Two channels at two bytes
    // a point make 3600004 bytes, within the limit of 4194304.
    EXPECT_EQ (WaveformOverviewBuilder::samplesPerPointFor (600 * 48000, 2), 32);
    EXPECT_EQ (WaveformOverviewBuilder::samplesPerPointFor (600 * 96000, 1), 32);

    // The lengths run from a single frame to the largest 32-bit count, and 31 and 32 lie on either
    // side of the first full point.
    for (const juce::int64 frames : {1LL, 31LL, 32LL, 48000LL, 600LL * 48000, 3600LL * 48000, 3600LL * 192000, (1LL << 31) - 1})
        for (const int channels : {1, 2, 8, 64})
        {
            const auto samplesPerPoint = WaveformOverviewBuilder::samplesPerPointFor (frames, channels);
            // The one added covers a last point that is not full, so even a single frame needs a
            // point. The frames are 64-bit, which keeps these products from overflowing.
            EXPECT_LE ((frames / samplesPerPoint + 1) * channels * 2, 4 << 20) << frames << " frames of " << channels;
            EXPECT_GE (samplesPerPoint, 32);
            // Half the value must break the limit, unless it is already the smallest. For an hour
            // of stereo at 48 kHz, 256 passes: it needs 2700004 bytes, while 128 would need
            // 5400004.
            EXPECT_TRUE (samplesPerPoint == 32 || (frames / (samplesPerPoint / 2) + 1) * channels * 2 > (4 << 20)) << "no coarser than needed";
        }
}
} // namespace vantric::test
