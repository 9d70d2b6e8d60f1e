/*
 * Drives a popup through three states: typing a library name, watching a build, and finished.
 * Edits, the Return key and the buttons arrive as callbacks; setState() rearranges the controls,
 * and the registered listeners are told what happened. The typed text is mirrored in name, which
 * the listeners get before they hear that the build should start. Progress comes from the build
 * thread through an atomic and an async update, while the other state belongs to the message
 * thread.
 */
#include "AnalysingPopUp.h"

#include "CorpusmakerResources.h"

#include <corpusmaker/engine/BuildMessages.h>

namespace corpusmaker
{
AnalysingPopUp::AnalysingPopUp()
    : box (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::popupBox))
    , barFull (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::barFull))
    , barEmpty (CorpusmakerResources::getSkin (CorpusmakerResources::Skin::barEmpty))
    , typeface (CorpusmakerResources::getTypeface())
{
    nameEditor.setInputRestrictions (maxNameLength, allowedCharacters);
    nameEditor.setFont (CorpusmakerResources::getFont());
    nameEditor.setJustification (juce::Justification::centred);
    nameEditor.addListener (this);
    // As a key listener the popup sees Return before the editor does, so keyPressed() can start
    // the build from the text field.
    nameEditor.addKeyListener (this);
    addAndMakeVisible (nameEditor);

    for (auto* button : {&startButton, &cancelButton})
    {
        button->setLookAndFeel (&lookAndFeel);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    label.setText (BuildMessages::libraryNameLabel, juce::dontSendNotification);
    label.setFont (juce::Font (typeface).withHeight (14.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.8f));
    label.setJustificationType (juce::Justification::centred);
    addChildComponent (label);
}

AnalysingPopUp::~AnalysingPopUp()
{
    // A repaint still queued by setProgress() must not arrive at a popup being destroyed.
    cancelPendingUpdate();
    nameEditor.removeKeyListener (this);
    // lookAndFeel is declared after the buttons and so is destroyed before them; they must let go
    // of it first.
    for (auto* button : {&startButton, &cancelButton})
        button->setLookAndFeel (nullptr);
}

void AnalysingPopUp::addListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void AnalysingPopUp::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void AnalysingPopUp::callListeners (Call&& call)
{
    // Runs backwards so that a listener removing itself during the call does not make the loop
    // skip another.
    for (int i = listeners.size(); --i >= 0;)
        call (*listeners.getUnchecked (i));
}

void AnalysingPopUp::setState (int newState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (newState)
    {
        case nameEntry:
        case creating:
        {
            const auto isCreating = newState == creating;
            cancelCentred = isCreating;
            cancelButton.setButtonText ("CANCEL");
            startButton.setVisible (!isCreating);
            nameEditor.setVisible (!isCreating);
            label.setText (isCreating ? BuildMessages::creatingLibrary : BuildMessages::libraryNameLabel, juce::dontSendNotification);
            if (isCreating)
                progress = 0.0f;
            repaint();
            // The size has not changed, but CANCEL's place depends on cancelCentred, so the layout
            // is run by hand.
            resized();
            state = newState;
            break;
        }
        case done:
            callListeners ([this] (Listener& l)
                           { l.libraryNameChanged (name); });
            // The nested call brings the name field and START back; the assignment after the last
            // listener then makes getState() report done.
            setState (nameEntry);
            callListeners ([] (Listener& l)
                           { l.hidePopup(); });
            callListeners ([] (Listener& l)
                           { l.analysisFinished(); });
            state = done;
            break;
        default:
            state = newState;
            break;
    }
}

void AnalysingPopUp::setProgress (float percent)
{
    // Called by the build thread: it must never wait for the message thread, or a cancel or quit
    // that waits for the build would deadlock.
    progress = juce::jlimit (0.0f, 100.0f, percent);
    // Calls that come faster than the message thread runs are merged into one repaint, which reads
    // the latest percentage.
    triggerAsyncUpdate();
}

void AnalysingPopUp::handleAsyncUpdate()
{
    repaint();
}

juce::String AnalysingPopUp::nameFromFolder (const juce::String& path)
{
    // For "/home/me/Drum Hits/" the end is trimmed, the last slash is at 8 and "Drum Hits"
    // remains. Without a slash the index is -1, so the whole text is taken.
    const auto trimmed = path.trimCharactersAtEnd ("/\\");
    const auto lastSlash = juce::jmax (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
    const auto folderName = trimmed.substring (lastSlash + 1);
    // The start of a long name is kept: it usually says what the sounds are.
    return folderName.retainCharacters (allowedCharacters).substring (0, maxNameLength);
}

void AnalysingPopUp::setNameFromFolder (const juce::String& path)
{
    name = nameFromFolder (path);
    nameEditor.setText (name, juce::dontSendNotification);
}

// The state changes before the listeners run, so one that calls setState() from startPressed() has
// the last word.
void AnalysingPopUp::startClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD
    setState (creating);
    callListeners ([this] (Listener& l)
                   { l.libraryNameChanged (name); });
    callListeners ([] (Listener& l)
                   { l.startPressed(); });
}

void AnalysingPopUp::textEditorTextChanged (juce::TextEditor& editor)
{
    name = editor.getText();
}

void AnalysingPopUp::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    name = editor.getText();
}

bool AnalysingPopUp::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() != juce::KeyPress::returnKey)
        return false;
    startClicked();
    return true;
}

void AnalysingPopUp::buttonClicked (juce::Button* button)
{
    if (button == &startButton)
    {
        startClicked();
    }
    else if (button == &cancelButton)
    {
        // Asked before setState() below overwrites the state: CANCEL during name entry just hides
        // the popup, without cancelPressed().
        if (state == creating)
            callListeners ([] (Listener& l)
                           { l.cancelPressed(); });
        setState (nameEntry);
        callListeners ([] (Listener& l)
                       { l.hidePopup(); });
    }
}

void AnalysingPopUp::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    g.fillAll (juce::Colours::black.withAlpha (0.7f));
    const auto boxX = (w - box.getWidth()) / 2;
    g.drawImageAt (box, boxX, h / 4);

    if (state == creating || state == done)
    {
        const auto barX = (w - barEmpty.getWidth()) / 2;
        const auto barY = static_cast<int> (h * 0.31);
        g.drawImageAt (barEmpty, barX, barY);
        // The filled bar is cropped, not squeezed: at 50 percent of a 139-pixel image, 69.5
        // becomes 69 and the left 69 columns are drawn 1:1.
        const auto fullWidth = static_cast<int> (static_cast<float> (barFull.getWidth() / 100.0) * progress.load());
        if (fullWidth > 0)
            g.drawImage (barFull, barX, barY, fullWidth, barFull.getHeight(), 0, 0, fullWidth, barFull.getHeight());
    }
}

void AnalysingPopUp::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    label.setBounds ((w - box.getWidth()) / 2, h / 4 + 5, box.getWidth(), box.getHeight() / 4);
    label.setVisible (true);
    // Subtracting a negative quarter moves right: at a width of 360 the field starts at 20 + 90 =
    // 110 and ends at 250, centred.
    nameEditor.setBounds (20 - static_cast<int> (w * -0.25), static_cast<int> (h * 0.31), 140, 25);
    const auto buttonY = static_cast<int> (h * 0.36);
    // At 360 wide START covers 116 to 178 and CANCEL 182 to 244; alone, CANCEL starts at 149.
    startButton.setBounds (w / 2 - 64, buttonY, 62, 22);
    cancelButton.setBounds (cancelCentred ? w / 2 - 31 : w / 2 + 2, buttonY, 62, 22);
}

void AnalysingPopUp::visibilityChanged()
{
    if (isShowing() && nameEditor.isVisible())
        nameEditor.grabKeyboardFocus();
}
} // namespace corpusmaker
