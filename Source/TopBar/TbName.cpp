#include "TbName.h"

#include "XmlTopBar.h"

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

void TbName::paintButton (juce::Graphics& g, bool, bool)
{
    paintPlainFrame (g);
    g.setColour (bar.getStyle().itemColour);
    g.setFont (getItemFont().withHeight (11.0f));
    g.drawText (presetName, getLocalBounds().reduced (margin), juce::Justification::centred, true);
}
