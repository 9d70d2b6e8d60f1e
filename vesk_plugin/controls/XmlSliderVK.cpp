/*
 * Connects a knob, fader or compact slider to a bound value, with up to two modulation rings on
 * top. configure() builds a new slider each time and applies its settings, so anything that points
 * at the old slider is removed first. Store changes reach the slider without notification, while
 * user changes go back through sliderValueChanged(). A drag on the main slider is wrapped in a
 * parameter gesture that has to be closed exactly once. Messages on the modulation channel choose
 * a source, which a click on a ring's label then assigns.
 */
#include "XmlSliderVK.h"

#include <vesk_core/diagnostics/PluginLogs.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/toolkit/CompactSlider.h>
#include <vesk_plugin/toolkit/Fader.h>
#include <vesk_plugin/toolkit/Knob.h>
#include <vesk_plugin/toolkit/ModulationSources.h>
#include <vesk_plugin/toolkit/PopupKnobValue.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/LookAndFeelDrawing.h>

#include <cmath>

namespace vesk
{
VESK_REGISTER_XML_COMPONENT (XmlSliderVK, "slider");

namespace
{
    constexpr int labelColourId = 0x1000281;

    /** A number from the binding's node; what is absent, not a number or not finite reads as 0. */
    double readNumber (const juce::var& v)
    {
        if (v.isVoid() || v.isUndefined())
            return 0.0;

        // Text is converted as well, so "0.5" reads as 0.5 and text without a leading number as 0.
        const auto d = (double) v;
        return std::isfinite (d) ? d : 0.0;
    }
} // namespace

XmlSliderVK::XmlSliderVK (ObjConfig& configToUse)
    : XmlComponentInterface (configToUse)
    , handler (*config.router)
{
    // A knob stands in until configure() reads the style, because the callbacks below use the
    // slider without a null check.
    makeSlider ("knob");

    // The callbacks capture this component rather than the slider, so one registration here keeps
    // working after configure() replaces the slider.
    definition.onBoundValueChange ("value", [this] (const juce::var& v)
                                   { applyStoreValue (v); });
    // What a stored colour should do to the slider is still open: it is watched, nothing more.
    definition.onBoundValueChange ("colour", [] (const juce::var&) {});
    definition.onBoundValueChange ("enable", [this] (const juce::var& v)
                                   { setControlEnabled ((bool) v); });

    definition.declareAttribute ("style", "knob", "Set the style, compact, fader or knob");
    definition.declareAttribute ("textboxright", false, {});
    definition.declareAttribute ("decimalplaces", 2, {});
    definition.declareAttribute ("acceptsnotevalues", false, "Accept D2, E3 etc as text input.");
    definition.declareAttribute ("graphic", 0, "Image reference number");
    definition.declareAttribute ("units", "", "Units, e.g.Hz");
    definition.declareAttribute ("midpoint", false, "Whether the slider has top as zero");
    definition.declareAttribute ("db", false, {});
    definition.declareAttribute ("percentage", false, "Display as percentages");
    definition.declareAttribute ("popup_textbox", false, "Whether the value should appear only when the knob is being moved.");
    definition.declareAttribute ("integer", false, "Only allow integer values");
    definition.declareAttribute ("grip", 0.0, "The amount of grip around the knob, if any.");

    handler.addHandler (modChanAddress, [this] (const Msg& m)
                        { handleModChannelMessage (m.value.toString()); });
}

XmlSliderVK::~XmlSliderVK()
{
    // The order matters: an open gesture is closed while its slot is still known, the rings go
    // before the slider they were built on, and the slider's pointer to the name label is cleared
    // before the label is deleted.
    endGesture();
    removeRings();
    labelBackground.reset();

    if (slider != nullptr)
    {
        slider->removeListener (this);
        slider->valueLabel = nullptr;
    }

    nameLabel.reset();
    slider.reset();
}

void XmlSliderVK::makeSlider (const juce::String& style)
{
    // The old slider's drag can never end now: its gesture is closed here, and its rings go with it.
    endGesture();
    removeRings();

    std::unique_ptr<SliderVK> made;

    // Any style other than "compact" and "fader", including an empty one, gives a knob.
    if (style == "compact")
        made = std::make_unique<CompactSlider>();
    else if (style == "fader")
        made = std::make_unique<Fader>();
    else
        made = std::make_unique<Knob>();

    if (slider != nullptr)
        slider->removeListener (this);

    // The assignment deletes the old slider, so its listener and rings must be gone by now. The
    // new one starts with default settings, which configure() has to fill in.
    slider = std::move (made);
    addAndMakeVisible (*slider);
    slider->addListener (this);
}

void XmlSliderVK::configure()
{
    const auto style = definition.getProperty ("style").toString();
    makeSlider (style);

    if (auto* knob = dynamic_cast<Knob*> (slider.get()))
    {
        auto knobStyle = knob->getStyle();

        // Only the sign of "grip" matters here: any amount above 0 turns the knurling on.
        if ((double) definition.getProperty ("grip") > 0.0)
            knobStyle.knurled = true;

        if (const auto colour = definition.getProperty ("colour"); colour.isString())
        {
            knobStyle.showValueArc = true;
            // A name that JUCE does not know gives red.
            knobStyle.bodyColour = juce::Colours::findColourForName (colour.toString(), juce::Colour (0xffff0000));
            knob->setColour (juce::Slider::rotarySliderFillColourId, knobStyle.bodyColour);
        }

        knob->setStyle (knobStyle);
    }

    slider->units = definition.getProperty ("units").toString();
    slider->midpoint = (bool) definition.getProperty ("midpoint");

    // The value is a pair of bits: 1 sets the last argument, 2 the one before it, 3 both. Zero,
    // negative or absent means no plate.
    if (const auto invert = (int) definition.getProperty ("invertlabel"); invert < 1)
        labelBackground.reset();
    else
        labelBackground = std::make_unique<LabelBackground> (juce::Colour (0xfff4a460).withMultipliedBrightness (0.2f), (invert & 2) != 0, (invert & 1) != 0);

    slider->showAsPercentage = (bool) definition.getProperty ("percentage");
    slider->showAsDecibels = (bool) definition.getProperty ("db");
    slider->acceptsNoteValues = (bool) definition.getProperty ("acceptsnotevalues");
    altSkew = readNumber (definition.getProperty ("altskew"));
    slider->decimalPlaces = (int) definition.getProperty ("decimalplaces");

    if ((bool) definition.getProperty ("popup_textbox"))
    {
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 50, textBoxHeight);
        auto popup = std::make_unique<PopupKnobValue>();
        // Hidden until the first drag shows a value.
        slider->addChildComponent (*popup);
        slider->popupValue = std::move (popup);
    }
    else if (style != "compact")
    {
        // resized() also uses this height, to keep the rings clear of that strip.
        textBoxHeight = 14;
        const auto position = (bool) definition.getProperty ("textboxright") ? juce::Slider::TextBoxLeft : juce::Slider::TextBoxAbove;
        slider->setTextBoxStyle (position, false, 50, 14);
        slider->popupValue.reset();
    }
    else
    {
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 50, textBoxHeight);
    }

    const auto integer = (bool) definition.getProperty ("integer");

    // The label is made once and outlives the sliders; each configure only attaches it to the new
    // one.
    if (nameLabel == nullptr)
    {
        const auto name = definition.getProperty ("name").toString();
        nameLabel = std::make_unique<LabelVK> (name, name);
    }

    nameLabel->setTooltip (slider->getTooltip());
    nameLabel->setFont (getSharedStandardFont ((bool) definition.getProperty ("compact") ? -1.0f : 0.0f));
    nameLabel->setColour (labelColourId, juce::Colour (0xffa0a0a0));

    if (nameLabel->getJustificationType() != juce::Justification::centred)
        nameLabel->setJustificationType (juce::Justification::centred);

    addAndMakeVisible (*nameLabel);
    slider->valueLabel = nameLabel.get();

    if (labelBackground != nullptr)
    {
        labelBackground->setBounds (nameLabel->getBounds());
        // Behind the name, so the plate never covers its text.
        addAndMakeVisible (*labelBackground, getIndexOfChildComponent (nameLabel.get()));
    }

    // A binding without a usable range still gives a working slider (0..1, no skew), and the
    // node itself is only read.
    const auto node = definition.getAttributeNode ("value");
    auto minimum = readNumber (node.getProperty ("min"));
    auto maximum = readNumber (node.getProperty ("max"));

    // Equal, reversed or absent limits all fail this test: an empty node reads as 0 and 0 and
    // becomes 0 to 1. Writing it as a negated "less than" rejects everything that is not a proper
    // range.
    if (!(minimum < maximum))
        minimum = 0.0, maximum = 1.0;

    // A step of 1 allows whole steps from the minimum only; 0 means continuous.
    slider->setRange (minimum, maximum, integer ? 1.0 : 0.0);

    auto defaultValue = readNumber (node.getProperty ("defaultvalue"));
    // Clamped because an absent default reads as 0, which can lie outside the range: for 20 to
    // 20000 the double click value becomes 20.
    slider->setDoubleClickReturnValue (true, juce::jlimit (minimum, maximum, defaultValue));

    const auto skew = readNumber (node.getProperty ("skew"));
    // A skew factor has to be positive, so 0, absent or negative falls back to 1, which is linear.
    slider->setSkewFactor (skew > 0.0 ? skew : 1.0, false);

    slider->showZeroAsOff = (bool) definition.getProperty ("show_zero_as_off");

    // Comes last because the rings are built on the slider made above; it also runs resized(),
    // which places the new children.
    setUpModulationRings();
}

void XmlSliderVK::applyStoreValue (const juce::var& v)
{
    // Text with other characters, such as "D2" or "5 Hz", is left to the slider's own parser;
    // "-3.5" goes on to the plain number conversion. Neither path notifies, so a value from the
    // store is not written back to it.
    if (v.isString() && !v.toString().containsOnly ("01234567890-. "))
    {
        slider->setValue (slider->getValueFromText (v.toString()), juce::dontSendNotification);
        return;
    }

    const auto d = (double) v;

    if (std::isfinite (d))
    {
        slider->setValue (d, juce::dontSendNotification);
        return;
    }

    PluginLogs::getInstance()->write ({}, " DEBUG: unusual value for slider " + (nameLabel != nullptr ? nameLabel->getText() : juce::String()));
}

void XmlSliderVK::sliderValueChanged (juce::Slider* s)
{
    // The value is rounded to float precision before it is stored.
    const auto value = (double) (float) s->getValue();

    if (s == slider.get())
    {
        definition.setBoundValue ("value", value);
        return;
    }

    // Not the main slider, so it may be a ring. A failed cast gives null, which is not in the
    // array, so the index is -1 and nothing is stored.
    const auto index = rings.indexOf (dynamic_cast<SliderModulationRing*> (s));

    if (index >= 0)
        definition.setBoundValue (modAmountKey (ringSourceNumbers[(size_t) index]), value);
}

void XmlSliderVK::sliderDragStarted (juce::Slider* s)
{
    // Rings open no gesture, and a second start while one is open is ignored, since each begin
    // needs exactly one matching end.
    if (s != slider.get() || config.processor == nullptr || openGestureSlot >= 0)
        return;

    // An unbound slider opens nothing, and its definition gains no node for asking.
    if (!definition.getAttributeNode ("value").isValid())
        return;

    const auto slot = definition.getParamId ("value");
    const auto& parameters = config.processor->getParameters();

    if (slot == -1 || !juce::isPositiveAndBelow (slot, parameters.size()))
        return;

    // The slot is recorded and marked open before the parameter's listeners hear of the gesture,
    // so the state already fits if they call back.
    openGestureSlot = slot;
    config.processor->getParameterGestures().setOpen (slot, true);
    parameters[slot]->beginChangeGesture();
}

void XmlSliderVK::sliderDragEnded (juce::Slider* s)
{
    if (s == slider.get())
        endGesture();
}

void XmlSliderVK::endGesture()
{
    if (openGestureSlot < 0 || config.processor == nullptr)
        return;

    // The slot is cleared before anything else is called, so a repeated or nested call returns
    // early. This lets drag end, makeSlider() and the destructor all call this method freely. The
    // slot's range was checked when the gesture began.
    const auto slot = std::exchange (openGestureSlot, -1);
    config.processor->getParameterGestures().setOpen (slot, false);
    config.processor->getParameters()[slot]->endChangeGesture();
}

void XmlSliderVK::buttonClicked (juce::Button* b)
{
    const auto index = ringLabels.indexOf (dynamic_cast<ModRingLabel*> (b));

    if (index < 0)
        return;

    // A label's position is not its source number, since a lone ring may belong to source 1; the
    // parallel array translates.
    const auto sourceNumber = ringSourceNumbers[(size_t) index];
    setModulationSource (index, selectedSource);
    // "CLEAR" is stored as an empty string, which setModulationSource() treats the same way when
    // it comes back from the store.
    definition.setBoundValue (modSourceKey (sourceNumber), selectedSource == "CLEAR" ? juce::String() : selectedSource);
    definition.pushModDestination (sourceNumber);
}

void XmlSliderVK::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto isKnob = dynamic_cast<Knob*> (slider.get()) != nullptr;

    // The bottom 15 pixels are kept for the name: 12 for the label and a gap of 3. At h = 75 the
    // slider is 60 high and the label starts at 63.
    auto sliderArea = juce::Rectangle<int> (0, 0, w, juce::jmax (0, h - 15));
    const auto labelArea = juce::Rectangle<int> (0, h - 12, w, juce::jmax (0, 12));

    // A knob gets no wider than it is high and sits centred over the label: 100 by 75 gives a 60
    // wide area at x = 20.
    if (isKnob)
        sliderArea = sliderArea.withWidth (juce::jmin (w, juce::jmax (0, h - 15))).withCentre ({labelArea.getCentreX(), sliderArea.getCentreY()}).withY (0);

    slider->setBounds (sliderArea);

    if (nameLabel != nullptr)
        nameLabel->setBounds (labelArea);

    if (labelBackground != nullptr)
        labelBackground->setBounds (labelArea);

    if (auto* knob = dynamic_cast<Knob*> (slider.get()))
    {
        const auto n = rings.size();

        for (int i = 0; i < n; ++i)
        {
            rings[i]->setBounds (sliderArea.withTrimmedBottom (textBoxHeight));
            const auto labelY = sliderArea.getY() + sliderArea.getHeight() / 2 - 10;

            // A single label spans the knob, while two share the component's width: at w = 100 the
            // second starts at 52 and is 46 wide. Both are 20 high around the knob area's middle.
            if (n == 1)
                ringLabels[i]->setBounds (sliderArea.getX() + 2, labelY, sliderArea.getWidth() - 2, 20);
            else if (i == 0)
                ringLabels[i]->setBounds (sliderArea.getX() + 2, labelY, w / 2 - 2, 20);
            else
                ringLabels[i]->setBounds (w / 2 + 2, labelY, w / 2 - 4, 20);
        }

        auto knobStyle = knob->getStyle();
        // The inset grows by 3 for each ring, so it is 0, 3 or 6. The style is read back first to
        // keep what configure() set.
        knobStyle.innerInset = 3.0f * (float) n;
        knob->setStyle (knobStyle);
    }
}

void XmlSliderVK::removeRings()
{
    for (auto* ring : rings)
        ring->removeListener (this);

    for (auto* label : ringLabels)
        label->removeListener (this);

    // The three arrays are parallel, with index i meaning the same ring in each, so they have to
    // be emptied together.
    ringLabels.clear();
    rings.clear();
    ringSourceNumbers.clear();
}

int XmlSliderVK::ringIndexOf (int sourceNumber) const
{
    for (size_t i = 0; i < ringSourceNumbers.size(); ++i)
        if (ringSourceNumbers[i] == sourceNumber)
            return (int) i;

    return -1;
}

void XmlSliderVK::addModulationRing (int ringNumber)
{
    // Adds one entry to each of the three arrays. Ring numbers start at 1 and source numbers at 0,
    // so ring 2 stores source 1. The amount runs from -1 to 1 and can therefore be negative.
    auto* label = ringLabels.add (new ModRingLabel (config.router));
    label->addListener (this);

    auto* ring = rings.add (new SliderModulationRing (slider.get()));
    ring->addListener (this);
    ring->ringMode = ringNumber;
    ring->setRange (-1.0, 1.0, 0.0);
    ringSourceNumbers.push_back (ringNumber - 1);

    addAndMakeVisible (*ring);
    addAndMakeVisible (*label);
}

void XmlSliderVK::watchRingAttributes (int n)
{
    // Once per attribute: configure runs on every attachment, and the watchers find the ring of
    // that source on whichever slider is current when they run.
    if (watchedRingAttributes.contains (modSourceKey (n)))
        return;

    watchedRingAttributes.add (modSourceKey (n));

    definition.onBoundValueChange (modAmountKey (n), [this, n] (const juce::var& v)
                                   {
                                       // When source n has no ring the index is -1, for which
                                       // OwnedArray returns null, so the change is ignored.
                                       if (auto* ring = rings[ringIndexOf (n)])
                                           ring->setValue ((double) v, juce::dontSendNotification); });
    definition.onBoundValueChange (modSourceKey (n), [this, n] (const juce::var& v)
                                   {
                                       if (const auto index = ringIndexOf (n); index >= 0)
                                           setModulationSource (index, v.toString()); });
}

void XmlSliderVK::setUpModulationRings()
{
    for (int n = 0; n < 2; ++n)
    {
        // Unbound sources get no ring. If only source 1 is bound, its ring has number 2 but index
        // 0, which is why ringIndexOf() is needed.
        if (!definition.isBound (modSourceKey (n)))
            continue;

        addModulationRing (n + 1);
        watchRingAttributes (n);
    }

    resized();
}

void XmlSliderVK::setModulationSource (int ringIndex, const juce::String& source)
{
    // Changes only what is shown; buttonClicked() does the storing. OwnedArray gives null for an
    // index out of range, which the check below catches.
    auto* ring = rings[ringIndex];
    auto* label = ringLabels[ringIndex];

    if (ring == nullptr || label == nullptr)
        return;

    // An empty stored source means no source, as "CLEAR" does.
    if (source != "CLEAR" && source.isNotEmpty())
    {
        ring->sourceName = source;
        ring->colour = getModulationSourceColour (source);
        label->colour = ring->colour;
        label->text = source;
    }
    else
    {
        ring->sourceName = {};
        label->text = {};
        label->colour = juce::Colour (0xffa0a0a0);
    }

    ring->repaint();
    label->repaint();
}

void XmlSliderVK::handleModChannelMessage (const juce::String& text)
{
    if (rings.isEmpty() || text.isEmpty())
        return;

    // The first character is the command and the rest its argument: "sABC" selects source "ABC".
    const auto command = text[0];
    const auto argument = text.substring (1);

    switch (command)
    {
        case 'c':
            // Hides the labels, which ends assigning by click, but leaves the selected source as
            // it was.
            for (auto* label : ringLabels)
                label->setVisible (false);
            break;
        case 's':
            selectedSource = argument;
            for (auto* label : ringLabels)
            {
                // The labels come in front of the rings to receive the click that assigns the
                // source; false leaves keyboard focus where it is.
                label->setVisible (true);
                label->toFront (false);
            }
            break;
        case 'h':
            // Rings highlighted earlier stay so until 'd' clears them all.
            for (auto* ring : rings)
                if (ring->sourceName == argument)
                    ring->highlighted = true, ring->repaint();
            break;
        case 'd':
            for (auto* ring : rings)
                ring->highlighted = false, ring->repaint();
            break;
        default:
            break;
    }
}

void XmlSliderVK::setControlEnabled (bool on)
{
    // The slider's alpha doubles as the enabled state, so repeating the same request does nothing.
    // Only the look changes here; the slider is not disabled as a component.
    if (slider->getAlpha() < 1.0f && on)
    {
        slider->setAlpha (1.0f);

        if (nameLabel != nullptr)
        {
            // The lock is lifted before the highlight is matched to whether the label is hovered.
            nameLabel->highlightLocked = false;
            nameLabel->setHighlighted (nameLabel->hovered);
        }
    }
    else if (slider->getAlpha() == 1.0f && !on)
    {
        slider->setAlpha (128.0f / 255.0f);

        if (nameLabel != nullptr)
        {
            // Locks the highlight while the control is off; the label's grey drops from 85 to
            // about 42.
            nameLabel->highlightLocked = true;
            nameLabel->setColour (labelColourId, juce::Colour (0xff555555).withMultipliedBrightness (0.5f));
            nameLabel->repaint();
        }
    }
}
} // namespace vesk
