#pragma once

#include "TbItem.h"

/** An arrow item of the top bar: steps to the previous (pointing left) or next preset (pointing
    right); its outline brightens under the mouse. Message thread. */
class TbNextPrev : public TbItem
{
public:
    TbNextPrev (XmlTopBar& bar, bool pointsLeft, int itemType, std::function<void()> action);

    /** The outline and the arrow. */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The square the arrow fills: the bounds reduced by 6, narrowed to a square of their height. */
    juce::Rectangle<float> getArrowArea() const;

    bool isPointingLeft() const noexcept { return pointsLeft; }

private:
    const bool pointsLeft;
};
