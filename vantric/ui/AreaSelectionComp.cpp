/*
 * Turns presses and drags on a strip into a start and an end kept in pixels, and reports them as
 * fractions on release. mouseDown() picks an edge, a whole move or a new selection; mouseDrag()
 * follows the flags, switches edges when the pointer crosses one, and applies the limits;
 * mouseUp() reports. The two fractions have different bases: at a width of 202, 0.5 is pixel 101
 * for the start but 100 for the end.
 */
#include "AreaSelectionComp.h"

#include "ColourAlpha.h"
#include "ListenerWalk.h"

#include <cmath>

namespace vantric
{
namespace
{
    // A strip too narrow for a selection has no fraction to give: 0 instead of a division by zero.
    float fractionOf (float position, float extent) noexcept
    {
        return extent > 0.0f ? position / extent : 0.0f;
    }
} // namespace

AreaSelectionComp::AreaSelectionComp (bool fillsBackgroundToUse)
    : fillsBackground (fillsBackgroundToUse)
{
}

void AreaSelectionComp::addListener (Listener* listener)
{
    addListenerOnce (listeners, listener);
}

void AreaSelectionComp::setSelectionStart (float fraction)
{
    startFraction = fraction;
    selectionStart = (float) getWidth() * fraction;
    selectionWidth = (int) (selectionEnd - selectionStart);
    repaint();
}

void AreaSelectionComp::setSelectionEnd (float fraction)
{
    endFraction = fraction;
    selectionEnd = (float) (getWidth() - rightMargin) * fraction;
    selectionWidth = (int) (selectionEnd - selectionStart);
    repaint();
}

float AreaSelectionComp::getSelectionStart()
{
    startFraction = fractionOf (selectionStart, (float) getWidth());
    return startFraction;
}

float AreaSelectionComp::getSelectionEnd()
{
    endFraction = fractionOf (selectionEnd, (float) (getWidth() - rightMargin));
    return endFraction;
}

void AreaSelectionComp::setMinimumSelectionLength (float length, float totalLength)
{
    // A 500-pixel strip with length 1 of 10 gives 50. The result is stored in pixels, so a later
    // resize does not change it.
    minimumWidth = (float) getWidth() * length / totalLength;
}

float AreaSelectionComp::usableMinimumWidth() const noexcept
{
    // A minimum of 300 on a 202-pixel strip becomes 200, so maxRight - minWidth is 0 rather than
    // -100. The outer jmax gives 0 on a strip narrower than the margin.
    return juce::jmax (0.0f, juce::jmin (minimumWidth, (float) (getWidth() - rightMargin)));
}

void AreaSelectionComp::mouseDown (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    const auto x = (float) e.x;
    const auto maxRight = (float) (getWidth() - rightMargin);
    const auto minWidth = usableMinimumWidth();
    const auto tolerance = (float) grabTolerance;
    auto& s = selectionStart;
    auto& end = selectionEnd;

    if (isShiftDown)
    {
        if (s - tolerance <= x && x <= end + tolerance)
        {
            isMovingSelection = true;
            dragOffset = x - s;
        }

        return;
    }

    // The start edge is tested first, so it wins when both edges are within reach.
    if (s - tolerance <= x && x <= s + tolerance)
    {
        s = x;

        if (x + minWidth >= maxRight)
        {
            end = maxRight;
            s = maxRight - minWidth;
        }

        isDraggingStart = true;
    }
    else if (end - tolerance <= x && x < end + tolerance)
    {
        end = x;

        if (x - minWidth <= 0.0f)
            s = 0.0f;

        isDraggingEnd = true;
    }
    else
    {
        // Starts a selection of minimum width with no edge grabbed; mouseDrag() picks one once the
        // pointer leaves it. With maxRight 200 and a minimum of 10, a press at 195 gives 190 to
        // 200.
        s = x;
        end = x + minWidth;

        if (x + minWidth >= maxRight)
        {
            end = maxRight;
            s = maxRight - minWidth;
        }
    }

    selectionWidth = (int) (end - s);
    repaint();
}

void AreaSelectionComp::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    const auto x = (float) e.x;
    const auto width = (float) getWidth();
    const auto maxRight = width - (float) rightMargin;
    const auto minWidth = usableMinimumWidth();
    auto& s = selectionStart;
    auto& end = selectionEnd;

    if (isMovingSelection)
    {
        // Subtracting the grip offset keeps the selection from jumping to the pointer: gripped at
        // 55 with the start at 40, the offset is 15, and a pointer at 65 moves it by 10.
        const auto d = x - s - dragOffset;

        if (!((s == 0.0f && d < 0.0f) || (end == width && d > 0.0f)))
        {
            s += d;
            end += d;
        }

        // The end is not pulled back: a fast move past the left edge narrows the selection,
        // while at the right edge it keeps its width.
        if (s < 0.0f)
            s = 0.0f;

        if (end > maxRight)
        {
            end = maxRight;
            // selectionWidth still holds the width from before the move, while end has already
            // been shifted: 150 to 180 moved by 30 against maxRight 200 becomes 170 to 200.
            s = maxRight - (float) selectionWidth;
        }
    }
    else
    {
        // The grabbed edge changes side instead of the selection turning inside out.
        if (s > x)
        {
            isDraggingStart = true;
            isDraggingEnd = false;
        }
        else if (x > end)
        {
            isDraggingStart = false;
            isDraggingEnd = true;
        }

        // The dragged edge stops at the minimum distance: end 100 and minimum 10 hold the start at
        // 90 for a pointer at 95. dragEpsilon lets a distance equal to the minimum pass despite
        // rounding.
        if (isDraggingStart)
            s = minWidth > end - x + dragEpsilon ? end - minWidth : x;
        else if (isDraggingEnd)
            end = minWidth > x - s + dragEpsilon ? s + minWidth : x;

        selectionWidth = (int) (end - s);
    }

    if (s < 0.0f)
    {
        s = 0.0f;

        if (minWidth > end)
            end = minWidth;
    }

    // Once the end is clamped, the start gives way to keep the minimum: with maxRight 200 and a
    // minimum of 10, a start at 195 moves to 190.
    if (end > maxRight)
    {
        end = maxRight;

        if (minWidth > std::abs (maxRight - s))
            s = maxRight - minWidth;
    }

    repaint();
}

void AreaSelectionComp::mouseUp (const juce::MouseEvent&)
{
    if (isEnabled())
    {
        isMovingSelection = false;
        // An end edge grabbed in the margin sits a pixel or two past the usable width: what is
        // reported stays a part of the sound.
        endFraction = juce::jlimit (0.0f, 1.0f, fractionOf (selectionEnd, (float) (getWidth() - rightMargin)));
        startFraction = juce::jlimit (0.0f, 1.0f, fractionOf (selectionStart, (float) getWidth()));
        // Both fractions are stored by now, so a listener reading them back gets the new
        // selection. A click without a drag reports too.
        callLastAddedFirst (listeners, [this] (Listener& l)
                            { l.selectionChanged (this, startFraction, endFraction); });
    }

    isDraggingStart = false;
    isDraggingEnd = false;
}

void AreaSelectionComp::paint (juce::Graphics& g)
{
    if (fillsBackground)
        g.fillAll (juce::Colour (0xff6d6d6d));

    // Each edge is as wide as the margin, so an end at maxRight is still drawn whole.
    if (showsEdges)
    {
        g.setColour (juce::Colour (0xffffffff));
        g.fillRect ((int) selectionStart, 0, rightMargin, getHeight());
        g.fillRect ((int) selectionEnd, 0, rightMargin, getHeight());
    }

    // The setters can leave the end before the start; another colour then marks it, and jmin and
    // abs keep the rectangle's width from going negative.
    const auto colour = selectionEnd >= selectionStart ? juce::Colour (0xffffffff) : juce::Colour (0xff90ee90);
    g.setColour (withAlphaOf (colour, 0.15f));
    g.fillRect ((int) juce::jmin (selectionStart, selectionEnd), 0, (int) std::abs (selectionEnd - selectionStart), getHeight());
}

void AreaSelectionComp::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    isShiftDown = modifiers.isShiftDown();
}
} // namespace vantric
