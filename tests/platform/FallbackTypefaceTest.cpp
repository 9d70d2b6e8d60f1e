#include <HeldDiskLooks.h>
#include <MessagePump.h>
#include <TestEnvironment.h>
#include <gtest/gtest.h>
#include <platform/EmbeddedFaceLookAndFeel.h>
#include <platform/EmbeddedFaces.h>
#include <platform/FallbackTypeface.h>
#include <platform/SystemFontGlyphs.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace sonaplex::platform
{
namespace
{
    // The program's default look resolves every font, as in Corpusmaker and the plug-in.
    struct DefaultLook
    {
        DefaultLook()
        {
            juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
            juce::Typeface::clearTypefaceCache();
        }

        ~DefaultLook()
        {
            juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
            juce::Typeface::clearTypefaceCache();
        }

        EmbeddedFaceLookAndFeel lookAndFeel;
    };

    // A name box: white text on black, as a label paints it.
    juce::Image paintName (const juce::String& name, const juce::Font& font)
    {
        juce::Label label ({}, name);
        label.setFont (font);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setBounds (0, 0, 320, 40);
        juce::Image image (juce::Image::RGB, 320, 40, true);
        juce::Graphics g (image);
        label.paintEntireComponent (g, false);
        return image;
    }

    int countInk (const juce::Image& image)
    {
        int ink = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

        return ink;
    }

    juce::Array<int> glyphsOf (const juce::String& text, const juce::Font& font)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        font.getTypefacePtr()->getGlyphPositions (text, glyphs, offsets);
        return glyphs;
    }

    // The machine's font files and fontconfig's caches mapped into this process now, a mapping each.
    int countFontMappings()
    {
        juce::StringArray lines;
        lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
        int count = 0;

        for (const auto& line : lines)
        {
            const auto path = line.fromFirstOccurrenceOf ("/", true, false);
            const auto isFont = path.endsWithIgnoreCase (".ttf") || path.endsWithIgnoreCase (".otf") || path.endsWithIgnoreCase (".ttc");
            count += isFont || (path.contains ("/fontconfig/") && path.contains (".cache-")) ? 1 : 0;
        }

        return count;
    }

    template <typename Function>
    Function findFunction (void* module, const char* name)
    {
        return reinterpret_cast<Function> (dlsym (module, name));
    }

    // Lays the text out (which asks for the glyphs the embedded face lacks) and runs the message
    // loop until the machine's fonts have answered.
    bool settle (const juce::String& text, const juce::Font& font)
    {
        glyphsOf (text, font);
        return test::pumpUntil ([]
                                { return SystemFontGlyphs::isSettled(); },
                                test::waitLimitMs);
    }
} // namespace

// A name in a script the embedded faces lack draws from the machine's fonts (Debian's
// fonts-noto-cjk and fonts-noto-core), glyph by glyph, in the regular and the bold face.
TEST (FallbackTypefaceTest, NamesInScriptsTheEmbeddedFacesLackDrawFromTheMachineFonts)
{
    const DefaultLook look;

    const struct
    {
        const char* script;
        const char* name;
    } cases[] = {
        {"Japanese", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe3\x82\xad\xe3\x83\x83\xe3\x83\x88"},    // ドラムキット
        {"Japanese with a Latin extension", "\xe3\x83\x89\xe3\x83\xa9\xe3\x83\xa0\xe9\x9f\xb3.wav"}, // ドラム音.wav
        {"Chinese", "\xe9\xbc\x93\xe7\xbb\x84"},                                                     // 鼓组
        {"Korean", "\xeb\x93\x9c\xeb\x9f\xbc \xed\x82\xa4\xed\x8a\xb8"},                             // 드럼 키트
        {"Hebrew", "\xd7\xaa\xd7\x95\xd7\xa4\xd7\x99\xd7\x9d"},                                      // תופים
        {"Arabic", "\xd8\xb7\xd8\xa8\xd9\x88\xd9\x84"},                                              // طبول
        {"Devanagari", "\xe0\xa4\xa1\xe0\xa5\x8d\xe0\xa4\xb0\xe0\xa4\xae"},                          // ड्रम
        {"Thai", "\xe0\xb8\x81\xe0\xb8\xa5\xe0\xb8\xad\xe0\xb8\x87"},                                // กลอง
    };

    for (const auto& font : {juce::Font ("Segoe UI", "Bold", 16.0f), juce::Font ("DIN Medium", 16.0f, juce::Font::plain)})
    {
        for (const auto& c : cases)
        {
            const auto name = juce::String::fromUTF8 (c.name);
            SCOPED_TRACE (juce::String (c.script) + " in " + font.getTypefaceName());
            ASSERT_TRUE (settle (name, font));

            const auto glyphs = glyphsOf (name, font);
            EXPECT_FALSE (glyphs.contains (SystemFontGlyphs::boxGlyph)) << "no machine font has a character of it";

            // Each character of the script draws ink of its own: the name's ink exceeds that of
            // its Latin part alone by at least a few pixels per character.
            const auto latinPart = name.retainCharacters ("abcdefghijklmnopqrstuvwxyz.");
            const auto scriptCharacters = name.length() - latinPart.length();
            EXPECT_GT (countInk (paintName (name, font)), countInk (paintName (latinPart, font)) + 8 * scriptCharacters);
        }
    }
}

// Latin and Cyrillic names still draw in the embedded face alone: the same glyphs, and the same
// pixels as the embedded face paints without the machine's fonts behind it.
TEST (FallbackTypefaceTest, NamesTheEmbeddedFaceHoldsDrawInItAlone)
{
    const DefaultLook look;
    const juce::Font font ("Segoe UI", "Bold", 16.0f);
    const auto* fallback = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
    ASSERT_NE (fallback, nullptr);
    const juce::Font embeddedAlone (fallback->getEmbeddedFace());

    for (const auto* text : {"Drum Kit 808", "Caf\xc3\xa9 Gr\xc3\xbc\xc3\x9f"
                                             "e",
                             "\xd0\x91\xd0\xb0\xd1\x80\xd0\xb0\xd0\xb1\xd0\xb0\xd0\xbd\xd1\x8b"})
    {
        const auto name = juce::String::fromUTF8 (text);
        SCOPED_TRACE (name);
        EXPECT_EQ (glyphsOf (name, font), glyphsOf (name, embeddedAlone.withHeight (16.0f)));

        const auto drawn = paintName (name, font);
        const auto alone = paintName (name, embeddedAlone.withHeight (16.0f));
        EXPECT_GT (countInk (drawn), 100);

        int differing = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += drawn.getPixelAt (x, y) != alone.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// The machine's font folders (the home's among them) are read on a disk look, never on the
// thread that draws: while the look is held, as by a stalled home, the name lays out at once with
// a box per character and the message loop runs on; once it is let go, the glyphs come.
TEST (FallbackTypefaceTest, AStalledLookAtTheFontFoldersLeavesBoxesAndNeverHoldsTheDrawingThread)
{
    const DefaultLook look;
    const juce::Font font ("Segoe UI", 16.0f, juce::Font::plain);
    const auto name = juce::String::fromUTF8 ("\xd4\xb9\xd5\xb4\xd5\xa2\xd5\xb8\xd6\x82\xd5\xaf"); // Թմբուկ, Armenian: asked nowhere else
    ASSERT_TRUE (test::HeldDiskLooks::waitForEarlierAnswers (test::waitLimitMs));

    test::HeldDiskLooks held;
    EXPECT_EQ (glyphsOf (name, font), juce::Array<int> ({SystemFontGlyphs::boxGlyph, SystemFontGlyphs::boxGlyph, SystemFontGlyphs::boxGlyph, SystemFontGlyphs::boxGlyph, SystemFontGlyphs::boxGlyph, SystemFontGlyphs::boxGlyph}));
    EXPECT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (test::waitLimitMs));
    EXPECT_GT (countInk (paintName (name, font)), 6 * 20) << "the boxes are drawn";
    EXPECT_FALSE (SystemFontGlyphs::isSettled());

    held.release();
    ASSERT_TRUE (test::pumpUntil ([]
                                  { return SystemFontGlyphs::isSettled(); },
                                  test::waitLimitMs));
    EXPECT_FALSE (glyphsOf (name, font).contains (SystemFontGlyphs::boxGlyph));
}
} // namespace sonaplex::platform

namespace sonaplex::platform
{
// A module (as a plug-in is) maps the font files and fontconfig's caches it takes glyphs from;
// JUCE's shutdown in it (its last instance deleted) unmaps them, each time, so none is left per
// instance made or module loaded. A look at them stuck on a stalled home at the shutdown still
// has them: they stay, and it finds its glyph once the home answers.
TEST (FallbackTypefaceTest, AModulesShutdownLetsTheMachineFontsGoUnlessALookAtThemIsStuck)
{
    auto* module = dlopen (DISK_LOOK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto start = findFunction<void (*)()> (module, "startGuiLayer");
    const auto end = findFunction<void (*)()> (module, "endGuiLayer");
    const auto isFound = findFunction<bool (*) (int)> (module, "isMachineGlyphFound");
    const auto hold = findFunction<void (*) (bool)> (module, "holdFontLooks");
    const auto numWaiting = findFunction<int (*)()> (module, "getNumFontLooksWaiting");
    const auto numHeld = findFunction<int (*)()> (module, "getNumFontLooksHeld");
    ASSERT_TRUE (start != nullptr && end != nullptr && isFound != nullptr && hold != nullptr && numWaiting != nullptr && numHeld != nullptr);
    const auto before = countFontMappings();

    // An instance made and deleted, again and again, each time naming another script.
    for (const auto character : {0x9f13, 0x05ea, 0x0e01}) // Han, Hebrew, Thai
    {
        SCOPED_TRACE (character);
        start();
        ASSERT_TRUE (test::pumpUntil ([&]
                                      { return isFound (character); },
                                      test::waitLimitMs));
        EXPECT_GT (countFontMappings(), before);
        end();
        EXPECT_EQ (countFontMappings(), before);
    }

    start();
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return isFound (0x9f13); },
                                  test::waitLimitMs));
    const auto inUse = countFontMappings();
    hold (true);
    EXPECT_FALSE (isFound (0x0915)); // Devanagari: its look is held
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return numHeld() > 0; },
                                  test::waitLimitMs));
    end();
    EXPECT_GE (countFontMappings(), inUse);

    hold (false);
    ASSERT_TRUE (test::pumpUntil ([&]
                                  { return numWaiting() == 0; },
                                  test::waitLimitMs));
    EXPECT_TRUE (isFound (0x0915)) << "the stuck look lost the faces it used";
    // The module stays loaded for the thread it left behind.
    dlclose (module);
}
} // namespace sonaplex::platform
