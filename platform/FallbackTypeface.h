#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sonaplex::platform
{
/**
    An embedded face that draws the characters it lacks from the machine's fonts
    (SystemFontGlyphs): runs of characters it has lay out and draw exactly as the embedded face
    alone, kerning included; each other character takes a machine face's glyph, or a box while
    that is looked for. Any thread, as JUCE's typefaces.
*/
class FallbackTypeface final : public juce::Typeface
{
public:
    /** Wraps the embedded face, which has exactly the characters given (sorted). */
    FallbackTypeface (juce::Typeface::Ptr embeddedFace, std::vector<juce::juce_wchar> sortedCharacters);

    /** Whether the embedded face has the character. */
    bool hasCharacter (juce::juce_wchar character) const noexcept;

    /** The face wrapped. */
    juce::Typeface::Ptr getEmbeddedFace() const { return embedded; }

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    const juce::Typeface::Ptr embedded;
    const std::vector<juce::juce_wchar> characters;
    const bool isBold;

    JUCE_DECLARE_NON_COPYABLE (FallbackTypeface)
};
} // namespace sonaplex::platform
