/*
 * Splits text at each character the embedded face lacks: whole runs go to that face, the single
 * characters between them to findElsewhere. Width and glyph layout share this split, so both
 * measure the same pieces. Layout hands out glyph numbers from two ranges, and the drawing methods
 * later choose the source by the number alone: below firstMachineGlyph the embedded face, from
 * there up SystemFontGlyphs. Ascent, descent and the points factor are the embedded face's even
 * for text with borrowed glyphs.
 */
#include "FallbackTypeface.h"

#include "SystemFontGlyphs.h"

#include <algorithm>

namespace sonaplex::platform
{
namespace
{
    // The embedded faces number their glyphs by character, below every machine glyph's number.
    constexpr int firstMachineGlyph = 1 << 21;

    // Line breaks, tabs, joiners and direction marks take no room and draw nothing, as in the
    // embedded face alone: no box.
    bool isInvisible (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || (c >= 0x200b && c <= 0x200f) || (c >= 0x2028 && c <= 0x202e)
               || (c >= 0x2060 && c <= 0x206f) || (c >= 0xfe00 && c <= 0xfe0f) || c == 0xfeff;
    }

    SystemFontGlyphs::Glyph findElsewhere (juce::juce_wchar c, bool isBold)
    {
        return isInvisible (c) ? SystemFontGlyphs::Glyph{} : SystemFontGlyphs::find (c, isBold);
    }

    // Splits text into runs the embedded face has and single characters it lacks.
    template <typename EmbeddedRun, typename Other>
    void forEachRun (const FallbackTypeface& face, const juce::String& text, EmbeddedRun&& embeddedRun, Other&& other)
    {
        auto runStart = text.getCharPointer();

        for (auto t = text.getCharPointer(); !t.isEmpty();)
        {
            const auto here = t;
            const auto c = t.getAndAdvance();

            if (face.hasCharacter (c))
                continue;

            // Equal when the text starts with a lacking character or two stand together, so no
            // empty run is passed on. With "a" and "b" present and "#" lacking, "ab##a" gives the
            // run "ab", then "#", "#" and, after the loop, the run "a".
            if (here != runStart)
                embeddedRun (juce::String (runStart, here));

            other (c);
            runStart = t;
        }

        if (!runStart.isEmpty())
            embeddedRun (juce::String (runStart));
    }
} // namespace

// The base class reads name and style before embeddedFace is moved from; isBold reads the style
// through the member, which is declared, and so set, before it. The characters must come sorted
// for hasCharacter's binary search.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr embeddedFace, std::vector<juce::juce_wchar> sortedCharacters)
    : juce::Typeface (embeddedFace->getName(), embeddedFace->getStyle())
    , embedded (std::move (embeddedFace))
    , characters (std::move (sortedCharacters))
    , isBold (embedded->getStyle().containsIgnoreCase ("Bold"))
{
}

bool FallbackTypeface::hasCharacter (juce::juce_wchar character) const noexcept
{
    return std::binary_search (characters.begin(), characters.end(), character);
}

float FallbackTypeface::getAscent() const
{
    return embedded->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return embedded->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return embedded->getHeightToPointsFactor();
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    forEachRun (
        *this,
        text,
        [&] (const juce::String& run)
        { width += embedded->getStringWidth (run); },
        [&] (juce::juce_wchar c)
        { width += findElsewhere (c, isBold).advance; });
    return width;
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    forEachRun (
        *this,
        text,
        [&] (const juce::String& run)
        {
            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            embedded->getGlyphPositions (run, runGlyphs, runOffsets);
            glyphs.addArray (runGlyphs);

            // Entry 0 is the run's own start, already in xOffsets as the end of what came before.
            // With x at 2 and run offsets 0, 0.5 and 1.1, this adds 2.5 and 3.1, and x becomes
            // 3.1.
            for (int i = 1; i < runOffsets.size(); ++i)
                xOffsets.add (x + runOffsets[i]);

            x += runOffsets.getLast();
        },
        [&] (juce::juce_wchar c)
        {
            const auto glyph = findElsewhere (c, isBold);
            glyphs.add (glyph.number);
            x += glyph.advance;
            xOffsets.add (x);
        });
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // Never a character the embedded face lacks: it would ask JUCE's fallback face, which is this.
    if (glyphNumber < firstMachineGlyph)
        return hasCharacter ((juce::juce_wchar) glyphNumber) && embedded->getOutlineForGlyph (glyphNumber, path);

    return SystemFontGlyphs::getOutline (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (glyphNumber < firstMachineGlyph)
        return hasCharacter ((juce::juce_wchar) glyphNumber) ? embedded->getEdgeTableForGlyph (glyphNumber, transform, fontHeight) : nullptr;

    juce::Path outline;

    if (!SystemFontGlyphs::getOutline (glyphNumber, outline) || outline.isEmpty())
        return nullptr;

    // The caller owns the table. Its bounds are taken after the transform, rounded outwards to
    // whole pixels and widened by one more on the left and right.
    return new juce::EdgeTable (outline.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0), outline, transform);
}
} // namespace sonaplex::platform
