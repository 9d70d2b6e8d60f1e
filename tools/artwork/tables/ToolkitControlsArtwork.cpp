// The toolkit's controls: the generic dialog's panel.

#include "../ArtworkTable.h"

namespace sonaplex::artwork
{
namespace
{
    // The gradient and the filter are referred to by id from the rect, so an id must change in
    // both places at once.
    juce::String dialogPanelSvg (int width, int height)
    {
        juce::String body;
        // The filter blurs the rect's alpha, moves it down by 1, tints it black at 0.6 opacity and
        // merges it beneath the rect. Both lines come after the rect so that they lie on top of
        // it. They sit half a pixel in, so a stroke of width 1 fills one whole row: at height 40
        // the lower one, at y = 39.5, covers 39 to 40.
        body << "<defs>\n"
             << "<linearGradient id=\"panelFill\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
             << "<stop offset=\"0\" stop-color=\"#29313B\"/><stop offset=\"1\" stop-color=\"#151A21\"/>"
             << "</linearGradient>\n"
             << "<filter id=\"shadow\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\">"
             << "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"1.5\"/>"
             << "<feOffset dx=\"0\" dy=\"1\" result=\"offset\"/>"
             << "<feFlood flood-color=\"#000000\" flood-opacity=\"0.6\"/>"
             << "<feComposite in2=\"offset\" operator=\"in\"/>"
             << "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge>"
             << "</filter>\n"
             << "</defs>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height
             << "\" fill=\"url(#panelFill)\" filter=\"url(#shadow)\"/>\n"
             << "<path d=\"M0,0.5 L" << width << ",0.5\" fill=\"none\" stroke=\"#404A57\" stroke-width=\"1\"/>\n"
             << "<path d=\"M0," << (height - 0.5f) << " L" << width << "," << (height - 0.5f)
             << "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        return svgDocument (width, height, body);
    }

    // The empty braces stand where the PNG entries have their paint function; this entry gives a
    // function returning SVG text instead.
    const ArtworkTable toolkitControlsArtwork ({
        {"vesk_dialog_panel_40x40.svg", 40, 40, "dialog panel: a square with a vertical gradient from #29313B to #151A21, a soft dark drop shadow, a 1-pixel line #404A57 at the top and #000000 at the bottom", {}, dialogPanelSvg},
    });
} // namespace
} // namespace sonaplex::artwork
