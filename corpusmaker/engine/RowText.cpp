#include "RowText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace corpusmaker
{
int formatShortFloat (float value, char* out)
{
    return std::snprintf (out, 32, "%g", static_cast<double> (value));
}

juce::String formatShortFloat (float value)
{
    char text[32];
    formatShortFloat (value, text);
    return text;
}

int formatFiveDecimals (float value, char* out)
{
    // Past 2^63 the integer would overflow; such energies only come from broken input,
    // so they saturate rather than wrap.
    const auto scaled = std::abs (static_cast<double> (value)) * 100000.0 + 0.5;
    const auto limit = static_cast<double> (std::numeric_limits<int64_t>::max());
    const auto units = !std::isfinite (scaled) ? int64_t{0}
                                               : (scaled >= limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t> (scaled));

    return std::snprintf (out, 32, "%s%lld.%05lld", value < 0.0f ? "-" : "", static_cast<long long> (units / 100000), static_cast<long long> (units % 100000));
}

juce::String formatFiveDecimals (float value)
{
    char text[32];
    formatFiveDecimals (value, text);
    return text;
}

int formatMelBands (const float* energies, int count, char* out)
{
    int length = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            out[length++] = ',';
        length += formatFiveDecimals (energies[i], out + length);
    }
    out[length] = 0;
    return length;
}

juce::String formatMelBands (const std::vector<float>& energies)
{
    std::vector<char> text (energies.size() * 32 + 1);
    formatMelBands (energies.data(), static_cast<int> (energies.size()), text.data());
    return text.data();
}
} // namespace corpusmaker
