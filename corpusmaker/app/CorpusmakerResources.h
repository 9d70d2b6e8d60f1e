#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corpusmaker
{
/**
    The program's embedded resources: the one label and button face (Roboto Medium, compiled in at
    build time) and the bitmap skins, drawn in code once at their fixed sizes and then served from
    JUCE's image cache. Message thread only.
*/
class CorpusmakerResources
{
public:
    /** Every skin by role; the comment gives its size in pixels. */
    enum class Skin
    {
        smallButton,         // 62 x 22
        smallButtonOver,     // 62 x 22, the same picture as smallButton
        smallButtonDown,     // 62 x 22
        wideButton,          // 122 x 23
        wideButtonOver,      // 122 x 23, the same picture as wideButton
        wideButtonDown,      // 122 x 23
        toggleOn,            // 22 x 22
        toggleOff,           // 22 x 23
        header,              // 360 x 80
        logo,                // 328 x 40
        separator,           // 360 x 4
        dropZone,            // 360 x 107
        rateBackground,      // 360 x 260
        thumbnailBackground, // 360 x 83
        bottomBox,           // 360 x 84
        popupBox,            // 171 x 110
        barEmpty,            // 139 x 20
        barFull              // 139 x 20
    };

    /** The skin's fixed size. */
    static juce::Rectangle<int> sizeOf (Skin skin);

    /** The skin image, drawn on first use and cached. */
    static juce::Image getSkin (Skin skin);

    /** The embedded face; never null. */
    static juce::Typeface::Ptr getTypeface();

    /** The embedded face at a height (14 is the labels' default). */
    static juce::Font getFont (float height = 14.0f);

    /** The size in bytes of the embedded font file. */
    static int getFontDataSize();
};
} // namespace corpusmaker
