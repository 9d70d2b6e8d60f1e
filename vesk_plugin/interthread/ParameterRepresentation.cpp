/*
 * Maps one slot's values between real units and the host's 0..1, and looks a slot's description up
 * in the store tree. Both directions read the fields setRange writes, and undo each other within
 * the range for a positive skew. Those fields are plain, so setRange must not run while another
 * thread converts.
 */
#include "ParameterRepresentation.h"

#include <cmath>

namespace vesk
{
ParameterRepresentation::ParameterRepresentation (int slot, const juce::String& slotName)
    : index (slot)
    , name (slotName)
{
}

juce::String ParameterRepresentation::getText (float value) const
{
    return juce::String (value) + label;
}

float ParameterRepresentation::toNormalised (double realValue) const noexcept
{
    // A zero range would divide by zero; such a slot has only its bottom value.
    if (range == 0.0f)
        return 0.0f;

    const auto n = (realValue - (double) minimum) / (double) range;

    // Written negated so that NaN also gives 0; a negative base would make pow return NaN.
    if (!(n > 0.0))
        return 0.0f;

    return (float) (skew != 1.0f ? std::pow (n, (double) skew) : n);
}

float ParameterRepresentation::toNormalisedClamped (double realValue) const noexcept
{
    const auto clamped = realValue < (double) minimum ? (double) minimum : std::min (realValue, (double) maximum);
    return toNormalised (clamped);
}

float ParameterRepresentation::fromNormalised (float x) const noexcept
{
    // Inverse of the pow above: over 0..100 with skew 0.5, 25 becomes 0.5, and 0.5 squared gives
    // 25 again.
    const auto v = (skew != 1.0f && x > 0.0f) ? std::exp (std::log ((double) x) / (double) skew) : (double) x;
    return (float) (v * (double) range + (double) minimum);
}

double ParameterRepresentation::fromNormalisedPrecise (double x) const noexcept
{
    const auto v = (skew != 1.0f && x > 0.0) ? std::exp (std::log (x) / (double) skew) : x;
    return v * (double) range + (double) minimum;
}

void ParameterRepresentation::setRange (float newMinimum, float newMaximum, float newDefault, float newSkew) noexcept
{
    minimum = newMinimum;
    maximum = newMaximum;
    defaultValue = newDefault;
    skew = newSkew;
    // Kept in step here: writing minimum or maximum directly would leave the conversions on the
    // old range.
    range = newMaximum - newMinimum;
}

ParameterRepresentation::Ptr findParameterRepresentation (const juce::ValueTree& storeRoot, int index)
{
    if (index < 0)
        return nullptr;

    const auto node = storeRoot.getChildWithName ("parameter_info").getChildWithName (juce::String (index));
    // A missing node or property, or an object of another type, ends as null here.
    return dynamic_cast<ParameterRepresentation*> (node.getProperty ("info").getObject());
}
} // namespace vesk
