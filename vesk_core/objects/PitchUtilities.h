#pragma once

#include <juce_core/juce_core.h>

namespace vesk
{
/** The fractional MIDI note of a frequency in Hz (A4 = 69 = 440 Hz).
    Frequencies that are not positive and finite (0, negative, NaN, infinite) count as note 0. */
double getExactMidiNote (double frequencyHz) noexcept;

/** The nearest MIDI note of a frequency; halves round up. */
int getMidiNote (double frequencyHz) noexcept;

/** The octave of the nearest note: note / 12 - 1, truncating (note 60 is in octave 4). */
int getOctave (double frequencyHz) noexcept;

/** The distance in cents from the frequency to its nearest note, 0 to 50. */
int getCentsOffset (double frequencyHz) noexcept;

/** The name of a MIDI note with sharps, e.g. "A4" or "C#-1"; defined for every int
    (negative notes continue the octaves downwards: note -1 is "B-2"). */
juce::String getMidiNoteName (int note);

/** Parses a note name such as "A4", "Db3" or "C" (octave kept from the current frequency) into
    frequencyHz; returns false and leaves frequencyHz unchanged when the text names no note. */
bool parseNoteName (double& frequencyHz, const juce::String& text);
} // namespace vesk
