/*
 * Shows a text on a translucent black box and hides the box again when its hold timer fires.
 */
#include "PopupKnobValue.h"

#include <vesk_plugin/ui/ColoursVK.h>

namespace vesk
{
PopupKnobValue::PopupKnobValue()
    : juce::Component ("KnobPopupValue")
{
    setInterceptsMouseClicks (false, false);
}

PopupKnobValue::~PopupKnobValue()
{
    stopTimer();
}

void PopupKnobValue::showValue (const juce::String& newText)
{
    setVisible (true);
    toFront (false);
    // Starting a running timer resets its countdown, so steady updates during a drag keep the box
    // up until 750 ms pass without one.
    startTimer (holdMs);
    text = newText;
    repaint();
}

void PopupKnobValue::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillAll();
    g.setColour (ColoursVK::textDim);
    g.setFont (11.0f);
    g.drawText (text, getLocalBounds().reduced (2), juce::Justification::centred, true);
}

void PopupKnobValue::timerCallback()
{
    setVisible (false);
    stopTimer();
}
} // namespace vesk
