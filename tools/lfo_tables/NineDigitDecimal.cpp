#include "NineDigitDecimal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sonaplex::tools
{
namespace
{
    constexpr int significantDigits = 9;

    // The exact decimal expansion of a float, as sign, digits and the decimal
    // exponent of the first digit. glibc's printf writes binary fractions exactly,
    // and a float widened to double keeps its value, so 80 digits are exact.
    struct ExactDecimal
    {
        bool isNegative = false;
        std::string digits;
        int exponent = 0;
    };

    ExactDecimal expand (float value)
    {
        char text[128];
        std::snprintf (text, sizeof (text), "%.80e", static_cast<double> (value));

        ExactDecimal result;
        const char* p = text;
        if (*p == '-')
        {
            result.isNegative = true;
            ++p;
        }
        for (; *p != 'e'; ++p)
            if (*p != '.')
                result.digits.push_back (*p);
        result.exponent = std::atoi (p + 1);
        return result;
    }

    // -1 below half a unit of the ninth digit, 0 exactly half, +1 above.
    int compareTailWithHalf (const std::string& digits)
    {
        const auto tail = digits.substr (significantDigits);
        if (tail[0] != '5')
            return tail[0] < '5' ? -1 : 1;
        for (size_t i = 1; i < tail.size(); ++i)
            if (tail[i] != '0')
                return 1;
        return 0;
    }
} // namespace

bool isNineDigitTie (float value)
{
    if (value == 0.0f)
        return false;
    return compareTailWithHalf (expand (value).digits) == 0;
}

std::string renderNineDigits (float value, TieRule tieRule)
{
    if (value == 0.0f)
        return "0.0";

    auto decimal = expand (value);
    auto kept = decimal.digits.substr (0, significantDigits);
    const int tail = compareTailWithHalf (decimal.digits);
    const bool lastIsOdd = ((kept.back() - '0') % 2) != 0;
    const bool roundUp = tail > 0 || (tail == 0 && (tieRule == TieRule::awayFromZero || lastIsOdd));

    if (roundUp)
    {
        int i = significantDigits - 1;
        while (i >= 0 && kept[(size_t) i] == '9')
            kept[(size_t) i--] = '0';
        if (i < 0)
        {
            kept.insert (kept.begin(), '1');
            kept.pop_back();
            ++decimal.exponent;
        }
        else
        {
            ++kept[(size_t) i];
        }
    }

    while (kept.size() > 1 && kept.back() == '0')
        kept.pop_back();

    std::string text = decimal.isNegative ? "-" : "";
    const int exponent = decimal.exponent;
    if (exponent >= -5 && exponent < significantDigits)
    {
        // Plain positional form, as a person would write the value.
        if (exponent < 0)
        {
            text += "0." + std::string ((size_t) (-exponent - 1), '0') + kept;
        }
        else
        {
            const auto integerDigits = (size_t) exponent + 1;
            if (kept.size() <= integerDigits)
                text += kept + std::string (integerDigits - kept.size(), '0') + ".0";
            else
                text += kept.substr (0, integerDigits) + "." + kept.substr (integerDigits);
        }
        return text;
    }

    text += kept.substr (0, 1);
    if (kept.size() > 1)
        text += "." + kept.substr (1);
    char exponentText[16];
    std::snprintf (exponentText, sizeof (exponentText), "e%+03d", exponent);
    return text + exponentText;
}
} // namespace sonaplex::tools
