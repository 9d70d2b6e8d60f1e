#pragma once

#include "TbItem.h"

/** The top bar's logo item: the maker's mark at the left and its wordmark at the right of an
    outline that never highlights. Clicking it opens the maker's home page. Message thread. */
class TbLogo : public TbItem
{
public:
    /** The logo of the bar; the images are decoded once through the image cache. */
    explicit TbLogo (XmlTopBar& bar);

    /** The outline, the mark stretched into (6.2, 1, 16, H - 2) and the wordmark into
        (W - 98, (H - 11) / 2, 90, 11). */
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The logo mark, 25 x 30. */
    const juce::Image& getMark() const noexcept { return mark; }
    /** The wordmark, 90 x 11. */
    const juce::Image& getWordmark() const noexcept { return wordmark; }

private:
    juce::Image mark, wordmark;
};
