/*
 * Compares messages by id first, then by payload using juce::var's equality.
 */
#include "Msg.h"

namespace vesk
{
bool operator== (const Msg& a, const Msg& b)
{
    return a.id == b.id && a.value == b.value;
}

bool operator!= (const Msg& a, const Msg& b)
{
    return !(a == b);
}
} // namespace vesk
