// The editor's main panels: the XY pad's quadrants, voice and mute buttons, the voice tabs'
// backgrounds, the response selector and slide switch, the transient switch, the dynamic-input
// panel's strip, sliders and mode switches, the header, the title and the overlay gradient.

#include "../ArtworkTable.h"

#include <platform/EmbeddedFaces.h>

namespace sonaplex::artwork
{
namespace
{
    using Face = platform::EmbeddedFaces::Face;

    // The typeface is a parameter here, and the height covers ascent plus descent as usual in
    // JUCE.
    juce::Font faceFont (Face face, float height)
    {
        const juce::SharedResourcePointer<platform::EmbeddedFaces> faces;
        return juce::Font (faces->get (face)).withHeight (height);
    }

    // Gives the whole picture as floats, so callers can inset by half pixels and take exact
    // centres.
    juce::Rectangle<float> areaOf (int w, int h)
    {
        return {0.0f, 0.0f, (float) w, (float) h};
    }

    void verticalGradient (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, juce::Colour bottom)
    {
        // The gradient is tied to the area's own top and bottom instead of the picture's, so both
        // colours are reached in full even for an area that does not start at y 0.
        g.setGradientFill (juce::ColourGradient::vertical (top, area.getY(), bottom, area.getBottom()));
        g.fillRect (area);
    }

    // A quadrant of the pad: dark slate lit from the voice's own corner in the voice's tint.
    void paintQuadrant (juce::Graphics& g, int w, int h, int voice)
    {
        // Indexed directly by voice, with no range check, so voice must be 0 to 3. The table below
        // asks for exactly these four.
        static const juce::uint32 tints[] = {0xff24566b, 0xff4d3470, 0xff6b4424, 0xff2b5e39};
        const auto area = areaOf (w, h);
        g.fillAll (juce::Colour (0xff161b21));

        // Even voices are on the left and the first two at the top. At 300 x 300 voice 0 gets (0,
        // 0), voice 1 (300, 0), voice 2 (0, 300) and voice 3 (300, 300).
        const juce::Point<float> corner (voice % 2 == 0 ? 0.0f : (float) w, voice < 2 ? 0.0f : (float) h);
        // The corner diagonally opposite: for voice 1 it is (0, 300).
        const juce::Point<float> far ((float) w - corner.x, (float) h - corner.y);
        // The last argument makes the gradient radial, with the distance between the two points as
        // its radius. At 300 x 300 that is about 424, so the tint fades out exactly at the far
        // corner, and the two side corners are about 71 percent of the way there.
        g.setGradientFill (juce::ColourGradient (juce::Colour (tints[voice]), corner, juce::Colour (0xff161b21), far, true));
        g.fillRect (area);

        // A faint grid of quarter steps.
        g.setColour (juce::Colour (0x14ffffff));
        for (int i = 1; i < 4; ++i)
        {
            // Multiplying before dividing keeps whole-number rounding to the last step. At 300 the
            // lines fall on 75, 150 and 225, and the loop's limits leave the outer edges free.
            g.drawHorizontalLine (h * i / 4, 0.0f, (float) w);
            g.drawVerticalLine (w * i / 4, 0.0f, (float) h);
        }
    }

    void paintVoiceButton (juce::Graphics& g, int w, int h, juce::Colour fill, juce::Colour rim)
    {
        // Half a pixel of inset puts the centre of the 1-pixel rim on the middle of the edge
        // pixels, so the rim stays sharp and is not cut off by the picture's edge.
        const auto area = areaOf (w, h).reduced (0.5f);
        g.setColour (fill);
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (rim);
        g.drawRoundedRectangle (area, 3.0f, 1.0f);
    }

    // A loudspeaker with a cross: the mute sign.
    juce::Path speakerPath (float w, float h)
    {
        // Widths scale with w and heights with h, so the shape stretches with the picture. It ends
        // at 55 percent of the width and leaves the right side for the cross. At 22 x 22 the box
        // starts at x 4.4 and the cone ends at x 12.1, between y 4.8 and 17.2.
        juce::Path p;
        p.startNewSubPath (w * 0.2f, h * 0.4f);
        p.lineTo (w * 0.35f, h * 0.4f);
        p.lineTo (w * 0.55f, h * 0.22f);
        p.lineTo (w * 0.55f, h * 0.78f);
        p.lineTo (w * 0.35f, h * 0.6f);
        p.lineTo (w * 0.2f, h * 0.6f);
        p.closeSubPath();
        return p;
    }

    void paintMute (juce::Graphics& g, int w, int h, bool on)
    {
        const auto area = areaOf (w, h).reduced (0.5f);
        g.setColour (on ? juce::Colour (0xffd8342c) : juce::Colour (0xff2b323b));
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (on ? juce::Colour (0xffe86a63) : juce::Colour (0xff404a57));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        const auto glyph = on ? juce::Colours::white : juce::Colour (0xff8d959e);
        // One colour serves the speaker and both strokes of the cross. The cross is drawn in
        // either state, so on and off differ in colour alone.
        g.setColour (glyph);
        g.fillPath (speakerPath ((float) w, (float) h));
        const auto fw = (float) w, fh = (float) h;
        // At 22 x 22 the two strokes span x 14.1 to 18.5 and y 8.4 to 13.6, level with the
        // speaker's middle.
        g.drawLine (fw * 0.64f, fh * 0.38f, fw * 0.84f, fh * 0.62f, 1.5f);
        g.drawLine (fw * 0.64f, fh * 0.62f, fw * 0.84f, fh * 0.38f, 1.5f);
    }

    void paintBackground (juce::Graphics& g, int w, int h)
    {
        verticalGradient (g, areaOf (w, h), juce::Colour (0xff232a32), juce::Colour (0xff15191e));
        g.setColour (juce::Colour (0x0affffff));
        // A line on every fourth row, starting at 4 so that the top edge stays plain. A height of
        // 118 gives 29 lines and 403 gives 100. At alpha 0x0a, about 4 percent, they barely
        // lighten the gradient beneath.
        for (int y = 4; y < h; y += 4)
            g.drawHorizontalLine (y, 0.0f, (float) w);
    }

    void paintSwitchKnob (juce::Graphics& g, int w, int h)
    {
        // At 60 x 60 this leaves a disc 54 across, and the flat face inside it is 42. The outline
        // is drawn last and reaches 0.75 past the disc, well within the margin of 3.
        const auto area = areaOf (w, h).reduced (3.0f);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff55606c), area.getY(), juce::Colour (0xff363e47), area.getBottom()));
        g.fillEllipse (area);
        g.setColour (juce::Colour (0xff424c57));
        g.fillEllipse (area.reduced (6.0f));
        g.setColour (juce::Colour (0xff6a7581));
        g.drawEllipse (area, 1.5f);
    }

    void paintSwitchTrack (juce::Graphics& g, int w, int h)
    {
        const auto area = areaOf (w, h).reduced (1.0f);
        // Alpha 0xc8 is about 78 percent, so some of the background shows through the slot. At 32
        // wide the corner radius is 14.4, just short of half the inset width of 30, which makes
        // the ends almost round.
        g.setColour (juce::Colour (0xc80b0e12));
        g.fillRoundedRectangle (area, (float) w * 0.45f);
        g.setColour (juce::Colour (0xff2a3038));
        g.drawRoundedRectangle (area, (float) w * 0.45f, 1.0f);
    }

    // The transient switch: a power sign on a dark disc.
    void paintPower (juce::Graphics& g, int w, int h, bool on)
    {
        const auto area = areaOf (w, h).reduced (1.0f);
        g.setColour (on ? juce::Colour (0xff2e3640) : juce::Colour (0xff1f242b));
        g.fillEllipse (area);

        const auto glyph = on ? juce::Colour (0xffffff00) : juce::Colour (0xff6a737d);
        g.setColour (glyph);
        const auto c = area.getCentre();
        const auto r = area.getWidth() * 0.3f;
        juce::Path arc;
        // Angles run clockwise from the top, so starting at 0.7 and stopping 0.7 short of a full
        // turn leaves a gap of 1.4 radians, about 80 degrees, centred at the top.
        arc.addCentredArc (c.x, c.y, r, r, 0.0f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f, true);
        g.strokePath (arc, juce::PathStrokeType (2.0f));
        // The bar passes through the gap and ends at the disc's centre. At 22 x 22 the radius is 6
        // and the bar runs from y 3.5 to y 11.
        g.drawLine (c.x, c.y - r - 1.5f, c.x, c.y, 2.0f);
    }

    void paintStrip (juce::Graphics& g, int w, int h)
    {
        // The lines follow the gradient so that they cover its first and last rows. The four
        // colours are those of headerSvg as well, so change both places to keep the strip and the
        // header alike.
        verticalGradient (g, areaOf (w, h), juce::Colour (0xff29313b), juce::Colour (0xff151a21));
        g.setColour (juce::Colour (0xff404a57));
        g.drawHorizontalLine (0, 0.0f, (float) w);
        g.setColour (juce::Colours::black);
        g.drawHorizontalLine (h - 1, 0.0f, (float) w);
    }

    void paintSliderTrack (juce::Graphics& g, int w, int h, juce::Colour colour)
    {
        g.setColour (colour);
        // Half the height as radius gives round ends. There is no inset, so the bar fills its
        // picture: 250 x 6 with a radius of 3.
        g.fillRoundedRectangle (areaOf (w, h), (float) h * 0.5f);
    }

    void paintSliderThumb (juce::Graphics& g, int w, int h, juce::Colour fill, juce::Colour rim)
    {
        // The margin of 1 leaves room for the rim, whose outer half lies 0.5 outside the disc. At
        // 18 x 18 the disc is 16 across.
        const auto area = areaOf (w, h).reduced (1.0f);
        g.setColour (fill);
        g.fillEllipse (area);
        g.setColour (rim);
        g.drawEllipse (area, 1.0f);
    }

    // The mode switches: a rounded square with the mode's sign, yellow when on.
    void paintModeSwitch (juce::Graphics& g, int w, int h, bool on, bool midi)
    {
        const auto area = areaOf (w, h).reduced (2.0f);
        g.setColour (on ? juce::Colour (0xff353e49) : juce::Colour (0xff232930));
        g.fillRoundedRectangle (area, 9.0f);
        g.setColour (on ? juce::Colour (0xffffff00) : juce::Colour (0xff404a57));
        g.drawRoundedRectangle (area, 9.0f, 1.5f);

        // When on, the sign has the same yellow as the rim; when off, it is a lighter grey than
        // the rim, so it stays readable on the dark face.
        const auto glyph = on ? juce::Colour (0xffffff00) : juce::Colour (0xff6a737d);
        g.setColour (glyph);
        const auto c = area.getCentre();

        if (midi)
        {
            // A five-pin socket.
            g.drawEllipse (juce::Rectangle<float> (28.0f, 28.0f).withCentre (c), 2.0f);
            for (int i = 0; i < 5; ++i)
            {
                // The angles go from 135 to 405 degrees in steps of 67.5, which leaves the open
                // quarter at the top. Y is subtracted because it grows downwards on screen. Around
                // the centre (27, 27) of a 54 x 54 switch, pin 0 is at about (21.3, 21.3), pin 2
                // at (27, 35) and pin 4 at (32.7, 21.3).
                const auto angle = juce::MathConstants<float>::pi * (0.75f + 0.375f * (float) i);
                const juce::Point<float> pin (c.x + 8.0f * std::cos (angle), c.y - 8.0f * std::sin (angle));
                g.fillEllipse (juce::Rectangle<float> (3.5f, 3.5f).withCentre (pin));
            }
        }
        else
        {
            // A steady wave.
            juce::Path wave;
            for (int i = 0; i <= 24; ++i)
            {
                // The 24 steps cover 28 pixels and two full periods of 12 steps. With the centre
                // at (27, 27) the wave goes from x 13 to x 41, first peaks at (16.5, 20) and ends
                // back on the centre line.
                const auto x = c.x - 14.0f + 28.0f * (float) i / 24.0f;
                const auto y = c.y - 7.0f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 12.0f);
                if (i == 0)
                    wave.startNewSubPath (x, y);
                else
                    wave.lineTo (x, y);
            }
            g.strokePath (wave, juce::PathStrokeType (2.0f));
        }
    }

    juce::String headerSvg (int width, int height)
    {
        juce::String body;
        // The vector counterpart of paintStrip, with the same colours. The gradient comes first
        // and the lines over it; with height 40 the black one is at y 39.
        body << "<defs><linearGradient id=\"header\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
             << "<stop offset=\"0\" stop-color=\"#29313b\"/><stop offset=\"1\" stop-color=\"#151a21\"/>"
             << "</linearGradient></defs>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"url(#header)\"/>\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"1\" fill=\"#404a57\"/>\n"
             << "<rect x=\"0\" y=\"" << (height - 1) << "\" width=\"" << width << "\" height=\"1\" fill=\"#000000\"/>\n";
        return svgDocument (width, height, body);
    }

    void paintTitle (juce::Graphics& g, int w, int h)
    {
        const auto area = areaOf (w, h);
        // Set before the fill so that it colours the letters. It spans the full picture height,
        // not the letters' own, and nothing else is painted, so the background stays transparent.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xfffff200), 0.0f, juce::Colour (0xfff3ec1c), (float) h));
        g.fillPath (textOutline ("SONAPLEX PRO", faceFont (Face::robotoBold, (float) h * 0.9f), area.reduced (2.0f), juce::Justification::centredLeft));
    }

    void paintOverlay (juce::Graphics& g, int w, int h)
    {
        // Alpha rises row by row from 0 at the top to 196 at the bottom.
        for (int y = 0; y < h; ++y)
        {
            // Dividing by h - 1 lets the last row reach the full 196: with 250 rows, row 125 gets
            // 98 and row 249 gets 196. The height must be at least 2, because a single row would
            // divide zero by zero.
            const auto alpha = (juce::uint8) juce::roundToInt (196.0 * y / (h - 1));
            g.setColour (juce::Colour ((juce::uint8) 3, (juce::uint8) 3, (juce::uint8) 3, alpha));
            // Rows are filled one at a time and do not overlap, so no alpha is blended twice.
            g.fillRect (0, y, w, 1);
        }
    }

    ArtworkRow quadrant (int voice)
    {
        // The voice number goes into the file name, so voice 2 gives
        // panels_xy_quadrant_voice2_300x300.png. It is captured by value, since the paint function
        // outlives this call.
        return {"panels_xy_quadrant_voice" + juce::String (voice) + "_300x300.png", 300, 300, "XY pad quadrant of voice " + juce::String (voice) + ": dark slate lit from the voice's corner", [voice] (juce::Graphics& g, int w, int h)
                { paintQuadrant (g, w, h, voice); },
                {}};
    }

    // States of one control share a painter and differ in the flags or colours their lambdas pass;
    // where the sizes differ too, the painters adapt because they work from w and h.
    const ArtworkTable mainPanelsArtwork ({
        quadrant (0),
        quadrant (1),
        quadrant (2),
        quadrant (3),
        {"panels_voice_button_on_102x22.png", 102, 22, "voice button, on: slate face with a yellow rim", [] (juce::Graphics& g, int w, int h)
         { paintVoiceButton (g, w, h, juce::Colour (0xff3a4450), juce::Colour (0xffe9e900)); },
         {}},
        {"panels_voice_button_off_102x22.png", 102, 22, "voice button, off: dark face with a grey rim", [] (juce::Graphics& g, int w, int h)
         { paintVoiceButton (g, w, h, juce::Colour (0xff262c34), juce::Colour (0xff404a57)); },
         {}},
        {"panels_voice_button_missing_102x22.png", 102, 22, "voice button, library missing: dark red face with a red rim", [] (juce::Graphics& g, int w, int h)
         { paintVoiceButton (g, w, h, juce::Colour (0xff5c1f24), juce::Colour (0xffd04040)); },
         {}},
        {"panels_voice_button_hover_100x20.png", 100, 20, "voice button hover overlay: translucent white face", [] (juce::Graphics& g, int w, int h)
         {
             // Alpha 0x33 is 20 percent, so whatever lies under the overlay stays visible. The
             // picture is 2 pixels smaller each way than the button faces, 100 x 20 against 102 x
             // 22.
             g.setColour (juce::Colour (0x33ffffff));
             g.fillRoundedRectangle (areaOf (w, h), 3.0f);
         },
         {}},
        {"panels_mute_on_22x22.png", 22, 22, "mute toggle, on: red square with a white crossed loudspeaker", [] (juce::Graphics& g, int w, int h)
         { paintMute (g, w, h, true); },
         {}},
        {"panels_mute_off_22x22.png", 22, 22, "mute toggle, off: dark square with a grey crossed loudspeaker", [] (juce::Graphics& g, int w, int h)
         { paintMute (g, w, h, false); },
         {}},
        {"panels_audio_controls_background_360x403.png", 360, 403, "audio controls background: dark slate gradient with faint lines", paintBackground, {}},
        {"panels_tab_background_360x118.png", 360, 118, "voice tab background: dark slate gradient with faint lines", paintBackground, {}},
        {"panels_switch_knob_60x60.png", 60, 60, "slide switch and selector knob: blue-grey (0x424c57) disc", paintSwitchKnob, {}},
        {"panels_switch_track_32x97.png", 32, 97, "slide switch and selector track: faint dark vertical slot", paintSwitchTrack, {}},
        {"panels_transient_on_22x22.png", 22, 22, "transient switch, on: yellow power sign on a dark disc", [] (juce::Graphics& g, int w, int h)
         { paintPower (g, w, h, true); },
         {}},
        {"panels_transient_off_24x24.png", 24, 24, "transient switch, off: grey power sign on a dark disc", [] (juce::Graphics& g, int w, int h)
         { paintPower (g, w, h, false); },
         {}},
        {"panels_dynamic_strip_360x38.png", 360, 38, "dynamic-input strip: slate gradient, grey top line, black bottom line", paintStrip, {}},
        {"panels_slider_track_250x6.png", 250, 6, "slider track, enabled: grey rounded bar", [] (juce::Graphics& g, int w, int h)
         { paintSliderTrack (g, w, h, juce::Colour (0xff6b7682)); },
         {}},
        {"panels_slider_track_disabled_250x6.png", 250, 6, "slider track, disabled: dark rounded bar", [] (juce::Graphics& g, int w, int h)
         { paintSliderTrack (g, w, h, juce::Colour (0xff262b31)); },
         {}},
        {"panels_slider_thumb_18x18.png", 18, 18, "slider thumb, enabled: light grey disc", [] (juce::Graphics& g, int w, int h)
         { paintSliderThumb (g, w, h, juce::Colour (0xffe6e9ed), juce::Colour (0xff9aa3ad)); },
         {}},
        {"panels_slider_thumb_disabled_18x18.png", 18, 18, "slider thumb, disabled: dark grey disc", [] (juce::Graphics& g, int w, int h)
         { paintSliderThumb (g, w, h, juce::Colour (0xff3b424a), juce::Colour (0xff2a3038)); },
         {}},
        {"panels_midi_on_54x54.png", 54, 54, "MIDI switch, on: yellow five-pin socket", [] (juce::Graphics& g, int w, int h)
         { paintModeSwitch (g, w, h, true, true); },
         {}},
        {"panels_midi_off_54x54.png", 54, 54, "MIDI switch, off: grey five-pin socket", [] (juce::Graphics& g, int w, int h)
         { paintModeSwitch (g, w, h, false, true); },
         {}},
        {"panels_continuous_on_54x54.png", 54, 54, "Continuous switch, on: yellow steady wave", [] (juce::Graphics& g, int w, int h)
         { paintModeSwitch (g, w, h, true, false); },
         {}},
        {"panels_continuous_off_54x54.png", 54, 54, "Continuous switch, off: grey steady wave", [] (juce::Graphics& g, int w, int h)
         { paintModeSwitch (g, w, h, false, false); },
         {}},
        {"panels_header_40x40.svg", 40, 40, "header background: vertical gradient 0xff29313b to 0xff151a21, grey top line, black bottom line", {}, headerSvg},
        {"panels_title_788x72.png", 788, 72, "product title in yellow on a transparent background", paintTitle, {}},
        {"panels_overlay_1024x250.png", 1024, 250, "overlay: near-black whose alpha rises from 0 at the top to 196 at the bottom", paintOverlay, {}},
    });
} // namespace
} // namespace sonaplex::artwork
