#include "FindRegistry.h"

#include <vesk_core/messaging/OutlivingStore.h>

#include <algorithm>

namespace sonaplex::audio
{
FindRegistry& FindRegistry::shared()
{
    return vesk::outlivingStore<FindRegistry>();
}

void FindRegistry::letGo()
{
    const std::lock_guard<std::mutex> locked (lock);
    listeners.clear();
}

void FindRegistry::add (Listener& listener, std::function<bool()> isOpen)
{
    const std::lock_guard<std::mutex> locked (lock);
    for (auto& entry : listeners)
        if (entry.listener == &listener)
        {
            entry.isOpen = std::move (isOpen);
            return;
        }
    listeners.push_back ({&listener, std::move (isOpen)});
}

void FindRegistry::remove (Listener& listener)
{
    const std::lock_guard<std::mutex> locked (lock);
    listeners.erase (std::remove_if (listeners.begin(), listeners.end(), [&listener] (const Entry& entry)
                                     { return entry.listener == &listener; }),
                     listeners.end());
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
    tell (libraryName, root, &Listener::librarySoundsFound);
}

void FindRegistry::folderSeen (const juce::String& libraryName, const juce::File& root)
{
    tell (libraryName, root, &Listener::libraryFolderSeen);
}

void FindRegistry::tell (const juce::String& libraryName, const juce::File& root, void (Listener::*news) (const juce::String&))
{
    const auto key = keyOfLibraryNamed (libraryName, root);
    if (key.isEmpty())
        return;
    // Held while the voices hear it, so none goes meanwhile; hearing it touches no disk.
    const std::lock_guard<std::mutex> locked (lock);
    // An instance still being built, or closed already, is no part of the session the user acts
    // in: its voices hear nothing.
    for (const auto& entry : listeners)
        if (!entry.isOpen || entry.isOpen())
            (entry.listener->*news) (key);
}
} // namespace sonaplex::audio
