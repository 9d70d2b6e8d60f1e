#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The value shown over a slider while it is dragged; hides 750 ms after the last update. */
class PopupKnobValue : public juce::Component,
                       private juce::Timer
{
public:
    /** How long the value stays after the last update. */
    static constexpr int holdMs = 750;

    /** Named "KnobPopupValue". */
    PopupKnobValue();
    ~PopupKnobValue() override;

    /** Shows the text, raised, and restarts the hold time. */
    void showValue (const juce::String& text);
    /** The text last shown. */
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (PopupKnobValue)
};
} // namespace vesk
