#include "HostParameter.h"

#include <vesk_plugin/interthread/PluginParameterDatabase.h>

#include <cmath>

namespace vesk
{
juce::String HostParameter::getIdForSlot (int index)
{
    return "p" + juce::String (index);
}

namespace
{
    // JUCE's LV2 wrapper describes a ranged parameter by this range (minimum, maximum and the
    // default in real units) and converts the real values LV2 hosts send and receive through it.
    // The conversions are the database's own, so that a value set in real units by an LV2 host
    // lands exactly where the same value set as text through the VST3 does. The representation
    // lives as long as the database, which outlives every call of the wrappers.
    juce::NormalisableRange<float> rangeOf (const ParameterRepresentation* r)
    {
        if (r == nullptr || !(r->maximum > r->minimum))
            return {0.0f, 1.0f};

        juce::NormalisableRange<float> range (
            r->minimum,
            r->maximum,
            [r] (float, float, float normalised)
            { return r->fromNormalised (normalised); },
            [r] (float, float, float real)
            { return r->toNormalisedClamped (real); });
        range.skew = r->skew;
        return range;
    }
} // namespace

// Without an ID of its own a parameter is known by its bare index, which LV2's turtle names
// can't hold: every slot would get the same URI.
HostParameter::HostParameter (PluginParameterDatabase& parameterDatabase, int index)
    : juce::RangedAudioParameter (juce::ParameterID (getIdForSlot (index), 1), parameterDatabase.getParameterName (index))
    , database (parameterDatabase)
    , slot (index)
    , range (rangeOf (parameterDatabase.getRepresentation (index)))
{
}

float HostParameter::getValue() const
{
    return database.getParameter (slot);
}

void HostParameter::setValue (float newValue)
{
    database.setParameter (slot, newValue);
}

float HostParameter::getDefaultValue() const
{
    return database.getParameterDefaultValue (slot);
}

juce::String HostParameter::getName (int maximumStringLength) const
{
    return database.getParameterName (slot).substring (0, juce::jmax (0, maximumStringLength));
}

juce::String HostParameter::getLabel() const
{
    const auto* r = database.getRepresentation (slot);
    return r != nullptr ? r->label : juce::String();
}

juce::String HostParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return database.getParameterText (slot, normalisedValue).substring (0, juce::jmax (0, maximumStringLength));
}

float HostParameter::getValueForText (const juce::String& text) const
{
    const auto* r = database.getRepresentation (slot);

    if (r == nullptr)
        return 0.0f;

    // The unit label after the number is ignored by the parse.
    const auto real = text.trim().getFloatValue();
    const auto clamped = real < r->minimum ? r->minimum : std::min (real, r->maximum);
    return juce::jlimit (0.0f, 1.0f, r->toNormalised (clamped));
}
} // namespace vesk
