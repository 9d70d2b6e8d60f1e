/*
 * Ties sliders to values of the definition's store and passes parameter changes on to listeners.
 * Both binding methods feed store changes through takeBoundValue, which moves the slider silently
 * so that a change is not echoed back. bindSliderToAttribute also configures the slider from the
 * attribute's node, while followBoundValueWithLog leaves range and value to the caller and logs
 * what it cannot use. Callbacks and controls are torn down in a fixed order, callbacks first.
 */
#include "VantricAudioEffectUI.h"

#include "ListenerWalk.h"

#include <vesk_core/diagnostics/PluginLogs.h>

#include <cmath>

namespace vantric
{
namespace
{
    // A store text made only of these is read as a number; any other goes through the slider's
    // own text conversion ("-6 dB" and the like).
    bool isPlainNumberText (const juce::var& value)
    {
        return value.isString() && value.toString().containsOnly ("01234567890-. ");
    }

    /** Moves the slider to a bound store value without telling its listeners; false when the
        value is neither a text nor a finite number. */
    bool takeBoundValue (juce::Slider& slider, const juce::var& value)
    {
        // "-6 dB" contains letters, so the slider parses it with its own suffix and text rules;
        // "0.5" falls through to the numeric conversion below.
        if (value.isString() && !isPlainNumberText (value))
        {
            slider.setValue (slider.getValueFromText (value.toString()), juce::dontSendNotification);
            return true;
        }

        const auto number = (double) value;

        // NaN and infinity are refused and the slider keeps its position; followBoundValueWithLog
        // turns this false into a log entry.
        if (!std::isfinite (number))
            return false;

        slider.setValue (number, juce::dontSendNotification);
        return true;
    }
} // namespace

// Empty default, so a listener with no interest in bands need not override it.
void VantricAudioEffectUI::Listener::bandParameterChanged (int, juce::String, float)
{
}

VantricAudioEffectUI::VantricAudioEffectUI (const vesk::ObjConfig& configToUse)
    : vesk::XmlComponentInterface (configToUse)
{
}

VantricAudioEffectUI::~VantricAudioEffectUI()
{
    // The store callbacks refer to the controls: they go with the definition's watchers first.
    definition.getWatchers().clear();
    secondLabels.clear();
    labels.clear();
    comboBoxes.clear();
    buttons.clear();
    knobs.clear();
}

void VantricAudioEffectUI::setParameterValue (int, float)
{
}

void VantricAudioEffectUI::setParameterState (int, juce::var)
{
}

void VantricAudioEffectUI::addListener (Listener* listener)
{
    addListenerOnce (listeners, listener);
}

void VantricAudioEffectUI::notifyParameterChanged (juce::String name, float value)
{
    callLastAddedFirst (listeners, [&name, value] (Listener& l)
                        { l.parameterChanged (name, value); });
}

void VantricAudioEffectUI::notifyBandParameterChanged (int band, juce::String name, float value)
{
    callLastAddedFirst (listeners, [band, &name, value] (Listener& l)
                        { l.bandParameterChanged (band, name, value); });
}

void VantricAudioEffectUI::bindSliderToAttribute (juce::Slider& slider, const juce::String& attributeName)
{
    // A safe pointer: an owner may replace the slider while the callback stays registered.
    definition.onBoundValueChange (attributeName, [target = juce::Component::SafePointer<juce::Slider> (&slider)] (const juce::var& value)
                                   {
                                       if (target != nullptr)
                                           takeBoundValue (*target, value); });

    applyAttributeSettings (slider, attributeName);
}

void VantricAudioEffectUI::applyAttributeSettings (juce::Slider& slider, const juce::String& attributeName)
{
    // Read from the definition, not from the attribute's node, so it applies alike to each slider
    // configured here.
    const auto integer = (bool) definition.getProperty ("integer");
    const auto node = definition.getAttributeNode (attributeName);
    // A property that is absent converts to 0, so a node with neither min nor max yields the empty
    // range 0..0, which the knob's drawing code allows for.
    const auto minimum = (double) node.getProperty ("min");
    const auto maximum = (double) node.getProperty ("max");
    const auto defaultValue = (double) node.getProperty ("defaultvalue");
    const auto skew = (double) node.getProperty ("skew");

    // An interval of 1 snaps to whole steps counted from the minimum; 0 leaves the slider
    // continuous.
    slider.setRange (minimum, maximum, integer ? 1.0 : 0.0);
    slider.setDoubleClickReturnValue (true, defaultValue);
    slider.setSkewFactor (skew, false);
    // Set after the range, which would otherwise clamp the value to the old limits. Unlike updates
    // from the store, this one notifies listeners, later from the message loop and only if the
    // value differs from the slider's current one.
    slider.setValue ((double) definition.getBoundTree (attributeName).getProperty ("value"), juce::sendNotificationAsync);
}

GrimforgeKnob& VantricAudioEffectUI::addKnob (const juce::String& componentId, const juce::String& caption, double minimum, double maximum, double step, double initial, const juce::String& suffix)
{
    auto& knob = *knobs.add (new GrimforgeKnob (juce::Colour (0xffffff00), false, 0, caption.isNotEmpty(), caption, juce::Colour (0xffffffff)));
    auto& slider = knob.getSlider();
    slider.setComponentID (componentId);
    slider.setRange (minimum, maximum, step);
    slider.setValue (initial, juce::dontSendNotification);
    slider.setTextValueSuffix (suffix);
    // Reads the value back so the label shows what the slider accepted: with a range of 0..10 and
    // a step of 0.5, an initial 3.3 appears as 3.50.
    knob.setValue ((float) slider.getValue());
    addAndMakeVisible (knob);
    return knob;
}

void VantricAudioEffectUI::followBoundValueWithLog (juce::Slider& slider, const juce::String& attributeName)
{
    definition.onBoundValueChange (attributeName, [target = juce::Component::SafePointer<juce::Slider> (&slider)] (const juce::var& value)
                                   {
                                       // A slider that no longer exists is passed over silently;
                                       // only a refused value gets as far as the log.
                                       if (target == nullptr || takeBoundValue (*target, value))
                                           return;

                                       if (auto* log = vesk::PluginLogs::getInstance())
                                           log->write ("vantric::VantricAudioEffectUI::followBoundValueWithLog", juce::String (" DEBUG: ") + "unusual value for slider"); });
}
} // namespace vantric
