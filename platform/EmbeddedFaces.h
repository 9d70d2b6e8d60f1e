#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace sonaplex::platform
{
/** The typefaces both programs carry inside them (Debian's Roboto, DejaVu Sans Mono and
    FontAwesome), so that no text depends on the fonts of the machine. Share one instance through
    juce::SharedResourcePointer: the first holder decodes the faces, the last one frees them. */
class EmbeddedFaces
{
public:
    /** The embedded font files. */
    enum class Face
    {
        robotoRegular,
        robotoMedium,
        robotoBold,
        dejaVuSansMono,
        fontAwesome
    };

    /** Decodes every face. */
    EmbeddedFaces();
    ~EmbeddedFaces();

    /** The decoded face. */
    juce::Typeface::Ptr get (Face face) const;

    /** The face that stands in for a font's typeface name: "Segoe UI" (Roboto Bold when bold,
        else Regular), "DIN Medium" (Roboto Medium), the default sans-serif and serif names
        (Roboto Bold when bold, else Regular), "Monaco" and the default monospaced name (DejaVu
        Sans Mono); null for every other name. */
    juce::Typeface::Ptr findFaceFor (const juce::Font& font) const;

    /** The font file's bytes, linked into the program; never null. */
    static const void* getData (Face face) noexcept;
    /** The font file's size in bytes. */
    static size_t getDataSize (Face face) noexcept;

private:
    std::array<juce::Typeface::Ptr, 5> faces;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFaces)
};
} // namespace sonaplex::platform
