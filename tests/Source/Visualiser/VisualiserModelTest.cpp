#include <Source/Visualiser/BlockPairing.h>
#include <Source/Visualiser/VisualiserModel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace juce
{
inline void PrintTo (const StringArray& items, std::ostream* os)
{
    *os << "[" << items.joinIntoString (" | ") << "]";
}
} // namespace juce

namespace
{
constexpr float pi = 3.14159265358979f;

std::vector<float> constantBlock (float value, int length = 256)
{
    return std::vector<float> ((size_t) length, value);
}

// Full scale at every sample: |x| = 1 wherever the decimation lands.
std::vector<float> fullScaleSquare (int length = 256)
{
    std::vector<float> block ((size_t) length);

    for (int i = 0; i < length; ++i)
        block[(size_t) i] = (i % 2 == 0) ? 1.0f : -1.0f;

    return block;
}

std::vector<float> sine (float amplitude, float cyclesPerSample, int length, int start)
{
    std::vector<float> block ((size_t) length);

    for (int i = 0; i < length; ++i)
        block[(size_t) i] = amplitude * std::sin (2.0f * pi * cyclesPerSample * (float) (start + i));

    return block;
}

std::vector<float> squareOf (std::vector<float> block)
{
    for (auto& x : block)
        x = x >= 0.0f ? 1.0f : -1.0f;

    return block;
}

float distanceFromAxis (const Vertex& v)
{
    return std::hypot (v.position[0], v.position[1]);
}

// The largest and smallest distance of a layer's outer and inner corners from the centre.
struct Extent
{
    float outermost = 0.0f, innermost = 1.0e9f;
};

Extent extentOf (const RingLayer& layer)
{
    Extent e;

    for (const auto& v : layer.getVertices())
    {
        e.outermost = std::max (e.outermost, distanceFromAxis (v));
        e.innermost = std::min (e.innermost, distanceFromAxis (v));
    }

    return e;
}

void feed (VisualiserModel& model, const std::vector<float>& input, const std::vector<float>& output, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        model.pushData (input, output);
}

TEST (VisualiserModel, SilenceGivesZeroLevelsThinGlowsAndInvisibleBands)
{
    VisualiserModel model;
    model.makeLayers();
    model.prepareFrame();

    const auto& sets = model.getPointSets();
    EXPECT_EQ (sets.getSmoothedSet (0), std::vector<float> (120, 0.0f));
    EXPECT_EQ (sets.getSmoothedSet (1), std::vector<float> (400, 0.0f));
    EXPECT_EQ (sets.getSmoothedSet (2), std::vector<float> (256, 0.0f));

    // Glows keep their least extent on both sides of the base circle; bands fade to nothing.
    const struct
    {
        int layer;
        float outermost, innermost;
    } glows[] = {{0, 43.0f, 37.0f}, {1, 52.0f, 48.0f}, {2, 52.0f, 48.0f}};

    for (const auto& g : glows)
    {
        SCOPED_TRACE (g.layer);
        const auto e = extentOf (model.getLayers()[(size_t) g.layer]);
        EXPECT_NEAR (e.outermost, g.outermost, 1.0e-3f);
        EXPECT_NEAR (e.innermost, g.innermost, 1.0e-3f);
    }

    for (size_t band = 3; band < 6; ++band)
        for (const auto& v : model.getLayers()[band].getVertices())
            ASSERT_EQ (v.colour[3], 0.0f) << "band " << band;
}

TEST (VisualiserModel, SteadyFullScaleSettlesAtTenAndFiftyAndPushesTheOuterEdgesOut)
{
    VisualiserModel model;
    model.makeLayers();
    feed (model, fullScaleSquare(), fullScaleSquare(), 20);

    for (int frame = 0; frame < 60; ++frame)
        model.prepareFrame();

    for (const auto v : model.getPointSets().getSmoothedSet (0))
        ASSERT_NEAR (v, 10.0f, 1.0e-4f);

    for (const auto v : model.getPointSets().getSmoothedSet (1))
        ASSERT_NEAR (v, 50.0f, 1.0e-4f);

    // Layer 1: 40 + 7 x 10; layer 2: 50 + 4 x 50.
    EXPECT_NEAR (extentOf (model.getLayers()[0]).outermost, 40.0f + 70.0f, 1.0e-3f);
    EXPECT_NEAR (extentOf (model.getLayers()[1]).outermost, 50.0f + 200.0f, 1.0e-3f);
}

TEST (VisualiserModel, SmoothingTakesThreeTenthsOfEachNewFrame)
{
    VisualiserModel model;
    model.prepareFrame();
    feed (model, constantBlock (0.5f), constantBlock (0.5f), 8);

    const float expected[] = {1.5f, 2.55f, 3.285f};

    for (const auto e : expected)
    {
        model.prepareFrame();
        EXPECT_NEAR (model.getPointSets().getSmoothedSet (0)[7], e, 1.0e-4f);
    }
}

TEST (VisualiserModel, SpectrumPointsStayAtMostTwentyAndCloseTheRing)
{
    const auto seed = 20251213u;
    SCOPED_TRACE (testing::Message() << "noise seed " << seed);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
    std::vector<float> noise (1024);

    for (auto& x : noise)
        x = fullScale (random);

    const struct
    {
        const char* what;
        std::vector<float> output;
        bool isSilent;
    } signals[] = {
        {"silence", constantBlock (0.0f, 1024), true},
        {"a -20 dBFS sine", sine (0.1f, 1000.0f / 48000.0f, 1024, 0), false},
        {"full-scale noise", noise, false},
        {"a full-scale 1 kHz square", squareOf (sine (1.0f, 1000.0f / 48000.0f, 1024, 0)), false},
    };

    for (const auto& s : signals)
    {
        SCOPED_TRACE (s.what);
        VisualiserModel model;
        feed (model, constantBlock (0.0f, 1024), s.output, 2);
        model.prepareFrame();
        model.prepareFrame();

        const auto& spectrum = model.getPointSets().getNewSet (2);
        ASSERT_EQ (spectrum.size(), 256u);
        EXPECT_EQ (spectrum.front(), spectrum.back());
        EXPECT_LE (*std::max_element (spectrum.begin(), spectrum.end()), 20.0f);
        EXPECT_EQ (*std::max_element (spectrum.begin(), spectrum.end()) > 0.0f, !s.isSilent);
    }
}

TEST (VisualiserModel, MeshesHoldTwelveVerticesPerPoint)
{
    VisualiserModel model;
    model.makeLayers();
    model.prepareFrame();

    const int expected[] = {1440, 4800, 3072, 1440, 4800, 3072};
    ASSERT_EQ (model.getLayers().size(), 6u);

    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (model.getLayers()[i].getDrawCount(), expected[i]);
        EXPECT_EQ ((int) model.getLayers()[i].getVertices().size(), expected[i]);
    }
}

TEST (VisualiserModel, ANewContextsLayersKeepTheSmoothing)
{
    VisualiserModel model;
    model.makeLayers();
    feed (model, fullScaleSquare(), fullScaleSquare(), 8);

    for (int frame = 0; frame < 60; ++frame)
        model.prepareFrame();

    model.dropLayers();
    feed (model, constantBlock (0.0f), constantBlock (0.0f), 8);
    model.makeLayers();
    model.prepareFrame();

    EXPECT_NEAR (model.getPointSets().getSmoothedSet (0)[0], 7.0f, 1.0e-4f);
    EXPECT_NEAR (extentOf (model.getLayers()[0]).outermost, 40.0f + 49.0f, 1.0e-3f);
}

TEST (RingLayer, PointsRunAnticlockwiseFromTheStartAngle)
{
    auto layers = RingLayer::makeVisualiserLayers();
    auto& spectrum = layers[2];
    spectrum.buildMesh (std::vector<float> (4, 0.0f));

    // 270 degrees puts point 0 on the left; the next point is a quarter turn on, at the bottom.
    const auto& d = spectrum.getDirections();
    ASSERT_EQ (d.size(), 4u);
    EXPECT_NEAR (d[0].x, -1.0f, 1.0e-6f);
    EXPECT_NEAR (d[1].y, -1.0f, 1.0e-6f);
    EXPECT_NEAR (d[2].x, 1.0f, 1.0e-6f);
    EXPECT_EQ (spectrum.getVertices()[0].position[2], 60.0f);
}

TEST (RingLayer, BandsFadeInBelowThreeTenthsAndEdgesKeepTheirLeastExtent)
{
    const auto layers = RingLayer::makeVisualiserLayers();
    const auto& glow = layers[0];
    const auto& band = layers[3];

    const struct
    {
        float value, bandFade, glowOuter, glowInner;
    } rows[] = {
        {0.0f, 0.0f, 43.0f, 37.0f},
        {0.15f, 0.5f, 43.0f, 37.0f},
        {0.3f, 1.0f, 43.0f, 37.0f},
        {1.0f, 1.0f, 47.0f, 37.0f},
        {10.0f, 1.0f, 110.0f, 31.0f},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.value);
        EXPECT_NEAR (band.getFade (r.value), r.bandFade, 1.0e-6f);
        EXPECT_EQ (glow.getFade (r.value), 1.0f);
        EXPECT_NEAR (glow.getOuterRadius (r.value), r.glowOuter, 1.0e-4f);
        EXPECT_NEAR (glow.getInnerRadius (r.value), r.glowInner, 1.0e-4f);
    }
}

TEST (SampleRing, WrapsAt5120AndReadsTheNewestPairsFirst)
{
    SampleRing ring;
    std::vector<float> in, out;

    for (int i = 1; i <= 5000; ++i)
    {
        in.push_back ((float) i);
        out.push_back ((float) -i);
    }

    ring.push (in, out);
    EXPECT_EQ (ring.getWritePosition(), 5000);

    std::vector<float> more (200), moreOut (200);

    for (int i = 0; i < 200; ++i)
    {
        more[(size_t) i] = (float) (5001 + i);
        moreOut[(size_t) i] = (float) -(5001 + i);
    }

    ring.push (more, moreOut);
    EXPECT_EQ (ring.getWritePosition(), 80);

    std::array<SamplePair, SampleRing::windowSize> window;
    ring.copyNewest (window);

    for (size_t i = 0; i < window.size(); ++i)
    {
        ASSERT_EQ (window[i].input, (float) (5200 - (int) i)) << i;
        ASSERT_EQ (window[i].output, -window[i].input) << i;
    }
}

TEST (SampleRing, TheReaderCopiesWholeWindowsWhileTheWriterWrites)
{
    // Pair k holds (k, -k): a whole window is 1,024 consecutive pairs, newest first. Blocks of
    // 4,800 pairs reach into the window the reader copies whenever one is written meanwhile.
    SampleRing ring;
    std::vector<float> in (4800), out (4800);
    int next = 1;

    const auto writeBlock = [&]
    {
        for (size_t i = 0; i < in.size(); ++i, ++next)
        {
            in[i] = (float) next;
            out[i] = (float) -next;
        }

        ring.push (in, out);
    };

    writeBlock();

    std::atomic<bool> stop{false};
    std::thread writer ([&]
                        {
                            while (!stop.load() && next < 16'000'000)
                            {
                                writeBlock();
                                std::this_thread::sleep_for (std::chrono::microseconds (100));
                            } });

    std::array<SamplePair, SampleRing::windowSize> window;
    int tornButCalledWhole = 0, whole = 0;

    for (int copy = 0; copy < 2000; ++copy)
    {
        if (!ring.copyNewest (window))
            continue;

        ++whole;

        for (size_t i = 1; i < window.size(); ++i)
        {
            if (window[i].input != window[0].input - (float) i || window[i].output != -window[i].input)
            {
                ++tornButCalledWhole;
                break;
            }
        }
    }

    stop = true;
    writer.join();
    EXPECT_EQ (tornButCalledWhole, 0);
    EXPECT_GT (whole, 100);
}

TEST (SampleRing, BlocksOfDifferentLengthsPairTheirCommonLength)
{
    const struct
    {
        int inputLength, outputLength, expectedPosition;
    } rows[] = {{256, 256, 256}, {10, 6, 6}, {6, 10, 6}, {0, 512, 0}, {512, 0, 0}};

    for (const auto& r : rows)
    {
        SampleRing ring;
        ring.push (constantBlock (0.5f, r.inputLength), constantBlock (0.25f, r.outputLength));
        EXPECT_EQ (ring.getWritePosition(), r.expectedPosition) << r.inputLength << " / " << r.outputLength;
    }
}

TEST (BlockPairing, AnOutputCompletesEachPairAndAnEarlyOutputWaitsForTheNextInput)
{
    const struct
    {
        const char* sequence;
        juce::StringArray expectedPairs;
    } rows[] = {
        {"i1 o1 i2 o2", {"i1+o1", "i2+o2"}},
        {"o0 i1 o1 i2 o2", {"i1+o1", "i2+o2"}},
        {"o0 i1 i2 o2", {"i2+o0", "i2+o2"}},
        {"i1 o1 o2", {"i1+o1"}},
        {"i1 o1 o2 i3 o3", {"i1+o1", "i3+o3"}},
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.sequence);
        juce::StringArray pairs;
        BlockPairing pairing ([&pairs] (const std::vector<float>& in, const std::vector<float>& out)
                              { pairs.add ("i" + juce::String ((int) in[0]) + "+o" + juce::String ((int) out[0])); });

        for (const auto& step : juce::StringArray::fromTokens (r.sequence, " ", {}))
        {
            const juce::Array<juce::var> block{step.substring (1).getIntValue(), 0.5};

            if (step.startsWithChar ('i'))
                pairing.inputArrived (block);
            else
                pairing.outputArrived (block);
        }

        EXPECT_EQ (pairs, r.expectedPairs);
    }
}

TEST (BlockPairing, ValuesThatAreNotArraysOfNumbersAreIgnoredAndNonFiniteSamplesCountAsZero)
{
    const juce::Array<juce::var> numbers{0.5, 1, (juce::int64) 2, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    std::vector<float> samples;
    ASSERT_TRUE (BlockPairing::readBlock (numbers, samples));
    EXPECT_EQ (samples, (std::vector<float>{0.5f, 1.0f, 2.0f, 0.0f, 0.0f}));

    const juce::var notArrays[] = {juce::var(), 0.5, "0.5", juce::var (juce::Array<juce::var>{0.5, "x"}), juce::var (juce::Array<juce::var>{true})};

    for (const auto& value : notArrays)
    {
        SCOPED_TRACE (juce::JSON::toString (value).toStdString());
        int handedOver = 0;
        BlockPairing pairing ([&handedOver] (const std::vector<float>&, const std::vector<float>&)
                              { ++handedOver; });

        // A bad input leaves the earlier input standing, a bad output completes nothing.
        pairing.inputArrived (juce::Array<juce::var>{0.5});
        pairing.inputArrived (value);
        pairing.outputArrived (value);
        EXPECT_EQ (handedOver, 0);
        pairing.outputArrived (juce::Array<juce::var>{0.5});
        EXPECT_EQ (handedOver, 1);
    }
}
} // namespace
