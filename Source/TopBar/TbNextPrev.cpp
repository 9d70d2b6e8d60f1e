#include "TbNextPrev.h"

#include "XmlTopBar.h"

#include <vesk_plugin/toolkit/ArrowPath.h>

namespace
{
constexpr int pointingLeft = 2, pointingRight = 3;
}

TbNextPrev::TbNextPrev (XmlTopBar& barToUse, bool shouldPointLeft, int type, std::function<void()> action)
    : TbItem (barToUse, type, "Name", std::move (action))
    , pointsLeft (shouldPointLeft)
{
}

juce::Rectangle<float> TbNextPrev::getArrowArea() const
{
    const auto area = getLocalBounds().toFloat().reduced (6.0f);
    return area.withSizeKeepingCentre (area.getHeight(), area.getHeight());
}

void TbNextPrev::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    paintFrame (g, shouldDrawButtonAsHighlighted);
    g.setColour (bar.getStyle().itemColour);
    g.fillPath (vesk::makeArrowPath (pointsLeft ? pointingLeft : pointingRight, getArrowArea()));
}
