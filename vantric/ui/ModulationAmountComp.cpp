/*
 * Turns vertical mouse movement into an amount from 0 to 1. A press records the height, and each
 * drag event applies the movement since the event before it. Drags and double-clicks both report
 * through notifyListeners.
 */
#include "ModulationAmountComp.h"

#include "ColourAlpha.h"
#include "ListenerWalk.h"

#include <cmath>

namespace vantric
{
void ModulationAmountComp::addListener (Listener* listener)
{
    addListenerOnce (listeners, listener);
}

void ModulationAmountComp::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto b = 0.75f * w - 1.0f;
    // Centres the disc across the width: 20 pixels give b = 14 and c = 3.
    const auto c = (w - b) / 2.0f;

    juce::Path disc;
    disc.addEllipse (c, c, b, b);
    g.setColour (juce::Colour (0xffffffff));
    g.fillPath (disc);
    juce::DropShadow (withAlphaOf (juce::Colours::black, 0.22f), 2, {3, 3}).drawForPath (g, disc);
}

void ModulationAmountComp::mouseDown (const juce::MouseEvent& e)
{
    lastMouseY = e.y;
}

void ModulationAmountComp::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    const auto span = e.mods.isCtrlDown() ? dragSpan * fineFactor : dragSpan;
    // With a span of 100, moving 10 pixels up adds 0.1, or 0.005 with Ctrl.
    const auto step = (float) std::abs (lastMouseY - e.y) / span;
    amount += e.y < lastMouseY ? step : -step;
    // Moving the reference along lets Ctrl change mid-drag without a jump.
    lastMouseY = e.y;

    // A zero span gives an infinite (or, for no movement, undefined) step; the amount stays a number.
    amount = std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
    notifyListeners();
}

void ModulationAmountComp::mouseDoubleClick (const juce::MouseEvent&)
{
    amount = 0.0f;
    notifyListeners();
}

void ModulationAmountComp::notifyListeners()
{
    callLastAddedFirst (listeners, [this] (Listener& l)
                        { l.amountChanged (this, amount); });
}
} // namespace vantric
