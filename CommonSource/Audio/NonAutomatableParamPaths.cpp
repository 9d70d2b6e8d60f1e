/*
 * Turns property changes on one watched node into a single call per audio listener. The
 * constructor turns the shared name list into identifiers and hooks the node's change callback;
 * each change is then matched against those identifiers, and listeners hear only of non-empty
 * values.
 */
#include "NonAutomatableParamPaths.h"

#include "NodePropertyIds.h"

#include <algorithm>

namespace sonaplex::audio
{
NonAutomatableParamPaths::NonAutomatableParamPaths (const vesk::ValueTreePath& path)
    : fixation (path)
{
    for (const auto& key : kNonAutomatablePropertyIds)
        keys.emplace_back (key);
    // The callback holds this, so the object must stay at one address; the deleted copy operations
    // ensure that.
    fixation.getCallbacks().onPropertyChanged.add ([this] (juce::ValueTree, juce::Identifier property)
                                                   { propertyChanged (property); });
}

void NonAutomatableParamPaths::addListener (AudioThreadListener* listener)
{
    if (listener != nullptr && std::find (audioListeners.begin(), audioListeners.end(), listener) == audioListeners.end())
        audioListeners.push_back (listener);
}

void NonAutomatableParamPaths::addListener (UiThreadListener* listener)
{
    if (listener != nullptr && std::find (uiListeners.begin(), uiListeners.end(), listener) == uiListeners.end())
        uiListeners.push_back (listener);
}

void NonAutomatableParamPaths::propertyChanged (const juce::Identifier& property)
{
    const auto name = property.toString();
    for (const auto& key : keys)
    {
        // A substring test: a longer property name that embeds a key matches too, yet the value is
        // read under the key itself.
        if (!name.contains (key.toString()))
            continue;
        const auto& value = fixation.getNode().getProperty (key);
        // A missing property or empty string counts as empty; 0 and false do not, so switching
        // something off still notifies.
        const auto isEmpty = value.isVoid() || (value.isString() && value.toString().isEmpty());
        if (!isEmpty)
            for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
                (*i)->nonAutomatableParamsChanged (*this);
        return;
    }
}
} // namespace sonaplex::audio
