/*
 * Feeds generated signals and a real drum loop to the onset detector one hop at a time and
 * compares the hops where it fires with fixed lists. With a library given, each onset also picks a
 * transient from the features of the same input, and those picks are compared too. The lists are
 * exact: a change to the detector's timing, the features, the chooser's random sequence or the
 * library's content can alter them.
 */
#include "AudioTestLibraries.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/NearestSoundChooser.h>
#include <CommonSource/Audio/TessivOnsetDetector.h>
#include <gtest/gtest.h>

#include <cmath>

using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::NearestSoundChooser;
using sonaplex::audio::TessivOnsetDetector;
using namespace sonaplex::audio::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int hop = 256;

// Single samples of 0.9 in silence. A period of 150 ms is 6615 samples, so the second click falls
// in hop 25 (6615 / 256 = 25.8) and the third in hop 51, as the expected lists show.
std::vector<float> clicks (double periodMs, double seconds)
{
    std::vector<float> out (static_cast<size_t> (seconds * rate), 0.0f);
    for (double t = 0.0; t < seconds; t += periodMs * 0.001)
        out[static_cast<size_t> (t * rate)] = 0.9f;
    return out;
}

std::vector<float> sine (double frequency, double seconds)
{
    std::vector<float> out (static_cast<size_t> (seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = 0.5f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double> (i) / rate));
    return out;
}

std::vector<float> amenLoop()
{
    double sourceRate = 0.0;
    const auto buffer = readAudio (sonicPiSample ("loop_amen"), sourceRate);
    // The loop is not resampled. At another rate the result is empty, which the caller's size
    // check turns into a failure.
    if (sourceRate != rate)
        return {};
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()};
}

struct Run
{
    // Positions counted in hops from the start of the input; times 256 gives the first sample of
    // the hop.
    std::vector<int> onsetHops;
    juce::StringArray picks; // "file name@frame id" of the transient picked at each onset
};

// Runs the detector hop by hop as the voice does, picking a transient at each onset from the input's features.
Run detectAndPick (const std::vector<float>& input, float sensitivity, float thresholdDb, const ClusteringSearch* search = nullptr, const std::map<int, juce::String>* names = nullptr)
{
    TessivOnsetDetector detector;
    detector.prepare (rate, hop);
    detector.setSensitivity (sensitivity);
    detector.setThreshold (thresholdDb);
    corpusmaker::FrameAnalyser features (hop, 2 * hop, static_cast<int> (rate));
    std::unique_ptr<NearestSoundChooser> chooser;
    if (search != nullptr)
    {
        chooser = std::make_unique<NearestSoundChooser> (*search);
        // A fixed seed makes the picks repeatable, which the lists of expected file names depend
        // on.
        chooser->seed (12345u);
        chooser->setHalfPool (100); // as the grain engine leaves it for a library of 200 points or more
    }

    Run run;
    juce::AudioBuffer<float> block (2, hop);
    // A last hop that is not full is skipped: 88200 samples give 344 hops, numbered 0 to 343.
    for (size_t start = 0; start + hop <= input.size(); start += hop)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input.data() + start, hop);
        // Runs for every hop, before the onset is tested. The analyser thus sees the input without
        // gaps, and a pick uses features that already include the hop that fired.
        features.pushSamples (input.data() + start);
        detector.process (block);
        if (!detector.isOnset())
            continue;
        run.onsetHops.push_back (static_cast<int> (start / hop));
        if (chooser != nullptr)
        {
            NearestSoundChooser::Pick pick;
            chooser->pickSound ({features.peak(), features.spectralCentroid(), features.spectralFlatness()}, pick, 50.0f, true, ClusteringSearch::Set::transients, 0.3f);
            // The names are read only when there is a chooser, so a caller that passes a search
            // must pass the map too.
            const auto name = names->find (pick.name);
            run.picks.add ((name != names->end() ? juce::File (name->second).getFileName() : juce::String ("?")) + "@" + juce::String (pick.id));
        }
    }
    return run;
}

juce::String join (const std::vector<int>& values)
{
    juce::StringArray texts;
    for (const auto v : values)
        texts.add (juce::String (v));
    return texts.joinIntoString (",");
}
} // namespace

TEST (TessivOnsetDetectorTest, PrepareSizesTheDetectorForRateAndHop)
{
    TessivOnsetDetector detector;
    // These values hold before prepare is called and fit 44100 Hz with hops of 256. The hold is
    // 0.1 s, and the history matches the whole hops within it: 4410 / 256 gives 17, and 9600 / 256
    // gives 37 at 96000 Hz.
    EXPECT_EQ (detector.getHoldSamples(), 4410);
    EXPECT_EQ (detector.getHistoryLength(), 17);
    EXPECT_EQ (detector.getRingLength(), 8);
    EXPECT_EQ (detector.getFrameSize(), 512);
    detector.prepare (96000.0, 256);
    EXPECT_EQ (detector.getHoldSamples(), 9600);
    EXPECT_EQ (detector.getHistoryLength(), 37);
    EXPECT_EQ (detector.getRingLength(), 18);

    detector.setSensitivity (1.0f);
    // Sensitivity works in reverse: the highest setting needs no flux above the median, the lowest
    // asks for 1.0.
    EXPECT_FLOAT_EQ (detector.getFluxThreshold(), 0.0f);
    EXPECT_FLOAT_EQ (detector.getHistoryFill(), 0.07349949f);
    detector.setSensitivity (0.0f);
    EXPECT_FLOAT_EQ (detector.getFluxThreshold(), 1.0f);
    EXPECT_FLOAT_EQ (detector.getHistoryFill(), 0.9f);
    detector.setThreshold (0.0f);
    EXPECT_FLOAT_EQ (detector.getLevelThreshold(), 1.0f);
    detector.setThreshold (-20.0f);
    // Decibels become a linear level: 10 to the power of -20 / 20 is 0.1.
    EXPECT_FLOAT_EQ (detector.getLevelThreshold(), 0.1f);
}

TEST (TessivOnsetDetectorTest, GoldenOnsetHopsForSyntheticInputs)
{
    struct Case
    {
        const char* label;
        std::vector<float> input;
        float sensitivity;
        float thresholdDb;
        juce::String expected;
    };
    // Clicks 50 ms apart come faster than the hold allows, so many are passed over. The steady
    // sine, with a peak of 0.5 against a level of 0.1, fires again after each hold. At 6 dB the
    // level needed is about 2.0, which clicks of 0.9 cannot reach, so flux alone has to find the
    // same onsets as in the first row.
    const std::vector<Case> cases{
        {"clicks every 150 ms", clicks (150.0, 2.0), 0.5f, -20.0f, "0,25,51,77,103,129,155,180,206,232,258,284,310,335"},
        {"clicks every 50 ms", clicks (50.0, 2.0), 0.5f, -20.0f, "0,18,43,61,86,104,129,147,172,190,215,233,258,275,301,318"},
        {"sine 440 Hz", sine (440.0, 2.0), 0.5f, -20.0f, "0,17,35,53,71,89,107,125,143,161,179,197,215,233,251,269,287,305,323,341"},
        {"silence", std::vector<float> (88200, 0.0f), 0.5f, -20.0f, ""},
        // Threshold 0: a flux not below its median counts, so silence fires once the history has emptied.
        {"silence at sensitivity 1", std::vector<float> (88200, 0.0f), 1.0f, -96.0f, "8,26,44,62,80,98,116,134,152,170,188,206,224,242,260,278,296,314,332"},
        {"clicks every 150 ms, level trigger off", clicks (150.0, 2.0), 0.5f, 6.0f, "0,25,51,77,103,129,155,180,206,232,258,284,310,335"},
    };
    for (const auto& c : cases)
    {
        const auto run = detectAndPick (c.input, c.sensitivity, c.thresholdDb);
        EXPECT_EQ (join (run.onsetHops), c.expected) << c.label;
        // The hold: 0.1 s counted in hops; the level test runs after the hop is counted, so 17 hops suffice.
        for (size_t i = 1; i < run.onsetHops.size(); ++i)
            EXPECT_GE (run.onsetHops[i] - run.onsetHops[i - 1], 17) << c.label;
    }
}

TEST (TessivOnsetDetectorTest, GoldenOnsetsAndTransientPicksForARealDrumLoop)
{
    const auto input = amenLoop();
    ASSERT_GT (input.size(), 70000u);
    const auto& library = getRealLibrary();
    ClusteringSearch search;
    std::map<int, juce::String> idToPath;
    // Fills the map from sound id to path that later turns picks into file names. Both this and
    // the load must succeed before a chooser is built on the search.
    ASSERT_TRUE (search.checkAudioFiles (library.database.getFullPathName(), idToPath));
    ASSERT_TRUE (search.loadDatabase (library.database.getFullPathName()));

    // The loop's hits above -6 dB; its flux alone fires only at the start.
    EXPECT_EQ (join (detectAndPick (input, 0.9f, 0.0f).onsetHops), "0");
    const auto run = detectAndPick (input, 0.5f, -6.0f, &search, &idToPath);
    EXPECT_EQ (join (run.onsetHops), "0,38,76,153,189,211,229");
    EXPECT_EQ (run.picks.joinIntoString (" "), "ambi_piano.wav@51712 ambi_piano.wav@43008 ambi_piano.wav@72192 ambi_piano.wav@38912 ambi_piano.wav@76288 ambi_piano.wav@69120 ambi_piano.wav@32768");

    const auto clickRun = detectAndPick (clicks (150.0, 2.0), 0.5f, -20.0f, &search, &idToPath);
    // Fourteen onsets over 13 transients: the history keeps the first 13 picks apart.
    EXPECT_EQ (search.getTransients().size(), 13u);
    // The fourteenth pick returns to frame 32768, which was already the seventh, as no unused
    // transient is left by then.
    EXPECT_EQ (clickRun.picks.joinIntoString (" "),
               "ambi_piano.wav@35840 ambi_piano.wav@43008 ambi_piano.wav@72192 ambi_piano.wav@38912 ambi_piano.wav@76288 ambi_piano.wav@60416 ambi_piano.wav@32768"
               " ambi_piano.wav@57344 ambi_piano.wav@69120 ambi_piano.wav@48640 ambi_piano.wav@63488 ambi_piano.wav@51712 loop_amen.wav@19456 ambi_piano.wav@32768");
}
