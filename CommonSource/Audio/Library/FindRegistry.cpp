#include "FindRegistry.h"

#include <algorithm>

namespace sonaplex::audio
{
FindRegistry& FindRegistry::shared()
{
    static FindRegistry registry;
    return registry;
}

void FindRegistry::add (Listener& listener)
{
    const std::lock_guard<std::mutex> locked (lock);
    if (std::find (listeners.begin(), listeners.end(), &listener) == listeners.end())
        listeners.push_back (&listener);
}

void FindRegistry::remove (Listener& listener)
{
    const std::lock_guard<std::mutex> locked (lock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), &listener), listeners.end());
}

juce::String FindRegistry::keyOfLibraryNamed (const juce::String& libraryName, const juce::File& root)
{
    // As LibraryPlacement places an entry of the libraries folder: the folder's spelling, then the
    // entry's name. A name that is no single entry names no library of the folder.
    if (libraryName.isEmpty() || libraryName.containsChar ('/') || libraryName == "." || libraryName == ".." || root == juce::File())
        return {};
    return juce::File (root.getFullPathName() + "/" + libraryName).getFullPathName();
}

void FindRegistry::soundsFound (const juce::String& libraryName, const juce::File& root)
{
    const auto key = keyOfLibraryNamed (libraryName, root);
    if (key.isEmpty())
        return;
    // Held while the voices hear it, so none goes meanwhile; hearing it touches no disk.
    const std::lock_guard<std::mutex> locked (lock);
    for (auto* listener : listeners)
        listener->librarySoundsFound (key);
}
} // namespace sonaplex::audio
