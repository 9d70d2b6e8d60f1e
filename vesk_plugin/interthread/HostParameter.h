#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vesk
{
class PluginParameterDatabase;

/** One host parameter slot as JUCE's wrappers see it: every call is forwarded to the
    parameter database. Its stable ID is "p" followed by the slot number (what LV2 and VST3
    hosts store automation under). Its range is the slot's real one, with the slot's skew, so that
    LV2 hosts (which describe and automate a parameter in the units of its range) see real values.
    Owned by the processor (addParameter). */
class HostParameter final : public juce::RangedAudioParameter
{
public:
    /** The ID of a slot: "p" and its decimal number. */
    static juce::String getIdForSlot (int index);

    /** Slot index of the database (not owned; must outlive every host call). */
    HostParameter (PluginParameterDatabase& database, int index);

    /** Any thread: the slot's value, normalised, in [0, 1]. */
    float getValue() const override;
    /** Any thread: forwards the host's normalised value (clamped, NaN ignored). */
    void setValue (float newValue) override;
    /** The normalised default. */
    float getDefaultValue() const override;
    /** The slot's name, cut to the length asked for. */
    juce::String getName (int maximumStringLength) const override;
    /** The slot's unit text. */
    juce::String getLabel() const override;
    /** The real value of a normalised one, as text. */
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** The normalised value of a text in real units. */
    float getValueForText (const juce::String& text) const override;
    /** The slot's real range: minimum to maximum, no steps, the slot's skew, converted as the
        database converts (any thread, allocation-free). */
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    PluginParameterDatabase& database;
    const int slot;
    const juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE (HostParameter)
};
} // namespace vesk
