/*
 * Pins the conversions between frequencies, MIDI notes and note names. One table drives the
 * forward direction, from a frequency to its note, octave, cents and name; another drives
 * parseNoteName, which reads a text and rewrites the frequency passed to it. The remaining tests
 * hold the edges: ties, the whole int range and frequencies that carry no pitch.
 */
#include <vesk_core/objects/PitchUtilities.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct FrequencyCase
{
    double frequencyHz;
    int note;
    int octave;
    int cents;
    const char* name;
};

TEST (PitchUtilitiesTest, FrequenciesGiveNearestNoteOctaveCentsAndName)
{
    // 445 Hz lies 1200 * log2 (445 / 440) = 19.56 cents above A4, expected as 20. The octave is
    // note / 12 - 1, so note 0 falls in octave -1 and note 69 in octave 4.
    const FrequencyCase cases[] = {
        {440.0, 69, 4, 0, "A4"},
        {261.6256, 60, 4, 0, "C4"},
        {445.0, 69, 4, 20, "A4"},
        {8.175798915643707, 0, -1, 0, "C-1"},
        {12543.853951415975, 127, 9, 0, "G9"},
        {277.1826309768721, 61, 4, 0, "C#4"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequencyHz);
        EXPECT_EQ (vesk::getMidiNote (c.frequencyHz), c.note);
        EXPECT_EQ (vesk::getOctave (c.frequencyHz), c.octave);
        EXPECT_EQ (vesk::getCentsOffset (c.frequencyHz), c.cents);
        EXPECT_EQ (vesk::getMidiNoteName (vesk::getMidiNote (c.frequencyHz)), juce::String (c.name));
    }

    EXPECT_DOUBLE_EQ (vesk::getExactMidiNote (440.0), 69.0);
}

TEST (PitchUtilitiesTest, HalfWayBetweenNotesRoundsUp)
{
    // The exact note is 69.5. The tie goes to the upper note, while the offset is expected as 50
    // and not -50.
    const auto halfWay = 440.0 * std::pow (2.0, 0.5 / 12.0);
    EXPECT_EQ (vesk::getMidiNote (halfWay), 70);
    EXPECT_EQ (vesk::getCentsOffset (halfWay), 50);
}

TEST (PitchUtilitiesTest, NoteNamesCoverEveryIntWithoutLeavingTheTable)
{
    EXPECT_EQ (vesk::getMidiNoteName (11), "B-1");
    EXPECT_EQ (vesk::getMidiNoteName (127), "G9");
    // Negative notes need a division that rounds down: -13 / 12 gives -2, hence octave -3. C++
    // division truncates towards zero and leaves a negative remainder, which would index before
    // the name table.
    EXPECT_EQ (vesk::getMidiNoteName (-1), "B-2");
    EXPECT_EQ (vesk::getMidiNoteName (-12), "C-2");
    EXPECT_EQ (vesk::getMidiNoteName (-13), "B-3");

    for (const auto note : {std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1, -1000, 1000, std::numeric_limits<int>::max()})
    {
        const auto name = vesk::getMidiNoteName (note);
        EXPECT_TRUE (name.isNotEmpty()) << note;
        EXPECT_TRUE (juce::String ("CDEFGAB").containsChar (name[0])) << note;
    }
}

TEST (PitchUtilitiesTest, FrequenciesWithoutPitchCountAsNoteZero)
{
    // Without a check, the logarithm of these gives infinities or NaN, and converting those to int
    // is undefined.
    const double unusable[] = {0.0, -0.0, -440.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

    for (const auto f : unusable)
    {
        SCOPED_TRACE (f);
        EXPECT_EQ (vesk::getExactMidiNote (f), 0.0);
        EXPECT_EQ (vesk::getMidiNote (f), 0);
        EXPECT_EQ (vesk::getOctave (f), -1);
        EXPECT_EQ (vesk::getCentsOffset (f), 0);
    }

    // The extremes of the positive doubles stay within int range.
    EXPECT_LT (vesk::getMidiNote (std::numeric_limits<double>::max()), 20000);
    // The smallest positive double, 2^-1074, lands near note -12924 and the largest double near
    // 12252.
    EXPECT_GT (vesk::getMidiNote (std::numeric_limits<double>::denorm_min()), -20000);
    EXPECT_LE (vesk::getCentsOffset (std::numeric_limits<double>::denorm_min()), 50);
}

struct ParseCase
{
    const char* text;
    double startHz;
    double expectedHz;
};

TEST (PitchUtilitiesTest, ParsesNoteNamesWithSharpsFlatsAndOctaves)
{
    // A text without a usable octave keeps that of the start frequency. 100 Hz is nearest to G2,
    // so "E12" gives E2 at 82.4069 Hz; NaN and 0 count as octave -1, so "G" gives 12.2499 Hz.
    const ParseCase cases[] = {
        {"A4", 100.0, 440.0},
        {"a4", 100.0, 440.0},
        {"A4!", 100.0, 440.0},
        {"A 4", 100.0, 440.0},
        {"Db4", 100.0, 277.1826},
        {"C#4", 100.0, 277.1826},
        {"Bb3", 100.0, 233.0819},
        {"BB3", 100.0, 233.0819},
        {"C", 440.0, 261.6256},
        {"E12", 100.0, 82.4069},
        {"A-1", 100.0, 13.75},
        {"A9", 100.0, 14080.0},
        {"A99999999999999999999", 440.0, 440.0},
        {"A-99999999999999999999", 440.0, 440.0},
        {"G", std::numeric_limits<double>::quiet_NaN(), 12.2499},
        {"A", 0.0, 13.75},
    };

    for (const auto& c : cases)
    {
        double f = c.startHz;
        EXPECT_TRUE (vesk::parseNoteName (f, c.text)) << c.text;
        EXPECT_NEAR (f, c.expectedHz, 0.001) << c.text;
    }
}

TEST (PitchUtilitiesTest, TextsNamingNoNoteLeaveTheFrequencyAlone)
{
    for (const auto* text : {"4A", "H4", "Cb4", "E#4", "", "-", "##", "A#B", "xyz"})
    {
        // Compared exactly afterwards, so a refused text must not have touched the value even
        // briefly rounded.
        double f = 123.0;
        EXPECT_FALSE (vesk::parseNoteName (f, text)) << text;
        EXPECT_EQ (f, 123.0) << text;
    }
}
} // namespace
