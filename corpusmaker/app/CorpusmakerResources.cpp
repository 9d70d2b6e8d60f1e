/*
 * Paints the skins in code and hands them out as cached images, together with the text face.
 * getSkin() looks an image up by a key made from the skin; on a miss it takes the size from
 * sizeOf(), paints into a fresh image and stores it. A new skin therefore needs a case both in
 * sizeOf() and in the drawing switch. Several shapes are placed from the image's origin, so the
 * area passed down must start at 0, 0.
 */
#include "CorpusmakerResources.h"

#include <platform/EmbeddedFaces.h>

namespace corpusmaker
{
namespace
{
    const juce::Colour ink (0xff0f1419);
    const juce::Colour slate (0xff1c2630);
    const juce::Colour steel (0xff2b3946);
    const juce::Colour accent (0xff3fb8c9);
    const juce::Colour accentDeep (0xff1f7f8f);

    void fillGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
    {
        // The colour stops lie on the area's own edges, so the full range shows at any height.
        g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
        g.fillRect (area);
    }

    void drawButtonSkin (juce::Graphics& g, juce::Rectangle<float> area, bool pressed)
    {
        // Half a pixel in, so the 1-pixel outline falls on whole pixels instead of blurring over
        // two.
        const auto inner = area.reduced (0.5f);
        const auto corner = 3.0f;
        // Pressed swaps the shading: the darker end is on top, which makes the button look sunk.
        g.setGradientFill (juce::ColourGradient::vertical (pressed ? accentDeep.darker (0.4f) : steel.brighter (0.25f), inner.getY(), pressed ? accentDeep : steel.darker (0.35f), inner.getBottom()));
        g.fillRoundedRectangle (inner, corner);
        g.setColour (pressed ? accent : accent.withAlpha (0.55f));
        g.drawRoundedRectangle (inner, corner, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (pressed ? 0.05f : 0.12f));
        // The highlight stops where the corners begin: from 3.5 to 58.5 on a 62-wide button.
        g.drawHorizontalLine (2, inner.getX() + corner, inner.getRight() - corner);
    }

    void drawToggle (juce::Graphics& g, juce::Rectangle<float> area, bool on)
    {
        // A fixed box instead of area: the off skin is 23 high and the on skin 22, and the box
        // must not jump or stretch between them.
        const auto box = juce::Rectangle<float> (0.0f, 0.0f, 22.0f, 22.0f).reduced (2.0f);
        g.setColour (ink);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (on ? accent : juce::Colours::white.withAlpha (0.45f));
        g.drawRoundedRectangle (box, 3.0f, 1.5f);
        if (on)
        {
            juce::Path tick;
            tick.startNewSubPath (6.0f, 11.5f);
            tick.lineTo (9.5f, 15.0f);
            tick.lineTo (16.0f, 7.0f);
            g.strokePath (tick, juce::PathStrokeType (2.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        juce::ignoreUnused (area);
    }

    void drawPanelTexture (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
    {
        fillGradient (g, area, top, bottom);
        g.setColour (juce::Colours::white.withAlpha (0.025f));
        // Each line climbs to the right by the area's height, so the first starts that far left of
        // the edge and the left side is covered too. At 360 x 80, x runs from -80 to 352, which
        // makes 49 lines.
        for (float x = -area.getHeight(); x < area.getWidth(); x += 9.0f)
            g.drawLine (x, area.getBottom(), x + area.getHeight(), area.getY(), 1.0f);
    }

    void drawLogo (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // A waveform mark and the product's word mark.
        juce::Path wave;
        const auto mid = area.getCentreY();
        wave.startNewSubPath (4.0f, mid);
        // Six cycles in 48 steps give 8 points a cycle, enough to hit the peaks. The half-sine
        // envelope is 0 at both ends, so the wave grows out of the middle line and fades back into
        // it.
        for (int i = 0; i <= 48; ++i)
        {
            const auto t = static_cast<float> (i) / 48.0f;
            const auto envelope = std::sin (t * juce::MathConstants<float>::pi);
            wave.lineTo (4.0f + t * 44.0f, mid - std::sin (t * 6.0f * juce::MathConstants<float>::twoPi) * 14.0f * envelope);
        }
        g.setColour (accent);
        g.strokePath (wave, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const auto wordFont = CorpusmakerResources::getFont (26.0f).withExtraKerningFactor (0.12f);
        // Measured, because the second word is placed straight after the first, 6 pixels on.
        const auto wordWidth = static_cast<float> (wordFont.getStringWidth ("SONAPLEX"));
        g.setColour (juce::Colours::white.withAlpha (0.92f));
        g.setFont (wordFont);
        g.drawText ("SONAPLEX", area.withTrimmedLeft (58.0f).withWidth (wordWidth + 4.0f), juce::Justification::centredLeft, false);
        g.setColour (accent);
        g.setFont (CorpusmakerResources::getFont (26.0f));
        g.drawText ("PRO", area.withTrimmedLeft (58.0f + wordWidth + 6.0f), juce::Justification::centredLeft, false);
    }

    void drawSkin (juce::Graphics& g, CorpusmakerResources::Skin skin, juce::Rectangle<float> area)
    {
        using Skin = CorpusmakerResources::Skin;
        switch (skin)
        {
            // Hover skins are painted like the normal ones, so hovering changes nothing visible.
            case Skin::smallButton:
            case Skin::smallButtonOver:
            case Skin::wideButton:
            case Skin::wideButtonOver:
                drawButtonSkin (g, area, false);
                break;
            case Skin::smallButtonDown:
            case Skin::wideButtonDown:
                drawButtonSkin (g, area, true);
                break;
            case Skin::toggleOn:
                drawToggle (g, area, true);
                break;
            case Skin::toggleOff:
                drawToggle (g, area, false);
                break;
            case Skin::header:
                drawPanelTexture (g, area, slate.brighter (0.15f), ink);
                break;
            case Skin::logo:
                drawLogo (g, area);
                break;
            case Skin::separator:
            {
                g.setColour (ink);
                g.fillRect (area);
                // Clear at both ends and solid at the middle, x = 180 of 360; the strip fills rows
                // 1 and 2 of the 4.
                juce::ColourGradient glow (accent.withAlpha (0.0f), 0.0f, 0.0f, accent.withAlpha (0.0f), area.getRight(), 0.0f, false);
                glow.addColour (0.5, accent);
                g.setGradientFill (glow);
                g.fillRect (area.withTrimmedTop (1.0f).withHeight (2.0f));
                break;
            }
            case Skin::dropZone:
                drawPanelTexture (g, area, steel, slate);
                g.setColour (juce::Colours::white.withAlpha (0.18f));
                g.drawRoundedRectangle (area.reduced (14.0f, 10.0f), 6.0f, 1.0f);
                break;
            case Skin::rateBackground:
                drawPanelTexture (g, area, slate, ink.brighter (0.1f));
                break;
            case Skin::thumbnailBackground:
                drawPanelTexture (g, area, slate.darker (0.1f), ink);
                break;
            case Skin::bottomBox:
                fillGradient (g, area, ink.brighter (0.15f), ink);
                g.setColour (juce::Colours::white.withAlpha (0.06f));
                g.drawHorizontalLine (0, 0.0f, area.getRight());
                break;
            case Skin::popupBox:
                g.setColour (slate);
                g.fillRoundedRectangle (area.reduced (0.5f), 6.0f);
                g.setColour (accent.withAlpha (0.6f));
                g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);
                break;
            case Skin::barEmpty:
                g.setColour (ink);
                g.fillRoundedRectangle (area.reduced (0.5f), 4.0f);
                g.setColour (juce::Colours::white.withAlpha (0.25f));
                g.drawRoundedRectangle (area.reduced (0.5f), 4.0f, 1.0f);
                break;
            case Skin::barFull:
                g.setGradientFill (juce::ColourGradient::vertical (accent.brighter (0.3f), 0.0f, accentDeep, area.getBottom()));
                // Inset one pixel more than the empty bar, whose outline therefore stays visible
                // around the fill.
                g.fillRoundedRectangle (area.reduced (1.5f), 3.0f);
                break;
        }
    }
} // namespace

// The empty and full bars must stay equal in size, because the popup draws one over the other from
// the same corner.
juce::Rectangle<int> CorpusmakerResources::sizeOf (Skin skin)
{
    switch (skin)
    {
        case Skin::smallButton:
        case Skin::smallButtonOver:
        case Skin::smallButtonDown:
            return {62, 22};
        case Skin::wideButton:
        case Skin::wideButtonOver:
        case Skin::wideButtonDown:
            return {122, 23};
        case Skin::toggleOn:
            return {22, 22};
        case Skin::toggleOff:
            return {22, 23};
        case Skin::header:
            return {360, 80};
        case Skin::logo:
            return {328, 40};
        case Skin::separator:
            return {360, 4};
        case Skin::dropZone:
            return {360, 107};
        case Skin::rateBackground:
            return {360, 260};
        case Skin::thumbnailBackground:
            return {360, 83};
        case Skin::bottomBox:
            return {360, 84};
        case Skin::popupBox:
            return {171, 110};
        case Skin::barEmpty:
        case Skin::barFull:
            return {139, 20};
    }
    return {};
}

// The returned image shares its pixels with the cache, so a caller must not draw into it. The
// cache may drop an image nobody else holds; the next call then paints it again.
juce::Image CorpusmakerResources::getSkin (Skin skin)
{
    // Hash codes of our own, well away from those JUCE derives from file data.
    const auto hash = static_cast<juce::int64> (0x436f7270000000LL + static_cast<int> (skin));
    auto image = juce::ImageCache::getFromHashCode (hash);
    if (image.isValid())
        return image;

    const auto size = sizeOf (skin);
    // Cleared to transparent, so what lies behind shows at rounded corners.
    image = juce::Image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    {
        // The graphics context ends with this block, before the image is stored and handed out.
        juce::Graphics g (image);
        drawSkin (g, skin, size.toFloat());
    }
    juce::ImageCache::addImageToCache (image, hash);
    return image;
}

juce::Typeface::Ptr CorpusmakerResources::getTypeface()
{
    constexpr auto robotoMedium = sonaplex::platform::EmbeddedFaces::Face::robotoMedium;
    // The pointer to the shared faces lives only for this statement; the static keeps its own
    // reference to the typeface, so later calls return the same one.
    static const auto typeface = juce::SharedResourcePointer<sonaplex::platform::EmbeddedFaces>()->get (robotoMedium);
    return typeface;
}

juce::Font CorpusmakerResources::getFont (float height)
{
    return juce::Font (getTypeface()).withHeight (height);
}

int CorpusmakerResources::getFontDataSize()
{
    // Must name the same face as getTypeface(), or the size describes another font.
    constexpr auto robotoMedium = sonaplex::platform::EmbeddedFaces::Face::robotoMedium;
    return (int) sonaplex::platform::EmbeddedFaces::getDataSize (robotoMedium);
}
} // namespace corpusmaker
