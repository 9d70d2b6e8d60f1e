#include "TbName.h"

#include "XmlTopBar.h"

#include <utility>

TbName::TbName (XmlTopBar& barToUse, std::function<void()> action)
    : TbItem (barToUse, TopBarStyle::nameItem, "Name", std::move (action))
{
    setComponentID ("top_bar_name");
}

void TbName::setName (const juce::String& newName)
{
    if (newName != presetName)
        presetName = newName;

    repaint();
}

const juce::String TbName::unheardText (" - the host has not heard of this change: play a moment");

void TbName::setUnheardChange (bool isUnheard)
{
    if (std::exchange (unheardChange, isUnheard) != isUnheard)
        repaint();
}

void TbName::paintButton (juce::Graphics& g, bool, bool)
{
    paintPlainFrame (g);
    auto text = presetName;
    auto area = getLocalBounds().reduced (margin);

    if (unheardChange)
    {
        constexpr int side = 7;
        g.setColour (bar.getStyle().unheardColour);
        g.fillRect (4, (getHeight() - side) / 2, side, side);
        area.removeFromLeft (side + 4);
        text += unheardText;
    }

    g.setColour (bar.getStyle().itemColour);
    g.setFont (getItemFont().withHeight (11.0f));
    g.drawText (text, area, juce::Justification::centred, true);
}
