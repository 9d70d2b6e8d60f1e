#pragma once

#include "SearchTextEditorLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** A band holding one single-line search field; every change of the text, and every Return, is
    told to the listeners as the whole text. Escape and loss of focus change nothing. The owner
    shows and hides the band. Message thread. */
class SearchBar : public juce::Component,
                  public juce::Button::Listener,
                  public juce::TextEditor::Listener
{
public:
    /** Told the field's whole text. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void searchTextChanged (juce::String text) = 0;
    };

    SearchBar();
    ~SearchBar() override;

    /** Adds a listener once; listeners are called from the last added to the first. */
    void addListener (Listener* listener);

    /** Empties the field with notification: every listener is told "". */
    void clearText();

    /** The field, for the owner to move keyboard focus into. */
    juce::TextEditor& getSearchField() noexcept { return *searchField; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

private:
    void notifyText();

    SearchTextEditorLAF searchFieldLookAndFeel;
    std::unique_ptr<juce::TextEditor> searchField;
    std::vector<Listener*> listeners;
    std::unique_ptr<juce::Drawable> backgroundDrawable;

    JUCE_DECLARE_NON_COPYABLE (SearchBar)
};
