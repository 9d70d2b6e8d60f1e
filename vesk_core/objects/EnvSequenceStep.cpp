/*
 * Evaluates one of nine envelope curves at 2,048 evenly spaced positions and stores the results as
 * a table. Construction goes through the same fill, so type and table agree from the start;
 * assigning type directly would leave the old curve in place.
 */
#include "EnvSequenceStep.h"

#include <cmath>

namespace vesk::EnvSequence
{
namespace
{
    // An exponential fall from 1 at x = 0 to 0 at x = 1.
    double fall (double x) noexcept
    {
        return (std::pow (0.2, x) - 0.2) * 1.25;
    }

    double shapeValue (int type, double a) noexcept
    {
        const auto pi = 3.14159265358979323846;

        switch (type)
        {
            case 0:
                return 1.0;
            case 1:
                return 1.0 - a;
            case 2:
                return (std::cos (pi * (1.0 - a)) + 1.0) / 2.0;
            case 3:
                return (std::cos (pi * a) + 1.0) / 2.0;
            case 4:
                return a < 0.5 ? 1.0 : 0.0;
            case 5:
                return fall (a);
            case 6:
                return a < 0.5 ? fall (2.0 * a) : 0.0;
            case 7:
            {
                const auto c = 2.0 * a;
                return c <= 1.0 ? fall (c) : 0.7 * fall (c - 1.0);
            }
            case 8:
            {
                // Three falls, each a third long and starting lower: a = 0.5 gives c = 1.5, so
                // 0.85 * fall (0.5), about 0.26.
                const auto c = 3.0 * a;
                if (c <= 1.0)
                    return fall (c);
                if (c <= 2.0)
                    return 0.85 * fall (c - 1.0);
                return 0.7 * fall (c - 2.0);
            }
            default:
                return 0.0;
        }
    }
} // namespace

Step::Step()
{
    setShape (1);
}

void Step::setShape (int newType) noexcept
{
    for (int i = 0; i < tableSize; ++i)
        shape[(size_t) i] = (float) shapeValue (newType, i / (double) tableSize);

    // Positions stop at 2047/2048, so the guard repeats that last value: for type 1 about 0.0005,
    // not 0.
    shape[tableSize] = shape[tableSize - 1];
    type = newType;
}
} // namespace vesk::EnvSequence
