/*
 * Turns mouse positions on a pad into two bound values and draws a handle where the store says the
 * point is. A drag writes dragX and dragY to the definition only; the handle uses displayX and
 * displayY, which showStoredValue sets when the bound values change. configure must run before the
 * handle can follow the store.
 */
#include "XYPad.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/UsageEvents.h>

#include <cstdio>

namespace
{
// Six decimals, as printf's "%f" writes them.
juce::String sixDecimals (float value)
{
    // The longest float needs 48 characters here: a sign, 39 digits, the point, six decimals and
    // the terminator.
    char text[64];
    std::snprintf (text, sizeof (text), "%f", (double) value);
    return text;
}
} // namespace

XYPad::XYPad (const vesk::ObjConfig& config)
    : vesk::XmlComponentInterface (config)
    , analytics (UsageAnalytics::getInstance())
{
    for (size_t voice = 0; voice < quadrantImages.size(); ++voice)
        quadrantImages[voice] = loadPanelImage ("panels_xy_quadrant_voice" + juce::String ((int) voice) + "_300x300.png");
}

void XYPad::configure()
{
    // The flag keeps a repeated configure from registering the callbacks twice. They hold a
    // SafePointer because the definition may call them after the pad is gone.
    if (!isFollowingStore)
    {
        isFollowingStore = true;
        juce::Component::SafePointer<XYPad> self (this);
        definition.onBoundValueChange (attributeX, [self] (const juce::var& value)
                                       { if (self != nullptr) self->showStoredValue (self->displayX, value); });
        definition.onBoundValueChange (attributeY, [self] (const juce::var& value)
                                       { if (self != nullptr) self->showStoredValue (self->displayY, value); });
    }

    showStoredValue (displayX, definition.getBoundTree (attributeX).getProperty ("value"));
    showStoredValue (displayY, definition.getBoundTree (attributeY).getProperty ("value"));
}

void XYPad::showStoredValue (float& target, const juce::var& value)
{
    // A value that holds no number leaves the handle where it was.
    if (const auto number = readStoreNumber (value))
        target = (float) *number;

    repaint();
}

void XYPad::mouseDown (const juce::MouseEvent& event)
{
    // The gesture opens before the first write, so the jump to the pressed point belongs to it.
    dragGesture.begin (config.processor, definition, {attributeX, attributeY});
    moveTo (event.position);
}

void XYPad::mouseDrag (const juce::MouseEvent& event)
{
    moveTo (event.position);
}

void XYPad::moveTo (juce::Point<float> position)
{
    repaint();

    // An empty pad has no position to give: the division would write NaN into the store.
    if (padWidth <= 0.0f || padHeight <= 0.0f)
        return;

    // On a 300 x 300 pad, (75, 60) gives x 0.25 and y 1 - 0.2 = 0.8. A drag that leaves the pad is
    // held at its edge: -10 gives x 0.
    dragX = juce::jlimit (0.0f, 1.0f, position.x / padWidth);
    dragY = 1.0f - juce::jlimit (0.0f, 1.0f, position.y / padHeight);
    definition.setBoundValue (attributeX, (double) dragX);
    definition.setBoundValue (attributeY, (double) dragY);
}

void XYPad::mouseUp (const juce::MouseEvent&)
{
    dragGesture.end();
    repaint();
    analytics->sendLabelledEvent (kEventXPositionMoved, kEventCategoryMainControls, sixDecimals (dragX));
    analytics->sendLabelledEvent (kEventYPositionMoved, kEventCategoryMainControls, sixDecimals (dragY));
}

void XYPad::paintBackground (juce::Graphics& g, float w, float h) const
{
    const auto halfW = w / 2.0f;
    const auto halfH = (float) ((double) h / 2.0);

    // Voices 0 and 1 lie on top, 2 and 3 below, each pair from left to right.
    const juce::Rectangle<float> quadrants[] = {{0.0f, 0.0f, halfW, halfH}, {halfW, 0.0f, halfW, halfH}, {0.0f, halfH, halfW, halfH}, {halfW, halfH, halfW, halfH}};

    for (size_t voice = 0; voice < quadrantImages.size(); ++voice)
        if (quadrantImages[voice].isValid())
            g.drawImage (quadrantImages[voice], quadrants[voice], juce::RectanglePlacement::stretchToFit);

    // 0xfffffaf0 at alpha 0.1: the alpha byte is (int) (0.1 x 255.996).
    g.setColour (juce::Colour (0x19fffaf0));
    g.drawLine (halfW, 0.0f, halfW, h);
    g.drawLine (0.0f, halfH, w, halfH);
}

void XYPad::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Every drag step repaints the pad: the stretched quadrants are drawn once per size.
    if (background.getWidth() == getWidth() && background.getHeight() == getHeight())
        g.drawImageAt (background, 0, 0);
    else
        paintBackground (g, w, h);

    // The handle's centre stays half its size from the edges: on a 300 pixel pad it runs from 8.5
    // to 291.5. jmax is applied last, so a pad smaller than the handle puts the centre at 8.5.
    const auto half = handleSize / 2.0f;
    const auto clampInside = [half] (float v, float size)
    { return juce::jmax (half, juce::jmin (v, size - half)); };
    const auto cx = clampInside (w * displayX, w);
    const auto cy = clampInside ((1.0f - displayY) * h, h);

    g.setColour (juce::Colour (0xffffff00));
    g.fillEllipse (cx - half, cy - half, handleSize, handleSize);
}

void XYPad::resized()
{
    padWidth = (float) getWidth();
    padHeight = (float) getHeight();

    // Dropping the old picture first leaves a null image when the pad is empty, as no image can be
    // made without a width and height.
    background = {};

    if (getWidth() > 0 && getHeight() > 0)
    {
        background = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (background);
        paintBackground (g, padWidth, padHeight);
    }
}
