/*
 * Shows one of three choices twice, as toggles and as a slider position, and keeps the two in
 * step. A click sets the slider silently and then the toggles, while a slider move sets only the
 * toggles. Choice i and slider value v are tied by i = 2 - v, because a vertical slider has its
 * maximum at the top. Layout also passes the thumb ratio to the look-and-feel that paints both.
 */
#include "RadioButton.h"

#include <Source/Constants/ParameterIds.h>

RadioButton::RadioButton()
    : lookAndFeel (std::make_unique<RadioButtonSingleLAF> (0.0f))
{
    for (int i = 0; i < numChoices; ++i)
    {
        auto& toggle = toggles[(size_t) i];
        toggle.setButtonText (i < kResponseTimeNames.size() ? kResponseTimeNames[i] : juce::String());
        toggle.setLookAndFeel (lookAndFeel.get());
        addAndMakeVisible (toggle);
        toggle.addListener (this);
    }

    toggles[0].setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (slider);
    slider.setRange (0.0, 2.0, 1.0);
    slider.setValue (2.0, juce::sendNotificationAsync);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    // The look-and-feel draws over the slider's whole bounds; a value box would only cover it.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setLookAndFeel (lookAndFeel.get());
    slider.addListener (this);
}

RadioButton::~RadioButton()
{
    // The components refer to the look-and-feel without owning it, so they let go while it still
    // exists.
    for (auto& toggle : toggles)
        toggle.setLookAndFeel (nullptr);

    slider.setLookAndFeel (nullptr);
}

void RadioButton::setSelectedIndex (int index)
{
    index = juce::jlimit (0, numChoices - 1, index);

    for (auto& toggle : toggles)
        toggle.setToggleState (false, juce::dontSendNotification);

    toggles[(size_t) index].setToggleState (true, juce::dontSendNotification);
}

int RadioButton::getSelectedIndex() const
{
    for (int i = 0; i < numChoices; ++i)
        if (toggles[(size_t) i].getToggleState())
            return i;

    return 0;
}

void RadioButton::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < numChoices; ++i)
    {
        if (button == &toggles[(size_t) i])
        {
            // The click has already flipped the toggle, even to off if it was on, so
            // setSelectedIndex has to turn it on again. Without notification, sliderValueChanged
            // stays out of it; i = 2 puts the slider at 0.
            slider.setValue (2.0 - i, juce::dontSendNotification);
            setSelectedIndex (i);
            repaint();
            return;
        }
    }
}

void RadioButton::sliderValueChanged (juce::Slider* changed)
{
    if (changed == &slider)
        setSelectedIndex (2 - (int) slider.getValue());
}

void RadioButton::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At 128 by 98, (98 - 2) / 3 gives rows of 32 and a ratio of 0.25, so the slider becomes 32
    // wide.
    buttonHeight = (float) ((h - 2) / 3);
    thumbWidthRatio = w > 0 ? buttonHeight / (float) w : 0.0f;
    lookAndFeel->thumbWidthRatio = thumbWidthRatio;

    for (int i = 0; i < numChoices; ++i)
        toggles[(size_t) i].setBounds (0, (int) ((float) i * buttonHeight), w, (int) buttonHeight);

    slider.setBounds (18, 0, (int) ((float) w * thumbWidthRatio), h);
    // The toggles span the full width beneath the slider, which must be in front to receive the
    // mouse.
    slider.toFront (true);
}
