#pragma once

#include "NineDigitDecimal.h"

#include <array>
#include <string>
#include <vector>

namespace sonaplex::tools
{
constexpr int lfoTableLength = 4096;

/** One period of a shape, or one table derived from it, in single precision. */
using FloatTable = std::array<float, lfoTableLength>;

/** One array as it is written: its name, its single-precision entries and their tie rule. */
struct NamedTable
{
    std::string name;
    FloatTable entries;
    TieRule tieRule = TieRule::toEvenDigit;
};

/** The names of the five arrays of one shape variant, values first. */
struct SetNames
{
    std::string values, differences, cubic3, cubic2, cubic1;
};

/** The values and the four derived tables of one shape variant, in that order. */
std::vector<NamedTable> makeSet (const FloatTable& values, const SetNames& names, TieRule valuesTieRule);

/** The shape values, each computed in IEEE single precision step by step. */
FloatTable sawDownUnipolarValues();
FloatTable sawDownBipolarValues();
FloatTable sawUpUnipolarValues();
FloatTable sawUpBipolarValues();
FloatTable sineUnipolarValues();
FloatTable sineBipolarValues();
FloatTable squareUnipolarValues();
FloatTable squareBipolarValues();
FloatTable triangleUnipolarValues();
FloatTable triangleBipolarValues();
} // namespace sonaplex::tools
