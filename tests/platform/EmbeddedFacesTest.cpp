#include <gtest/gtest.h>
#include <platform/EmbeddedFaceLookAndFeel.h>
#include <platform/EmbeddedFaces.h>

namespace sonaplex::platform
{
TEST (EmbeddedFacesTest, SystemFontNamesMapToTheEmbeddedFaces)
{
    using Face = EmbeddedFaces::Face;
    const juce::SharedResourcePointer<EmbeddedFaces> faces;
    EmbeddedFaceLookAndFeel lookAndFeel;

    const struct
    {
        juce::Font font;
        Face face;
        const char* family;
    } cases[] = {
        {juce::Font ("Segoe UI", "Bold", 13.5f), Face::robotoBold, "Roboto"},
        {juce::Font ("Segoe UI", 13.5f, juce::Font::plain), Face::robotoRegular, "Roboto"},
        {juce::Font ("DIN Medium", 13.0f, juce::Font::plain), Face::robotoMedium, "Roboto"},
        {juce::Font (12.0f), Face::robotoRegular, "Roboto"},
        {juce::Font (12.0f, juce::Font::bold), Face::robotoBold, "Roboto"},
        {juce::Font (juce::Font::getDefaultSerifFontName(), 12.0f, juce::Font::plain), Face::robotoRegular, "Roboto"},
        {juce::Font ("Monaco", 12.0f, juce::Font::plain), Face::dejaVuSansMono, "DejaVu Sans Mono"},
        {juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain), Face::dejaVuSansMono, "DejaVu Sans Mono"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.font.getTypefaceName() + " " + c.font.getTypefaceStyle());
        const auto face = faces->get (c.face);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), c.family);
        EXPECT_EQ (faces->findFaceFor (c.font), face);
        EXPECT_EQ (lookAndFeel.getTypefaceForFont (c.font), face);
    }

    EXPECT_EQ (faces->findFaceFor (juce::Font ("FontAwesome", 12.0f, juce::Font::plain)), nullptr);
    EXPECT_EQ (faces->get (Face::fontAwesome)->getName(), "FontAwesome");
    EXPECT_EQ (faces->get (Face::robotoMedium)->getStyle(), "Medium");

    for (const auto face : {Face::robotoRegular, Face::robotoMedium, Face::robotoBold, Face::dejaVuSansMono, Face::fontAwesome})
        EXPECT_GT (EmbeddedFaces::getDataSize (face), 50000u);
}

TEST (EmbeddedFacesTest, TextResolvesToTheEmbeddedFacesThroughTheDefaultLookAndFeel)
{
    EmbeddedFaceLookAndFeel lookAndFeel;
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();

    EXPECT_EQ (juce::Font (14.0f).getTypefacePtr()->getName(), "Roboto");
    EXPECT_EQ (juce::Font ("Monaco", 14.0f, juce::Font::plain).getTypefacePtr()->getName(), "DejaVu Sans Mono");

    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}
TEST (EmbeddedFacesTest, UnknownNamesDrawInRobotoAndTheIconNameInFontAwesome)
{
    using Face = EmbeddedFaces::Face;
    const juce::SharedResourcePointer<EmbeddedFaces> faces;

    EXPECT_EQ (faces->getFaceFor (juce::Font ("Some Font Nobody Has", 12.0f, juce::Font::plain)), faces->get (Face::robotoRegular));
    EXPECT_EQ (faces->getFaceFor (juce::Font ("Some Font Nobody Has", 12.0f, juce::Font::bold)), faces->get (Face::robotoBold));
    EXPECT_EQ (faces->getFaceFor (juce::Font ("FontAwesome", 12.0f, juce::Font::plain)), faces->get (Face::fontAwesome));
    EXPECT_EQ (faces->getFaceFor (juce::Font ("Monaco", 12.0f, juce::Font::plain)), faces->get (Face::dejaVuSansMono));
}

// The packed faces must lay text out exactly as JUCE does from the font files themselves:
// the same characters, advances, kerning and outlines.
TEST (EmbeddedFacesTest, PackedFacesLayTextOutAsTheFontFilesDo)
{
    using Face = EmbeddedFaces::Face;
    const juce::SharedResourcePointer<EmbeddedFaces> faces;

    const struct
    {
        Face face;
        const char* file;
        const char* text;
    } cases[] = {
        {Face::robotoRegular, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", "AVAWAY To Wa 0123 grains \xc3\xa9\xc3\xbc\xe2\x80\x94"},
        {Face::robotoMedium, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf", "LIBRARY Yo Tv 48 kHz"},
        {Face::robotoBold, "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Bold.ttf", "SAVE PRESET AV -12.5 dB"},
        {Face::dejaVuSansMono, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "0x7f ->  |grain| \xe2\x94\x80"},
        {Face::fontAwesome, "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf", "\xef\x80\x81\xef\x81\x8b\xef\x80\x93"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        juce::MemoryBlock original;
        ASSERT_TRUE (juce::File (c.file).loadFileAsData (original));
        const auto fromFile = juce::Typeface::createSystemTypefaceFor (original.getData(), original.getSize());
        const auto packed = faces->get (c.face);
        ASSERT_NE (packed, nullptr);
        EXPECT_EQ (packed->getName(), fromFile->getName());
        EXPECT_EQ (packed->getStyle(), fromFile->getStyle());
        EXPECT_FLOAT_EQ (packed->getAscent(), fromFile->getAscent());

        const auto text = juce::String::fromUTF8 (c.text);
        juce::Array<int> packedGlyphs, fileGlyphs;
        juce::Array<float> packedX, fileX;
        packed->getGlyphPositions (text, packedGlyphs, packedX);
        fromFile->getGlyphPositions (text, fileGlyphs, fileX);
        ASSERT_EQ (packedX.size(), fileX.size());

        for (int i = 0; i < fileX.size(); ++i)
            EXPECT_FLOAT_EQ (packedX[i], fileX[i]) << "at character " << i;

        for (int i = 0; i < fileGlyphs.size(); ++i)
        {
            juce::Path packedOutline, fileOutline;
            packed->getOutlineForGlyph (packedGlyphs[i], packedOutline);
            fromFile->getOutlineForGlyph (fileGlyphs[i], fileOutline);
            EXPECT_FALSE (fileOutline.isEmpty() && text[i] != ' ') << "character " << i << " has no outline in the file";
            EXPECT_EQ (packedOutline.toString(), fileOutline.toString()) << "at character " << i;
        }
    }
}
} // namespace sonaplex::platform
