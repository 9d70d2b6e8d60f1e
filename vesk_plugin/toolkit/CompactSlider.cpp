/*
 * A slider drawn as a bar with its value as text, which opens a popup fader while dragged and a
 * text editor on a double click. Dragging moves the fader, whose value object calls valueChanged,
 * which then sets the slider itself. Changes from elsewhere take the opposite way through
 * syncFader, but just while no popup is open, so they do not disturb a drag.
 */
#include "CompactSlider.h"

#include <vesk_plugin/ui/ColoursVK.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

namespace vesk
{
CompactSlider::CompactSlider()
{
    setTextBoxStyle (juce::Slider::NoTextBox, false, 100, 10);
    addChildComponent (editor);
    editor.addListener (this);
    faderValue.referTo (fader.getValueObject());
    faderValue.addListener (this);
    ownValue.referTo (getValueObject());
    ownValue.addListener (this);
}

CompactSlider::~CompactSlider()
{
    // The window is built around fader, so it goes before the rest is taken down.
    window.reset();
    faderValue.removeListener (this);
    ownValue.removeListener (this);
    editor.removeListener (this);
}

void CompactSlider::syncFader()
{
    // The range comes before the value because setValue limits the value to the current range.
    fader.setRange (getMinimum(), getMaximum(), getInterval());
    fader.setSkewFactor (getSkewFactor(), isSymmetricSkew());
    fader.setValue (getValue(), juce::dontSendNotification);
}

void CompactSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (window == nullptr)
    {
        syncFader();
        window = std::make_unique<PopupSliderWindow> (fader);
        startProportion = fader.valueToProportionOfLength (fader.getValue());
        const auto screen = e.getScreenPosition();
        // Places the fader's current position level with the pointer: a proportion of 0.75 puts
        // the window's top a quarter of its height above it.
        window->setBounds (screen.x, (int) (screen.y - (1.0 - startProportion) * windowHeight), windowWidth, windowHeight);
        window->setVisible (true);
    }

    const auto dy = juce::roundToInt (e.getDistanceFromDragStartY());
    // Screen y grows downwards, so an upward drag has a negative dy and raises the value. The
    // offset counts from the drag's start, and moving sweepPixels covers the full travel.
    const auto h = juce::jlimit (0.0, 1.0, startProportion - dy / sweepPixels);
    fader.setValue (fader.proportionOfLengthToValue (h), juce::sendNotificationAsync);
    repaint();
}

void CompactSlider::mouseUp (const juce::MouseEvent&)
{
    window.reset();
}

void CompactSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    editor.setBounds (getLocalBounds());
    editor.setVisible (true);
    editor.toFront (true);
    editor.setText (getTextFromValue (getValue()), false);
    editor.grabKeyboardFocus();
}

void CompactSlider::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (faderValue))
    {
        // Passing a proportion puts the slider equally far along its own range.
        const auto proportion = fader.valueToProportionOfLength (fader.getValue());
        setValue (proportionOfLengthToValue (proportion), juce::sendNotificationAsync);
    }
    else if (value.refersToSameSourceAs (ownValue) && window == nullptr)
    {
        // An outside change (binding, preset) moves the fader too, silently.
        syncFader();
    }
}

void CompactSlider::textEditorReturnKeyPressed (juce::TextEditor&)
{
    takeTypedText();
}

void CompactSlider::textEditorFocusLost (juce::TextEditor&)
{
    takeTypedText();
}

void CompactSlider::takeTypedText()
{
    // Hiding a focused editor can trigger the focus-lost callback, so this check, with the hiding
    // done first, keeps the text from being taken twice.
    if (!editor.isVisible())
        return;

    editor.setVisible (false);
    setValue (getValueFromText (editor.getText()), juce::sendNotificationAsync);
}

void CompactSlider::paint (juce::Graphics& g)
{
    g.fillAll (ColoursVK::background);

    const auto bounds = getLocalBounds();
    const auto p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    fillVerticalGradient (g, bounds, ColoursVK::textDim.withAlpha (0.4f), 0.8f);
    const auto bar = bounds.reduced (1);
    // NaN passes through jlimit because its comparisons are false, and it must not reach the int
    // conversion.
    g.fillRect (bar.withWidth ((int) (bar.getWidth() * (std::isfinite (p) ? p : 0.0))));

    drawInsetBevel (g, bounds.toFloat(), 2.0f);

    const auto inner = [] (int v)
    { return v < 5 ? 0 : v; };
    // Lengths below 5 become 0. A height of 20 gives 16 and a font of 15; a height of 8 gives 0,
    // and jmax holds the font at 1.
    const auto textHeight = inner (getHeight() - 4);
    g.setColour (ColoursVK::text);
    g.setFont ((float) juce::jmax (1, textHeight - 1));
    g.drawText (getTextFromValue (getValue()), inner (2), inner (2), inner (getWidth() - 4), textHeight, juce::Justification::centred, true);
}
} // namespace vesk
