#pragma once

#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <platform/DiskLook.h>
#include <platform/SystemFontGlyphs.h>
#include <vesk_plugin/common/LookAndFeelVK.h>

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace default_windows::test
{
/** Twelve Han ideographs, a different set for each number, each asked for nowhere else in the
    test program: their glyphs are looked for when a window first lays them out. */
inline juce::String hanName (int number)
{
    juce::String name;
    for (int i = 0; i < 12; ++i)
        name += (juce::juce_wchar) (0x6a00 + number * 0x30 + i * 3);
    return name;
}

/** The plug-in's look-and-feel as the default, as its editor makes it: fonts resolve to the
    embedded faces, with the machine's glyphs behind them. */
struct PluginLook
{
    PluginLook()
    {
        look->makeDefault();
        juce::Typeface::clearTypefaceCache();
    }

    ~PluginLook() { juce::Typeface::clearTypefaceCache(); }

    juce::SharedResourcePointer<vesk::LookAndFeelVK> look;
};

/** The lane of the looks for the machine's glyphs: held, it stands for a stalled home. */
inline sonaplex::platform::DiskLook::Lane systemFontsLane()
{
    return sonaplex::platform::DiskLook::getLane ("system fonts");
}

/** Whether the layout holds the name whole in the glyphs its font has for it now: each of its
    glyphs, in order, none a box, each as far from the next as the font advances it, and no line
    reaching past the layout's width. A layout made while the glyphs were boxes holds boxes, or
    narrower room than the glyphs take. */
inline testing::AssertionResult holdsTheNameWhole (const juce::TextLayout& layout, const juce::String& name)
{
    struct Placed
    {
        int code;
        float x, y, width;
        juce::Font font;
    };
    juce::Array<Placed> placed;

    for (int l = 0; l < layout.getNumLines(); ++l)
    {
        const auto& line = layout.getLine (l);

        if (line.lineOrigin.x + line.getLineBoundsX().getEnd() > layout.getWidth() + 0.5f)
            return testing::AssertionFailure() << "line " << l << " reaches past the layout's width";

        for (const auto* run : line.runs)
            for (const auto& glyph : run->glyphs)
            {
                if (glyph.glyphCode == sonaplex::platform::SystemFontGlyphs::boxGlyph)
                    return testing::AssertionFailure() << "a character is laid out as a box";

                placed.add ({glyph.glyphCode, line.lineOrigin.x + glyph.anchor.x, line.lineOrigin.y, glyph.width, run->font});
            }
    }

    for (int start = 0; start < placed.size(); ++start)
    {
        juce::Array<int> codes;
        juce::Array<float> offsets;
        const auto& font = placed[start].font;
        font.getTypefacePtr()->getGlyphPositions (name, codes, offsets);

        if (codes.isEmpty() || start + codes.size() > placed.size())
            continue;

        bool matches = true;
        for (int i = 0; i < codes.size() && matches; ++i)
            matches = placed[start + i].code == codes[i];

        if (!matches)
            continue;

        const auto scale = font.getHeight() * font.getHorizontalScale();

        for (int i = 0; i < codes.size(); ++i)
        {
            const auto& glyph = placed[start + i];
            const auto advance = (offsets[i + 1] - offsets[i]) * scale;
            const auto isLastOnLine = i + 1 == codes.size() || placed[start + i + 1].y != glyph.y;
            const auto room = isLastOnLine ? glyph.width : placed[start + i + 1].x - glyph.x;

            if (room < advance - 0.5f)
                return testing::AssertionFailure() << "character " << i << " of the name has " << room << " px where it takes " << advance;
        }

        return testing::AssertionSuccess();
    }

    return testing::AssertionFailure() << "the name's glyphs are not all in the layout";
}
} // namespace default_windows::test
