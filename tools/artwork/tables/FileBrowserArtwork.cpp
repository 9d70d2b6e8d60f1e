// The sample browser's artwork: the sound rows and their mute icons, the list's scroll-bar thumb
// pieces, the preview controls (stop square, speaker toggle, MUTE ALL label) and the library
// view's dark background (embedded).

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    using Face = platform::EmbeddedFaces::Face;

    // The faces live in one shared object that is created with the first SharedResourcePointer and
    // destroyed with the last. A call made while nothing else holds such a pointer therefore
    // builds the object just for that call.
    juce::Font mediumFont (float height)
    {
        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        return juce::Font (faces->get (Face::robotoMedium)).withHeight (height);
    }

    void paintRow (juce::Graphics& g, int w, int h)
    {
        // Both gradient points have x 0 and the last argument asks for a linear gradient, so the
        // colour depends on y alone. Halfway down a row 60 high it is about 0xffd5dde4.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe4e9ee), 0.0f, 0.0f, juce::Colour (0xffc6d0da), 0.0f, (float) h, false));
        g.fillRect (0, 0, w, h);
    }

    // A speaker: a small box and a cone opening to the right, inside the area.
    juce::Path speakerPath (juce::Rectangle<float> area)
    {
        juce::Path p;
        // One unit is a tenth of the width and serves both axes, so the area's height affects the
        // vertical centre but not the size. The speaker is 6 units wide and 10 tall: an area 14.4
        // wide gives a unit of 1.44 and a speaker 8.64 by 14.4.
        const auto u = area.getWidth() / 10.0f;
        const auto x = area.getX(), cy = area.getCentreY();
        p.startNewSubPath (x, cy - 2.0f * u);
        p.lineTo (x + 2.5f * u, cy - 2.0f * u);
        p.lineTo (x + 6.0f * u, cy - 5.0f * u);
        p.lineTo (x + 6.0f * u, cy + 5.0f * u);
        p.lineTo (x + 2.5f * u, cy + 2.0f * u);
        p.lineTo (x, cy + 2.0f * u);
        p.closeSubPath();
        return p;
    }

    void paintMuteIcon (juce::Graphics& g, int w, int h, bool muted)
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
        g.setColour (juce::Colour (0xff555555));
        g.fillPath (speakerPath (area.withWidth (area.getWidth() * 0.9f)));

        if (muted)
        {
            g.setColour (juce::Colour (0xffc0392b));
            // Drawn after the speaker so that it lies on top. At 20 x 21 the inset area is 16 x
            // 17, and the slash runs from (3, 18) up to (17, 3).
            g.drawLine (area.getX() + 1.0f, area.getBottom() - 1.0f, area.getRight() - 1.0f, area.getY() + 1.0f, 2.0f);
        }
        else
        {
            juce::Path wave;
            // JUCE counts arc angles clockwise from twelve o'clock, so 0.2 pi to 0.8 pi is the
            // part bulging to the right. At 20 x 21 the arc reaches x 16.7, clear of the speaker's
            // mouth at x 10.6.
            wave.addCentredArc (area.getX() + area.getWidth() * 0.62f, area.getCentreY(), area.getWidth() * 0.3f, area.getHeight() * 0.32f, 0.0f, juce::MathConstants<float>::pi * 0.2f, juce::MathConstants<float>::pi * 0.8f, true);
            g.strokePath (wave, juce::PathStrokeType (1.5f));
        }
    }

    // The thumb's pieces: a rounded light-grey bar cut into a top cap, a middle and a bottom cap.
    void paintThumbPiece (juce::Graphics& g, int w, int h, int piece)
    {
        // Piece 0 is the top, 1 the middle and 2 the bottom. An end that must look cut runs at
        // least 20 past the picture, so its rounding is clipped away. At 40 x 20 the corner radius
        // is 10 and the bar spans y 2 to 62, -20 to 40 or -20 to 18, which leaves straight edges
        // where the pieces meet.
        const auto bar = juce::Rectangle<float> ((float) w * 0.25f, piece == 0 ? 2.0f : -20.0f, (float) w * 0.5f, piece == 2 ? (float) h - 2.0f + 20.0f : (float) h + 40.0f);
        g.setColour (juce::Colour (0xff9aa3ad));
        g.fillRoundedRectangle (bar, (float) w * 0.25f);
    }

    void paintStop (juce::Graphics& g, int w, int h, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f), 2.0f);
    }

    void paintPreviewToggle (juce::Graphics& g, int w, int h, bool on)
    {
        // The vertical inset does not shrink the speaker, because speakerPath scales by width. At
        // 11 x 20 the area is 10 wide, so the unit is 1 and the speaker covers x 0.5 to 6.5 and y
        // 5 to 15.
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (0.5f, 4.0f);
        g.setColour (on ? juce::Colour (0xffffffff) : juce::Colour (0xff5d6772));
        g.fillPath (speakerPath (area));
    }

    void paintMuteAllLabel (juce::Graphics& g, int w, int h)
    {
        // White at alpha 0x99, which is 60 percent, so the final shade depends on what the label
        // is laid over.
        g.setColour (juce::Colour (0x99ffffff));
        g.fillPath (textOutline ("MUTE ALL", mediumFont (12.0f), {0.0f, 0.0f, (float) w, (float) h}, juce::Justification::centred));
    }

    juce::String darkDialogueSvg (int width, int height)
    {
        juce::String body;
        body << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"#0F151A\"/>\n";
        return svgDocument (width, height, body);
    }

    // A row gives file name, width, height, description, paint function and SVG function, and here
    // exactly one of the two functions is filled. The size also stands in the file name, so change
    // both together.
    const ArtworkTable fileBrowserArtwork ({
        {"file_row_60x60.png", 60, 60, "sound row: a light grey-blue vertical gradient", paintRow, {}},
        {"file_muted_20x21.png", 20, 21, "muted sound: a grey speaker crossed by a red slash", [] (juce::Graphics& g, int w, int h)
         { paintMuteIcon (g, w, h, true); },
         {}},
        {"file_unmuted_20x21.png", 20, 21, "sound plays: a grey speaker with one sound wave", [] (juce::Graphics& g, int w, int h)
         { paintMuteIcon (g, w, h, false); },
         {}},
        {"file_scroll_thumb_top_40x20.png", 40, 20, "scroll thumb, top: the rounded upper end of a grey bar", [] (juce::Graphics& g, int w, int h)
         { paintThumbPiece (g, w, h, 0); },
         {}},
        {"file_scroll_thumb_middle_40x20.png", 40, 20, "scroll thumb, middle: a straight piece of the grey bar", [] (juce::Graphics& g, int w, int h)
         { paintThumbPiece (g, w, h, 1); },
         {}},
        {"file_scroll_thumb_bottom_40x20.png", 40, 20, "scroll thumb, bottom: the rounded lower end of the grey bar", [] (juce::Graphics& g, int w, int h)
         { paintThumbPiece (g, w, h, 2); },
         {}},
        {"file_mute_all_56x16.png", 56, 16, "the words MUTE ALL in light grey", paintMuteAllLabel, {}},
        {"file_stop_dark_20x20.png", 20, 20, "stop, normal: a dark grey rounded square", [] (juce::Graphics& g, int w, int h)
         { paintStop (g, w, h, juce::Colour (0xff5d6772)); },
         {}},
        {"file_stop_light_20x20.png", 20, 20, "stop, pressed: a light grey rounded square", [] (juce::Graphics& g, int w, int h)
         { paintStop (g, w, h, juce::Colour (0xffd3dae0)); },
         {}},
        {"file_preview_on_11x20.png", 11, 20, "preview on: a white speaker", [] (juce::Graphics& g, int w, int h)
         { paintPreviewToggle (g, w, h, true); },
         {}},
        {"file_preview_off_11x20.png", 11, 20, "preview off: a dark grey speaker", [] (juce::Graphics& g, int w, int h)
         { paintPreviewToggle (g, w, h, false); },
         {}},
        {"dialogue_dark_40x40.svg", 40, 40, "dark dialogue ground: one rectangle over the whole square filled 0xff0f151a", {}, darkDialogueSvg},
    });
} // namespace
} // namespace sonaplex::artwork
