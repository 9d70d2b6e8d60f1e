#include "EditorRepaintStates.h"

#include <Source/Panels/PanelSupport.h>

namespace
{
class EditorRepaintTest : public editor_test::EditorFixture
{
protected:
    void TearDown() override
    {
        setPanelPaintCachesEnabled (true);
        editor_test::EditorFixture::TearDown();
    }
};

/** The component painted into an ARGB image of its size, scaled as a high-density display is. */
juce::Image paintScaled (juce::Component& component, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) component.getWidth() * scale), juce::roundToInt ((float) component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** Where two images of one size first differ, or an empty text when every byte is equal. */
juce::String firstDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return "sizes " + a.getBounds().toString() + " and " + b.getBounds().toString();

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (a.getWidth() * da.pixelStride);

    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return "(" + juce::String (x) + ", " + juce::String (y) + "): " + a.getPixelAt (x, y).toString() + " against " + b.getPixelAt (x, y).toString();

    return {};
}

/** Paints with the panels' caches and again drawing everything anew, and compares the bytes. */
juce::String compareWithFreshPaint (juce::Component& component, float scale = 1.0f)
{
    const auto paint = [&]
    { return scale == 1.0f ? sonaplex::test::paintToImage (component) : paintScaled (component, scale); };

    setPanelPaintCachesEnabled (true);
    const auto cached = paint();
    const auto cachedAgain = paint();

    setPanelPaintCachesEnabled (false);
    const auto fresh = paint();
    setPanelPaintCachesEnabled (true);

    if (const auto difference = firstDifference (cached, fresh); difference.isNotEmpty())
        return "cached paint differs at " + difference;

    if (const auto difference = firstDifference (cachedAgain, fresh); difference.isNotEmpty())
        return "second cached paint differs at " + difference;

    return {};
}
} // namespace

// Reused artwork, shadows and covered tabs must leave every pixel as a full paint draws it, at 720
// and 1080 wide, whatever voice, tab, values, mutes and switches are shown; the left half painted
// alone lies at another origin, where resampling would show any shift.
TEST_F (EditorRepaintTest, CachedPaintsEqualFreshPaintsByteForByte)
{
    editor_test::OpenEditor e;
    auto painted = 0;

    for (const auto& state : editor_test::repaintStates())
    {
        state.apply (e);
        sonaplex::test::settle();

        EXPECT_EQ (compareWithFreshPaint (*e.editor), juce::String()) << state.name << ", editor " << e.editor->getWidth();
        EXPECT_EQ (compareWithFreshPaint (e.view->getAudioControlsView()), juce::String()) << state.name << ", left half";
        ++painted;
    }

    EXPECT_EQ (e.editor->getWidth(), 1080);
    EXPECT_EQ (painted, (int) editor_test::repaintStates().size());
}

// A scaled context draws everything itself: a copy resampled at one pixel per unit would blur.
TEST_F (EditorRepaintTest, ScaledPaintsDrawEverythingAnew)
{
    editor_test::OpenEditor e;
    sonaplex::test::settle();

    EXPECT_EQ (compareWithFreshPaint (*e.editor, 2.0f), juce::String());
    EXPECT_EQ (compareWithFreshPaint (e.view->getAudioControlsView(), 1.5f), juce::String());
}
