// The top bar's logo item: the maker's mark and its wordmark, small enough for a 23-pixel bar.

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    using Face = platform::EmbeddedFaces::Face;

    const juce::Colour markColour (0xffd8d8d8);

    juce::Font face (Face which, float height)
    {
        // This pointer to the shared faces is released on return, so the returned font cannot rely
        // on it.
        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        return juce::Font (faces->get (which)).withHeight (height);
    }

    void paintMark (juce::Graphics& g, int width, int height)
    {
        // A rounded shield carrying the maker's initial, cut out.
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (1.0f);
        juce::Path shield;
        shield.addRoundedRectangle (area, 4.0f);
        // With the even-odd rule, the area covered by both the shield and the letter counts as
        // outside, so the letter becomes a hole that shows whatever lies behind the image. It has
        // to be one path: two separate fills would just paint over each other.
        shield.setUsingNonZeroWinding (false);
        // At 25x30 the letter's font height is 24, and its box is 19x24 inside the 23x28 shield.
        shield.addPath (textOutline ("V", face (Face::robotoBold, (float) height * 0.8f), area.reduced (2.0f), juce::Justification::centred));
        g.setColour (markColour);
        g.fillPath (shield);
    }

    void paintWordmark (juce::Graphics& g, int width, int height)
    {
        g.setColour (markColour);
        g.fillPath (textOutline ("VANTRIC", face (Face::robotoMedium, (float) height), {0.0f, 0.0f, (float) width, (float) height}, juce::Justification::centred));
    }

    const ArtworkTable topBarArtwork ({
        {"top_bar_logo_mark_25x30.png", 25, 30, "the maker's logo mark, light grey", paintMark},
        {"top_bar_wordmark_90x11.png", 90, 11, "the maker's wordmark, light grey", paintWordmark},
    });
} // namespace
} // namespace sonaplex::artwork
