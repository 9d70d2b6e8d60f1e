#include "BottomBar.h"

#include "LibraryFolderScan.h"

#include <Analytics/UsageAnalytics.h>
#include <Source/Constants/UsageEvents.h>
#include <platform/DiskLook.h>
#include <platform/ProductFolders.h>

#include <algorithm>
#include <utility>

BottomBar::BottomBar (int voiceIndexToUse, const juce::File& librariesRoot)
    : analytics (UsageAnalytics::getInstance())
    , backgroundImage (library_browser::loadEmbeddedImage ("library_bottom_bar_361x53.png"))
    , voiceIndex (voiceIndexToUse)
{
    // The same rules as the library list, which later passes its own count on; counted off the
    // message thread, as the libraries folder may lie on a disk that stalls.
    isCountingLibraries = true;
    const juce::Component::SafePointer<BottomBar> safeThis (this);
    const auto root = librariesRoot == juce::File() ? sonaplex::platform::getLibrariesFolder() : librariesRoot;
    sonaplex::platform::DiskLook::post ([safeThis, root]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto count = library_browser::findLibraryFolders (root).size();
                                            return [safeThis, count]
                                            {
                                                // A count the list passed on meanwhile is the later one.
                                                if (safeThis != nullptr && std::exchange (safeThis->isCountingLibraries, false))
                                                {
                                                    safeThis->numberOfLibraries = count;
                                                    safeThis->repaint();
                                                }
                                            }; });

    searchButton = std::make_unique<juce::TextButton>();
    searchButton->setLookAndFeel (&searchButtonLookAndFeel);
    addAndMakeVisible (*searchButton);
    searchButton->setButtonText ("SEARCH");
    searchButton->addListener (this);
}

BottomBar::~BottomBar()
{
    searchButton->setLookAndFeel (nullptr);
}

void BottomBar::setNumberOfLibraries (int count)
{
    isCountingLibraries = false;
    numberOfLibraries = count;
    repaint();
}

juce::String BottomBar::getLibraryCountText() const
{
    if (numberOfLibraries < 0)
        return {};

    return juce::String (numberOfLibraries) + (numberOfLibraries == 1 ? " Library" : " Libraries");
}

void BottomBar::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void BottomBar::setSearchClosed()
{
    if (!isSearchOpen())
        return;

    ++clickCount;
    searchButton->setButtonText ("SEARCH");
}

void BottomBar::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setFont (juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoRegular)).withHeight (16.0f));
    g.setColour (juce::Colour (0x99ffffff));
    g.drawText (getLibraryCountText(), juce::Rectangle<float> (13.0f, 12.3f, (float) getWidth(), 23.0f), juce::Justification::topLeft, true);

    g.setColour (juce::Colour (0xff404a57));
    g.fillRect (0, 0, getWidth(), 1);
}

void BottomBar::resized()
{
    searchButton->setBounds (278, 12, 68, 23);
}

void BottomBar::buttonClicked (juce::Button*)
{
    if (isSearchOpen())
    {
        searchButton->setButtonText ("SEARCH");

        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->searchToggled (voiceIndex, false);
    }
    else
    {
        for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
            (*i)->searchToggled (voiceIndex, true);

        searchButton->setButtonText ("CLOSE");
        analytics->sendEvent (kEventPanelOpened, kEventCategoryLibrarySearch);
    }

    ++clickCount;
}
