/*
 * Draws a button from its Style in two stages. resized() derives the paths, text area, rim
 * gradients and timer state, and paintButton() draws from those cached results, so changes to what
 * they depend on need another resized(). While flashing, the timer advances flashCounter, and
 * isLit() turns its parity into the blink.
 */
#include "PushButton.h"

#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
namespace
{
    juce::Path scaledAboutCentre (const juce::Path& path, float sx, float sy, juce::Point<float> centre)
    {
        auto copy = path;
        copy.applyTransform (juce::AffineTransform::scale (sx, sy, centre.x, centre.y));
        return copy;
    }
} // namespace

PushButton::PushButton()
    : juce::Button ({})
{
    style.font = getSharedStandardFont (0.0f);
}

PushButton::~PushButton()
{
    stopTimer();
}

bool PushButton::isLit() const noexcept
{
    return style.ledStyle != 0 && (getToggleState() || ledOverride) && flashCounter % 2 == 0;
}

void PushButton::resized()
{
    const auto b = getLocalBounds().toFloat().reduced (1.0f);
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    // Height over width, used below to slant the rim gradients; a 100 by 40 button gives 38 / 98 =
    // 0.388, then 0.349 after the reduction for wide buttons.
    aspect = w > 0.0f ? h / w : 1.0f;

    if (aspect < 1.0f)
        aspect *= 0.9f;

    juce::Path shape;
    textArea = b;

    switch (style.shape)
    {
        case 0:
            shape.addRectangle (b);
            break;
        case 2:
            shape.addTriangle (x, y + h / 2, x + w, y, x + w, y + h);
            textArea.removeFromLeft (0.33f * w);
            break;
        case 3:
            shape.addTriangle (x + w, y + h / 2, x, y, x, y + h);
            textArea.removeFromRight (0.33f * w);
            break;
        case 4:
        case 6:
            // The tab's tip takes half the height. For shape 6 the point at x is only the control
            // point of the curve, which therefore reaches no further left than x + h / 4.
            shape.startNewSubPath (x + w, y);
            shape.lineTo (x + h / 2, y);
            if (style.shape == 4)
                shape.lineTo (x, y + h / 2);
            else
                shape.quadraticTo (x, y + h / 2, x + h / 2, y + h);
            if (style.shape == 4)
                shape.lineTo (x + h / 2, y + h);
            shape.lineTo (x + w, y + h);
            shape.closeSubPath();
            textArea.removeFromLeft (0.2f * w);
            break;
        case 5:
        case 7:
            shape.startNewSubPath (x, y);
            shape.lineTo (x + w - h / 2, y);
            if (style.shape == 5)
                shape.lineTo (x + w, y + h / 2);
            else
                shape.quadraticTo (x + w, y + h / 2, x + w - h / 2, y + h);
            if (style.shape == 5)
                shape.lineTo (x + w - h / 2, y + h);
            shape.lineTo (x, y + h);
            shape.closeSubPath();
            textArea.removeFromRight (0.2f * w);
            break;
        default:
            shape.addRoundedRectangle (b, h / 12.0f);
            break;
    }

    body = shape.createPathWithRoundedCorners (2.0f);

    // Widens the triangles by 4 percent towards their tips. For shape 2 the shift cancels the
    // growth at the right edge; shape 3 scales about the origin, which moves its left edge only
    // from 1 to 1.04.
    if (style.shape == 2)
        body.applyTransform (juce::AffineTransform::scale (1.04f, 1.0f, x, y).translated (-0.04f * w, 0.0f));
    else if (style.shape == 3)
        body.applyTransform (juce::AffineTransform::scale (1.04f, 1.0f));

    const auto centre = b.getCentre();
    // Takes one unit off each side, and the ring is scaled again for the face: a width of 98
    // becomes 96, then about 94. The guard keeps a tiny button from getting a zero or negative
    // scale.
    const auto sx = w > 2.0f ? (w - 2.0f) / w : 1.0f;
    const auto sy = h > 2.0f ? (h - 2.0f) / h : 1.0f;
    ring = scaledAboutCentre (body, sx, sy, centre);
    face = scaledAboutCentre (ring, sx, sy, centre);

    const auto cx = centre.x, cy = centre.y;
    // The end points lie about one unit apart around the centre and the end colours continue
    // beyond them, so the rim is nearly a hard split into a light upper left and a dark lower
    // right, roughly along the diagonal.
    normalRim = juce::ColourGradient (juce::Colours::white, cx - aspect / 2, cy - 0.5f, style.faceColour.withMultipliedBrightness (0.5f), cx + aspect / 2, cy + 0.5f, false);
    pressedRim = juce::ColourGradient (juce::Colours::grey, cx - aspect, cy - 1.0f, juce::Colours::black, cx + aspect, cy + 1.0f, false);

    led.clear();

    // Styles 0 and 3 leave the path empty, which also switches off the glow in paintButton().
    if (style.ledStyle == 1)
    {
        led.addEllipse (10.0f, y + h / 2 - 3.0f, 5.0f, 6.0f);
        textArea.removeFromLeft (14.0f);
    }
    else if (style.ledStyle == 2)
    {
        const juce::Rectangle<float> bar (x + 0.2f * w, y + 0.15f * h, 0.6f * w, 0.07f * h);
        led.addRoundedRectangle (bar, bar.getHeight() / 2);
        textArea.removeFromTop (0.3f * h);
    }

    // A timer already running is left alone, since restarting it on each layout would delay the
    // next flash.
    if (style.flashing && !isTimerRunning())
        startTimer (250);
    else if (!style.flashing)
        stopTimer();
}

void PushButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto lit = isLit();

    g.setColour (style.bodyColour);
    g.fillPath (body);
    g.setColour (style.bodyColour.withAlpha (0.2f));
    g.strokePath (body, juce::PathStrokeType (1.5f));
    g.setColour (style.faceColour);
    g.fillPath (ring);

    juce::FillType rim (isButtonDown ? pressedRim : normalRim);
    rim.setOpacity (0.13f);
    g.setFillType (rim);
    g.fillPath (ring);

    fillVerticalGradient (g, getLocalBounds(), style.faceColour, 0.8f);
    g.fillPath (face);

    g.setColour (lit ? style.ledColour : style.ledColour.withBrightness (0.05f));
    g.fillPath (led);

    auto colour = isMouseOver ? style.textHighlightColour : style.textColour;

    // The LED of style 3 is the text itself: it lights while pressed and while lit.
    if (style.ledStyle == 3 && (isButtonDown || lit))
        colour = style.ledColour;

    paintText (g, colour);

    // The radial gradient fades to fully transparent one LED width from the centre, so filling the
    // whole component tints only that surrounding area.
    if (lit && !led.isEmpty())
    {
        const auto ledBounds = led.getBounds();
        const auto centre = ledBounds.getCentre();
        g.setGradientFill (juce::ColourGradient (style.ledColour.withAlpha (0.05f), centre, style.ledColour.withAlpha (0.0f), centre.translated (juce::jmax (1.0f, ledBounds.getWidth()), 0.0f), true));
        g.fillAll();
    }
}

void PushButton::paintText (juce::Graphics& g, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (style.font);

    const auto text = getButtonText();
    const auto blank = text.indexOfChar (' ');

    // A trailing blank alone does not split the text. The unequal trims move the first line up 5
    // and the second down 4, so their centres stay 9 apart whatever the height.
    if (blank >= 0 && text.substring (blank + 1).isNotEmpty())
    {
        g.drawText (text.substring (0, blank), textArea.withTrimmedBottom (10.0f), juce::Justification::centred, false);
        g.drawText (text.substring (blank + 1), textArea.withTrimmedTop (8.0f), juce::Justification::centred, false);
    }
    else
    {
        g.drawText (text, textArea, juce::Justification::centred, false);
    }
}

void PushButton::timerCallback()
{
    ++flashCounter;
    repaint();
}
} // namespace vesk
