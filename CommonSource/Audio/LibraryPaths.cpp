/*
 * Passes on a ValueTreeFixation's callbacks as listener calls: a replaced node goes to the
 * editor's listeners and then to the audio ones, a changed property to the audio listeners alone.
 * The constructor ties both callbacks to this object. The listener lists are plain vectors without
 * a lock, so adding a listener must not overlap a notification, nor happen inside one, where
 * growth would invalidate the iterators in use.
 */
#include "LibraryPaths.h"

#include "NodePropertyIds.h"

#include <algorithm>

namespace sonaplex::audio
{
LibraryPaths::LibraryPaths (const vesk::ValueTreePath& path, int voice)
    : fixation (path)
    , pathKey (kLibraryPropertyIds[0])
    , playStateKey (kLibraryPropertyIds[2])
    , regionsKey (kLibraryPropertyIds[3])
    , voiceIndex (voice)
{
    auto& callbacks = fixation.getCallbacks();
    callbacks.onPropertyChanged.add ([this] (juce::ValueTree, juce::Identifier property)
                                     { propertyChanged (property); });
    callbacks.onParentChanged.add ([this]
                                   { nodeReplaced(); });
}

void LibraryPaths::addListener (AudioThreadListener* listener)
{
    if (listener != nullptr && std::find (audioListeners.begin(), audioListeners.end(), listener) == audioListeners.end())
        audioListeners.push_back (listener);
}

void LibraryPaths::addListener (UiThreadListener* listener)
{
    if (listener != nullptr && std::find (uiListeners.begin(), uiListeners.end(), listener) == uiListeners.end())
        uiListeners.push_back (listener);
}

void LibraryPaths::nodeReplaced()
{
    for (auto i = uiListeners.rbegin(); i != uiListeners.rend(); ++i)
        (*i)->libraryTreeReplaced();
    for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
        (*i)->libraryTreeReplaced (*this);
}

void LibraryPaths::propertyChanged (const juce::Identifier& property)
{
    // Entries 0, 2 and 3 of the library list, first match wins; the others call nothing.
    const auto name = property.toString();
    for (const int entry : {0, 2, 3})
    {
        const auto& key = entry == 0 ? pathKey : (entry == 2 ? playStateKey : regionsKey);
        // The test is containment, not equality: a property whose name merely includes a key
        // counts as that key. The value passed on is read from the node under the key itself, not
        // under the changed property's name.
        if (!name.contains (key.toString()))
            continue;
        const auto value = fixation.getNode().getProperty (key).toString();
        for (auto i = audioListeners.rbegin(); i != audioListeners.rend(); ++i)
        {
            if (entry == 0)
                (*i)->libraryPathChanged (*this, value);
            else if (entry == 2)
                (*i)->playStateChanged (*this, value);
            else
                (*i)->regionsChanged (*this, value);
        }
        return;
    }
}
} // namespace sonaplex::audio
