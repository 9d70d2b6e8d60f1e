#include "HostParameter.h"

#include <vesk_plugin/interthread/PluginParameterDatabase.h>

#include <cmath>

namespace vesk
{
juce::String HostParameter::getIdForSlot (int index)
{
    return "p" + juce::String (index);
}

// Without an ID of its own a parameter is known by its bare index, which LV2's turtle names
// can't hold: every slot would get the same URI.
HostParameter::HostParameter (PluginParameterDatabase& parameterDatabase, int index)
    : juce::AudioProcessorParameterWithID (juce::ParameterID (getIdForSlot (index), 1), parameterDatabase.getParameterName (index))
    , database (parameterDatabase)
    , slot (index)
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
