/*
 * Checks the gain envelope against its stage formulas, sample by sample. Each getNextGain call
 * returns a gain and moves the position on by one, process applies the same gains to a buffer, and
 * the value queries leave the position alone. Stage ends are inclusive, and slopes work on the
 * position since reset, not since the stage began.
 */
#include <gtest/gtest.h>
#include <vantric/GainEnvelope.h>

using vantric::GainEnvelope;

TEST (GainEnvelopeTest, AfterResetWithNoStagesOnlyTheFirstSampleHoldsTheRiseValue)
{
    GainEnvelope envelope;
    envelope.prepare (48000.0, 512);
    envelope.reset();
    EXPECT_EQ (envelope.getNextGain(), 0.0f);
    for (int i = 1; i < 1000; ++i)
        ASSERT_EQ (envelope.getNextGain(), 0.0f) << i;
    EXPECT_EQ (envelope.getPosition(), 1000);
}

TEST (GainEnvelopeTest, StagesFollowTheirSlopesAndEndInSilence)
{
    GainEnvelope envelope;
    envelope.setStageEnds (9, 19, 29, 39);
    envelope.setRise (0.1f, 10);
    envelope.setFall (-0.02f, 1.2f, 10);
    envelope.setHoldValue (0.8f);
    envelope.setRelease (-0.04f, 1.96f, 10);

    juce::AudioBuffer<float> buffer (2, 50);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50; ++i)
            buffer.setSample (c, i, 1.0f);
    envelope.process (buffer);

    for (int p = 0; p < 50; ++p)
    {
        const auto position = static_cast<float> (p);
        // The offsets place each line at absolute positions: at 10 the fall gives 10 x -0.02 + 1.2
        // = 1.0, and at 30 the release gives 30 x -0.04 + 1.96 = 0.76.
        const float expected = p <= 9    ? position * 0.1f
                               : p <= 19 ? position * -0.02f + 1.2f
                               : p <= 29 ? 0.8f
                               : p <= 39 ? position * -0.04f + 1.96f
                                         : 0.0f;
        ASSERT_EQ (buffer.getSample (0, p), expected) << p;
        ASSERT_EQ (buffer.getSample (1, p), expected) << p;
    }
}

TEST (GainEnvelopeTest, StagesShorterThanTwoHoldTheirConstants)
{
    GainEnvelope envelope;
    envelope.setStageEnds (2, 5, 7, 9);
    envelope.setRise (0.5f, 1);
    envelope.setFall (-0.5f, 3.0f, 1);
    envelope.setHoldValue (0.7f);
    envelope.setRelease (0.5f, 1.0f, 1);
    // A length of 1 switches the slopes off. At position 3 the fall line would give 3 x -0.5 + 3 =
    // 1.5, but the hold value 0.7 comes out.
    const float expected[] = {0.0f, 0.0f, 0.0f, 0.7f, 0.7f, 0.7f, 0.7f, 0.7f, 0.0f, 0.0f, 0.0f};
    for (int p = 0; p < 11; ++p)
        EXPECT_EQ (envelope.getNextGain(), expected[p]) << p;
}

TEST (GainEnvelopeTest, QueriesDoNotAdvanceAndResetStartsAgain)
{
    GainEnvelope envelope;
    envelope.setStageEnds (100, 200, 300, 400);
    envelope.setRise (0.01f, 100);
    envelope.setFall (-0.001f, 1.0f, 100);
    envelope.setRelease (-0.002f, 1.5f, 100);
    for (int i = 0; i < 50; ++i)
        envelope.getNextGain();
    // Each query evaluates its own line at position 50, even though that lies in the rise stage:
    // 0.5, 0.95 and 1.4.
    EXPECT_EQ (envelope.getRiseValue(), 0.5f);
    EXPECT_EQ (envelope.getFallValue(), 50 * -0.001f + 1.0f);
    EXPECT_EQ (envelope.getReleaseValue(), 50 * -0.002f + 1.5f);
    EXPECT_EQ (envelope.getPosition(), 50);

    envelope.reset();
    EXPECT_EQ (envelope.getPosition(), 0);
    // Reset puts the rest values back: the stage lengths return to 0, so the rise holds its value.
    EXPECT_EQ (envelope.getNextGain(), 0.0f);
    EXPECT_EQ (envelope.getFallValue(), 1.0f);
}
