/*
 * Paints a toggle button as a sliding switch whose track and knob scale with the button, while the
 * font sizes stay fixed. The knob is drawn after the track so that it lies on top.
 */
#include "SwitchLookAndFeel.h"

#include "PanelSupport.h"

SwitchLookAndFeel::SwitchLookAndFeel()
    : knobImage (loadPanelImage ("panels_switch_knob_60x60.png"))
    , trackImage (loadPanelImage ("panels_switch_track_32x97.png"))
{
}

void SwitchLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto a = h * 0.22f;
    // The colour comes from the default look-and-feel, so a label colour set on this object or on
    // the button has no effect here.
    const auto textColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::Label::textColourId);

    g.setFont (g.getCurrentFont().withHeight (12.0f));
    g.setColour (textColour);
    g.drawFittedText (button.getButtonText(), 0, 2, button.getWidth(), (int) a, juce::Justification::centred, 1);

    const auto d = w * 0.4f;
    const auto e = d * 0.5f;

    if (trackImage.isValid())
        g.drawImage (trackImage, {w * 0.5f - e, a + 2.0f, d, h - a - 2.0f}, juce::RectanglePlacement::stretchToFit);

    const auto s = (float) (int) d;
    const auto x = w * 0.5f - s * 0.5f;
    // For a button of 50 by 100, a is 22 and s is 20: the knob's top is at 22 when on and at 81
    // when off.
    const auto knobY = button.getToggleState() ? a : h - s + 1.0f;

    if (knobImage.isValid())
        g.drawImage (knobImage, {x, knobY, s, s}, juce::RectanglePlacement::stretchToFit);

    g.setFont (g.getCurrentFont().withHeight (10.0f));
    g.setColour (textColour);
    g.drawFittedText ("ON", (int) (w * 0.5f + e), (int) (a + 2.0f), 20, (int) a, juce::Justification::centred, 1);
    g.drawFittedText ("OFF", (int) (w * 0.5f + d * 0.5f), (int) (h - s + a * 0.5f), 20, (int) a, juce::Justification::centred, 1);
}
