// The library browser's artwork: the tile panel, open icon, search band and field, bottom and
// top bars, the top bar's buttons and voice dots (embedded), and the 56 x 56 library thumbnails
// (group "thumbnails", written into the thumbnails folder at install and by the tests).

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    // The thumbnail function uses this for both width and height. The figures scale with the area
    // they receive, but the inset of 12 in paintThumbnail is fixed, so 56 leaves them 32 x 32.
    constexpr int thumbnailSize = 56;

    // Embeds a picture in an SVG without a separate file. PNG is lossless and keeps the alpha
    // channel, which the shadow strip depends on. The stream owns the bytes, so they have to be
    // encoded before it goes out of scope.
    juce::String pngDataUri (const juce::Image& image)
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        return "data:image/png;base64," + juce::Base64::toBase64 (png.getData(), png.getDataSize());
    }

    // The panel's soft shadow: a dark strip whose alpha falls from 62 at its left column to 4 at its right.
    juce::Image shadowStrip()
    {
        // The format needs an alpha channel, because the shadow is one colour throughout and
        // varies in opacity alone.
        juce::Image strip (juce::Image::ARGB, 10, 120, true);

        for (int x = 0; x < 10; ++x)
        {
            // Dividing by 9, one less than the column count, makes the last column land exactly on
            // 4. Column 3 gets 62 - 58 * 3 / 9 = 42.67, rounded to 43. The constants are doubles,
            // so no step is cut to a whole number.
            const auto alpha = (juce::uint8) juce::roundToInt (62.0 - (62.0 - 4.0) * x / 9.0);
            for (int y = 0; y < 120; ++y)
                strip.setPixelAt (x, y, juce::Colour ((juce::uint8) 29, (juce::uint8) 33, (juce::uint8) 41, alpha));
        }

        return strip;
    }

    // Writes its own root element instead of calling svgDocument. The root declares the xlink
    // namespace, and without that the xlink:href on the image would be an undeclared prefix.
    juce::String tilePanelSvg (int width, int height)
    {
        juce::String doc;
        // The shapes inside are written for 40 x 40 and do not follow width and height, so the
        // row's size must stay in step with them. The strip of 10 x 120 is squeezed into 5 x 40;
        // with its aspect ratio kept it would shrink to 3.33 wide and leave a gap at the edge.
        // Later elements cover earlier ones, so the two lines lie over the shadow.
        doc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" << width
            << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
            << "<defs><linearGradient id=\"panel\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
            << "<stop offset=\"0\" stop-color=\"#D5DDE3\"/><stop offset=\"1\" stop-color=\"#A9B1B8\"/>"
            << "</linearGradient></defs>\n"
            << "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"url(#panel)\"/>\n"
            << "<image x=\"0\" y=\"0\" width=\"5\" height=\"40\" preserveAspectRatio=\"none\" xlink:href=\"" << pngDataUri (shadowStrip()) << "\"/>\n"
            << "<rect x=\"0\" y=\"0\" width=\"40\" height=\"1\" fill=\"#FFFFFF\" opacity=\"0.502604167\"/>\n"
            << "<rect x=\"0\" y=\"39\" width=\"40\" height=\"1\" fill=\"#424C57\" opacity=\"0.502604167\"/>\n"
            << "</svg>\n";
        return doc;
    }

    juce::String searchBandSvg (int width, int height)
    {
        juce::String body;
        // The two lines come after the gradient so that they cover its first and last rows. With
        // height 40 the black one sits at y 39. Everything here follows width and height, so the
        // band can be made in another size.
        body << "<defs><linearGradient id=\"band\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
             << "<stop offset=\"0\" stop-color=\"#29313B\"/><stop offset=\"1\" stop-color=\"#151A21\"/>"
             << "</linearGradient></defs>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"url(#band)\"/>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"1\" fill=\"#404A57\"/>\n"
             << "<rect x=\"0\" y=\"" << (height - 1) << "\" width=\"" << width << "\" height=\"1\" fill=\"#000000\"/>\n";
        return svgDocument (width, height, body);
    }

    juce::String backButtonSvg (int width, int height)
    {
        // A 20 x 20 rounded square on a blurred black copy, bevel strips on opposite edges and a
        // left-pointing chevron.
        juce::String body;
        // All coordinates are fixed for a 30 x 30 picture: the square covers 5 to 25, which leaves
        // a margin of 5 for the blur. The black copy sits one unit lower, so the shadow shows
        // mostly below. The lighter bevel runs along the top at 5.5 and the darker one along the
        // bottom at 24.5. The chevron's tip at x 12 lies left of its ends at 17.
        body << "<defs><filter id=\"blur\"><feGaussianBlur stdDeviation=\"1.5\"/></filter></defs>\n"
             << "<rect x=\"5\" y=\"6\" width=\"20\" height=\"20\" rx=\"5\" ry=\"5\" fill=\"#000000\" filter=\"url(#blur)\"/>\n"
             << "<rect x=\"5\" y=\"5\" width=\"20\" height=\"20\" rx=\"5\" ry=\"5\" fill=\"#424C57\"/>\n"
             << "<path d=\"M6.5,9 Q6.5,5.5 10,5.5 L20,5.5 Q23.5,5.5 23.5,9\" fill=\"none\" stroke=\"#8D959E\" stroke-width=\"1\"/>\n"
             << "<path d=\"M6.5,21 Q6.5,24.5 10,24.5 L20,24.5 Q23.5,24.5 23.5,21\" fill=\"none\" stroke=\"#353E48\" stroke-width=\"1\"/>\n"
             << "<path d=\"M17,10 L12,15 L17,20\" fill=\"none\" stroke=\"#9CAAB9\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
        return svgDocument (width, height, body);
    }

    void paintOpenIcon (juce::Graphics& g, int w, int h)
    {
        g.fillAll (juce::Colour (0xff6c859d));
        juce::Path chevron;
        const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f;
        // At 56 x 82 the points are (20, 24), (38, 41) and (20, 58). The path is left open, so the
        // stroke draws the two arms and no back edge. The mitred joint keeps the tip sharp, and
        // the square caps lengthen each arm by half the stroke, 2 pixels.
        chevron.startNewSubPath (cx - 8.0f, cy - 17.0f);
        chevron.lineTo (cx + 10.0f, cy);
        chevron.lineTo (cx - 8.0f, cy + 17.0f);
        g.setColour (juce::Colour (0xffe9e9e9));
        g.strokePath (chevron, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square));
    }

    void paintSearchField (juce::Graphics& g, int w, int h)
    {
        g.setColour (juce::Colours::white);
        // The radius is half the height of the inset rectangle, which makes both ends full half
        // circles: at height 25 the rectangle is 24 high and the radius 12.
        g.fillRoundedRectangle (juce::Rectangle<float> (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f), (float) h * 0.5f - 0.5f);
    }

    // Shared by the bottom and top bars, which differ in size and in the two colours. The fill
    // reaches the picture's edges, and both callers pass opaque colours, so nothing shows through.
    void paintDarkPanel (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
        g.fillRect (0, 0, w, h);
    }

    juce::Path plugIcon (juce::Rectangle<float> area)
    {
        // A cable plug: a body with two prongs and the cable leaving downwards.
        juce::Path p;
        // One unit is a sixteenth of the width and is used for heights too, measured from the
        // area's top left corner. The drawing covers units 4 to 12 across and 2 to 14 down, so it
        // is centred in a square area but would sit too high in a tall one.
        const auto u = area.getWidth() / 16.0f;
        const auto x = area.getX(), y = area.getY();
        // The parts meet without gaps: prongs from unit 2 to 5, body from 5 to 10, cable from 10
        // to 14. The prongs and the cable are symmetrical about unit 8, the middle of the body.
        p.addRoundedRectangle (x + 4.0f * u, y + 5.0f * u, 8.0f * u, 5.0f * u, u);
        p.addRectangle (x + 5.5f * u, y + 2.0f * u, 1.5f * u, 3.0f * u);
        p.addRectangle (x + 9.0f * u, y + 2.0f * u, 1.5f * u, 3.0f * u);
        p.addRectangle (x + 7.25f * u, y + 10.0f * u, 1.5f * u, 4.0f * u);
        return p;
    }

    void paintPlugButton (juce::Graphics& g, int w, int h, juce::Colour ground, juce::Colour icon)
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (1.0f);
        g.setColour (ground);
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (icon);
        // The inset is a fifth of the width on every side, so a square ground gives a square icon
        // area, as plugIcon needs. At 30 x 30 the ground is 28 wide, the icon area 16.8 and the
        // unit 1.05.
        g.fillPath (plugIcon (area.reduced (area.getWidth() * 0.2f)));
    }

    void paintCorpusmakerButton (juce::Graphics& g, int w, int h)
    {
        // A dark rounded square carrying a light document and a pen.
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (1.0f);
        g.setColour (juce::Colour (0xff2a323c));
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (juce::Colour (0xffd3dae0));
        // Page, text lines and pen have fixed coordinates meant for 32 x 32; only the ground
        // follows w and h. The page covers x 9 to 20 and y 7 to 23, with its lines at y 11, 14.5
        // and 18.
        const juce::Rectangle<float> page (9.0f, 7.0f, 11.0f, 16.0f);
        g.drawRect (page, 1.5f);
        for (int line = 0; line < 3; ++line)
            g.fillRect (11.0f, 11.0f + 3.5f * (float) line, 7.0f, 1.2f);
        // The pen shares the page's colour and runs from below the page up past its right edge,
        // crossing that edge at (20, 18).
        juce::Path pen;
        pen.startNewSubPath (16.0f, 24.0f);
        pen.lineTo (24.0f, 12.0f);
        g.strokePath (pen, juce::PathStrokeType (2.5f));
    }

    void paintDot (juce::Graphics& g, int w, int h, juce::Colour colour)
    {
        g.setColour (colour);
        // The ellipse touches all four edges, so the dot is as large as its row says: the chosen
        // dot is 10 across and the other 8.
        g.fillEllipse (0.0f, 0.0f, (float) w, (float) h);
    }

    juce::Font thumbnailFont (float height)
    {
        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        return juce::Font (faces->get (platform::EmbeddedFaces::Face::robotoBold)).withHeight (height);
    }

    // A thumbnail: a rounded square in a two-colour gradient with a simple figure on it.
    void paintThumbnail (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& figure)
    {
        const juce::Rectangle<float> area (0.0f, 0.0f, (float) w, (float) h);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, (float) h, false));
        // The ground is a plain rectangle that reaches the picture's corners.
        g.fillRect (area);
        // This has to come after the ground is filled and before the figure is called. The figures
        // set no colour of their own, so without it they would be painted in the ground's gradient
        // and vanish into it.
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        // At 56 x 56 the figure gets the square from 12 to 44. The function must not be empty,
        // since calling an empty std::function throws.
        figure (g, area.reduced (12.0f));
    }

    void waveFigure (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // As in the logo, a sine envelope brings both ends back to the centre line. In the 32 x 32
        // area the swing is at most 14.4; step 11 comes close to it, at about (26.7, 13.9).
        juce::Path wave;
        wave.startNewSubPath (area.getX(), area.getCentreY());
        for (int i = 1; i <= 24; ++i)
        {
            const auto x = area.getX() + area.getWidth() * (float) i / 24.0f;
            const auto envelope = std::sin (juce::MathConstants<float>::pi * (float) i / 24.0f);
            wave.lineTo (x, area.getCentreY() - area.getHeight() * 0.45f * envelope * std::sin ((float) i * 1.3f));
        }
        g.strokePath (wave, juce::PathStrokeType (2.0f));
    }

    void ringsFigure (juce::Graphics& g, juce::Rectangle<float> area)
    {
        // Each ring is inset 5 more than the last, so a 32-wide area gives diameters of 32, 22 and
        // 12. An area of 20 or less would leave no room for the innermost ring.
        for (int i = 0; i < 3; ++i)
            g.drawEllipse (area.reduced ((float) i * 5.0f), 2.0f);
    }

    void plusFigure (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const auto c = area.getCentre();
        g.fillRect (juce::Rectangle<float> (area.getWidth(), 6.0f).withCentre (c));
        g.fillRect (juce::Rectangle<float> (6.0f, area.getHeight()).withCentre (c));
    }

    void barsFigure (juce::Graphics& g, juce::Rectangle<float> area)
    {
        for (int i = 0; i < 5; ++i)
        {
            // The absolute sine keeps each bar between 30 and 100 percent of the height. It looks
            // irregular but depends on i alone, so the picture is the same on every run. In a
            // 32-high area the bars are about 18.3, 28.9, 23.3, 25.4 and 27.4 high.
            const auto barHeight = area.getHeight() * (0.3f + 0.7f * std::abs (std::sin ((float) i * 1.7f + 0.4f)));
            // Each bar stands on the bottom edge in a slot a fifth of the width, with 1 pixel free
            // on both sides: a slot of 6.4 holds a bar 4.4 wide.
            g.fillRect (area.getX() + (float) i * area.getWidth() / 5.0f + 1.0f, area.getBottom() - barHeight, area.getWidth() / 5.0f - 2.0f, barHeight);
        }
    }

    void waveLinesFigure (juce::Graphics& g, juce::Rectangle<float> area)
    {
        for (int row = 0; row < 3; ++row)
        {
            juce::Path wave;
            // The rows sit at 20, 50 and 80 percent of the height. In a 32-high area they are 9.6
            // apart, and two swings of 3 plus the stroke of 2 take up 8, so neighbouring waves do
            // not touch.
            const auto y = area.getY() + area.getHeight() * (0.2f + 0.3f * (float) row);
            wave.startNewSubPath (area.getX(), y);
            for (int i = 1; i <= 16; ++i)
                wave.lineTo (area.getX() + area.getWidth() * (float) i / 16.0f, y + 3.0f * std::sin ((float) i * 0.8f));
            g.strokePath (wave, juce::PathStrokeType (2.0f));
        }
    }

    // Takes the letters as a third argument, which the figure signature has no place for, so the
    // table wraps it in a lambda that supplies them. In a 32-high area the font height is 28.8.
    void lettersFigure (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& letters)
    {
        g.fillPath (textOutline (letters, thumbnailFont (area.getHeight() * 0.9f), area, juce::Justification::centred));
    }

    ArtworkRow thumbnail (const juce::String& name, const juce::String& content, juce::Colour top, juce::Colour bottom, std::function<void (juce::Graphics&, juce::Rectangle<float>)> figure)
    {
        ArtworkRow row;
        row.name = name;
        row.width = thumbnailSize;
        row.height = thumbnailSize;
        row.content = content;
        // The colours and the figure are captured by value because the function is called after
        // this one has returned; references to the parameters would dangle by then.
        row.paint = [top, bottom, figure] (juce::Graphics& g, int w, int h)
        { paintThumbnail (g, w, h, top, bottom, figure); };
        // Sets these rows apart from the others in the table, which name no group. The SVG
        // function is left unset, since a thumbnail is painted.
        row.group = "thumbnails";
        return row;
    }

    // The plain rows carry their size in the file name, while the thumbnails have bare names and
    // take their size from thumbnailSize. Many descriptions repeat colours and measures from the
    // drawing code, so a change there needs the text changed too. The table is built during static
    // initialisation, so its rows should not depend on globals in other source files.
    const ArtworkTable libraryBrowserArtwork ({
        {"library_tile_panel_40x40.svg", 40, 40, "tile panel: vertical gradient #D5DDE3 to #A9B1B8, a soft dark shadow strip along the left edge, a half-opaque white top line and #424C57 bottom line", {}, tilePanelSvg},
        {"library_open_icon_56x82.png", 56, 82, "open icon: ground 0x6C859D with a light grey (0xE9E9E9) right-pointing chevron of about 21 x 34 pixels in the middle", paintOpenIcon, {}},
        {"library_search_band_40x40.svg", 40, 40, "search band: vertical gradient 0xff29313b to 0xff151a21, a 0xff404a57 top line and a black bottom line", {}, searchBandSvg},
        {"library_search_field_250x25.png", 250, 25, "search field: a white rounded field", paintSearchField, {}},
        {"library_bottom_bar_361x53.png", 361, 53, "bottom bar: a dark panel with a faint vertical gradient", [] (juce::Graphics& g, int w, int h)
         { paintDarkPanel (g, w, h, juce::Colour (0xff1f262e), juce::Colour (0xff191f26)); },
         {}},
        {"library_top_bar_360x38.png", 360, 38, "library top bar: a dark blue-grey band darkening downwards", [] (juce::Graphics& g, int w, int h)
         { paintDarkPanel (g, w, h, juce::Colour (0xff36414d), juce::Colour (0xff1e252d)); },
         {}},
        {"library_back_button_30x30.svg", 30, 30, "back button: a 20 x 20 rounded square (corner 5) in 0xff424c57 over a blurred black copy, bevel strips 0xff8d959e and 0xff353e48, a left-pointing chevron 0xff9caab9 two units wide", {}, backButtonSvg},
        {"library_corpusmaker_button_32x32.png", 32, 32, "Corpusmaker button: a dark rounded square with a light document-and-pen icon", paintCorpusmakerButton, {}},
        {"library_dynamic_input_on_30x30.png", 30, 30, "dynamic input on: a light blue rounded square with a dark cable-plug icon", [] (juce::Graphics& g, int w, int h)
         { paintPlugButton (g, w, h, juce::Colour (0xff8ec5f0), juce::Colour (0xff1d232a)); },
         {}},
        {"library_dynamic_input_off_32x32.png", 32, 32, "dynamic input off: a dark rounded square with a light cable-plug icon", [] (juce::Graphics& g, int w, int h)
         { paintPlugButton (g, w, h, juce::Colour (0xff2a323c), juce::Colour (0xffd3dae0)); },
         {}},
        {"library_voice_dot_on_10x10.png", 10, 10, "voice chosen: a blue dot", [] (juce::Graphics& g, int w, int h)
         { paintDot (g, w, h, juce::Colour (0xff3fa9f5)); },
         {}},
        {"library_voice_dot_off_8x8.png", 8, 8, "voice not chosen: a grey dot", [] (juce::Graphics& g, int w, int h)
         { paintDot (g, w, h, juce::Colour (0xff7a848e)); },
         {}},

        thumbnail ("default_library_icon.png", "default library icon: a wave on slate", juce::Colour (0xff4a5663), juce::Colour (0xff2c343d), waveFigure),
        thumbnail ("generic_library.png", "picture of a library outside the catalogue: rings on grey", juce::Colour (0xff7d8790), juce::Colour (0xff4d565e), ringsFigure),
        thumbnail ("BuyMore.png", "shop tile: a plus on blue", juce::Colour (0xff5b8fc7), juce::Colour (0xff2f5f94), plusFigure),
        thumbnail ("amber_glass.png", "Amber Glass: rings on teal", juce::Colour (0xff49a3a0), juce::Colour (0xff1f6461), ringsFigure),
        thumbnail ("rust_choir.png", "Rust Choir: bars on rust", juce::Colour (0xffc0703f), juce::Colour (0xff7a3b1c), barsFigure),
        thumbnail ("low_tide.png", "Low Tide: waves on blue", juce::Colour (0xff3f6fb0), juce::Colour (0xff1c3a66), waveLinesFigure),
        thumbnail ("paper_engines.png", "Paper Engines: letters PE on sand", juce::Colour (0xffc9b48a), juce::Colour (0xff8a7550), [] (juce::Graphics& g, juce::Rectangle<float> a)
                   { lettersFigure (g, a, "PE"); }),
        thumbnail ("amber_glass_pro.png", "Amber Glass Pro: rings on violet", juce::Colour (0xff8a6cc0), juce::Colour (0xff4b3378), ringsFigure),
        thumbnail ("guest_kit.png", "Guest Kit: bars on green", juce::Colour (0xff62a35a), juce::Colour (0xff2f5f29), barsFigure),
    });
} // namespace
} // namespace sonaplex::artwork
