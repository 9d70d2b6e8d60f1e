/*
 * Ties a rotary knob, an editable readout and one stored attribute together. Knob movement reaches
 * sliderValueChanged, which writes the store and then the readout; a typed number becomes a knob
 * value and takes the same path. Changes from the store set the knob without notification, so they
 * are not written back, and the readout is then refreshed explicitly. The constructor loads the
 * range and the stored value before it subscribes to store changes. Drag start and drag end belong
 * together, as they open and close one gesture.
 */
#include "TessivRotaryEncoder.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/UsageEvents.h>

namespace
{
// The product of a value snapped to 0.01 and 100 can land just below the whole number in single
// precision (0.53f x 100 = 52.999996): this much is forgiven before the floor.
constexpr double floorTolerance = 1.0e-4;

juce::String wholeNumberText (double x)
{
    // Floors rather than rounds: 52.999996 plus the tolerance gives 53, while 52.9 gives 52 and
    // -2.5 gives -3.
    const auto whole = std::floor (x + floorTolerance);

    // Keeps the cast within the 64-bit range; NaN fails the comparison too and is left to the
    // floating-point conversion below.
    if (std::abs (whole) < 1.0e15)
        return juce::String ((juce::int64) whole);

    return juce::String (whole, 0);
}

// Fixed decimals with the magnitude rounded half up and the sign in front.
juce::String fixedDecimalsText (double x, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    // With one decimal, 1.25 scales to 12.5 and becomes 13 units, which split into "1" and "3".
    const auto scaled = std::floor (std::abs (x) * scale + 0.5);

    if (!std::isfinite (scaled) || scaled >= 1.0e15)
        return juce::String (x, decimals);

    const auto units = (juce::int64) scaled;
    const auto whole = units / (juce::int64) scale;
    const auto fraction = units % (juce::int64) scale;
    // The sign is decided after rounding, so -0.04 with one decimal shows "0.0" and not "-0.0".
    const auto sign = (x < 0.0 && units != 0) ? "-" : "";
    // The padding keeps leading zeros of the fraction: 205 units at two decimals give 2 and 5,
    // shown as "2.05".
    return sign + juce::String (whole) + "." + juce::String (fraction).paddedLeft ('0', decimals);
}
} // namespace

TessivRotaryEncoder::TessivRotaryEncoder (const vesk::ObjConfig& config, const juce::String& attributeNameToUse, float multiplier, const juce::String& suffixToUse, int decimals, float intervalToUse, int voice)
    : vesk::XmlComponentInterface (config)
    , attributeName (attributeNameToUse)
    , lookAndFeel (std::make_unique<TessivKnobLAF> (attributeNameToUse))
    , displayMultiplier (multiplier)
    , suffix (suffixToUse)
    , decimalPlaces (decimals)
    , interval (intervalToUse)
    , voiceIndex (voice)
    , analytics (UsageAnalytics::getInstance())
{
    slider.setLookAndFeel (lookAndFeel.get());
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setMouseDragSensitivity (160);
    keepValueForTextWithoutNumber (slider);
    addAndMakeVisible (slider);

    // A single click opens the editor, and losing focus keeps the typed text instead of discarding
    // it.
    valueLabel.setEditable (true, false, false);
    valueLabel.setFont (juce::Font (20.0f, juce::Font::plain));
    valueLabel.setJustificationType (juce::Justification::centred);
    valueLabel.setColour (juce::Label::textColourId, juce::Colour (0x99ffffff));
    valueLabel.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0x99ffffff));
    valueLabel.setColour (juce::TextEditor::textColourId, juce::Colour (0x99ffffff));
    valueLabel.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x66ffffff));
    valueLabel.addListener (this);
    addAndMakeVisible (valueLabel);

    configure();

    // The callback holds a weak pointer, so a call that arrives after the encoder is deleted does
    // nothing.
    juce::Component::SafePointer<TessivRotaryEncoder> self (this);
    definition.onBoundValueChange (attributeName, [self] (const juce::var& value)
                                   { if (self != nullptr) self->boundValueChanged (value); });
}

TessivRotaryEncoder::~TessivRotaryEncoder()
{
    slider.setLookAndFeel (nullptr);
}

void TessivRotaryEncoder::configure()
{
    const auto node = definition.getAttributeNode (attributeName);
    const auto minimum = (double) node.getProperty ("min");
    const auto maximum = (double) node.getProperty ("max");
    const auto skew = (double) node.getProperty ("skew");

    // An attribute without an ordered range keeps the slider's own rather than an empty one.
    if (std::isfinite (minimum) && std::isfinite (maximum) && minimum < maximum)
        slider.setRange (minimum, maximum, (double) interval);

    slider.setDoubleClickReturnValue (true, (double) node.getProperty ("defaultvalue"));

    // The slider needs a positive skew; for other values its current one stays. A factor of 1 is
    // linear, and below 1 the low end gets more of the travel.
    if (std::isfinite (skew) && skew > 0.0)
        slider.setSkewFactor (skew, false);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffffff2c));
    // A listener is held once however often it is added, so running configure() again does not
    // double the callbacks.
    slider.addListener (this);

    const auto parse = [this] (const juce::String& t)
    { return slider.getValueFromText (t); };
    // Set without notification, so loading the stored value does not write it back. The range has
    // to be in place first, because setValue limits the number to it.
    if (const auto stored = readStoreNumber (definition.getBoundTree (attributeName).getProperty ("value"), parse))
        slider.setValue ((float) *stored, juce::dontSendNotification);

    updateValueLabel();
}

juce::String TessivRotaryEncoder::getValueText (float value) const
{
    const auto x = (double) (value * displayMultiplier);
    // With a multiplier of 100, no decimals and the suffix "%", a value of 0.53 reads "53%".
    const auto number = decimalPlaces <= 0 ? wholeNumberText (x) : fixedDecimalsText (x, decimalPlaces);
    return number + suffix;
}

void TessivRotaryEncoder::updateValueLabel()
{
    valueLabel.setText (getValueText ((float) slider.getValue()), juce::dontSendNotification);
}

void TessivRotaryEncoder::boundValueChanged (const juce::var& storeValue)
{
    const auto parse = [this] (const juce::String& t)
    { return slider.getValueFromText (t); };

    // A store value that yields no number leaves the knob where it is.
    if (const auto number = readStoreNumber (storeValue, parse))
        slider.setValue (*number, juce::dontSendNotification);

    updateValueLabel();
}

void TessivRotaryEncoder::sliderValueChanged (juce::Slider* changed)
{
    if (changed != &slider)
        return;

    // The value passes through single precision, so the store receives a double that a float can
    // hold exactly, in line with the float cast in configure().
    definition.setBoundValue (attributeName, (double) (float) slider.getValue());
    updateValueLabel();
}

void TessivRotaryEncoder::sliderDragStarted (juce::Slider* changed)
{
    if (changed == &slider)
        dragGesture.begin (config.processor, definition, {attributeName});
}

void TessivRotaryEncoder::sliderDragEnded (juce::Slider* changed)
{
    if (changed != &slider)
        return;

    dragGesture.end();

    // Usage is reported once per finished drag, not for each value change, and typed numbers do
    // not pass through here.
    const auto category = voiceIndex == -1 ? kEventCategoryMainControls : voiceEventCategory (voiceIndex);
    analytics->sendLabelledEvent (kEventSliderValueChanged, category, attributeName);
}

void TessivRotaryEncoder::labelTextChanged (juce::Label* label)
{
    if (label != &valueLabel)
        return;

    // Text without a leading number keeps the knob where it is and shows its value again.
    const auto typed = parseLeadingNumber (valueLabel.getText());

    // A multiplier of zero cannot be divided out, so typed text has no matching knob value and is
    // replaced as well.
    if (!typed || displayMultiplier == 0.0f)
    {
        updateValueLabel();
        return;
    }

    // Undoes the display scaling: "53" with a multiplier of 100 becomes 0.53. The slider then
    // applies its range and step, and a changed value reaches the store later through
    // sliderValueChanged.
    slider.setValue ((double) ((float) *typed / displayMultiplier), juce::sendNotificationAsync);
}

void TessivRotaryEncoder::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto s = juce::jmin (getWidth(), getHeight());
    slider.setBounds (0, 0, s, s);

    // At 115 by 115 the readout is 46 by 28 and sits at (34, 43), over the middle of the knob; the
    // casts drop the fractions.
    const auto lw = (int) (0.4f * w);
    const auto lh = (int) (0.25f * h);
    const auto x = (int) (0.5f * w - 0.5f * (float) lw);
    const auto y = (int) ((float) slider.getY() + 0.5f * (float) slider.getHeight() - 0.5f * (float) lh);
    valueLabel.setBounds (x, y, lw, lh);
}
