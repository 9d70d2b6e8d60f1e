/*
 * Shows a file count and flips a search open and closed. A click changes the open flag and the
 * button's text together, then tells the listeners, passing the voice index given at construction.
 * setSearchClosed makes the same change for closing but stays silent, so the caller must already
 * know.
 */
#include "FileBrowserBottomBar.h"

#include <algorithm>

FileBrowserBottomBar::FileBrowserBottomBar (int voiceIndexToUse)
    : searchButton (std::make_unique<juce::TextButton> ("SEARCH"))
    , backgroundImage (library_browser::loadEmbeddedImage ("library_bottom_bar_361x53.png"))
    , voiceIndex (voiceIndexToUse)
{
    searchButton->setLookAndFeel (&searchButtonLookAndFeel);
    searchButton->addListener (this);
    addAndMakeVisible (*searchButton);
}

FileBrowserBottomBar::~FileBrowserBottomBar()
{
    // The look is a member of this object, so the button lets go of it while both still exist.
    searchButton->setLookAndFeel (nullptr);
}

void FileBrowserBottomBar::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void FileBrowserBottomBar::setNumberOfFiles (int count)
{
    numberOfFiles = count;
    repaint();
}

juce::String FileBrowserBottomBar::getFileCountText() const
{
    return juce::String (numberOfFiles) + (numberOfFiles == 1 ? " file" : " files");
}

void FileBrowserBottomBar::setSearchClosed()
{
    searchOpen = 0;
    searchButton->setButtonText ("SEARCH");
}

void FileBrowserBottomBar::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setFont (juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoRegular)).withHeight (16.0f));
    g.setColour (juce::Colour (0x99ffffff));
    g.drawText (getFileCountText(), juce::Rectangle<float> (13.0f, 12.3f, (float) getWidth(), 23.0f), juce::Justification::topLeft, true);

    // Drawn last, so the one-pixel line along the top stays visible over the stretched image.
    g.setColour (juce::Colour (0xff404a57));
    g.fillRect (0, 0, getWidth(), 1);
}

void FileBrowserBottomBar::resized()
{
    searchButton->setBounds (278, 12, 68, 23);
}

void FileBrowserBottomBar::buttonClicked (juce::Button*)
{
    if (searchOpen == 1)
    {
        searchButton->setButtonText ("SEARCH");
        searchOpen = 0;
    }
    else
    {
        searchButton->setButtonText ("CLOSE");
        searchOpen = 1;
    }

    // The flag is already flipped, so a listener calling isSearchOpen gets the new state. It is
    // read again for each listener: if one calls setSearchClosed, those after it are told false.
    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->searchToggled (voiceIndex, searchOpen == 1);
}
