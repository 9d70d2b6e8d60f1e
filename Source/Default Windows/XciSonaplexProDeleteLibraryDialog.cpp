/*
 * Runs the dialogs around deleting a library: the question, the notice that it is in use and the
 * notice that it is gone. Three messages lead to showMode(), which checks the library name, sets
 * title, text and buttons, and shows one shared frame. A new message therefore replaces what the
 * frame showed before. The name is kept in libraryName until a click, when "Yes" sends it on as
 * the library to delete.
 */
#include "XciSonaplexProDeleteLibraryDialog.h"

#include "WindowMessages.h"

#include <Source/Constants/SharedColours.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProDeleteLibraryDialog, "sonaplex_pro_library_deletion_dialog");

namespace
{
const juce::Colour bodyTextColour (0xff808080);
} // namespace

XciSonaplexProDeleteLibraryDialog::XciSonaplexProDeleteLibraryDialog (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , messages (*objConfig.router)
    , frame (objConfig)
{
    frame.setContent (this);
    frame.setPreferredSize (400, 200);
    frame.setTitleJustification (juce::Justification::centredTop);

    messages.addHandler (kConfirmLibraryDeletionKey, [this] (const vesk::Msg& message)
                         { showConfirmation (message.value); });
    messages.addHandler (kLibraryWasDeletedKey, [this] (const vesk::Msg& message)
                         { showDeleted (message.value); });
    messages.addHandler (kLibraryToBeDeletedIsInUseKey, [this] (const vesk::Msg& message)
                         { showInUse (message.value); });

    // Both buttons get the same setup, with the caption chosen by address; the destructor undoes
    // the listener and the look for the same pair.
    for (auto* button : {&yesButton, &noButton})
    {
        addAndMakeVisible (button);
        button->setButtonText (button == &yesButton ? "Yes" : "No");
        button->setLookAndFeel (&buttonsLook);
        button->addListener (this);
    }

    messageString.setText (messageText);
    messageString.setColour (kWhite60Colour);
    messageString.setFont (juce::Font (18.0f));
    messageString.setJustification (juce::Justification::topLeft);
    messageString.setWordWrap (juce::AttributedString::byWord);

    resized();
}

XciSonaplexProDeleteLibraryDialog::~XciSonaplexProDeleteLibraryDialog()
{
    for (auto* button : {&yesButton, &noButton})
    {
        button->removeListener (this);
        // A JUCE look-and-feel must not be destroyed while a component still uses it, so the
        // buttons let go of it before the members are destroyed.
        button->setLookAndFeel (nullptr);
    }
}

void XciSonaplexProDeleteLibraryDialog::showConfirmation (const juce::var& name)
{
    // The third argument makes this the mode with "Yes" and "No"; the two notices pass false and
    // get the frame's close button instead.
    showMode (name, "Confirm Library Deletion", true, [] (const juce::String& library)
              { return "Are you sure you want to delete the " + library + " library?"; });
}

void XciSonaplexProDeleteLibraryDialog::showInUse (const juce::var& name)
{
    // The name is not used in this text, yet showMode() still needs a valid one to open the frame.
    // The leading line breaks move the text down by two lines.
    showMode (name, "Library is currently being used!", false, [] (const juce::String&)
              { return juce::String ("\n\nYou can not delete a library that is being used. Please either remove it from the voice it's being used or select a different library to delete."); });
}

void XciSonaplexProDeleteLibraryDialog::showDeleted (const juce::var& name)
{
    // The name is put in as received: "Choir" gives "Choir library was succesfully deleted", and
    // the number 12 is shown as "12".
    showMode (name, "Library Succesfully Deleted", false, [] (const juce::String& library)
              { return library + " library was succesfully deleted"; });
}

// The body function turns the checked name into the text, so each mode supplies just its title,
// its wording and whether it asks a question.
void XciSonaplexProDeleteLibraryDialog::showMode (const juce::var& name, const juce::String& title, bool asksForConfirmation, const std::function<juce::String (const juce::String&)>& body)
{
    const auto library = default_windows::readLibraryName (name);

    // A refused name, such as ".." or an empty payload, leaves an open dialog and its stored name
    // as they were.
    if (!library.has_value())
        return;

    // Stored because the click comes after this call has returned; the name sent by "Yes" is the
    // one last accepted here.
    libraryName = *library;
    frame.setWindowTitle (title);
    yesButton.setVisible (asksForConfirmation);
    noButton.setVisible (asksForConfirmation);

    messageText = body (libraryName);
    messageString.setText (messageText);
    // Set again after every setText(), because font and colour belong to ranges of characters and
    // new text may be longer than the old.
    messageString.setFont (juce::Font (16.0f));
    messageString.setJustification (juce::Justification::centredTop);
    messageString.setColour (bodyTextColour);
    layOutMessage();

    frame.setVisible (true);
    // The question has to be answered with a button, so it hides the close button; a notice has no
    // buttons and needs it.
    frame.setCloseButtonVisible (!asksForConfirmation);
}

// At the width it is shown at, in the glyphs there are now.
void XciSonaplexProDeleteLibraryDialog::layOutMessage()
{
    // While the component is narrower than 41 pixels, as before it is first sized, the subtraction
    // is replaced by 1 to keep the width positive.
    vesk::DialogTextLayout::layOut (messageLayout, messageString, (float) juce::jmax (1, getWidth() - 40), 200.0f);
    repaint();
}

void XciSonaplexProDeleteLibraryDialog::machineGlyphsCame()
{
    layOutMessage();
}

void XciSonaplexProDeleteLibraryDialog::paint (juce::Graphics& g)
{
    messageLayout.draw (g, getLocalBounds().reduced (10, 0).withTrimmedTop (40).toFloat());
}

void XciSonaplexProDeleteLibraryDialog::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    yesButton.setBounds (100, height - 60, 72, 30);
    // Mirrors the other button with 100 pixels to the right edge: at a width of 400, "Yes" spans
    // 100 to 172 and "No" 228 to 300.
    noButton.setBounds ((int) ((float) width - 72.0f - 100.0f), height - 60, 72, 30);
    layOutMessage();
}

void XciSonaplexProDeleteLibraryDialog::buttonClicked (juce::Button* button)
{
    if (button != &yesButton && button != &noButton)
        return;

    auto& router = default_windows::routerOf (config);

    // "No" sends nothing about the library; the oscilloscope message below goes out for both
    // answers.
    if (button == &yesButton)
        default_windows::sendNamed (router, kLibraryShouldBeDeletedKey, libraryName);

    frame.setVisible (false);
    default_windows::sendToggleOsc (router, default_windows::showOscilloscope);
}
