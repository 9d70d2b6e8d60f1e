#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <mutex>

namespace sonaplex::platform
{
/** The typefaces both programs carry inside them (Debian's Roboto, DejaVu Sans Mono and
    FontAwesome), so that text in the scripts they hold never depends on the fonts of the
    machine, nor waits on the user's font folders: the faces are packed at build time and never
    pass through JUCE's font list. Characters a face lacks are drawn from the machine's fonts,
    looked for off the asking thread (FallbackTypeface, SystemFontGlyphs). Share one instance
    through juce::SharedResourcePointer: each face is unpacked the first time it is asked for,
    the last holder frees them. */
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

    EmbeddedFaces();
    ~EmbeddedFaces();

    /** The face, unpacked on first use, with the machine's fonts behind it (FallbackTypeface);
        thread-safe. */
    juce::Typeface::Ptr get (Face face) const;

    /** The face that stands in for a font's typeface name: "Segoe UI" (Roboto Bold when bold,
        else Regular), "DIN Medium" (Roboto Medium), the default sans-serif and serif names
        (Roboto Bold when bold, else Regular), "Monaco" and the default monospaced name (DejaVu
        Sans Mono); null for every other name. */
    juce::Typeface::Ptr findFaceFor (const juce::Font& font) const;

    /** The face for any font, never one of the machine's: findFaceFor's, FontAwesome for
        "FontAwesome", else Roboto Bold when bold and Roboto Regular otherwise. */
    juce::Typeface::Ptr getFaceFor (const juce::Font& font) const;

    /** The packed face's bytes, linked into the program; never null. */
    static const void* getData (Face face) noexcept;
    /** The packed face's size in bytes. */
    static size_t getDataSize (Face face) noexcept;

private:
    static constexpr size_t faceCount = 5;
    mutable std::array<juce::Typeface::Ptr, faceCount> faces;
    mutable std::array<std::once_flag, faceCount> unpacked;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFaces)
};
} // namespace sonaplex::platform
