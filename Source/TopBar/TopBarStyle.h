#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** How the top bar and its items look and how wide each kind of item is. Held by value in the
    bar; the layout rewrites only the name item's width and the item height. */
struct TopBarStyle
{
    /** Item types: the index into itemWidths. */
    enum ItemType
    {
        logoItem = 0,
        nameItem = 1,
        previousItem = 2,
        nextItem = 3,
        menuItem = 6,
        loadItem = 7,
        saveItem = 8
    };

    /** A grey at alpha a, whose alpha byte is (int) (a x 255.996). */
    static juce::Colour greyAtAlpha (float alpha)
    {
        return juce::Colour (0xff808080).withAlpha ((juce::uint8) (int) (alpha * 255.996f));
    }

    /** Horizontal space of an item of each type, its 4-pixel gap included. */
    std::array<double, 9> itemWidths{140.0, 0.0, 25.0, 25.0, 0.0, 0.0, 40.0, 40.0, 40.0};
    juce::Colour backgroundColour = greyAtAlpha (0.1f);
    /** An item's outline when not highlighted. */
    juce::Colour frameColour = greyAtAlpha (0.2f);
    /** The text colour paintFrame leaves set when not highlighted. */
    juce::Colour textColour = greyAtAlpha (0.6f);
    /** Outline and text colour of a highlighted item. */
    juce::Colour highlightColour = greyAtAlpha (0.8f);
    /** The colour of item texts and arrows. */
    juce::Colour itemColour{0xffe9e900};
    /** The mark of a change the host has not heard yet, as the voices' marks of a library gone. */
    juce::Colour unheardColour{0xffd04040};
    /** Height of every item: the bar's height less 2. */
    int itemHeight = 17;
};
