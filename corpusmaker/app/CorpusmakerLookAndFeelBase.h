#pragma once

#include "CorpusmakerResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace corpusmaker
{
/** What the four button look-and-feels share: the embedded text face and the skin drawing. */
class CorpusmakerLookAndFeelBase : public juce::LookAndFeel_V2
{
public:
    /** Button text in the embedded face at height 13, placed as the base look-and-feel places it. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override;

    /** The face of the last drawn text (empty before the first). */
    const juce::Font& getCurrentFont() const noexcept { return font; }

protected:
    /** Draws one of the three-image skins into (button's top-left, size); the pressed image lies on top. */
    static void drawSkin (juce::Graphics& g, CorpusmakerResources::Skin normal, CorpusmakerResources::Skin over, CorpusmakerResources::Skin down, juce::Rectangle<int> area, bool isMouseOver, bool isButtonDown);

private:
    juce::Typeface::Ptr typeface;
    juce::Font font;
};
} // namespace corpusmaker
