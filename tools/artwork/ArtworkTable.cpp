/*
 * Collects artwork rows from static tables and turns each into a PNG or SVG file. Static
 * ArtworkTable objects fill one shared list before main runs; a program then walks it with
 * getArtworkRows() and passes each row to writeArtwork(). The remaining functions help tables
 * build SVG text and outlines.
 */
#include "ArtworkTable.h"

namespace sonaplex::artwork
{
namespace
{
    // Created on first call, so it exists whichever source file's static table is constructed
    // first.
    std::vector<ArtworkRow>& rowsInOrder()
    {
        static std::vector<ArtworkRow> rows;
        return rows;
    }

    // Zeros go first, then the dot: 12.500 becomes 12.5 and 10.000 becomes 10. The dot stops the
    // first trim from eating the zero of 10.
    juce::String number (float value)
    {
        // Fixed precision keeps the files byte-identical between builds.
        return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
} // namespace

ArtworkTable::ArtworkTable (std::vector<ArtworkRow> rows)
{
    auto& all = rowsInOrder();
    for (auto& row : rows)
        all.push_back (std::move (row));
}

const std::vector<ArtworkRow>& getArtworkRows()
{
    return rowsInOrder();
}

// A row without a paint function gives a fully transparent image.
juce::Image drawArtwork (const ArtworkRow& row)
{
    juce::Image image (juce::Image::ARGB, row.width, row.height, true);

    if (row.paint)
    {
        juce::Graphics g (image);
        row.paint (g, row.width, row.height);
    }

    return image;
}

juce::Result writeArtwork (const ArtworkRow& row, const juce::File& folder)
{
    if (row.width <= 0 || row.height <= 0)
        return juce::Result::fail (row.name + ": no size");

    const auto file = folder.getChildFile (row.name);

    if (row.isSvg())
    {
        // Writes UTF-8 without a byte order mark and with "\n" on each platform, so the bytes do
        // not depend on the system.
        if (!file.replaceWithText (row.svg (row.width, row.height), false, false, "\n"))
            return juce::Result::fail (row.name + ": could not write " + file.getFullPathName());

        return juce::Result::ok();
    }

    // Encoded in memory first, so a failed encoding leaves an existing file untouched.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;

    if (!format.writeImageToStream (drawArtwork (row), png) || !file.replaceWithData (png.getData(), png.getDataSize()))
        return juce::Result::fail (row.name + ": could not write " + file.getFullPathName());

    return juce::Result::ok();
}

juce::Path textOutline (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    // One line at most, with a minimum horizontal scale of 1, so glyphs are not squeezed.
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), justification, 1, 1.0f);

    juce::Path outline;
    glyphs.createPath (outline);
    return outline;
}

// Coordinates are absolute. A triangle's start might read "M0,0 L10,2.5 Z".
juce::String toSvgPathData (const juce::Path& path)
{
    juce::String data;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                data << "M" << number (it.x1) << "," << number (it.y1) << " ";
                break;
            case juce::Path::Iterator::lineTo:
                data << "L" << number (it.x1) << "," << number (it.y1) << " ";
                break;
            case juce::Path::Iterator::quadraticTo:
                data << "Q" << number (it.x1) << "," << number (it.y1) << " " << number (it.x2) << "," << number (it.y2) << " ";
                break;
            case juce::Path::Iterator::cubicTo:
                data << "C" << number (it.x1) << "," << number (it.y1) << " " << number (it.x2) << "," << number (it.y2) << " "
                     << number (it.x3) << "," << number (it.y3) << " ";
                break;
            case juce::Path::Iterator::closePath:
                data << "Z ";
                break;
            default:
                break;
        }
    }

    return data.trimEnd();
}

// The body goes in unescaped and should end with its own line break.
juce::String svgDocument (int width, int height, const juce::String& body)
{
    juce::String doc;
    doc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
        << body << "</svg>\n";
    return doc;
}
} // namespace sonaplex::artwork
