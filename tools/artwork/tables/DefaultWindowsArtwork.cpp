// The pop-up windows' drawings: the dialog box, the close and "OK" button faces (at rest and
// pressed) and the face of the missing-files window's buttons. Each is stretched whole over its
// target, so its thin lines scale with it; the shadow filters are written but not rendered.

#include "../ArtworkTable.h"

namespace sonaplex::artwork
{
namespace
{
    juce::String shadowFilter (const juce::String& id, float dy)
    {
        juce::String filter;
        filter << "<filter id=\"" << id << "\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\">"
               << "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"1.5\"/>"
               << "<feOffset dx=\"0\" dy=\"" << dy << "\" result=\"offset\"/>"
               << "<feFlood flood-color=\"#000000\" flood-opacity=\"0.6\"/>"
               << "<feComposite in2=\"offset\" operator=\"in\"/>"
               << "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>"
               << "</filter>";
        return filter;
    }

    juce::String roundedRect (float x, float y, float w, float h, float radius, const char* fill, const juce::String& extra = {})
    {
        juce::String rect;
        rect << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << w << "\" height=\"" << h << "\" rx=\"" << radius
             << "\" ry=\"" << radius << "\" fill=\"" << fill << "\"" << extra << "/>\n";
        return rect;
    }

    // A rounded face with a 1-unit band along its top and another along its bottom, both following
    // the corners: the top colour underneath, the bottom colour one unit lower, the face above both.
    juce::String bandedFace (float x, float y, float w, float h, float radius, const char* face, const char* top, const char* bottom, const juce::String& extra = {})
    {
        return roundedRect (x, y, w, h, radius, top, extra) + roundedRect (x, y + 1.0f, w, h - 1.0f, radius, bottom)
               + roundedRect (x, y + 1.0f, w, h - 2.0f, radius, face);
    }

    juce::String dialogueSvg (int width, int height)
    {
        juce::String body;
        body << "<defs>\n"
             << "<linearGradient id=\"boxFill\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
             << "<stop offset=\"0\" stop-color=\"#29313B\"/><stop offset=\"1\" stop-color=\"#151A21\"/>"
             << "</linearGradient>\n"
             << shadowFilter ("boxShadow", 1.0f) << "\n"
             << "</defs>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"url(#boxFill)\" filter=\"url(#boxShadow)\"/>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"1\" fill=\"#404A57\"/>\n"
             << "<rect x=\"0\" y=\"" << (height - 1) << "\" width=\"" << width << "\" height=\"1\" fill=\"#000000\"/>\n";
        return svgDocument (width, height, body);
    }

    juce::String buttonSvg (int width, int height)
    {
        juce::String body;
        body << "<defs>" << shadowFilter ("buttonShadow", 1.0f) << "</defs>\n"
             << bandedFace (5.0f, 5.0f, (float) width - 10.0f, (float) height - 10.0f, 5.0f, "#424C57", "#8D959E", "#353E48", " filter=\"url(#buttonShadow)\"");
        return svgDocument (width, height, body);
    }

    juce::String buttonDownSvg (int width, int height)
    {
        return svgDocument (width, height, bandedFace (5.0f, 5.0f, (float) width - 10.0f, (float) height - 10.0f, 5.0f, "#395C82", "#353E48", "#8D959E"));
    }

    juce::String buttonFilterSvg (int width, int height)
    {
        // Written upside down in a flipped group: the group's dark bottom band is the top on screen.
        juce::String body;
        body << "<defs>" << shadowFilter ("filterShadow", -1.0f) << "</defs>\n"
             << "<g transform=\"matrix(1 0 0 -1 0 " << height << ")\">\n"
             << bandedFace (0.0f, 0.0f, (float) width, (float) height, 5.0f, "#424C57", "#353E48", "#8D959E", " filter=\"url(#filterShadow)\"")
             << "</g>\n";
        return svgDocument (width, height, body);
    }

    const ArtworkTable defaultWindowsArtwork ({
        {"dialogue_standard_9_slice.svg", 40, 40, "dialog box: the whole square in a vertical gradient from #29313B to #151A21, a 1-unit line #404A57 along the top and a black one along the bottom", {}, dialogueSvg},
        {"button_9_slice.svg", 40, 40, "button face: a 30 x 30 square of corner radius 5 in a 5-unit transparent margin, #424C57, a 1-unit band #8D959E along its top and #353E48 along its bottom", {}, buttonSvg},
        {"button_down_9_slice.svg", 40, 40, "pressed button face: the same square in #395C82 with the bands swapped (#353E48 on top, #8D959E at the bottom)", {}, buttonDownSvg},
        {"button_filter.svg", 70, 20, "missing-files button: a rounded rectangle of corner radius 5 in #424C57 with a 1-unit light edge #8D959E on top and a dark edge #353E48 below, in a vertically flipped group", {}, buttonFilterSvg},
    });
} // namespace
} // namespace sonaplex::artwork
