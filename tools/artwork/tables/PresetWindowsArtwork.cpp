// The preset manager's disclosure triangles and the version window's two image buttons.

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    using Face = platform::EmbeddedFaces::Face;

    // A white triangle with a soft translucent edge: the shape drawn a few times, widening and
    // fading outwards, then solid.
    void paintTriangle (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path triangle;
        triangle.addTriangle (a, b, c);

        // Each stroke is centred on the outline, so half its width falls outside the triangle: 2,
        // 1.25 and 0.6 pixels. The layers add up towards the edge: opacity is 0.12 in the
        // outermost band, 1 - 0.88 * 0.75 = 0.34 in the next and 0.67 against the shape.
        for (const auto& [stroke, alpha] : {std::pair{4.0f, 0.12f}, {2.5f, 0.25f}, {1.2f, 0.5f}})
        {
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.strokePath (triangle, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        // The solid fill comes last because the strokes also cover the inner side of the outline;
        // it hides that half and leaves the halo outside.
        g.setColour (juce::Colours::white);
        g.fillPath (triangle);
    }

    void paintClosedTriangle (juce::Graphics& g, int width, int height)
    {
        const auto w = (float) width;
        const auto h = (float) height;
        // At 27x29 the corners are about (8.1, 6.4), (20.0, 14.5) and (8.1, 22.6), which leaves
        // room on every side for the 2 pixels of the widest stroke.
        paintTriangle (g, {w * 0.3f, h * 0.22f}, {w * 0.74f, h * 0.5f}, {w * 0.3f, h * 0.78f});
    }

    void paintOpenTriangle (juce::Graphics& g, int width, int height)
    {
        const auto w = (float) width;
        const auto h = (float) height;
        paintTriangle (g, {w * 0.22f, h * 0.3f}, {w * 0.78f, h * 0.3f}, {w * 0.5f, h * 0.74f});
    }

    // A rounded button in dark slate with a light rim along the top and a darker one along the
    // bottom, captioned in near-white.
    void paintCaptionedButton (juce::Graphics& g, int width, int height, const juce::String& caption)
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (0.5f);
        const auto corner = 5.0f;

        // The rims come from three stacked fills, so their order matters. At height 30 the dark
        // one spans y 0.5 to 29.5, the light one stops at 28.5 and the face runs from 1.5 to 28.5,
        // leaving one pixel of each rim in view.
        g.setColour (juce::Colour (0xff353e48));
        g.fillRoundedRectangle (area, corner);
        g.setColour (juce::Colour (0xff8d959e));
        g.fillRoundedRectangle (area.withTrimmedBottom (1.0f), corner);
        g.setColour (juce::Colour (0xff424c57));
        g.fillRoundedRectangle (area.withTrimmedTop (1.0f).withTrimmedBottom (1.0f), corner);

        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        const auto font = juce::Font (faces->get (Face::robotoMedium)).withHeight ((float) height * 0.45f);
        g.setColour (juce::Colour (0xffebebeb));
        // At 105x30 the font height is 13.5 and the caption is centred in an 88x17 box.
        g.fillPath (textOutline (caption, font, area.reduced (8.0f, 6.0f), juce::Justification::centred));
    }

    // The lambdas supply the caption, as an entry's paint function is given just the graphics
    // context and the size.
    const ArtworkTable presetWindowsArtwork ({
        {"preset_tree_closed_triangle_27x29.png", 27, 29, "closed folder: a white right-pointing triangle with a soft translucent edge", paintClosedTriangle},
        {"preset_tree_open_triangle_27x28.png", 27, 28, "open folder: a white down-pointing triangle with a soft translucent edge", paintOpenTriangle},
        {"version_download_button_105x30.png", 105, 30, "Download: a rounded button in #424C57, light rim #8D959E along the top, darker rim #353E48 along the bottom, captioned Download in #EBEBEB", [] (juce::Graphics& g, int w, int h)
         { paintCaptionedButton (g, w, h, "Download"); }},
        {"version_not_now_button_105x30.png", 105, 30, "Not Now: the same button captioned Not Now", [] (juce::Graphics& g, int w, int h)
         { paintCaptionedButton (g, w, h, "Not Now"); }},
    });
} // namespace
} // namespace sonaplex::artwork
