/*
 * Keeps a column of lamp buttons and routes their clicks to one callback. The array owns the
 * items, and the list listens to each one and finds the clicked index by pointer. A click lights
 * nothing by itself; lamps change through setLit or setItemLit.
 */
#include "StatusLamps.h"

#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
StatusLamps::Item::Item (const juce::String& name, juce::Colour colour)
    : juce::Button (name)
    , lampColour (colour)
    , lampName (name)
{
}

void StatusLamps::Item::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.setFont (getSharedStandardFont (-0.5f));
    g.setColour (isMouseOver ? ColoursVK::text : ColoursVK::textDim);
    g.drawText (lampName, h + 1, 0, w - h - 1, h, juce::Justification::left, true);
    g.setColour (lit ? lampColour : lampColour.withBrightness (0.1f));
    g.fillEllipse (1.0f, 1.0f, (float) h - 2.0f, (float) h - 2.0f);
}

StatusLamps::~StatusLamps() = default;

void StatusLamps::addItem (const juce::String& name, juce::Colour colour)
{
    auto* item = items.add (new Item (name, colour));
    addAndMakeVisible (item);
    item->addListener (this);
    resized();
}

void StatusLamps::setLit (int index)
{
    litIndex = index;

    for (int i = 0; i < items.size(); ++i)
        setItemLit (i, i == index);
}

void StatusLamps::setItemLit (int index, bool lit)
{
    // OwnedArray returns null for an index out of range, so such an index changes nothing.
    if (auto* item = items[index]; item != nullptr && item->lit != lit)
    {
        item->lit = lit;
        item->repaint();
    }
}

void StatusLamps::resized()
{
    const auto n = items.size();

    if (n == 0 || getHeight() == 0)
        return;

    // Integer division leaves any remainder empty at the bottom: three items in 35 pixels get 11
    // each, with 2 unused.
    const auto itemHeight = getHeight() / n;

    for (int i = 0; i < n; ++i)
        items[i]->setBounds (0, i * itemHeight, getWidth(), itemHeight);
}

void StatusLamps::buttonClicked (juce::Button* button)
{
    // A button that is not an Item casts to null, which is not in the array and gives -1.
    const auto index = items.indexOf (dynamic_cast<Item*> (button));

    if (index >= 0 && onItemClicked)
        onItemClicked (index);
}
} // namespace vesk
