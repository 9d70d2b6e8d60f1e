/*
 * Turns changes on one watched tree node into typed listener calls. The constructor hooks two
 * callbacks: a property change goes to propertyChanged, which reads the value back from the node
 * and calls the audio listeners, while a parent change tells both listener lists that the node was
 * replaced. Void and empty values are dropped before a listener hears of them.
 */
#include "VoiceAudioControlsPaths.h"

#include "NodePropertyIds.h"

#include <algorithm>
#include <cmath>

namespace sonaplex::audio
{
namespace
{
    // Reads a number from a var without building a string for the common numeric cases.
    bool readNumber (const juce::var& value, double& number)
    {
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        {
            number = static_cast<double> (value);
            return true;
        }
        const auto text = value.toString().trim();
        // "12.5" is parsed; "12 ms" is refused for its space and letters.
        if (text.isEmpty() || !text.containsOnly ("0123456789.-+eE"))
            return false; // not a number: the change is ignored
        number = text.getDoubleValue();
        // An infinite result is refused after number has been written, so callers use it only on
        // true.
        return std::isfinite (number);
    }

    bool isEmptyValue (const juce::var& value)
    {
        // A missing property reads as void, so removing one calls no listener.
        return value.isVoid() || (value.isString() && value.toString().isEmpty());
    }
} // namespace

VoiceAudioControlsPaths::VoiceAudioControlsPaths (const vesk::ValueTreePath& path)
    : fixation (path)
    , responseKey (kVoiceControlPropertyIds[0])
    , transientKey (kVoiceControlPropertyIds[1])
    , mainKey (kVoiceControlPropertyIds[2])
{
    auto& callbacks = fixation.getCallbacks();
    callbacks.onPropertyChanged.add ([this] (juce::ValueTree, juce::Identifier property)
                                     { propertyChanged (property); });
    callbacks.onParentChanged.add ([this]
                                   { nodeReplaced(); });
}

void VoiceAudioControlsPaths::addListener (AudioThreadListener* listener)
{
    // Pointers are never removed, so a listener has to outlive the last change.
    if (listener != nullptr && std::find (audioListeners.begin(), audioListeners.end(), listener) == audioListeners.end())
        audioListeners.push_back (listener);
}

void VoiceAudioControlsPaths::addListener (UiThreadListener* listener)
{
    if (listener != nullptr && std::find (uiListeners.begin(), uiListeners.end(), listener) == uiListeners.end())
        uiListeners.push_back (listener);
}

void VoiceAudioControlsPaths::nodeReplaced()
{
    // Callbacks must not add listeners: push_back may reallocate the vector and invalidate these
    // iterators.
    for (auto i = uiListeners.rbegin(); i != uiListeners.rend(); ++i)
        (*i)->voiceTreeReplaced();
    for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
        (*i)->voiceTreeReplaced();
}

void VoiceAudioControlsPaths::propertyChanged (const juce::Identifier& property)
{
    const auto name = property.toString();
    const auto& node = fixation.getNode();

    // The match is by substring, but the value read is the key's own. The three tests are
    // independent, so one name may pass several.
    if (name.contains (responseKey.toString()))
    {
        const auto& value = node.getProperty (responseKey);
        double number = 0.0;
        // The cast drops the fraction: 2.9 arrives as 2.
        if (!isEmptyValue (value) && readNumber (value, number))
            for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
                (*i)->responseModeChanged (*this, static_cast<int> (number));
    }
    if (name.contains (transientKey.toString()))
    {
        const auto& value = node.getProperty (transientKey);
        // No number check here: JUCE's own conversion decides, so the text "true" counts as well
        // as 1.
        if (!isEmptyValue (value))
            for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
                (*i)->transientEngineSwitched (*this, static_cast<bool> (value));
    }
    if (name.contains (mainKey.toString()))
    {
        const auto& value = node.getProperty (mainKey);
        if (!isEmptyValue (value))
            for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
                (*i)->mainEngineSwitched (*this, static_cast<bool> (value));
    }
}
} // namespace sonaplex::audio
