#include "LibraryViewSlot.h"

#include <algorithm>

LibraryViewSlot::LibraryViewSlot (vesk::ObjConfig& context, int voice)
    : voiceIndex (voice)
    , view (std::make_unique<LibraryViewUIComponent> (context, voice))
{
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*view);
    view->addListener (this);
}

void LibraryViewSlot::resized()
{
    view->setBounds (getLocalBounds());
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
    view->setLibraryListShown (show);
}

void LibraryViewSlot::reportLibraryName (const juce::String& name)
{
    selectedLibraryName = name;
    callListeners ([this, &name] (Listener& l)
                   { l.libraryNameChanged (this, name); });
}

void LibraryViewSlot::reportSampleBrowserOpened()
{
    if (view->getViewMode() != sampleBrowserFace)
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
