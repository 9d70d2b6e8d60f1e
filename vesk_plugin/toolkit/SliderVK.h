#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
class LabelVK;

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
    LabelVK* valueLabel = nullptr;
    /** The transient value pop-up, or null. */
    std::unique_ptr<juce::Component> popupValue;

    /** Sets the decimal places of numbers. */
    void setDecimalPlaces (int places) { decimalPlaces = places; }
    /** Sets the units appended to numbers. */
    void setUnits (const juce::String& newUnits) { units = newUnits; }
    /** Sets the caption label (not owned). */
    void setValueLabel (LabelVK* label) { valueLabel = label; }
    /** Sets the value from a text as typed, without notification. */
    void setValueFromText (const juce::String& text);

    /** Decibels ("-inf" for 0), "OFF" for 0, a note name, a percentage or a number with units.
        Values a format cannot show (a note of 0 Hz, decibels of a negative) fall back to "-inf"
        or a number. */
    juce::String getTextFromValue (double value) override;
    /** The value of a typed text; a text that names no number (or no note, with note entry)
        keeps the current value. */
    double getValueFromText (const juce::String& text) override;

    /** Highlights the caption label. */
    void mouseEnter (const juce::MouseEvent&) override;
    /** Dims the caption label. */
    void mouseExit (const juce::MouseEvent&) override;
    /** Drags, then shows the value in the pop-up when there is one. */
    void mouseDrag (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE (SliderVK)
};
} // namespace vesk
