#include "TopPanel.h"

#include "PanelSupport.h"

#include <cmath>

TopPanel::TopPanel()
    : background (loadPanelDrawable ("panels_header_40x40.svg"))
    , titleImage (loadPanelImage ("panels_title_788x72.png"))
{
}

TopPanel::~TopPanel() = default;

juce::Rectangle<float> TopPanel::getTitleArea (int panelHeight)
{
    // The width is the single-precision value one step above 432.
    return {20.0f, 20.0f, std::nextafter (432.0f, 1000.0f), (float) panelHeight * 0.5f};
}

void TopPanel::paint (juce::Graphics& g)
{
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });

    // The title's area is not whole pixels: resampled elsewhere than where it lands, it could
    // round apart by one level, so it is drawn in place every time.
    if (titleImage.isValid())
        g.drawImage (titleImage, getTitleArea (getHeight()), juce::RectanglePlacement::stretchToFit);
}

void TopPanel::paintBackground (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}
