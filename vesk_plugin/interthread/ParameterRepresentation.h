#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
/** The description of one host parameter slot: name, real range, default and skew, with the
    conversions between real values and the host's normalised 0..1 values. */
class ParameterRepresentation : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParameterRepresentation>;

    /** A slot over 0..1 with default 0 and skew 1. */
    ParameterRepresentation (int index, const juce::String& name);

    ~ParameterRepresentation() override = default;

    /** The value's default decimal text followed by the label. */
    virtual juce::String getText (float value) const;

    /** Real to normalised: (v - minimum) / range, 0 at or below the bottom, raised to skew when
        skew is not 1; no upper clamp. */
    float toNormalised (double realValue) const noexcept;

    /** The value a store change sends to the host: clamped to [minimum, maximum], normalised. */
    float toNormalisedClamped (double realValue) const noexcept;

    /** Normalised to real: x raised to 1 / skew (when skew is not 1 and x > 0), times range,
        plus minimum. */
    float fromNormalised (float normalised) const noexcept;

    /** fromNormalised in double precision, so that values a skew squeezes towards the minimum
        keep their distance from it (e.g. 0.04 under a skew of 0.12). */
    double fromNormalisedPrecise (double normalised) const noexcept;

    /** Sets minimum, maximum, default and skew, and range = maximum - minimum. */
    void setRange (float newMinimum, float newMaximum, float newDefault, float newSkew) noexcept;

    int index = 0;
    juce::String name;
    juce::String label;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.0f;
    float skew = 1.0f;
    float range = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (ParameterRepresentation)
};

/** The representation stored under root / "parameter_info" / index, property "info"; null when absent. */
ParameterRepresentation::Ptr findParameterRepresentation (const juce::ValueTree& storeRoot, int index);
} // namespace vesk
