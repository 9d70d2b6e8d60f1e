#include "LibraryViewSlot.h"

#include <algorithm>

LibraryViewSlot::LibraryViewSlot (int voice)
    : voiceIndex (voice)
{
    setInterceptsMouseClicks (false, true);
}

LibraryViewSlot::~LibraryViewSlot() = default;

void LibraryViewSlot::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LibraryViewSlot::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void LibraryViewSlot::setLibraryListShown (bool show)
{
    viewMode = show ? libraryListFace : sampleBrowserFace;
}

void LibraryViewSlot::reportLibraryName (const juce::String& name)
{
    selectedLibraryName = name;
    callListeners ([this, &name] (Listener& l)
                   { l.libraryNameChanged (this, name); });
}

void LibraryViewSlot::reportSampleBrowserOpened()
{
    setLibraryListShown (false);
    callListeners ([this] (Listener& l)
                   { l.sampleBrowserOpened (this); });
}

void LibraryViewSlot::reportDeletionRequest (const juce::String& name)
{
    callListeners ([&name] (Listener& l)
                   { l.libraryDeletionRequested (name); });
}

void LibraryViewSlot::reportReady()
{
    callListeners ([this] (Listener& l)
                   { l.libraryViewReady (voiceIndex); });
}
