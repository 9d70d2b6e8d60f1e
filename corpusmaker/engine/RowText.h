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
} // namespace corpusmaker
