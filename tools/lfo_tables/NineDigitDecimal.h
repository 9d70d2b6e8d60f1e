#pragma once

#include <string>

namespace sonaplex::tools
{
/** How a value lying exactly half-way between two nine-digit decimals is written. */
enum class TieRule
{
    toEvenDigit,
    awayFromZero
};

/** The single-precision value written with nine significant decimal digits; zero is always "0.0". */
std::string renderNineDigits (float value, TieRule tieRule);

/** True when the value lies exactly half-way between two nine-digit decimals. */
bool isNineDigitTie (float value);
} // namespace sonaplex::tools
