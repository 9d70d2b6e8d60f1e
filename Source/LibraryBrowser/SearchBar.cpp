#include "SearchBar.h"

#include "LibraryBrowserArtwork.h"

#include <algorithm>

SearchBar::SearchBar()
    : backgroundDrawable (library_browser::loadEmbeddedDrawable ("library_search_band_40x40.svg"))
{
    searchField = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    searchField->setLookAndFeel (&searchFieldLookAndFeel);
    searchField->setMultiLine (false, false);
    searchField->setReturnKeyStartsNewLine (false);
    searchField->setReadOnly (false);
    searchField->setScrollbarsShown (true);
    searchField->setCaretVisible (true);
    searchField->setPopupMenuEnabled (true);

    searchField->setColour (juce::TextEditor::textColourId, juce::Colour (0xff171515));
    searchField->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    searchField->setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff808080));
    searchField->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffffffff));
    searchField->setColour (juce::TextEditor::shadowColourId, juce::Colour (0x38000000));

    searchField->setText ({}, true);
    addAndMakeVisible (*searchField);
    searchField->addListener (this);
    searchField->setExplicitFocusOrder (1);
}

SearchBar::~SearchBar()
{
    searchField->removeListener (this);
    searchField->setLookAndFeel (nullptr);
}

void SearchBar::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void SearchBar::clearText()
{
    // JUCE reports the change asynchronously; the listeners hear "" now.
    searchField->setText ({}, false);
    notifyText();
}

void SearchBar::paint (juce::Graphics& g)
{
    if (backgroundDrawable != nullptr)
        backgroundDrawable->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
}

void SearchBar::resized()
{
    searchField->setBounds (13, 15, 333, 25);
}

void SearchBar::buttonClicked (juce::Button*)
{
    notifyText();
}

void SearchBar::textEditorTextChanged (juce::TextEditor&)
{
    notifyText();
}

void SearchBar::textEditorReturnKeyPressed (juce::TextEditor&)
{
    notifyText();
}

void SearchBar::notifyText()
{
    const auto text = searchField->getText();

    for (auto i = listeners.rbegin(); i != listeners.rend(); ++i)
        (*i)->searchTextChanged (text);
}
