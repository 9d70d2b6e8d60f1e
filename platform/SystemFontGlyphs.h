#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sonaplex::platform
{
/**
    The glyphs of the machine's fonts for characters the embedded faces lack (Japanese, Chinese,
    Korean, Hebrew, Arabic, Devanagari, Thai...): fontconfig names a face that has the character,
    preferring the faces already in use so a run of one script stays in one face, and FreeType
    reads its outline. All of it (fontconfig's scan of the system and home font folders, the
    font files read) happens on a disk look (DiskLook), never on the thread that asks: a stalled
    home only delays the glyph, which draws as a placeholder box until it is found. Once it is,
    whatever was laid out by measuring the text lays itself out again (each Listener, every
    juce::TextEditor on the desktop), then the desktop's windows are repainted. One set per
    module, shared by every face; let go at JUCE's shutdown unless a look of it is left behind
    stuck there (DiskLook).

    Glyph numbers: 1..0x1fffff never occur (the embedded faces number their glyphs by character);
    a machine face's glyph is ((face + 1) << 21) | index; the box is boxGlyph.
*/
class SystemFontGlyphs
{
public:
    /** A character's glyph: its number and advance, for a font of height 1. */
    struct Glyph
    {
        int number = 0;
        float advance = 0.0f;
    };

    /** The box drawn for a character until its glyph is found, or when no font has it. */
    static constexpr int boxGlyph = 0x7fe00000;

    /** The glyph of the machine's regular or bold faces for the character, or the box while it is
        being looked for (the look is queued here) or when no face has it. Any thread; never waits
        for the disk. */
    static Glyph find (juce::juce_wchar character, bool isBold);

    /** The outline of a glyph find gave, for a font of height 1 with its baseline at 0; false for
        a number find never gave. Any thread; never waits for the disk. */
    static bool getOutline (int glyphNumber, juce::Path& outline);

    /**
        Told, on the message thread, that glyphs came for characters drawn as boxes until then:
        a component that measured text to lay itself out (its size, its lines, a width taken
        from the text) does it again here; one that measures as it paints needs nothing, the
        repaint that follows serves it. Listens from construction to destruction, both on the
        message thread.
    */
    class Listener
    {
    public:
        Listener();
        virtual ~Listener();

        virtual void machineGlyphsCame() = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE (Listener)
    };

    /** Whether every character asked for so far has been looked for (found or known missing) and
        the answers run. Any thread; for tests. */
    static bool isSettled();

    SystemFontGlyphs() = delete;
};
} // namespace sonaplex::platform
