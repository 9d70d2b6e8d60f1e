#include "FileBrowser.h"

#include "LibraryBrowserArtwork.h"

#include <Source/Constants/AppMessageId.h>
#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <vesk_core/messaging/MessageRouter.h>
#include <vesk_core/messaging/MessageRouterProxy.h>

#include <algorithm>

FileBrowser::FileBrowser (vesk::ObjConfig& configToUse)
    : config (configToUse)
{
    soundList = std::make_unique<FileListView> (juce::File());
    soundList->addListener (this);

    listViewport = std::make_unique<juce::Viewport> (juce::String());
    listViewport->getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    listViewport->setScrollBarThickness ((int) margin);
    listViewport->getVerticalScrollBar().setAutoHide (false);
    listViewport->setViewedComponent (soundList.get(), false);
    addAndMakeVisible (*listViewport);

    bottomBar = std::make_unique<FileBrowserBottomBar> (0);
    bottomBar->addListener (this);
    addAndMakeVisible (*bottomBar);

    searchBar = std::make_unique<SearchBar>();
    searchBar->addListener (bottomBar.get());
    searchBar->addListener (soundList.get());
    addChildComponent (*searchBar);
    searchBar->toBehind (bottomBar.get());

    waveformEditor = std::make_unique<vantric::WaveformViewerAndEditor> (juce::Colour (0xffffffff), true);
    // A library's sound is shown as the voices read it: by what it holds, whatever its name.
    waveformEditor->setFileOpener ([] (const juce::File& file)
                                   {
                                       auto opened = corpusmaker::LibrarySoundFile::open (file);
                                       return vantric::SoundFileOpening{std::move (opened.reader), opened.whyNot}; });
    waveformEditor->setSelection (0.0f, 1.0f);
    waveformEditor->addListener (this);
    addAndMakeVisible (*waveformEditor);

    previewToggle = std::make_unique<juce::ToggleButton> (juce::String());
    previewToggle->addListener (this);
    previewToggle->setLookAndFeel (&previewToggleLookAndFeel);
    addAndMakeVisible (*previewToggle);
    previewToggle->setToggleState (true, juce::dontSendNotification);

    volumeSlider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    volumeSlider->setRange (0.0, 1.0, 0.0);
    // Asynchronous, so that 8020 with 1.0 is posted once the browser is in place.
    volumeSlider->setValue (1.0, juce::sendNotificationAsync);
    volumeSlider->addListener (this);
    volumeSlider->setLookAndFeel (&volumeSliderLookAndFeel);
    addAndMakeVisible (*volumeSlider);

    muteAllButton = std::make_unique<juce::TextButton> ("Un/mute all");
    muteAllButton->addListener (this);
    muteAllButton->setLookAndFeel (&muteAllLookAndFeel);
    addAndMakeVisible (*muteAllButton);

    stopButton = std::make_unique<juce::TextButton> ("Stop preview");
    stopButton->addListener (this);
    stopButton->setLookAndFeel (&stopButtonLookAndFeel);
    addAndMakeVisible (*stopButton);
}

FileBrowser::~FileBrowser()
{
    animator.cancelAllAnimations (false);
    listViewport->getVerticalScrollBar().setLookAndFeel (nullptr);
    previewToggle->setLookAndFeel (nullptr);
    volumeSlider->setLookAndFeel (nullptr);
    muteAllButton->setLookAndFeel (nullptr);
    stopButton->setLookAndFeel (nullptr);
    listViewport->setViewedComponent (nullptr, false);
}

void FileBrowser::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void FileBrowser::post (int id, const juce::var& value)
{
    if (config.router != nullptr)
        config.router->getRouter().sendMessage ({id, value});
}

bool FileBrowser::loadLibrary (const juce::String& samplesFolder, const juce::String& libraryFolder)
{
    return showListing (FileListView::readListing (samplesFolder, libraryFolder, soundList->getSampleRateText()));
}

bool FileBrowser::showListing (const FileListView::Listing& listing)
{
    const auto loaded = soundList->showListing (listing);
    numberOfSounds = soundList->getNumRows();
    sampleRanges.assign ((size_t) numberOfSounds, {0.0f, 1.0f});
    bottomBar->setNumberOfFiles (numberOfSounds);
    isListed = isListed || loaded;
    resized();
    return loaded;
}

void FileBrowser::clearLibrary()
{
    // The sounds of another library must not stay playable, nor their mutes and ranges be
    // written into the settings of the library that failed.
    isListed = false;
    post (AppMessageId::stopPreview, {});
    soundList->clear();
    numberOfSounds = 0;
    sampleRanges.clear();
    selectedIndex = -1;
    bottomBar->setNumberOfFiles (0);
    waveformEditor->clear();
    waveformEditor->setSelection (0.0f, 1.0f);
    resized();
}

void FileBrowser::setSampleRanges (const juce::String& text)
{
    sampleRanges = library_browser::parseSampleRanges (text, numberOfSounds);
}

void FileBrowser::setPlayStates (const juce::String& text)
{
    soundList->setPlayStates (text);
}

void FileBrowser::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff808080));
    g.drawLine (margin * 0.5f, 144.0f, (float) getWidth() - margin, 144.0f, 2.0f);
}

void FileBrowser::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    const auto c = (int) ((float) h * 0.225f);
    waveformEditor->setBounds ((int) (margin * 0.5f), 0, (int) ((float) w - margin), c);
    const auto e = (int) (w * 0.65);
    const auto f = (int) ((double) (w - e - 90) * 0.5 - 2.0);

    stopButton->setBounds (f, c + 7, 12, 12);
    previewToggle->setBounds (f + 19, c + 4, 10, 18);
    volumeSlider->setBounds (f + 33, c + 12, e, 4);
    muteAllButton->setBounds (f + 33 + e + 4, c + 5, 56, 16);

    const auto bandHeight = searchBar->getHeight() > 0 ? searchBar->getHeight() : 52;
    auto l = (float) h * 0.55f;

    if (searchBar->isVisible())
        l -= (float) bandHeight;

    const auto m = (int) l - 14;

    listViewport->setBounds (5, c + 40, (int) ((float) w - 5.5f), m);
    soundList->resized();

    const auto o = c + 40 + m;
    searchBar->setBounds (0, o, w, 52);
    searchOpenBounds = {0, o - 52, w, 52};
    searchClosedBounds = {0, o, w, 52};

    const auto barTop = o + (searchBar->isVisible() ? searchBar->getHeight() : 0);
    bottomBar->setBounds (0, barTop, w, h - barTop);
}

void FileBrowser::fileSelected (juce::String fullPath, int index, bool startPreview)
{
    if (index < 0 || index >= (int) sampleRanges.size())
        return;

    selectedIndex = index;
    const auto range = sampleRanges[(size_t) index];
    post (AppMessageId::previewStart, (double) range.start);
    post (AppMessageId::previewEnd, (double) range.end);

    // A sound whose database name is no safe file name has no path: nothing to play or show.
    if (fullPath.isEmpty())
        return;

    if (previewToggle->getToggleState() && startPreview)
        post (AppMessageId::previewFile, fullPath);

    const juce::File file (fullPath);
    waveformEditor->getViewer().loadFile (file);
    waveformEditor->readAudioData (file);
    waveformEditor->setSelection (range.start, range.end);
}

void FileBrowser::selectionChanged (vantric::WaveformViewerAndEditor* source, float start, float end)
{
    if (source == waveformEditor.get())
        applyRangeFromEditor (start, end);
}

void FileBrowser::applyRangeFromEditor (float start, float end)
{
    const auto range = library_browser::clampSampleRange (start, end);
    post (AppMessageId::previewStart, (double) range.start);
    post (AppMessageId::previewEnd, (double) range.end);

    // Only a sound of the current list: after a load nothing is selected until a row is.
    if (soundList->getSelectedIndex() >= 0 && soundList->getSelectedIndex() == selectedIndex && selectedIndex < (int) sampleRanges.size())
        sampleRanges[(size_t) selectedIndex] = range;

    reportRanges();
}

void FileBrowser::reportRanges()
{
    if (!isListed)
        return;

    const auto text = getSampleRangesText();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->sampleRangesChanged (this, text);
}

void FileBrowser::playStatesChanged (FileListView*, juce::String text)
{
    if (!isListed)
        return;

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->samplePlayStatesChanged (this, text);
}

void FileBrowser::buttonClicked (juce::Button* button)
{
    if (button == previewToggle.get())
    {
        if (!previewToggle->getToggleState())
            post (AppMessageId::stopPreview, {});
    }
    else if (button == muteAllButton.get())
    {
        if (mutedAllByButton == 1 || soundList->areAllMuted())
        {
            soundList->unmuteAll();
            mutedAllByButton = 0;
        }
        else
        {
            soundList->muteAll();
            mutedAllByButton = 1;
        }
    }
    else if (button == stopButton.get())
    {
        post (AppMessageId::stopPreview, {});
    }
}

void FileBrowser::sliderValueChanged (juce::Slider* slider)
{
    if (slider == volumeSlider.get())
        post (AppMessageId::previewVolume, volumeSlider->getValue());
}

void FileBrowser::selectedRowBounds (int top, int bottom)
{
    const auto visible = listViewport->getViewArea();

    if (top < visible.getY())
        listViewport->setViewPosition (0, top);
    else if (bottom > visible.getBottom())
        listViewport->setViewPosition (0, bottom - visible.getHeight());
}

void FileBrowser::listChanged()
{
    resized();
}

void FileBrowser::stopPreviewRequested()
{
    post (AppMessageId::stopPreview, {});
}

void FileBrowser::searchToggled (int index, bool isOpen)
{
    if (index != 0)
        return;

    auto& field = searchBar->getSearchField();

    if (isOpen)
    {
        animator.animateComponent (searchBar.get(), searchOpenBounds, 1.0f, 500, library_browser::canAnimateWithProxy(), 1.0, 1.0);
        searchBar->setVisible (true);
        field.setWantsKeyboardFocus (true);
        if (field.isShowing())
            field.grabKeyboardFocus();
    }
    else
    {
        field.setWantsKeyboardFocus (false);
        searchBar->clearText();
        soundList->setWantsKeyboardFocus (true);
        if (soundList->isShowing())
            soundList->grabKeyboardFocus();
        animator.animateComponent (searchBar.get(), searchClosedBounds, 0.0f, 500, library_browser::canAnimateWithProxy(), 1.0, 1.0);
        // The band leaves at once (a proxy image flies in its place), so the list regains its rows now.
        searchBar->setVisible (false);
    }

    repaint();
    resized();
}
