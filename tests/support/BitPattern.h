#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sonaplex::test
{
/** The bits of a float or double, for comparisons that must tell -0 from 0 and see every last bit. */
template <typename T>
auto bitsOf (T x) noexcept
{
    static_assert (std::is_floating_point_v<T> && (sizeof (T) == 4 || sizeof (T) == 8));
    std::conditional_t<sizeof (T) == 8, uint64_t, uint32_t> bits = 0;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}
} // namespace sonaplex::test
