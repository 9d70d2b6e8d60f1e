#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace corpusmaker
{
/** A single-precision value as printf's %g writes it: up to 6 significant digits (0.5, 1234.57, 1.5e-05, 0). */
juce::String formatShortFloat (float value);

/** formatShortFloat into a buffer of at least 32 bytes; returns the text length. */
int formatShortFloat (float value, char* out);

/** A value with exactly five decimals from the integer trunc (|v| x 100000 + 0.5): 0.00000, 12.50000, -0.25000. */
juce::String formatFiveDecimals (float value);

/** formatFiveDecimals into a buffer of at least 32 bytes; returns the text length. */
int formatFiveDecimals (float value, char* out);

/** Band energies in five-decimal form joined by "," without blanks, lowest band first. */
juce::String formatMelBands (const std::vector<float>& energies);

/** formatMelBands into a buffer of at least 32 bytes per band; returns the text length. */
int formatMelBands (const float* energies, int count, char* out);

/**
    The number a REAL column reads from text (length bytes, no terminator), when it is a plain finite
    decimal as the formats above write it (digits, a point, an exponent); false for anything else.
    It may differ from SQLite's own reading in the last bit, never in the order of two such values
    of at most 17 significant digits: both read each to the nearest double or next to it.
*/
bool readPlainDecimal (const char* text, int length, double& value);

/** True for a whole number an INT column stores as an integer: digits after an optional minus, at most 18 of them. */
bool isPlainWholeNumber (const char* text, int length);
} // namespace corpusmaker
