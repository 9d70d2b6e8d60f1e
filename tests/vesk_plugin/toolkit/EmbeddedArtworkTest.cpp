/*
 * Checks the artwork embedded in the plugin, first as raw data and then as the objects made from
 * it. The first test walks the artwork table, fetches the bytes of each embedded row by its name
 * and decodes them as SVG or as a bitmap, so the table is the source of the expected sizes. The
 * second takes the shared assets object and looks at its images, faces and drawables, painting one
 * of them to judge its colour.
 */
#include <ArtworkTable.h>

#include <vesk_plugin/ui/EmbeddedAssets.h>

#include <gtest/gtest.h>

namespace vesk::test
{
TEST (EmbeddedArtworkTest, EveryEmbeddedRowDecodesAtItsTableSize)
{
    int embedded = 0;

    for (const auto& row : sonaplex::artwork::getArtworkRows())
    {
        // Rows of other groups are passed over, so the count below shows that the loop checked
        // something at all.
        if (row.group != "embedded")
            continue;

        SCOPED_TRACE (row.name);
        ++embedded;
        int size = 0;
        const auto* data = EmbeddedAssets::getArtwork (row.name, size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 0);

        if (row.isSvg())
        {
            // The length is passed along, so the data need not end in a null byte.
            const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
            ASSERT_NE (svg, nullptr);
            // Compared as exact text: a row of 24 by 16 needs "0 0 24 16", and other spacing or
            // decimals would fail.
            EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 " + juce::String (row.width) + " " + juce::String (row.height));
            EXPECT_NE (juce::Drawable::createFromSVG (*svg), nullptr);
        }
        else
        {
            const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), row.width);
            EXPECT_EQ (image.getHeight(), row.height);
            EXPECT_TRUE (image.hasAlphaChannel());
        }
    }

    EXPECT_GE (embedded, 6);
}

TEST (EmbeddedArtworkTest, SharedAssetsHoldTheirImagesFacesAndDrawables)
{
    const juce::SharedResourcePointer<EmbeddedAssets> assets;

    const struct
    {
        const juce::Image* image;
        int width, height;
    } images[] = {{&assets->wordmark, 650, 70}, {&assets->twoLineWordmark, 513, 150}, {&assets->alertWordmark, 150, 23}};

    for (const auto& c : images)
    {
        EXPECT_EQ (c.image->getWidth(), c.width);
        EXPECT_EQ (c.image->getHeight(), c.height);
    }

    ASSERT_NE (assets->flaticon, nullptr);
    ASSERT_NE (assets->entypo, nullptr);
    EXPECT_EQ (assets->flaticon->getName(), "FontAwesome");

    ASSERT_NE (assets->logo, nullptr);
    ASSERT_NE (assets->wordmarkDrawable, nullptr);
    EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, 493.0f, 142.0f).contains (assets->logo->getDrawableBounds()));
    // The upper bound alone would accept a tiny or empty logo, so a least width is asked for too.
    EXPECT_GT (assets->logo->getDrawableBounds().getWidth(), 400.0f);

    // The wordmark drawable was drawn black and turned white.
    juce::Image image (juce::Image::ARGB, 1613 / 4, 186 / 4, true);
    {
        juce::Graphics g (image);
        assets->wordmarkDrawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }

    int white = 0, dark = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            // Only fully opaque pixels are judged, because antialiased edges are blends that are
            // neither properly white nor dark.
            const auto p = image.getPixelAt (x, y);
            if (p.getAlpha() == 255)
                (p.getBrightness() > 0.9f ? white : dark)++;
        }

    EXPECT_GT (white, 100);
    EXPECT_EQ (dark, 0);
}
} // namespace vesk::test
