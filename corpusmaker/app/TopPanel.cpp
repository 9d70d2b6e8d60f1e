#include "TopPanel.h"

#include "CorpusmakerResources.h"

namespace corpusmaker
{
TopPanel::TopPanel()
    : header (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::header))
    , separator (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::separator))
    , logo (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::logo))
    , typeface (CorpusmakerResources::getTypeface())
{
}

void TopPanel::paint (juce::Graphics& g)
{
    const auto stretch = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);
    const auto w = getWidth();
    const auto h = getHeight();
    g.drawImage (header, getLocalBounds().toFloat(), stretch);
    g.drawImage (separator, juce::Rectangle<float> (0.0f, 75.0f, 360.0f, 4.0f), stretch);
    g.drawImage (logo, juce::Rectangle<int> (w / 2 - 164, static_cast<int> (static_cast<float> (h / 2 - 20) - 9.5f), 328, 40).toFloat(), stretch);

    g.setFont (juce::Font (typeface).withHeight (15.0f));
    g.setColour (juce::Colour (0xfff5f5f5).withAlpha (0.6f));
    g.drawText ("CORPUSMAKER", juce::Rectangle<int> (0, 38, w, h), juce::Justification::centred, true);
}
} // namespace corpusmaker
