/*
 * Checks that a second prepare leaves nothing behind from earlier audio. A used effect is
 * prepared, driven with a loud signal and prepared again at another rate, while a fresh one with
 * the same settings is prepared once at that rate. Both then get the same quieter input.
 * Compressor and limiter are compared by gain in decibels, the level detector by exact equality.
 */
#include <vantric/Compressor.h>
#include <vantric/LevelDetector.h>
#include <vantric/Limiter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// The phase starts at zero on each call, so successive blocks are not one continuous sine. That
// does no harm here, because both effects receive identical blocks.
juce::AudioBuffer<float> sineBlock (double rate, int numSamples, float level, double frequency = 997.0)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        buffer.setSample (0, i, x);
        buffer.setSample (1, i, x);
    }
    return buffer;
}

// The largest difference in dB between what two effects let through, over samples not near zero.
double largestGainDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const juce::AudioBuffer<float>& input)
{
    double worst = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            // Near a zero crossing the divisions below would blow up rounding errors, so such
            // samples are left out.
            if (std::abs (input.getSample (c, i)) < 0.01f)
                continue;
            const auto gainA = a.getSample (c, i) / input.getSample (c, i);
            const auto gainB = b.getSample (c, i) / input.getSample (c, i);
            // The input cancels out of the ratio: gains of 0.500 and 0.505 differ by about 0.09
            // dB, just inside the limit of 0.1 used below.
            worst = std::max (worst, std::abs (20.0 * std::log10 (static_cast<double> (gainA) / gainB)));
        }
    return worst;
}

// The factory is called twice per case, so the used and the fresh effect start from the same
// settings. The level is the peak fed to both after preparing: 0.5 is about -6 dB and 0.9 about
// -0.9 dB, each above its effect's threshold.
struct EffectCase
{
    const char* name;
    std::function<std::unique_ptr<vantric::VantricAudioEffect>()> make;
    float level;
};

std::unique_ptr<vantric::VantricAudioEffect> makeCompressor()
{
    auto compressor = std::make_unique<vantric::Compressor>();
    compressor->setThreshold (-24.0f);
    compressor->setRatio (4.0f);
    compressor->setKnee (6.5f);
    compressor->setAttack (0.005f);
    compressor->setRelease (0.05f);
    return compressor;
}

std::unique_ptr<vantric::VantricAudioEffect> makeLimiter()
{
    auto limiter = std::make_unique<vantric::Limiter>();
    limiter->setThreshold (-6.0f);
    limiter->setAttack (0.00001f);
    limiter->setRelease (0.2f);
    return limiter;
}
} // namespace

TEST (PrepareAgainTest, CompressorAndLimiterPreparedTwiceReduceAsFreshOnesFromTheFirstBlock)
{
    const EffectCase cases[] = {{"compressor", makeCompressor, 0.5f}, {"limiter", makeLimiter, 0.9f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto used = c.make();
        used->prepare (44100.0, 512);
        // 40 blocks of 512 samples last about 0.46 s, longer than either release time, at full
        // scale.
        for (int block = 0; block < 40; ++block)
        {
            auto loud = sineBlock (44100.0, 512, 1.0f, 211.0);
            used->process (loud);
        }
        used->prepare (96000.0, 512);

        auto fresh = c.make();
        fresh->prepare (96000.0, 512);

        for (int block = 0; block < 4; ++block)
        {
            const auto input = sineBlock (96000.0, 512, c.level);
            // Processing is in place, so the input is kept apart for working out the gains.
            auto fromUsed = input;
            auto fromFresh = input;
            used->process (fromUsed);
            fresh->process (fromFresh);
            // Four blocks last about 21 ms, a tenth of the limiter's 0.2 s release, so reduction
            // left over from the loud part would still show.
            EXPECT_LT (largestGainDifferenceDb (fromUsed, fromFresh, input), 0.1) << "block " << block;
        }
    }
}

TEST (PrepareAgainTest, LevelDetectorPreparedAgainReadsAsANewOne)
{
    for (const int mode : {0, 1})
    {
        SCOPED_TRACE (mode);
        vantric::LevelDetector used, fresh;
        // Settings are made once, before the first prepare, so the used detector must also keep
        // them through its second one.
        for (auto* detector : {&used, &fresh})
        {
            detector->setMode (mode);
            detector->setAttack (0.001f);
            detector->setRelease (0.3f);
        }
        used.prepare (44100.0f);
        std::vector<float> loud (6000, 0.0f), levels (6000, 0.0f);
        for (size_t i = 0; i < loud.size(); ++i)
            loud[i] = std::sin (0.07f * static_cast<float> (i));
        used.process (loud.data(), levels.data(), 6000);
        used.prepare (48000.0f);
        fresh.prepare (48000.0f);

        std::vector<float> quiet (3000, 0.0f), fromUsed (3000, 0.0f), fromFresh (3000, 0.0f);
        for (size_t i = 0; i < quiet.size(); ++i)
            quiet[i] = 0.5f * std::sin (0.13f * static_cast<float> (i));
        used.process (quiet.data(), fromUsed.data(), 3000);
        fresh.process (quiet.data(), fromFresh.data(), 3000);
        // The 3000 samples last 62.5 ms against a release of 0.3 s, so a leftover level from the
        // louder signal would not have died away. The match must be exact.
        EXPECT_EQ (fromUsed, fromFresh);
    }
}
