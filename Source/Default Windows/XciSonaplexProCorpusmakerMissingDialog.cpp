/*
 * Opens a framed notice with the folder in which the Corpusmaker program was expected. The
 * constructor composes the text once and each opening reuses it. showDialog() announces itself to
 * the editor, styles and lays out the text, then shows the frame; paint() draws the stored layout.
 * Clicking the button hides the frame and asks for the oscilloscope back.
 */
#include "XciSonaplexProCorpusmakerMissingDialog.h"

#include "WindowMessages.h"

#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/SharedColours.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciSonaplexProCorpusmakerMissingDialog, "sonaplex_pro_corpusmaker_missing_window");

namespace
{
const juce::Colour bodyTextColour (0xff808080);

// The folder the library view starts Corpusmaker from, written as a folder (with its separator).
juce::String getSearchedFolderText()
{
    // Drops the program's file name and ends the path with a separator: a program at "/a/b/prog"
    // gives "/a/b/".
    return getCorpusmakerExecutable().getParentDirectory().getFullPathName() + juce::File::getSeparatorString();
}
} // namespace

XciSonaplexProCorpusmakerMissingDialog::XciSonaplexProCorpusmakerMissingDialog (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , frame (objConfig)
    , messages (*objConfig.router)
{
    frame.setContent (this);
    frame.setWindowTitle ("Library Corpusmaker Missing!");
    frame.setTitleJustification (juce::Justification::centredTop);
    frame.setPreferredSize (400, 400);

    // The folder is read here and not again, so a location that changes later does not reach the
    // text.
    messageText = "The standalone corpusmaker was not found in the default directory:\n" + getSearchedFolderText() + "\n\nPlease re-install it at that location";

    messages.addHandler (kShowCorpusmakerMissingKey, [this] (const vesk::Msg&)
                         { showDialog(); });

    addAndMakeVisible (acknowledgeButton);
    acknowledgeButton.setButtonText ("OK");
    acknowledgeButton.setLookAndFeel (&buttonsLook);
    acknowledgeButton.addListener (this);

    // The text goes in before the colour, because the colour applies to the characters present
    // when it is set.
    messageString.setText (messageText);
    messageString.setColour (kWhite60Colour);
    messageString.setJustification (juce::Justification::topLeft);
    messageString.setWordWrap (juce::AttributedString::byWord);

    resized();
}

XciSonaplexProCorpusmakerMissingDialog::~XciSonaplexProCorpusmakerMissingDialog()
{
    acknowledgeButton.removeListener (this);
    // Members are destroyed in reverse order, so buttonsLook goes before the button that uses it;
    // the button has to let go of it here.
    acknowledgeButton.setLookAndFeel (nullptr);
}

void XciSonaplexProCorpusmakerMissingDialog::showDialog()
{
    // This value is the dialog's own text and not one of the shared constants in WindowMessages.h,
    // so a search for those constants will not find it.
    default_windows::sendToggleOsc (default_windows::routerOf (config), "ShowCorpusmakerMissingDialog");
    acknowledgeButton.setVisible (true);

    messageString.setText (messageText);
    messageString.setFont (juce::Font (16.0f));
    messageString.setJustification (juce::Justification::centredTop);
    messageString.setColour (bodyTextColour);
    // Comes after the font, justification and colour, since the layout takes them over when it is
    // built.
    layOutMessage();

    frame.setVisible (true);
    frame.setCloseButtonVisible (false);
}

// At the width it is shown at, in the glyphs there are now.
void XciSonaplexProCorpusmakerMissingDialog::layOutMessage()
{
    // The width leaves out the 20 pixels that paint() takes off at each side, so 400 wraps at 360.
    // The lower limit of 1 covers the constructor's call of resized(), when the component may
    // still have no width.
    vesk::DialogTextLayout::layOut (messageLayout, messageString, (float) juce::jmax (1, getWidth() - 40), 300.0f);
    repaint();
}

// New glyphs can have other widths and so move the line breaks, which needs a new layout and not
// just a repaint.
void XciSonaplexProCorpusmakerMissingDialog::machineGlyphsCame()
{
    layOutMessage();
}

void XciSonaplexProCorpusmakerMissingDialog::paint (juce::Graphics& g)
{
    messageLayout.draw (g, getLocalBounds().reduced (20, 0).withTrimmedTop (100).toFloat());
}

void XciSonaplexProCorpusmakerMissingDialog::resized()
{
    // 45 is half the button's width and centres it: at 400 by 400 it spans x 155 to 245 and y 340
    // to 370.
    acknowledgeButton.setBounds (getWidth() / 2 - 45, getHeight() - 60, 90, 30);
    layOutMessage();
}

void XciSonaplexProCorpusmakerMissingDialog::buttonClicked (juce::Button* button)
{
    if (button != &acknowledgeButton)
        return;

    frame.setVisible (false);
    default_windows::sendToggleOsc (default_windows::routerOf (config), default_windows::showOscilloscope);
}
