#include <data/LfoWavetableSet.h>
#include <gtest/gtest.h>
#include <vantric/WavetableLfo.h>

#include <cmath>
#include <random>

using vantric::WavetableLfo;
namespace data = sonaplex::data;

namespace
{
// What a read at a table position gives, from the tables themselves.
float expectedRead (const data::LfoWavetableSet& set, int interpolation, float position)
{
    const int i = static_cast<int> (position);
    const double t = static_cast<double> (position) - i;
    if (interpolation == 0)
        return static_cast<float> (set.values[i]);
    if (interpolation == 1)
        return static_cast<float> (set.values[i] + set.differences[i] * t);
    return static_cast<float> (((set.cubic3[i] * t + set.cubic2[i]) * t + set.cubic1[i]) * t + set.values[i]);
}

WavetableLfo makeLfo (int shape, bool bipolar, int interpolation, float hz)
{
    WavetableLfo lfo;
    lfo.setShape (shape);
    if (bipolar)
        lfo.setBipolar();
    else
        lfo.setUnipolar();
    lfo.setInterpolation (interpolation);
    lfo.setFrequency (hz);
    return lfo;
}
} // namespace

TEST (WavetableLfoTest, StartsAt440HzBipolarSineCubic)
{
    WavetableLfo lfo;
    EXPECT_EQ (lfo.getTableLength(), 4096);
    EXPECT_NEAR (lfo.getPhaseIncrement(), 40.87, 0.005);
    EXPECT_TRUE (lfo.isBipolar());
    EXPECT_EQ (lfo.getShape(), WavetableLfo::sine);
    // The phase moves before the read.
    EXPECT_EQ (lfo.getNextSample(), expectedRead (data::lfoSineBipolar, 2, lfo.getPhaseIncrement()));
}

namespace
{
// The shapes as they are drawn, over a cycle of 4096 positions, unipolar (0 .. 1); the bipolar
// forms are these less one half.
double idealUnipolar (int shape, double position)
{
    const auto x = position / 4096.0;
    switch (shape)
    {
        case WavetableLfo::triangle:
            return 0.5 + 0.5 * (x < 0.25 ? 4.0 * x : x < 0.75 ? 2.0 - 4.0 * x
                                                              : 4.0 * x - 4.0);
        case WavetableLfo::sawUp:
            return x;
        case WavetableLfo::sawDown:
            return 1.0 - x;
        case WavetableLfo::square:
            return x < 0.5 ? 1.0 : 0.0;
        default:
            return 0.5 + 0.5 * std::sin (2.0 * 3.14159265358979323846 * x);
    }
}
} // namespace

TEST (WavetableLfoTest, EveryShapePolarityAndInterpolationReadsItsOwnTables)
{
    // Hand-worked points: one whole position, then positions between two, away from the corners
    // of the triangle and the edges of the square.
    struct Point
    {
        float position;
        int interpolation;
    };
    const Point points[] = {{512.0f, 0}, {1000.5f, 0}, {1000.5f, 1}, {1000.5f, 2}, {3000.25f, 1}, {3000.25f, 2}, {2600.75f, 2}};

    // A few values worked out by hand, so that the ideal shapes themselves are checked too.
    EXPECT_NEAR (idealUnipolar (WavetableLfo::sawUp, 1000.5), 0.24426269531, 1.0e-10);
    EXPECT_NEAR (idealUnipolar (WavetableLfo::triangle, 3000.25), 0.0350341796875, 1.0e-12);
    EXPECT_NEAR (idealUnipolar (WavetableLfo::sine, 512.0), 0.5 + 0.5 * std::sqrt (0.5), 1.0e-12);

    for (int shape = 0; shape <= 5; ++shape) // 5 is no shape: read as sine
        for (const bool bipolar : {false, true})
            for (const auto& point : points)
            {
                SCOPED_TRACE (testing::Message() << "shape " << shape << " bipolar " << bipolar << " interpolation " << point.interpolation << " at " << point.position);
                auto lfo = makeLfo (shape, bipolar, point.interpolation, 1.0f);
                // At a rate of one cycle of the table per second, the first read is at the frequency.
                lfo.setSampleRate (4096.0);
                lfo.setFrequency (point.position);
                const auto offset = bipolar ? -0.5 : 0.0;
                const auto whole = std::floor (static_cast<double> (point.position));
                const auto t = static_cast<double> (point.position) - whole;
                const auto ideal = [&] (double at)
                { return idealUnipolar (shape, at) + offset; };

                double expected = ideal (point.position); // cubic: the curve itself
                if (point.interpolation == 0)
                    expected = ideal (whole);
                else if (point.interpolation == 1)
                    expected = ideal (whole) + (ideal (whole + 1.0) - ideal (whole)) * t;

                EXPECT_NEAR (lfo.getNextSample(), expected, 1.0e-5);
            }
}

TEST (WavetableLfoTest, QuarterCycleOfTheSineAndHalvesOfTheSquare)
{
    // At 11,025 Hz the phase moves a quarter of the table per sample.
    auto bipolarSine = makeLfo (WavetableLfo::sine, true, 2, 11025.0f);
    EXPECT_EQ (bipolarSine.getNextSample(), 0.5f);
    auto unipolarSine = makeLfo (WavetableLfo::sine, false, 2, 11025.0f);
    EXPECT_EQ (unipolarSine.getNextSample(), 1.0f);

    for (const bool bipolar : {false, true})
    {
        auto square = makeLfo (WavetableLfo::square, bipolar, 0, 1.0f);
        const float high = bipolar ? 0.5f : 1.0f, low = bipolar ? -0.5f : 0.0f;
        for (int n = 0; n < 44100; ++n)
        {
            const float value = square.getNextSample();
            ASSERT_EQ (value, square.getPhase() < 2048.0f ? high : low) << n;
        }
    }
}

TEST (WavetableLfoTest, RandomShapeStaysInRangeAndHoldsThePhase)
{
    WavetableLfo lfo;
    lfo.setShape (WavetableLfo::random);
    // The generator's fixed default seed makes the sequence repeatable.
    std::mt19937 reference (5489u);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int n = 0; n < 10000; ++n)
    {
        const float value = lfo.getNextSample();
        ASSERT_GE (value, -0.5f) << "seed 5489, sample " << n;
        ASSERT_LE (value, 0.5f) << "seed 5489, sample " << n;
        ASSERT_EQ (value, static_cast<float> (-0.5 + unit (reference))) << "seed 5489, sample " << n;
    }
    EXPECT_EQ (lfo.getPhase(), 0.0f);

    lfo.setRandomRange (2.0f, 3.0f);
    for (int n = 0; n < 1000; ++n)
    {
        const float value = lfo.getNextSample();
        ASSERT_TRUE (value >= 2.0f && value <= 3.0f) << value;
    }
}

TEST (WavetableLfoTest, ZeroSampleRateIsIgnoredAndThePhaseWraps)
{
    WavetableLfo lfo;
    const float increment = lfo.getPhaseIncrement();
    lfo.setSampleRate (0.0);
    EXPECT_EQ (lfo.getSampleRate(), 44100.0f);
    EXPECT_EQ (lfo.getPhaseIncrement(), increment);

    // An increment of one table plus one position advances by one position per sample.
    lfo.setSampleRate (4096.0);
    lfo.setFrequency (4097.0f);
    EXPECT_EQ (lfo.getPhaseIncrement(), 4097.0f);
    for (int n = 1; n <= 5000; ++n)
    {
        lfo.getNextSample();
        ASSERT_EQ (lfo.getPhase(), static_cast<float> (n % 4096)) << n;
    }
}

TEST (WavetableLfoTest, FourAtATimeEqualsFourSingleReads)
{
    for (const int shape : {0, 1, 2, 3, 4, 25})
        for (int interpolation = 0; interpolation <= 2; ++interpolation)
        {
            auto single = makeLfo (shape, true, interpolation, 3.7f);
            auto four = makeLfo (shape, true, interpolation, 3.7f);
            for (int block = 0; block < 2000; ++block)
            {
                float lanes[4];
                four.getNextFour (lanes);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ (lanes[k], single.getNextSample()) << "shape " << shape << " block " << block;
            }
            EXPECT_EQ (four.getPhase(), single.getPhase());
        }
}
