/*
 * Presents a compressor's controls with a gain-reduction bar, and moves values between the owner,
 * the controls and two kinds of listener. Controls and their relative bounds sit in two maps under
 * the same text key; the per-index operations turn an index into a key, then act on the exact type
 * they find. Sliders and knobs report to the slider listener, toggles come back through
 * buttonClicked. Gain reduction arrives as a message, waits in a field, and becomes a bar height
 * at the next timer tick, which paint draws. Replacing a slider has to come before hiding it or
 * disabling its pop-up.
 */
#include "VantricCompressorComponent.h"

#include <cmath>
#include <typeinfo>

namespace vantric
{
namespace
{
    // Compares the dynamic type itself, so an object of a derived class does not match, as it
    // would with dynamic_cast. The null test has to come first, because typeid on a dereferenced
    // null pointer throws std::bad_typeid.
    bool isExactly (const juce::Component* c, const std::type_info& type)
    {
        return c != nullptr && typeid (*c) == type;
    }

    // The exact type test is what makes the static_cast valid. Null or another type gives null, so
    // callers can chain these helpers with else-if in any order.
    juce::Slider* asPlainSlider (juce::Component* c)
    {
        return isExactly (c, typeid (juce::Slider)) ? static_cast<juce::Slider*> (c) : nullptr;
    }

    GrimforgeKnob* asKnob (juce::Component* c)
    {
        return isExactly (c, typeid (GrimforgeKnob)) ? static_cast<GrimforgeKnob*> (c) : nullptr;
    }

    juce::ToggleButton* asToggle (juce::Component* c)
    {
        return isExactly (c, typeid (juce::ToggleButton)) ? static_cast<juce::ToggleButton*> (c) : nullptr;
    }

    // Joins a slider's key to its caption's key: "Threshold" becomes "Threshold Label". The
    // addLabel keys in the constructor must keep this form, or setControlLabelText and
    // replaceSliderWithKnob no longer find the caption.
    const juce::String labelSuffix (" Label");

    // setParameterValue's and setParameterState's own index orders (the owner keeps both).
    const char* const valueIndexKeys[] = {"Threshold", "Ratio", "Attack", "Release", "Knee", "Postgain", "Mix"};
    // The index orders differ, so an index only has meaning for its own method: 2 is Attack in
    // setParameterValue, Threshold here and Knee in controlNameTable.
    const char* const stateIndexKeys[] = {"Autogain", "Limiter", "Threshold", "Ratio", "Attack", "Release", "Knee", "Postgain", "Mix", "On/Off"};
} // namespace

// The positions are part of the interface: reordering or inserting names changes which control
// each per-index operation reaches. Index 3 finds nothing because lookups compare whole keys, so
// "Gain" does not match "Postgain".
const std::array<juce::String, 11> VantricCompressorComponent::controlNameTable{
    "Attack", "Release", "Knee", "Gain", "Mix", "Threshold", "Ratio", "Postgain", "Autogain", "Limiter", "On/Off"};

VantricCompressorComponent::VantricCompressorComponent (const vesk::ObjConfig& configToUse, juce::Slider::Listener* sliderListenerToUse, juce::Colour controlColourToUse)
    : VantricAudioEffectUI (configToUse)
    , controlColour (controlColourToUse)
    , sliderListener (sliderListenerToUse)
{
    // Without a router no handler is made and gainReduction keeps its initial 0.
    if (config.router != nullptr)
    {
        messageHandler = std::make_unique<vesk::AutoMessageHandler<vesk::MessageRouterProxy>> (*config.router);
        // The handler captures this and only stores the number. Painting waits for the timer, so a
        // burst of messages causes no extra repaints.
        messageHandler->addHandler ("compressorGainAmount", [this] (const vesk::Msg& message)
                                    { gainReduction = (float) (double) message.value; });
    }

    // One tick every 50 ms, so the meter moves at most about 20 times a second.
    startTimer (50);

    const auto kw = knobWidth, kh = knobHeight;
    addPlainSlider ("Threshold", "threshold", -60.0, 0.0, 0.01, 0.0, " dB", {0.35f, 0.125f, plainSliderWidth, plainSliderHeight});
    addPlainSlider ("Ratio", "ratio", 1.0, 100.0, 1.0, 2.0, " : 1", {0.46f, 0.125f, plainSliderWidth, plainSliderHeight});
    addKnob ("Attack", "ATTACK", {"attack", 0.1, 1000.0, 0.1, 0.1, " msec"}, {0.0f, 0.505f, kw, kh});
    addKnob ("Release", "RELEASE", {"release", 1.0, 3000.0, 1.0, 1.0, " msec"}, {0.15f, 0.505f, kw, kh});
    addKnob ("Knee", "KNEE", {"knee", 0.0, 18.0, 1.0, 0.0, "dB"}, {0.075f, 0.0f, kw, kh});
    addKnob ("Postgain", "GAIN", {"postgain", -12.0, 12.0, 0.1, 0.0, "dB"}, {0.65f, 0.25f, kw, kh});
    addKnob ("Mix", "DRY/WET", {"mix", 0.0, 100.0, 1.0, 100.0, "%"}, {0.84307f, 0.25f, kw, kh});
    addToggle ("Autogain", "AutoMakeup Gain", "AUTOGAIN", "compressor_auto_gain_ON", {0.65f, 0.75f, 0.1609f, 0.13f});
    addToggle ("Limiter", "Limiter ON", "LIMITER", "compressor_limiter_ON", {0.8455f, 0.75f, 0.1609f, 0.13f});
    addToggle ("On/Off", "On/Off", "On/Off", "compressor_On/Off", {0.8455f, 0.75f, 0.1609f, 0.13f});
    addLabel ("Threshold Label", "THRESHOLD", "THRSHLD", 10.0f, {0.3f, 0.065f, 0.15f, labelHeight});
    addLabel ("Ratio Label", "RATIO", "RATIO", 10.0f, {0.415f, 0.065f, 0.15f, labelHeight});
    addLabel ("Hard Label", "HARD", "HARD", 8.0f, {0.015f, 0.25f, 0.1f, labelHeight});
    addLabel ("Soft Label", "SOFT", "SOFT", 8.0f, {0.178f, 0.25f, 0.1f, labelHeight});

    // Set silently, so buttonClicked does not run while the panel is still being built.
    static_cast<juce::ToggleButton*> (controls["Autogain"].get())->setToggleState (false, juce::dontSendNotification);
    static_cast<juce::ToggleButton*> (controls["On/Off"].get())->setToggleState (true, juce::dontSendNotification);

    // Follows the map's key order, not the order of creation. This also decides what lies in
    // front: Limiter and On/Off have the same rectangle, and On/Off is added later.
    for (auto& [key, control] : controls)
        addAndMakeVisible (*control);

    // Has to follow the creation of the controls, since it binds what it finds in the map. Called
    // from a constructor, it runs this class's version even when a derived panel is being built.
    configure();
}

// The message handler goes first, because its callback writes to this object. The controls go
// while sliderLookAndFeels still exists, since the plain sliders point into it.
VantricCompressorComponent::~VantricCompressorComponent()
{
    messageHandler.reset();
    controls.clear();
    relativeBounds.clear();
    controlNames.clear();
    stopTimer();
}

// Takes ownership; a control already stored under the key is destroyed by the assignment. The
// control is not yet a child of the panel: the constructor adds them all in one loop.
void VantricCompressorComponent::store (const juce::String& key, std::unique_ptr<juce::Component> control, RelativeBounds bounds)
{
    relativeBounds[key] = bounds;
    controls[key] = std::move (control);
}

// Stores the bounds here and not in makeKnob, so that replaceSliderWithKnob can call makeKnob and
// keep the place the slider had.
void VantricCompressorComponent::addKnob (const juce::String& key, const juce::String& caption, const KnobSettings& settings, RelativeBounds bounds)
{
    relativeBounds[key] = bounds;
    makeKnob (key, caption, settings);
}

// Builds and stores the knob but does not show it; the caller adds it to the panel. The returned
// reference lasts until the entry under this key is replaced or erased.
GrimforgeKnob& VantricCompressorComponent::makeKnob (const juce::String& key, const juce::String& caption, const KnobSettings& settings)
{
    auto knob = std::make_unique<GrimforgeKnob> (controlColour, false, 0, true, caption, juce::Colour (0xffffffff));
    auto& slider = knob->getSlider();
    slider.setComponentID (settings.componentId);
    // The range must be set before the value, because a slider limits its value to the range it
    // has at that moment.
    slider.setRange (settings.minimum, settings.maximum, settings.step);
    // Delivery is asynchronous, so a listener added further down can still hear of this initial
    // change.
    slider.setValue (settings.initial, juce::sendNotificationAsync);
    slider.setPopupDisplayEnabled (true, false, this);
    slider.setTextValueSuffix (settings.suffix);

    if (sliderListener != nullptr)
        slider.addListener (sliderListener);

    // Taken before the move, which leaves the local pointer null.
    auto& result = *knob;
    controls[key] = std::move (knob);
    return result;
}

void VantricCompressorComponent::addPlainSlider (const juce::String& key, const juce::String& componentId, double minimum, double maximum, double step, double initial, const juce::String& suffix, RelativeBounds bounds)
{
    auto slider = std::make_unique<juce::Slider> (key);
    slider->setComponentID (componentId);
    slider->setColour (juce::Slider::thumbColourId, controlColour);
    // Each slider gets its own look-and-feel, held by pointer so that its address stays valid when
    // the vector grows. It stays there until the panel is destroyed, even if the slider is
    // replaced earlier.
    sliderLookAndFeels.push_back (std::make_unique<juce::LookAndFeel_V3>());
    slider->setLookAndFeel (sliderLookAndFeels.back().get());
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setPopupDisplayEnabled (true, false, this);
    slider->setRange (minimum, maximum, step);
    slider->setValue (initial, juce::sendNotificationAsync);
    slider->setTextValueSuffix (suffix);

    if (sliderListener != nullptr)
        slider->addListener (sliderListener);

    store (key, std::move (slider), bounds);
}

// The panel listens to the toggle itself, so a click reaches buttonClicked, which reports the
// component ID given here, not the key or the button text.
void VantricCompressorComponent::addToggle (const juce::String& key, const juce::String& name, const juce::String& text, const juce::String& componentId, RelativeBounds bounds)
{
    auto toggle = std::make_unique<juce::ToggleButton> (name);
    toggle->setColour (juce::ToggleButton::tickColourId, controlColour);
    toggle->setButtonText (text);
    toggle->setComponentID (componentId);
    toggle->addListener (this);
    store (key, std::move (toggle), bounds);
}

void VantricCompressorComponent::addLabel (const juce::String& key, const juce::String& name, const juce::String& text, float fontHeight, RelativeBounds bounds)
{
    auto label = std::make_unique<juce::Label> (name, juce::String());
    label->setText (text, juce::dontSendNotification);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (fontHeight, juce::Font::plain));
    store (key, std::move (label), bounds);
}

juce::Component* VantricCompressorComponent::getControl (const juce::String& key) const
{
    const auto it = controls.find (key);
    return it != controls.end() ? it->second.get() : nullptr;
}

juce::StringArray VantricCompressorComponent::getControlKeys() const
{
    juce::StringArray keys;

    for (const auto& entry : controls)
        keys.add (entry.first);

    return keys;
}

VantricCompressorComponent::RelativeBounds VantricCompressorComponent::getRelativeBounds (const juce::String& key) const
{
    const auto it = relativeBounds.find (key);
    return it != relativeBounds.end() ? it->second : RelativeBounds{};
}

// Checks the index before it is used, so every caller may pass any number and only has to handle
// null.
juce::Component* VantricCompressorComponent::findControl (int index) const
{
    return juce::isPositiveAndBelow (index, (int) controlNameTable.size()) ? getControl (controlNameTable[(size_t) index]) : nullptr;
}

// Looks the control up by key on each call, so the same index still works after a slider has
// become a knob. Only the plain slider's listeners hear of the change.
void VantricCompressorComponent::setParameterValue (int index, float value)
{
    if (!juce::isPositiveAndBelow (index, (int) std::size (valueIndexKeys)))
        return;

    auto* control = getControl (valueIndexKeys[index]);

    if (auto* knob = asKnob (control))
        knob->setValue (value);
    else if (auto* slider = asPlainSlider (control))
        slider->setValue (value, juce::sendNotificationAsync);
}

void VantricCompressorComponent::setParameterState (int index, juce::var value)
{
    if (!juce::isPositiveAndBelow (index, (int) std::size (stateIndexKeys)))
        return;

    auto* control = getControl (stateIndexKeys[index]);

    if (auto* slider = asPlainSlider (control))
        slider->setValue ((double) value, juce::sendNotificationAsync);
    else if (auto* knob = asKnob (control))
        knob->setValue ((float) value);
    else if (auto* toggle = asToggle (control))
        toggle->setToggleState ((bool) value, juce::dontSendNotification);
}

// Virtual, and read by timerCallback, so a derived panel can supply the meter's value from another
// source.
float VantricCompressorComponent::getGainReduction()
{
    return gainReduction;
}

// Matches by substring: the key "Attack" is bound to a name such as "masterAttack". Toggles and
// captions may match but are not bound. Calling it again registers one more store callback for
// every match.
void VantricCompressorComponent::configure()
{
    for (auto& [key, control] : controls)
    {
        for (const auto& name : controlNames)
        {
            if (!name.containsIgnoreCase (key))
                continue;

            if (auto* slider = asPlainSlider (control.get()))
                bindSliderToAttribute (*slider, name);
            else if (auto* knob = asKnob (control.get()))
                bindSliderToAttribute (knob->getSlider(), name);
        }
    }
}

// The bar hangs from the top edge of the frame and grows downwards with the height computed in
// timerCallback.
void VantricCompressorComponent::paint (juce::Graphics& g)
{
    if (meterShown == 0.0f)
        return;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x = w * 0.56f, y = h * 0.16f, meterWidth = w * 0.0475f;

    g.setColour (juce::Colour (0xff555555));
    g.drawRect (x, y, meterWidth, h * 0.775f - 1.0f, 1.0f);
    g.setColour (juce::Colour (0xffcd5c5c));
    g.fillRect (x, y, meterWidth, meterHeight);
}

// Products are cut to whole pixels: a knob of relative width 0.16089386 in a panel 500 wide gets
// 80. A key without stored bounds gets an empty rectangle.
void VantricCompressorComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    for (auto& [key, control] : controls)
    {
        const auto b = getRelativeBounds (key);
        control->setBounds ((int) (w * b.x), (int) (h * b.y), (int) (w * b.w), (int) (h * b.h));
    }
}

// A toggle button has already switched when this runs, so the state read here is the new one.
void VantricCompressorComponent::buttonClicked (juce::Button* button)
{
    notifyParameterChanged (button->getComponentID(), button->getToggleState() ? 1.0f : 0.0f);
}

void VantricCompressorComponent::timerCallback()
{
    const auto g = getGainReduction();
    // The sign is dropped, so -6 and 6 look alike: in a panel 230 high both give 6 * 200 / 60 = 20
    // pixels. A NaN or infinite value gives no bar instead of reaching the drawing code.
    meterHeight = std::isfinite (g) ? std::abs (g) * ((float) getHeight() - 30.0f) / meterRangeDb : 0.0f;
    repaint();
}

// The panel keeps no ownership, so the object must outlive the toggles or be taken back by passing
// null.
void VantricCompressorComponent::setLookAndFeelForToggles (juce::LookAndFeel* lookAndFeel)
{
    for (auto& entry : controls)
        if (auto* toggle = asToggle (entry.second.get()))
            toggle->setLookAndFeel (lookAndFeel);
}

// Uses controlNameTable's order, unlike setParameterValue. Toggles and index 3 are left alone.
void VantricCompressorComponent::setControlValue (int index, float value)
{
    auto* control = findControl (index);

    if (auto* knob = asKnob (control))
        knob->setValue (value);
    else if (auto* slider = asPlainSlider (control))
        slider->setValue (value, juce::sendNotificationAsync);
}

// Has to come after replaceSliderWithKnob, since makeKnob switches the pop-up on again.
void VantricCompressorComponent::disablePopupDisplay (int index)
{
    auto* control = findControl (index);

    if (auto* knob = asKnob (control))
        knob->getSlider().setPopupDisplayEnabled (false, false, this);
    else if (auto* slider = asPlainSlider (control))
        slider->setPopupDisplayEnabled (false, false, this);
}

void VantricCompressorComponent::setControlLabelText (int index, const juce::String& text)
{
    auto* control = findControl (index);

    if (auto* knob = asKnob (control))
        knob->getCaptionLabel().setText (text, juce::dontSendNotification);
    else if (asPlainSlider (control) != nullptr)
    {
        // A plain slider has no caption of its own, so the text goes to the separate label. If the
        // slider is replaced later, the knob takes this text over as its caption.
        if (auto* label = dynamic_cast<juce::Label*> (getControl (controlNameTable[(size_t) index] + labelSuffix)))
            label->setText (text, juce::dontSendNotification);
    }
    else if (auto* toggle = asToggle (control))
        toggle->setButtonText (text);
}

// Works only for Threshold and Ratio (indices 5 and 6), the plain sliders. A second call does
// nothing, as the control is a knob by then.
void VantricCompressorComponent::replaceSliderWithKnob (int index)
{
    if (!juce::isPositiveAndBelow (index, (int) controlNameTable.size()))
        return;

    const auto name = controlNameTable[(size_t) index];
    auto* slider = asPlainSlider (getControl (name));

    if (name.contains ("Label") || slider == nullptr)
        return;

    // Copied out before the slider is destroyed below. The new step rounds the value: a threshold
    // of -12.34 becomes -12.3.
    const KnobSettings settings{slider->getComponentID(),
                                (double) (float) slider->getMinimum(),
                                (double) (float) slider->getMaximum(),
                                0.1,
                                (double) (float) slider->getValue(),
                                slider->getTextValueSuffix()};

    const auto labelKey = name + labelSuffix;
    auto* label = dynamic_cast<juce::Label*> (getControl (labelKey));
    const auto caption = label != nullptr ? label->getText() : settings.componentId.toUpperCase();

    // Erasing destroys the components, which also takes them off the panel; slider and label must
    // not be used after this.
    controls.erase (labelKey);
    controls.erase (name);

    auto& knob = makeKnob (name, caption, settings);
    addAndMakeVisible (knob);
    // Gives the knob the slider's stored bounds, which survive the replacement.
    resized();
}

void VantricCompressorComponent::setControlVisible (int index, bool visible)
{
    auto* control = findControl (index);

    if (control == nullptr)
        return;

    control->setVisible (visible);
    control->setEnabled (visible);

    // Only index 2 matches. The two captions mark the ends of the knee's range and have no index
    // of their own.
    if (controlNameTable[(size_t) index].contains ("Knee"))
        for (const auto* key : {"Soft Label", "Hard Label"})
            if (auto* label = getControl (key))
                label->setVisible (visible);
}

// An index without a control is refused, so no bounds are stored for it.
void VantricCompressorComponent::setControlRelativeBounds (int index, float x, float y, float w, float h)
{
    if (findControl (index) == nullptr)
        return;

    relativeBounds[controlNameTable[(size_t) index]] = {x, y, w, h};
    resized();
}
} // namespace vantric
