/*
 * Passes the replacement of a watched node on to two listener lists, kept as raw pointers in the
 * order they were added and walked backwards.
 */
#include "PresetChangedPaths.h"

#include <algorithm>

namespace sonaplex::audio
{
PresetChangedPaths::PresetChangedPaths (const vesk::ValueTreePath& path)
    : fixation (path)
{
    fixation.getCallbacks().onParentChanged.add ([this]
                                                 {
                                                     // Editor listeners run first, so all of them have
                                                     // returned before an audio listener hears of the new
                                                     // node.
                                                     for (auto i = uiListeners.rbegin(); i != uiListeners.rend(); ++i)
                                                         (*i)->presetChanged();
                                                     for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
                                                         (*i)->presetChanged(); });
}

void PresetChangedPaths::addListener (AudioThreadListener* listener)
{
    // The callback dereferences stored pointers unchecked, so null is refused here; a duplicate
    // would be called twice per replacement. Nothing removes a listener, so it must outlive the
    // last notification.
    if (listener != nullptr && std::find (audioListeners.begin(), audioListeners.end(), listener) == audioListeners.end())
        audioListeners.push_back (listener);
}

void PresetChangedPaths::addListener (UiThreadListener* listener)
{
    if (listener != nullptr && std::find (uiListeners.begin(), uiListeners.end(), listener) == uiListeners.end())
        uiListeners.push_back (listener);
}
} // namespace sonaplex::audio
