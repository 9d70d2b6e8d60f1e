#include "RowText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

bool readPlainDecimal (const char* text, int length, double& value)
{
    if (length <= 0 || length >= 32)
        return false;
    char copy[32];
    for (int i = 0; i < length; ++i)
    {
        const auto c = text[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;
        copy[i] = c;
    }
    copy[length] = 0;
    char* end = nullptr;
    errno = 0;
    value = std::strtod (copy, &end);
    return end == copy + length && errno == 0 && std::isfinite (value);
}

bool isPlainWholeNumber (const char* text, int length)
{
    const auto digitsFrom = length > 0 && text[0] == '-' ? 1 : 0;
    if (length - digitsFrom <= 0 || length - digitsFrom > 18)
        return false;
    return std::all_of (text + digitsFrom, text + length, [] (char c)
                        { return c >= '0' && c <= '9'; });
}
} // namespace corpusmaker
