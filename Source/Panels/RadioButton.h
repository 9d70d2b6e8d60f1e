#pragma once

#include "RadioButtonSingleLAF.h"

#include <array>
#include <memory>

/** The three-way response selector: toggles "Slow", "Medium", "Fast" from top to bottom and a
    vertical thumb beside them; exactly one toggle is on, toggle i with the slider at 2 - i. */
class RadioButton : public juce::Component,
                    public juce::Button::Listener,
                    public juce::Slider::Listener
{
public:
    RadioButton();
    ~RadioButton() override;

    /** Turns every toggle off, then the choice's on (index 0..2; others are limited to it),
        without notification. */
    void setSelectedIndex (int index);

    /** The choice that is on. */
    int getSelectedIndex() const;

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void resized() override;

    /** A choice's toggle (0..2). */
    juce::ToggleButton& getToggle (int index) { return toggles[(size_t) index]; }
    /** The thumb. */
    juce::Slider& getSlider() noexcept { return slider; }
    /** Its look-and-feel. */
    RadioButtonSingleLAF& getLookAndFeelOfSelector() noexcept { return *lookAndFeel; }

    static constexpr int numChoices = 3;

private:
    std::unique_ptr<RadioButtonSingleLAF> lookAndFeel;
    std::array<juce::ToggleButton, numChoices> toggles;
    juce::Slider slider;
    float buttonHeight = 0.0f;
    float thumbWidthRatio = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (RadioButton)
};
