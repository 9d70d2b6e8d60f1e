/*
 * Paints a rotary slider as two ring segments, the whole track and then the part up to the current
 * value, and lays the track's shadow on top. At a scale of 1 with paint caches enabled, the
 * blurred shadow is kept as an image between paints. It depends on the track and not on the value,
 * so turning the knob leaves the image usable. There is one image with one key, so painting a
 * different ring or clip replaces it.
 */
#include "TessivKnobLAF.h"

#include "PanelSupport.h"

TessivKnobLAF::TessivKnobLAF (const juce::String& attributeNameToUse)
    : attributeName (attributeNameToUse)
{
}

void TessivKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle, juce::Slider& slider)
{
    const auto r = (float) (juce::jmin (width / 2, height / 2) - 20);

    if (r <= 12.0f)
        return;

    const auto cx = (float) x + 0.5f * (float) width;
    const auto cy = (float) y + 0.5f * (float) height;
    const juce::Rectangle<float> ring (cx - r, cy - r, 2.0f * r, 2.0f * r);
    // sliderPos is a proportion from 0 to 1, so 0.5 lands midway between the two angles.
    const auto angle = startAngle + sliderPos * (endAngle - startAngle);

    juce::Path track;
    track.addPieSegment (ring, startAngle, endAngle, 0.75f);
    track.closeSubPath();
    g.setColour (slider.isEnabled() ? slider.findColour (juce::Slider::rotarySliderOutlineColourId) : juce::Colour (0xff808080));
    g.fillPath (track);

    juce::Path value;
    value.addPieSegment (ring, startAngle, angle, 0.75f);
    value.closeSubPath();
    g.setColour (juce::Colour (0xffffff00));
    g.fillPath (value);

    drawRingShadow (g, track, ring, startAngle, endAngle);
}

void TessivKnobLAF::drawRingShadow (juce::Graphics& g, const juce::Path& track, juce::Rectangle<float> ring, float startAngle, float endAngle)
{
    const auto clip = g.getClipBounds();

    // The shadow is blurred over the clip's bounds; a scaled context resamples it as a mask.
    if (!arePanelPaintCachesEnabled() || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        shadow.drawForPath (g, track);
        return;
    }

    const ShadowKey key{ring, startAngle, endAngle, clip};

    if (!shadowImage.isValid() || !(key == shadowKey))
    {
        shadowKey = key;
        // Dropped before the area is tested, so an empty area leaves nothing to draw rather than
        // the previous shadow.
        shadowImage = {};

        // Drawn onto transparent pixels with the same clip bounds, the shadow keeps the exact
        // colours a direct draw blends; only its own area is kept.
        const auto area = (track.getBounds().getSmallestIntegerContainer() + shadow.offset).expanded (shadow.radius + 1).getIntersection (clip.expanded (shadow.radius + 1)).getIntersection (clip);

        if (!area.isEmpty())
        {
            juce::Image full (juce::Image::ARGB, clip.getWidth(), clip.getHeight(), true);
            {
                juce::Graphics sg (full);
                // The image covers just the clip, so the clip's corner must land on pixel (0, 0):
                // a clip at (10, 5) shifts the drawing by (-10, -5).
                sg.setOrigin (-clip.getPosition());
                shadow.drawForPath (sg, track);
            }

            // The area is in drawing coordinates and the image starts at the clip's corner, hence
            // the subtraction; shadowPosition keeps the unshifted corner for drawing.
            shadowImage = full.getClippedImage (area - clip.getPosition());
            shadowPosition = area.getPosition();
        }
    }

    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, shadowPosition.x, shadowPosition.y);
}
