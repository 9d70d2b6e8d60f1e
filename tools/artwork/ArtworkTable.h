#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace sonaplex::artwork
{
/** One file of artwork: a PNG drawn at exactly its size, or an SVG written at its view box. */
struct ArtworkRow
{
    /** The file name, which is also the embedded resource's original name. */
    juce::String name;
    /** Pixel size of a PNG, view box of an SVG. */
    int width = 0;
    int height = 0;
    /** What it shows, in the words of the design. */
    juce::String content;
    /** Draws a PNG row into a cleared (transparent) image of the row's size. */
    std::function<void (juce::Graphics&, int width, int height)> paint;
    /** Writes an SVG row's document. */
    std::function<juce::String (int width, int height)> svg;
    /** "embedded" rows are built into the programs; other groups are written on request. */
    juce::String group = "embedded";

    /** Whether the row is an SVG document. */
    bool isSvg() const { return static_cast<bool> (svg); }
};

/** Adds one area's rows to the table; a static ArtworkTable in the area's table source. */
class ArtworkTable
{
public:
    explicit ArtworkTable (std::vector<ArtworkRow> rows);
};

/** Every row of every table, in the order the tables were added. */
const std::vector<ArtworkRow>& getArtworkRows();

/** Draws or writes the row into a file named after it inside the folder. */
juce::Result writeArtwork (const ArtworkRow& row, const juce::File& folder);

/** The PNG image of a PNG row, drawn at its size. */
juce::Image drawArtwork (const ArtworkRow& row);

/** The outline of a line of text in the face, fitted into the area. */
juce::Path textOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, juce::Justification justification);

/** The path in SVG path-data syntax (M, L, Q, C, Z). */
juce::String toSvgPathData (const juce::Path& path);

/** A complete SVG document of that view box around the body. */
juce::String svgDocument (int width, int height, const juce::String& body);
} // namespace sonaplex::artwork
