/*
 * Takes a media folder by drop or through the chooser's dialog and passes its path to the
 * listeners. Both ways check that it is an existing folder, then meet in folderSelected, which
 * does no check of its own. Listeners are held as raw pointers, so each must be removed before it
 * is destroyed.
 */
#include "FolderChooserArea.h"

#include "CorpusmakerResources.h"

namespace corpusmaker
{
FolderChooserArea::FolderChooserArea (sonaplex::platform::PathChooser& pathChooser)
    : chooser (pathChooser)
    , background (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::dropZone))
    , separator (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::separator))
{
    label.setText ("Drop your media folder here", juce::dontSendNotification);
    label.setFont (CorpusmakerResources::getFont());
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.65f));
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    folderButton.setLookAndFeel (&buttonLookAndFeel);
    folderButton.addListener (this);
    addAndMakeVisible (folderButton);
}

FolderChooserArea::~FolderChooserArea()
{
    folderButton.setLookAndFeel (nullptr);
}

void FolderChooserArea::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void FolderChooserArea::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

bool FolderChooserArea::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The absolute-path test comes first because juce::File asserts on a relative path in debug
    // builds.
    return files.size() == 1 && juce::File::isAbsolutePath (files[0]) && juce::File (files[0]).isDirectory();
}

void FolderChooserArea::filesDropped (const juce::StringArray& files, int, int)
{
    if (isInterestedInFileDrag (files))
        folderSelected (files[0]);
}

void FolderChooserArea::folderSelected (const juce::String& path)
{
    // Counting down lets a listener remove itself during its call without another being skipped.
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->folderChosen (path);
    // Runs after the calls, so a listener must not delete this area.
    label.setText (path, juce::dontSendNotification);
    folderButton.setButtonText ("CHANGE FOLDER");
}

void FolderChooserArea::buttonClicked (juce::Button*)
{
    // The answer may come after this area is gone, hence the safe pointer; an empty or non-folder
    // result changes nothing.
    chooser.chooseFolder ("Please select a folder to analyse", juce::File::getSpecialLocation (juce::File::userHomeDirectory), [safe = juce::Component::SafePointer<FolderChooserArea> (this)] (const juce::File& folder)
                          {
                              if (safe != nullptr && folder != juce::File() && folder.isDirectory())
                                  safe->folderSelected (folder.getFullPathName()); });
}

void FolderChooserArea::paint (juce::Graphics& g)
{
    const auto stretch = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit);
    g.drawImage (background, getLocalBounds().toFloat(), stretch);
    g.drawImage (separator, juce::Rectangle<int> (0, getHeight() - 4, separator.getWidth(), separator.getHeight()).toFloat(), stretch);
}

void FolderChooserArea::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Moved up 15 pixels to keep the centred text clear of the button: at 360 x 107 it centres
    // near y 38, and the button starts at (118, 69).
    label.setBounds (0, -15, w, h);
    folderButton.setBounds (static_cast<int> (w * 0.33), static_cast<int> (h * 0.65), 122, 23);
}
} // namespace corpusmaker
