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
} // namespace sonaplex::platform
