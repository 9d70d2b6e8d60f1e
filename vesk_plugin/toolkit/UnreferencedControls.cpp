/*
 * Implements a lamp list stepped by a button, a timed image sequence and a set of stateless button
 * painters. A click on the step button moves the selection, and refresh copies the selected index
 * to the lamps. The animation needs setFrames before start; after that each timer tick advances
 * the frame, sets the opacity and checks for the end, while paint just draws the current frame.
 */
#include "UnreferencedControls.h"

#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
LampSelectionControl::LampSelectionControl()
{
    addAndMakeVisible (lamps);
    addAndMakeVisible (stepButton);
    stepButton.addListener (this);
}

void LampSelectionControl::step()
{
    // The guard avoids a modulo by zero. With three items, index 2 becomes (2 + 1) % 3 = 0, which
    // is the wrap to the first.
    if (getNumItems() > 0)
        setSelectedIndex ((getSelectedIndex() + 1) % getNumItems());
}

void LampSelectionControl::refresh()
{
    lamps.setLit (getSelectedIndex());
}

void LampSelectionControl::rebuild()
{
    // Appends one lamp, for the last item, so lamps and items match when this runs once after each
    // added item.
    lamps.addItem (getItemText (getNumItems() - 1), juce::Colours::yellow);
    // Three items give a height of 35, which the list divides into rows of 11 pixels; the step
    // button then starts at the list's bottom edge.
    lamps.setBounds (0, 0, getWidth(), 10 * getNumItems() + 5);
    stepButton.setBounds (0, lamps.getBottom(), 40, 30);
}

void LampSelectionControl::buttonClicked (juce::Button*)
{
    step();
}

void FrameAnimation::setFrames (juce::Array<juce::Image> newFrames, int loops, double fadeInSeconds, double fadeOutSeconds)
{
    frames = std::move (newFrames);
    loopsWanted = juce::jmax (1, loops);
    fadeIn = fadeInSeconds;
    fadeOut = fadeOutSeconds;
}

void FrameAnimation::start (double seconds)
{
    // The lower bound of one millisecond keeps elapsed time growing on every tick, which the fades
    // depend on.
    intervalSeconds = juce::jmax (0.001, seconds);
    frame = 0;
    loopsPlayed = 0;
    elapsed = 0.0;
    setVisible (true);
    // The timer takes whole milliseconds, so 0.04 seconds becomes 40 and fractions are cut off.
    startTimer (juce::jmax (1, (int) (intervalSeconds * 1000.0)));
}

void FrameAnimation::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.8f));

    // With an empty frame list nothing but the veil is drawn.
    if (!juce::isPositiveAndBelow (frame, frames.size()))
        return;

    const auto& image = frames.getReference (frame);

    // An image that fits is centred at its own size; one too large in either direction is
    // stretched to the component's bounds.
    if (image.getWidth() <= getWidth() && image.getHeight() <= getHeight())
        g.drawImageAt (image, (getWidth() - image.getWidth()) / 2, (getHeight() - image.getHeight()) / 2);
    else
        g.drawImage (image, getLocalBounds().toFloat());
}

void FrameAnimation::timerCallback()
{
    // Time is counted in nominal intervals and not read from a clock, so late ticks slow the fades
    // and the frames together.
    elapsed += intervalSeconds;

    // With no frames this condition holds on every tick, so each tick counts as one loop and the
    // animation still ends.
    if (++frame >= frames.size())
    {
        frame = 0;
        ++loopsPlayed;
    }

    // The full playing time: 25 frames at 0.04 seconds for 2 loops make 2 seconds. With a fade-out
    // of 0.5, an elapsed time of 1.75 gives an alpha of 0.25 / 0.5 = 0.5. An empty list counts as
    // one frame, matching the loop counting above.
    const auto total = intervalSeconds * juce::jmax (1, frames.size()) * loopsWanted;
    auto alpha = 1.0;

    // Where the two fades overlap in a short animation, the fade-in wins.
    if (fadeIn > 0.0 && elapsed < fadeIn)
        alpha = elapsed / fadeIn;
    else if (fadeOut > 0.0 && total - elapsed < fadeOut)
        alpha = juce::jmax (0.0, (total - elapsed) / fadeOut);

    setAlpha ((float) alpha);
    repaint();

    if (loopsPlayed >= loopsWanted)
    {
        // The timer is stopped and the component hidden before the callback, so a callback that
        // calls start again is not undone afterwards.
        stopTimer();
        setVisible (false);

        if (onFinished)
            onFinished();
    }
}

namespace ButtonPainters
{
    void drawDropDownButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, int frameStyle, bool isMouseOver)
    {
        g.setColour (ColoursVK::panel);
        g.fillRect (bounds);

        if (frameStyle == 0)
        {
            g.setColour (ColoursVK::textDim);
            g.drawRect (bounds, 1);
        }
        else
        {
            drawInsetBevel (g, bounds.toFloat(), 1.0f);
        }

        auto area = bounds.toFloat();
        // Cuts a square off the right end and shrinks it by 30 percent of the height per side.
        // Bounds of 100 by 20 give an 8 by 8 triangle and leave 80 pixels for the text.
        const auto arrowArea = area.removeFromRight (area.getHeight()).reduced (area.getHeight() * 0.3f);
        juce::Path arrow;
        arrow.addTriangle (arrowArea.getX(), arrowArea.getY(), arrowArea.getRight(), arrowArea.getY(), arrowArea.getCentreX(), arrowArea.getBottom());
        g.setColour (isMouseOver ? ColoursVK::text : ColoursVK::textDim);
        g.fillPath (arrow);
        g.setFont (getSharedStandardFont (0.0f));
        g.drawText (text, area, juce::Justification::centred, true);
    }

    void drawFlatButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, bool isDown, bool framed)
    {
        g.setColour (isDown ? ColoursVK::text : juce::Colours::darkgrey);
        g.fillRect (bounds);
        g.setColour (juce::Colours::black);
        g.setFont (11.0f);
        g.drawText (text, bounds, juce::Justification::centred, true);

        if (framed)
        {
            g.setColour (ColoursVK::text);
            g.drawRect (bounds, 1);
        }
    }

    void drawOnOffSwitch (juce::Graphics& g, juce::Rectangle<int> bounds, bool isOn, const juce::String& caption, const juce::LookAndFeel& lookAndFeel)
    {
        auto area = bounds.toFloat();

        if (caption.isNotEmpty())
        {
            g.setColour (lookAndFeel.findColour (juce::PopupMenu::textColourId));
            g.setFont (11.0f);
            // removeFromLeft also shrinks area, so the switch gets the right half; without a
            // caption it fills the whole width.
            g.drawText (caption, area.removeFromLeft (area.getWidth() * 0.5f), juce::Justification::centredRight, true);
        }

        const auto box = area.reduced (2.0f);
        const auto highlight = lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId);
        const auto text = lookAndFeel.findColour (juce::PopupMenu::highlightedTextColourId);

        if (isOn)
        {
            g.setColour (highlight);
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (text);
        }
        else
        {
            g.setColour (highlight);
            g.drawRoundedRectangle (box, 3.0f, 1.0f);
            // The word stays "ON" in both states; off is shown by an outline and fainter text.
            g.setColour (text.withAlpha (0.4f));
        }

        g.setFont (11.0f);
        g.drawText ("ON", box, juce::Justification::centred, false);
    }

    void drawIconButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& onGlyphs, const juce::String& offGlyphs, bool isOn, juce::Colour litColour)
    {
        drawIconText (g, isOn ? onGlyphs : offGlyphs, bounds.toFloat(), isOn ? litColour : ColoursVK::textDim.withAlpha (0.3f));
    }

    void drawToggleLabel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, bool isOn, juce::Colour ownColour)
    {
        const juce::Colour dark (0xff101010);
        const auto fill = isOn ? ownColour : dark;
        const auto other = isOn ? dark : ownColour;
        g.setColour (fill);
        g.fillRect (bounds);
        g.setColour (other);
        g.drawRect (bounds, 1);
        g.setFont (10.0f);
        g.drawText (text, bounds, juce::Justification::centred, true);
    }
} // namespace ButtonPainters
} // namespace vesk
