/*
 * Draws one list row and reports its mute toggle to listeners under the index given at
 * construction. The selected flag is set from outside and paint only reads it, so whoever changes
 * it must also repaint the row. The mute look is borrowed and must outlive the row.
 */
#include "FileListItemButton.h"

#include <algorithm>

FileListItemButton::FileListItemButton (const juce::String& path, int index, const juce::String& name, MuteButtonLookAndFeel& muteLook)
    : juce::ToggleButton (path)
    , rowImage (library_browser::loadEmbeddedImage ("file_row_60x60.png"))
    , nameFont (juce::Font (faces->get (sonaplex::platform::EmbeddedFaces::Face::robotoMedium)).withHeight (14.0f))
    , muteButton (std::make_unique<juce::ToggleButton>())
    , rowIndex (index)
    , fullPath (path)
    , displayName (name)
{
    setName (path);
    muteButton->setLookAndFeel (&muteLook);
    muteButton->setClickingTogglesState (true);
    muteButton->juce::Button::addListener (this);
    addAndMakeVisible (*muteButton);
}

FileListItemButton::~FileListItemButton()
{
    muteButton->setLookAndFeel (nullptr);
}

void FileListItemButton::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void FileListItemButton::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    // A 35-pixel row fills its top 27 pixels and leaves 8 clear below.
    const juce::Rectangle<float> strip (0.0f, 0.0f, (float) w, (float) juce::jmin (27, getHeight()));

    if (rowImage.isValid())
        g.drawImage (rowImage, strip, juce::RectanglePlacement::stretchToFit);

    auto textColour = juce::Colour (0xff555555);

    if (selected)
    {
        g.setColour (juce::Colour (0xff6c859d));
        g.fillRect (strip);
        textColour = juce::Colours::white;
    }
    else if (isMouseOver (true))
    {
        // The hover test counts children, so the tint stays while the pointer is on the mute
        // toggle.
        g.setColour (juce::Colour (0xff6c859d).withAlpha (0.4f));
        g.fillRect (strip);
        textColour = juce::Colours::white;
    }

    g.setFont (nameFont);
    g.setColour (textColour);
    // In a 338-pixel row the text spans 5 to 318, ending 2 pixels before the mute toggle.
    g.drawText (displayName, juce::Rectangle<int> (5, 0, w - 25, 27), juce::Justification::centredLeft, true);
}

void FileListItemButton::resized()
{
    muteButton->setBounds (320, 5, 15, 15);
}

void FileListItemButton::buttonClicked (juce::Button* button)
{
    if (button != muteButton.get())
        return;

    // The toggle flips before its click is sent, so this is the new state: true after the first
    // click on an unmuted row.
    const auto isMuted = muteButton->getToggleState();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->muteToggled (isMuted, rowIndex);
}
