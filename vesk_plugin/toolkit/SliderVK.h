#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
/** The base of the framework's sliders: how values are shown (decibels, percentages, note names
    or numbers with units), whether a knob draws from its centre, and the optional caption label
    and value pop-up. Message thread only. */
class SliderVK : public juce::Slider
{
public:
    SliderVK() = default;
    /** Deletes the value pop-up; the caption label belongs to its creator. */
    ~SliderVK() override;

    bool showAsDecibels = false;
    bool showAsPercentage = false;
    bool showZeroAsOff = false;
    bool acceptsNoteValues = false;
    juce::String units;
    int decimalPlaces = 1;
    /** Knobs draw their value from the centre of their travel. */
    bool midpoint = false;
    /** The caption label (not owned), or null. */
    juce::Label* valueLabel = nullptr;
    /** The transient value pop-up, or null. */
    std::unique_ptr<juce::Component> popupValue;

    /** Sets the decimal places of numbers. */
    void setDecimalPlaces (int places) { decimalPlaces = places; }
    /** Sets the units appended to numbers. */
    void setUnits (const juce::String& newUnits) { units = newUnits; }
    /** Sets the caption label (not owned). */
    void setValueLabel (juce::Label* label) { valueLabel = label; }

private:
    JUCE_DECLARE_NON_COPYABLE (SliderVK)
};
} // namespace vesk
