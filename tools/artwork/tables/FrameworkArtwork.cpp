// The framework's own artwork: the wordmarks and logo of the shared assets, the alert box's
// wordmark and the custom text button's face.

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    using Face = platform::EmbeddedFaces::Face;

    // A JUCE font height spans ascent plus descent, so capital letters come out clearly shorter
    // than the number passed in. That is why the callers can ask for most of the available height.
    juce::Font boldFont (float height)
    {
        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        return juce::Font (faces->get (Face::robotoBold)).withHeight (height);
    }

    void paintWordmark (juce::Graphics& g, juce::StringArray lines, int width, int height)
    {
        g.setColour (juce::Colours::white);
        // The lines share the height equally. One line in 70 gets all 70 and a font of 56; two
        // lines in 150 get 75 each and a font of 60, the second starting at y 75. The division is
        // done in floats, so an empty list draws nothing instead of dividing an integer by zero.
        const auto lineHeight = (float) height / (float) lines.size();

        for (int i = 0; i < lines.size(); ++i)
        {
            const juce::Rectangle<float> area (0.0f, lineHeight * (float) i, (float) width, lineHeight);
            g.fillPath (textOutline (lines[i], boldFont (lineHeight * 0.8f), area.reduced (2.0f), juce::Justification::centred));
        }
    }

    juce::String logoSvg (int width, int height)
    {
        // A rounded square in a grey gradient, carrying a ring of grains around a wave.
        const auto side = (float) height;
        juce::String body;
        // The gradient's 0 to 1 coordinates are relative to the shape it fills, so it spans the
        // square whatever its side. The corner radius of 24 is fixed and does not grow with the
        // height.
        body << "<defs><linearGradient id=\"grey\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
             << "<stop offset=\"0\" stop-color=\"#8a8a8a\"/><stop offset=\"1\" stop-color=\"#3c3c3c\"/>"
             << "</linearGradient></defs>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << side << "\" height=\"" << side << "\" rx=\"24\" ry=\"24\" fill=\"url(#grey)\"/>\n";

        // The envelope is zero at both ends, so the wave starts and finishes on the centre line
        // and swings at most 30 from it. With side 142 it runs from x 20 to x 122; at step 20 the
        // envelope is 1 and the point is about (71, 93.5).
        juce::Path wave;
        const auto centre = side / 2.0f;
        wave.startNewSubPath (20.0f, centre);
        for (int i = 1; i <= 40; ++i)
        {
            const auto x = 20.0f + (side - 40.0f) * (float) i / 40.0f;
            const auto envelope = std::sin (juce::MathConstants<float>::pi * (float) i / 40.0f);
            wave.lineTo (x, centre - 30.0f * envelope * std::sin ((float) i * 0.9f));
        }
        // The fill must be switched off explicitly, since SVG fills a path in black by default.
        body << "<path d=\"" << toSvgPathData (wave) << "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"5\"/>\n";

        for (int i = 0; i < 12; ++i)
        {
            // Sine for x and minus cosine for y put grain 0 at the top and go clockwise. With
            // centre 71, grain 0 is at (71, 19) and grain 3 at (123, 71), right beside the wave's
            // end. The radius is fixed at 52, so the square needs a side of at least 112 to hold
            // the ring and its dots.
            const auto angle = juce::MathConstants<float>::twoPi * (float) i / 12.0f;
            body << "<circle cx=\"" << juce::String (centre + 52.0f * std::sin (angle), 2) << "\" cy=\""
                 << juce::String (centre - 52.0f * std::cos (angle), 2) << "\" r=\"4\" fill=\"#ffffff\"/>\n";
        }

        // The name takes what is left of the width after the square and a gap of 16: at 493 x 142
        // that is 335 from x 158. It is stored as outlines, so showing the SVG needs no font.
        const auto name = textOutline ("SONAPLEX PRO", boldFont (64.0f), {side + 16.0f, 0.0f, (float) width - side - 16.0f, side}, juce::Justification::centredLeft);
        body << "<path d=\"" << toSvgPathData (name) << "\" fill=\"#ffffff\"/>\n";
        return svgDocument (width, height, body);
    }

    juce::String wordmarkSvg (int width, int height)
    {
        // Drawn in black; the assets turn every black into white when they load it.
        const auto name = textOutline ("SONAPLEX PRO", boldFont ((float) height * 0.9f), {0.0f, 0.0f, (float) width, (float) height}, juce::Justification::centred);
        return svgDocument (width, height, "<path d=\"" + toSvgPathData (name) + "\" fill=\"#000000\"/>\n");
    }

    juce::String buttonSvg (int width, int height)
    {
        // Drawn upside down inside a flipped group, so the shadow's offset of 2 points down.
        juce::String body;
        // The filter blurs the shape's alpha, shifts it, colours it by masking a flood with it,
        // and merges the untouched shape on top. The group maps y to height - y, so with height 20
        // the lighter rim at 19.5 shows at 0.5, and the darker one goes to the bottom. The
        // half-unit coordinates let a stroke of width 1 cover one whole pixel row.
        body << "<defs><filter id=\"shadow\" x=\"-20%\" y=\"-40%\" width=\"140%\" height=\"180%\">"
             << "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2\"/>"
             << "<feOffset dx=\"0\" dy=\"-2\" result=\"offset\"/>"
             << "<feFlood flood-color=\"rgb(15,21,26)\"/>"
             << "<feComposite in2=\"offset\" operator=\"in\"/>"
             << "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>"
             << "</filter></defs>\n"
             << "<g transform=\"matrix(1 0 0 -1 0 " << height << ")\">\n"
             << "<rect x=\"0.5\" y=\"0.5\" width=\"" << (width - 1) << "\" height=\"" << (height - 1)
             << "\" rx=\"5\" ry=\"5\" fill=\"#424C57\" filter=\"url(#shadow)\"/>\n"
             // The rim along the visible top edge and its corners: the flipped group's bottom.
             << "<path d=\"M0.5," << (height - 5.5f) << " Q0.5," << (height - 0.5f) << " 5.5," << (height - 0.5f)
             << " L" << (width - 5.5f) << "," << (height - 0.5f) << " Q" << (width - 0.5f) << "," << (height - 0.5f)
             << " " << (width - 0.5f) << "," << (height - 5.5f) << "\" fill=\"none\" stroke=\"#8D959E\" stroke-width=\"1\"/>\n"
             << "<path d=\"M0.5,5.5 Q0.5,0.5 5.5,0.5 L" << (width - 5.5f) << ",0.5 Q" << (width - 0.5f) << ",0.5 "
             << (width - 0.5f) << ",5.5\" fill=\"none\" stroke=\"#353E48\" stroke-width=\"1\"/>\n"
             << "</g>\n";
        return svgDocument (width, height, body);
    }

    // For the painted wordmarks the number of strings decides the number of lines, as
    // paintWordmark divides the height by it. The PNG rows are white already, while the SVG
    // wordmark is black.
    const ArtworkTable frameworkArtwork ({
        {"vesk_wordmark_650x70.png", 650, 70, "white wordmark", [] (juce::Graphics& g, int w, int h)
         { paintWordmark (g, {"SONAPLEX PRO"}, w, h); },
         {}},
        {"vesk_wordmark_two_line_513x150.png", 513, 150, "white two-line wordmark", [] (juce::Graphics& g, int w, int h)
         { paintWordmark (g, {"SONAPLEX", "PRO"}, w, h); },
         {}},
        {"vesk_alert_wordmark_150x23.png", 150, 23, "alert box wordmark, white", [] (juce::Graphics& g, int w, int h)
         { paintWordmark (g, {"SONAPLEX PRO"}, w, h); },
         {}},
        {"vesk_logo_493x142.svg", 493, 142, "logo: a rounded square with a grey linear gradient and artwork", {}, logoSvg},
        {"vesk_wordmark_1613x186.svg", 1613, 186, "wordmark drawn in black", {}, wordmarkSvg},
        {"vesk_button_70x20.svg", 70, 20, "text button: rounded rectangle of corner 5 in #424C57 with a drop shadow, highlight and shadow rims", {}, buttonSvg},
    });
} // namespace
} // namespace sonaplex::artwork
