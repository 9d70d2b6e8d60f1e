#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace sonaplex::audio
{
/**
    Repeated additions `x += step` (float or double), as a loop rounds them, in closed form where
    that gives the same numbers: between two powers of two the numbers of a type are the
    multiples of one spacing u, x among them, so each sum that stays there is x plus step rounded
    to a multiple of u (unless step lies exactly halfway between two multiples: then rounding to
    even depends on x). While the sums stay there, the i-th is x + i * r exactly, r being the first
    sum minus x, and a run of them needs no loop of additions waiting for one another. Audio
    thread: noexcept, allocation-free.
*/
class RoundedSteps
{
public:
    /** How many additions (at most limit) from start the closed form gives: after the i-th, for
        i in [1, result], the loop's x is exactly start + i * r (r is set when the result is above
        0). 0 when start is zero, not finite or too small, or step is halfway between two numbers. */
    template <typename T>
    static int exactRun (T start, T step, int limit, T& r) noexcept
    {
        static_assert (std::is_floating_point_v<T>);
        using Bits = std::conditional_t<sizeof (T) == 8, uint64_t, uint32_t>;
        constexpr int mantissaBits = std::numeric_limits<T>::digits - 1;
        constexpr Bits exponentMask = (Bits (1) << (sizeof (T) * 8 - 1 - mantissaBits)) - 1;

        if (limit <= 0 || !std::isfinite (step))
            return 0;
        const auto magnitude = std::abs (start);
        Bits bits = 0;
        std::memcpy (&bits, &magnitude, sizeof (bits));
        const auto exponent = static_cast<int> (bits >> mantissaBits);
        // Zero, tiny, infinite, NaN, or at the top of the range.
        if (exponent <= mantissaBits + 2 || static_cast<Bits> (exponent) >= exponentMask - 1)
            return 0;

        // |start| lies in [low, high), where the numbers are the multiples of u.
        const auto low = fromExponent<T, Bits> (exponent);
        const auto high = fromExponent<T, Bits> (exponent + 1);
        const auto u = fromExponent<T, Bits> (exponent - mantissaBits);

        const T first = start + step;
        const T run = first - start;
        const T halfU = u * T (0.5);
        if (step - run == halfU || run - step == halfU)
            return 0;

        // Every sum stays two spacings inside [low, high), where the rounding is that of the
        // spacing u. Counted from the distance to the edge the values move towards, then checked.
        const auto size = std::abs (run);
        if (size == T (0))
        {
            r = run;
            return limit;
        }
        const auto away = (run > T (0)) == (start > T (0));
        const auto room = away ? (high - T (2) * u) - magnitude : magnitude - (low + T (2) * u);
        if (!(room >= size))
            return 0;
        const auto fits = [&] (int k) noexcept
        {
            const auto reached = magnitude + (away ? T (1) : T (-1)) * static_cast<T> (k) * size;
            return reached <= high - T (2) * u && reached >= low + T (2) * u;
        };
        auto k = room / size >= static_cast<T> (limit) ? limit : static_cast<int> (room / size);
        while (k > 0 && !fits (k))
            --k;
        if (k > 0)
            r = run;
        return k;
    }

    /** x after n additions of step, as a loop of `x += step` gives it. */
    template <typename T>
    static T advance (T x, T step, int n) noexcept
    {
        while (n > 0)
        {
            T r{};
            if (const auto k = exactRun (x, step, n, r); k > 0)
            {
                x = x + static_cast<T> (k) * r;
                n -= k;
            }
            else
            {
                x += step;
                --n;
            }
        }
        return x;
    }

    RoundedSteps() = delete;

private:
    // 2 to the power of (exponent field - bias), for an exponent field inside the normal range.
    template <typename T, typename Bits>
    static T fromExponent (int exponentField) noexcept
    {
        constexpr int mantissaBits = std::numeric_limits<T>::digits - 1;
        const auto bits = static_cast<Bits> (exponentField) << mantissaBits;
        T value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }
};
} // namespace sonaplex::audio
