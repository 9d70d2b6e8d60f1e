/*
 * A label that recolours its text on highlight, stretches an owned child over itself and places
 * itself under the component it is attached to.
 */
#include "LabelVK.h"

#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
LabelVK::LabelVK (const juce::String& componentName, const juce::String& labelText)
    : juce::Label (componentName, labelText)
{
    setFont (getSharedStandardFont (0.0f));
}

LabelVK::~LabelVK() = default;

void LabelVK::setHighlighted (bool shouldBeHighlighted)
{
    // Recorded even when the colour is locked, so the flag still follows the hover.
    hovered = shouldBeHighlighted;

    if (highlightLocked)
        return;

    setColour (juce::Label::textColourId, shouldBeHighlighted ? ColoursVK::text : ColoursVK::textDim);
    repaint();
}

void LabelVK::setOwnedChild (std::unique_ptr<juce::Component> child)
{
    ownedChild = std::move (child);

    if (ownedChild != nullptr)
    {
        addAndMakeVisible (*ownedChild);
        // Adding a child does not resize the label, so the child gets its size here.
        resized();
    }
}

void LabelVK::resized()
{
    juce::Label::resized();

    if (ownedChild != nullptr)
        ownedChild->setSize (getWidth(), getHeight());
}

void LabelVK::componentMovedOrResized (juce::Component& component, bool, bool)
{
    // The 8 is spare height: a font 14 high gives a label of 22.
    const auto height = juce::roundToInt (getLookAndFeel().getLabelFont (*this).getHeight()) + 8;
    setBounds (component.getX(), component.getBottom() - 3, component.getWidth(), height);
}
} // namespace vesk
