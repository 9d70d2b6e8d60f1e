#include "SoundLibraryFixtures.h"

#include <MessagePump.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/LibraryBrowser/FileBrowser.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProSubProcessor.h>
#include <ToolkitTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace library_browser::test
{
namespace
{
    constexpr int block = 256;

    /** Silent input through the processor, a block at a time, until done (the blocks run so far)
        holds or a minute passes; the read-ahead thread gets a moment after each block. The first
        output channel, without the blocks of pure silence the preview gives while it waits for
        its file or its read-ahead (they use none of its span). */
    std::vector<float> listenUntil (Vesk_templateAudioProcessor& processor, const std::function<bool (int, const std::vector<float>&)>& done)
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::vector<float> heard;
        const auto end = juce::Time::getMillisecondCounterHiRes() + sonaplex::test::waitLimitMs;

        for (int b = 0; !done (b, heard) && juce::Time::getMillisecondCounterHiRes() < end; ++b)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            const auto* samples = buffer.getReadPointer (0);

            if (std::any_of (samples, samples + block, [] (float s)
                             { return s != 0.0f; }))
                heard.insert (heard.end(), samples, samples + block);

            juce::Thread::sleep (1);
        }

        return heard;
    }

    std::vector<float> listen (Vesk_templateAudioProcessor& processor, int blocks)
    {
        return listenUntil (processor, [blocks] (int b, const std::vector<float>&)
                            { return b >= blocks; });
    }

    /** Until the preview has sounded and its player has come to the end of its span, and two
        blocks more, so that the last hop has left through the engine's one hop of latency. */
    std::vector<float> listenToTheEnd (Vesk_templateAudioProcessor& processor)
    {
        const auto& player = dynamic_cast<SonaplexProSubProcessor&> (*processor.getSubProcessor()).getPreviewPlayer();
        int blocksAfterTheEnd = 0;
        return listenUntil (processor, [&] (int, const std::vector<float>& heard)
                            {
                                if (!heard.empty() && player.getProgress() >= player.getSpan())
                                    ++blocksAfterTheEnd;
                                return blocksAfterTheEnd > 2; });
    }

    int countAudible (const std::vector<float>& samples)
    {
        return (int) std::count_if (samples.begin(), samples.end(), [] (float s)
                                    { return std::abs (s) > 1.0e-4f; });
    }

    /** The best normalised correlation of part against heard over lags 0 to maxLag. */
    double bestCorrelation (const std::vector<float>& heard, const float* part, int length, int maxLag)
    {
        double best = 0.0;

        for (int lag = 0; lag <= maxLag && lag + length <= (int) heard.size(); lag += 1)
        {
            double sum = 0.0, a = 0.0, b = 0.0;
            for (int i = 0; i < length; i += 4)
            {
                sum += (double) heard[(size_t) (lag + i)] * part[i];
                a += (double) heard[(size_t) (lag + i)] * heard[(size_t) (lag + i)];
                b += (double) part[i] * part[i];
            }
            if (a > 0.0 && b > 0.0)
                best = std::max (best, sum / std::sqrt (a * b));
        }

        return best;
    }
} // namespace

TEST (FilePreviewThroughProcessorTest, ARangedPreviewReachesTheOutputAndStopSilencesIt)
{
    const auto& library = getSoundLibrary();
    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (44100.0, block);
    vesk::test::EditorServices services (processor);

    FileBrowser browser (services.config);
    browser.getSoundList().setSampleRate ("44100");
    ASSERT_TRUE (browser.loadLibrary (library.mediaFolder.getFullPathName(), library.libraryFolder.getFullPathName()));
    ASSERT_EQ (browser.getSoundList().getRow (1)->getDisplayName(), "ambi_piano.wav");
    sonaplex::test::pumpMessages (30); // the volume of 1.0 goes out

    double rate = 0.0;
    const auto file = sonaplex::audio::test::readAudio (library.mediaFolder.getChildFile ("ambi_piano.wav"), rate);
    ASSERT_EQ (rate, 44100.0);
    const auto length = file.getNumSamples();

    // Nothing before a selection.
    EXPECT_EQ (countAudible (listen (processor, 20)), 0);

    browser.setSampleRanges ("0-1,0.25-0.75,0-1");
    browser.getSoundList().select (1, true);
    const auto heard = listenToTheEnd (processor);

    // The middle half plays once, and it is that part of the file.
    EXPECT_NEAR (countAudible (heard), length / 2, length / 20);
    const auto start = length / 4;
    const auto partLength = length / 2 - 2048;
    EXPECT_GT (bestCorrelation (heard, file.getReadPointer (0, start), partLength, 4096), 0.9);
    EXPECT_LT (bestCorrelation (heard, file.getReadPointer (0, 0), length / 4 - 2048, 4096), 0.5) << "not the first quarter";

    // A whole-sound preview is cut short by the stop button.
    browser.setSampleRanges ("0-1,0-1,0-1");
    browser.getSoundList().select (1, true);
    EXPECT_GT (countAudible (listenUntil (processor, [] (int, const std::vector<float>& heard)
                                          { return !heard.empty(); })),
               0);
    browser.getStopButton().triggerClick();
    sonaplex::test::pumpMessages (20);
    listen (processor, 2);
    EXPECT_EQ (countAudible (listen (processor, 60)), 0);
}
} // namespace library_browser::test

namespace library_browser::test
{
TEST (FilePreviewThroughProcessorTest, ASoundFileNamedForAnotherFormatIsShownAndPreviewedAsTheVoicesReadIt)
{
    // Corpusmaker analysed it by what it holds; the browser's waveform and preview read it alike.
    const juce::String name ("Browser Misnamed");
    const auto media = getLibrariesFolder().getSiblingFile ("media of " + name);
    media.deleteRecursively();
    ASSERT_TRUE (media.createDirectory());
    const auto sound = media.getChildFile ("piano.wav");
    const juce::StringArray sox{"sox", "-R", sonaplex::audio::test::sonicPiSample ("ambi_piano").getFullPathName(), "-c", "1", "-r", "44100", "-t", "aiff", sound.getFullPathName()};
    ASSERT_EQ (sonaplex::audio::test::runProcess (sox).exitCode, 0);
    ASSERT_NE (sonaplex::audio::test::buildLibrary (media, name, getLibrariesFolder()), juce::File());

    Vesk_templateAudioProcessor processor;
    processor.prepareToPlay (44100.0, block);
    vesk::test::EditorServices services (processor);
    FileBrowser browser (services.config);
    browser.getSoundList().setSampleRate ("44100");
    ASSERT_TRUE (browser.loadLibrary (media.getFullPathName(), getLibrariesFolder().getChildFile (name).getFullPathName()));
    ASSERT_EQ (browser.getSoundList().getNumRows(), 1);
    sonaplex::test::pumpMessages (30);

    browser.setSampleRanges ("0-1");
    browser.getSoundList().select (0, true);
    EXPECT_TRUE (browser.getWaveformEditor().getViewer().hasSound());
    EXPECT_GT (browser.getWaveformEditor().getNumSamples(), 44100);
    const auto heard = listenUntil (processor, [] (int, const std::vector<float>& samples)
                                    { return samples.size() > 44100; });
    EXPECT_GT (countAudible (heard), 22050) << "the preview did not sound";
}
} // namespace library_browser::test
