#include "TbItem.h"

#include "XmlTopBar.h"

#include <platform/EmbeddedFaces.h>
#include <vesk_plugin/common/LookAndFeelVK.h>

TbItem::TbItem (XmlTopBar& barToUse, int type, const juce::String& text, std::function<void()> actionToRun)
    : juce::Button (text)
    , bar (barToUse)
    , standardFont (lookAndFeel->getStandardFont())
    , action (std::move (actionToRun))
    , itemType (type)
    , typeface (lookAndFeel->getAssets().getFaces().get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium))
    , itemFont (typeface)
{
    setButtonText (text);
}

TbItem::~TbItem() = default;

void TbItem::clicked()
{
    if (action)
        action();
}

void TbItem::paintFrame (juce::Graphics& g, bool isHighlighted)
{
    const auto& style = bar.getStyle();
    g.setColour (isHighlighted ? style.highlightColour : style.frameColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.5f);
    g.setColour (isHighlighted ? style.highlightColour : style.textColour);
    g.setFont (standardFont);
}

void TbItem::paintPlainFrame (juce::Graphics& g)
{
    g.setColour (bar.getStyle().frameColour);
    g.drawRoundedRectangle (getLocalBounds().toFloat(), 3.0f, 1.5f);
}

void TbItem::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    paintFrame (g, shouldDrawButtonAsHighlighted);
    g.setColour (bar.getStyle().itemColour);
    g.setFont (itemFont.withHeight (12.0f));
    g.drawText (getButtonText(), getLocalBounds().reduced (margin), juce::Justification::centred, false);
}
