/*
 * Joins a rotary slider, an editable value label, an optional caption and a handle that circles
 * the knob. Slider changes reach the label through sliderValueChanged() and typed text reaches the
 * slider through labelTextChanged(); both write without notification, so neither sets off the
 * other. The handle reports a separate amount, which amountChanged() stores in the look and feel
 * and passes to the amount listeners. resized() lays out the parts by style, and paint() moves the
 * handle to the slider's angle.
 */
#include "GrimforgeKnob.h"

#include "ListenerWalk.h"

#include <cmath>

namespace vantric
{
GrimforgeKnob::GrimforgeKnob (juce::Colour valueColour, bool variationEnabledToUse, int layoutStyleToUse, bool captionShownToUse, const juce::String& caption, juce::Colour variationColour)
    : layoutStyle (layoutStyleToUse)
    , variationEnabled (variationEnabledToUse)
    , captionShown (captionShownToUse)
{
    if (captionShown)
    {
        captionLabel.setText (caption, juce::dontSendNotification);
        addAndMakeVisible (captionLabel);
        captionLabel.setJustificationType (juce::Justification::centredTop);
    }

    slider = std::make_unique<GrimforgeSlider> (variationEnabled);
    lookAndFeel = std::make_unique<GrimforgeKnobLAF> (valueColour, variationColour);
    slider->setLookAndFeel (lookAndFeel.get());
    // The knob is a listener of two kinds; the casts choose the addListener() overload.
    slider->addListener (static_cast<juce::Slider::Listener*> (this));
    slider->addListener (static_cast<GrimforgeSlider::Listener*> (this));

    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 40, 20);
    slider->setRange (0.0, 1.0, 0.0);
    addAndMakeVisible (*slider);

    // Without variation the handle is not made a child, so the setVisible() in paint() does not
    // bring it on screen.
    if (variationEnabled)
        addAndMakeVisible (handle);

    handle.addListener (this);

    enabledState = true;
    valueLabel.setText ("0.00", juce::dontSendNotification);
    valueLabel.setJustificationType (juce::Justification::centredBottom);
    valueLabel.setBorderSize ({});
    valueLabel.setEditable (true, false, false);
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);
}

GrimforgeKnob::~GrimforgeKnob()
{
    slider->removeListener (static_cast<juce::Slider::Listener*> (this));
    slider->removeListener (static_cast<GrimforgeSlider::Listener*> (this));
    // The slider must let go of the look and feel before that object is destroyed.
    slider->setLookAndFeel (nullptr);
}

void GrimforgeKnob::setValue (float value)
{
    slider->setValue (value, juce::dontSendNotification);
    // The silent slider change does not reach sliderValueChanged(), so the text is written here;
    // 0.456 shows as 0.46.
    valueLabel.setText (juce::String (value, 2), juce::dontSendNotification);
}

void GrimforgeKnob::setEnabledState (bool shouldBeEnabled)
{
    enabledState = shouldBeEnabled;
    slider->setEnabled (shouldBeEnabled);
    handle.setEnabled (shouldBeEnabled);

    const auto colour = shouldBeEnabled ? lookAndFeel->enabledCaptionColour : lookAndFeel->disabledCaptionColour;
    valueLabel.setColour (juce::Label::textColourId, colour);
    captionLabel.setColour (juce::Label::textColourId, colour);
}

void GrimforgeKnob::addAmountListener (AmountListener* listener)
{
    addListenerOnce (amountListeners, listener);
}

void GrimforgeKnob::paint (juce::Graphics&)
{
    handle.setVisible (true);

    if (variationEnabled && slider->isEnabled())
        slider->setTooltip (variationTooltip);

    const auto w = (float) getWidth();
    const auto r = 0.5f * w * knobSizeFactor - 2.0f;
    const auto s = (int) (0.18f * w);
    // The left edge that centres the handle: a width of 100 gives a handle of 18 at 41. Style 1
    // places it lower, by 11 at a height of 100.
    const auto tx = 0.5f * w - 0.5f * (float) s;
    const auto ty = layoutStyle == 1 ? tx + 0.5f * 0.22f * (float) getHeight() : tx;

    const auto span = slider->getMaximum() - slider->getMinimum();
    const auto proportion = span != 0.0 ? (float) ((slider->getValue() - slider->getMinimum()) / span) : 0.0f;
    // Slider angles run clockwise from the top, cos and sin from the right, hence the quarter
    // turn: 0 becomes -pi/2, with cos 0 and sin -1, straight above the centre.
    const auto angle = slider->getRotaryParameters().startAngleRadians
                       + proportion * (slider->getRotaryParameters().endAngleRadians - slider->getRotaryParameters().startAngleRadians)
                       - juce::MathConstants<float>::halfPi;

    // Replaces the bounds resized() gave the handle. Converting a non-finite position to int is
    // undefined, so the handle then stays where it was.
    if (variationEnabled && std::isfinite (angle))
        handle.setBounds ((int) (std::cos (angle) * r + tx), (int) (std::sin (angle) * r + ty - 2.0f), s, s);
}

void GrimforgeKnob::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto captionH = (int) ((float) h * 0.22f);
    const auto valueH = (int) ((float) h * 0.15f);
    valueLabel.setFont (juce::Font ((float) valueH));
    captionLabel.setFont (juce::Font ((float) captionH));

    // 1 - 0.25 x 0.8 and 1 - 0.8 of the width, written as 0.8 and 0.2: in single precision
    // 1 - 0.8 falls just short of 0.2 and would lose a pixel.
    const auto m = (int) (0.8f * (float) w);
    const auto q = (int) (0.2f * (float) w);
    const auto placeHandle = [this, m] (float span)
    {
        handle.setBounds (0, 0, m, m);
        handle.setDragSpan (span);
    };

    if (captionShown)
    {
        if (layoutStyle == 0)
        {
            // At 100 x 130 the caption is 28 high, the slider starts at 8 and so overlaps it, and
            // the value label lies over the slider at 30, 63, sized 40 x 19.
            captionLabel.setBounds (0, 0, w, captionH);
            slider->setBounds (0, (int) (0.3f * (float) captionH), w, w);
            placeHandle ((float) w);
            const auto sliderBounds = slider->getBounds();
            valueLabel.setBounds ((int) (0.5f * (float) w - 0.4f * 0.5f * (float) w),
                                  (int) ((float) sliderBounds.getBottom() - 0.45f * (float) sliderBounds.getHeight()),
                                  (int) (0.4f * (float) w),
                                  valueH);
        }
        else if (layoutStyle == 1)
        {
            const auto n = (int) ((float) h * 0.22f);
            const auto d = h - n;
            // Replaces the font set above and caps it at 11: a captionH of 22 would give 24 and
            // becomes 11, while 8 stays 8.
            captionLabel.setFont (juce::Font ((float) juce::jmin ((int) ((float) captionH * 1.1f), 11)));
            captionLabel.setBounds (0, 0, w, n);
            // A square as tall as the height less one strip, centred across: at 100 x 100 it is 78
            // wide at 11, 11.
            slider->setBounds ((int) ((float) (w - d) * 0.5f), (int) ((float) n * 0.5f), d, d);
            placeHandle ((float) w);
            valueLabel.setBounds (0, h - n, w, n);
            valueLabel.setFont (juce::Font ((float) n * 1.1f));
        }

        return;
    }

    if (layoutStyle == 0 || layoutStyle == 4)
    {
        // Style 4 places slider and handle as style 0 does, and leaves the value label alone.
        if (variationEnabled)
        {
            // Gives up a fifth of the width: 100 leaves an 80-pixel slider with 10 on each side.
            const auto d = w - q;
            slider->setBounds ((int) ((float) (w - d) * 0.5f), 0, d, d);
            placeHandle ((float) d);

            if (layoutStyle == 0)
                valueLabel.setBounds ((int) (0.3f * (float) w), (int) (0.4f * (float) w), (int) (0.4f * (float) w), valueH);
        }
        else
        {
            slider->setBounds (0, 0, w, w);
            placeHandle ((float) w);

            if (layoutStyle == 0)
                valueLabel.setBounds ((int) (0.3f * (float) w), (int) (0.5f * (float) w), (int) (0.4f * (float) w), valueH);
        }
    }
    else if (layoutStyle == 1)
    {
        // The label's height comes off the slider's side: at 100 x 100 the slider is 85 square and
        // the label takes the 15 rows beneath.
        const auto s = w - valueH;
        slider->setBounds ((int) (0.5f * (float) valueH), 0, s, s);
        placeHandle ((float) s);
        valueLabel.setBounds (0, s, w, valueH);
    }
}

void GrimforgeKnob::sliderValueChanged (juce::Slider*)
{
    valueLabel.setText (juce::String ((float) slider->getValue(), 2), juce::dontSendNotification);
}

void GrimforgeKnob::amountChanged (ModulationAmountComp* source, float amount)
{
    if (source != &handle)
        return;

    // Stored first, so that the repaint and the listeners find the new amount.
    lookAndFeel->variationAmount = amount;
    repaint();
    callLastAddedFirst (amountListeners, [this, amount] (AmountListener& l)
                        { l.knobAmountChanged (this, amount); });
}

void GrimforgeKnob::labelTextChanged (juce::Label* label)
{
    // Text without a number reads as 0, and the slider confines the value to its range.
    if (label == &valueLabel)
        slider->setValue ((float) valueLabel.getText().getDoubleValue(), juce::dontSendNotification);
}

void GrimforgeKnob::altMouseDown (const juce::MouseEvent& e)
{
    // Hands a gesture made on the slider to the handle; the event goes on unchanged, its position
    // not converted.
    handle.mouseDown (e);
}

void GrimforgeKnob::altMouseDrag (const juce::MouseEvent& e)
{
    handle.mouseDrag (e);
}
} // namespace vantric
