/*
 * Opens a framed error box when a message brings a failure code, and reports back when the user
 * dismisses it. The code selects a text, which is laid out into messageLayout; paint() then draws
 * that stored layout. Whatever changes the text, the width or the glyphs has to run
 * layOutMessage() again. Clicking the button hides the frame and then sends the closing messages.
 */
#include "XciMissingDatabaseWindow.h"

#include "WindowAssets.h"
#include "WindowMessages.h"

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/SharedColours.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciMissingDatabaseWindow, "sonaplex_pro_missing_database_window");

namespace
{
const juce::Colour bodyTextColour (0xff808080);
} // namespace

// The order is part of the message contract: showMessage() takes entry code - 1, so inserting a
// text anywhere but at the end would shift the meaning of the codes after it.
juce::StringArray XciMissingDatabaseWindow::getErrorTexts()
{
    const juce::String address (vesk::kSupportEmailAddress);

    // The first names what to do about a library built for other rates: Corpusmaker builds the
    // missing one (the report beside this window names the rates the library has).
    return {"You tried to load a library that has no analysis data for the sample rate the host plays at. Corpusmaker builds it: analyse the library's sounds again with that rate ticked, or set the host to a rate the library has. For help contact " + address,
            "You tried to load a library whose analysis data is there but cannot be read. Corpusmaker makes it again: analyse the library's sounds again, or choose another library. For help contact " + address,
            "One of the libraries you tried to load has been deleted. Please re-install it, select a different one or contact " + address + "."};
}

XciMissingDatabaseWindow::XciMissingDatabaseWindow (vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , frame (objConfig)
    , messages (*objConfig.router)
    , errorTexts (getErrorTexts())
{
    frame.setContent (this);
    frame.setWindowTitle ("ERROR");
    frame.setPreferredSize (400, 200);

    messages.addHandler (AppMessageId::showMissingDatabase, [this] (const vesk::Msg& message)
                         { showMessage (message.value); });

    messageString.setColour (kWhite60Colour);
    messageString.setFont (juce::Font (16.0f));
    messageString.setJustification (juce::Justification::topLeft);
    messageString.setWordWrap (juce::AttributedString::byWord);

    acknowledgeLabel.setJustificationType (juce::Justification::centredTop);
    acknowledgeLabel.setColour (juce::Label::textColourId, kPopupGreyBlueColour);
    // The label lies exactly over the button, so it has to let clicks through or the button would
    // not get them.
    acknowledgeLabel.setInterceptsMouseClicks (false, false);
    acknowledgeLabel.setFont (juce::Font (18.0f));
    addAndMakeVisible (acknowledgeLabel);

    const auto normal = default_windows::loadDrawing (default_windows::buttonDrawingName);
    const auto down = default_windows::loadDrawing (default_windows::buttonDownDrawingName);
    // DrawableButton keeps its own copies of the drawings, so the two local ones may be destroyed
    // when the constructor ends.
    acknowledgeButton.setImages (normal.get(), normal.get(), down.get());
    addAndMakeVisible (acknowledgeButton);
    acknowledgeButton.setButtonText ("OK");
    acknowledgeButton.addListener (this);

    resized();
}

XciMissingDatabaseWindow::~XciMissingDatabaseWindow()
{
    acknowledgeButton.removeListener (this);
}

void XciMissingDatabaseWindow::showMessage (const juce::var& value)
{
    const auto code = default_windows::readWholeNumber (value);

    // Leaves before anything is changed, so a box already open keeps its text.
    if (!code.has_value() || *code < 1)
        return;

    const auto index = *code - 1;
    // Code 2 takes entry 1. Code 4 would need entry 3, which is past the end, so the box opens
    // with an empty text.
    messageString.setText (index < errorTexts.size() ? errorTexts[index] : juce::String());
    // Font and colour apply to the text present when they are set, so they have to follow
    // setText(), and the layout has to follow them.
    messageString.setFont (juce::Font (16.0f));
    messageString.setJustification (juce::Justification::centredTop);
    messageString.setColour (bodyTextColour);
    layOutMessage();

    frame.setVisible (true);
    frame.setCloseButtonVisible (false);
}

// At the width it is shown at, in the glyphs there are now.
void XciMissingDatabaseWindow::layOutMessage()
{
    // The 40 matches the 20 pixels paint() takes off at each side; change both together. A width
    // of 400 wraps at 360, and jmax keeps the width positive while the component has no size yet.
    vesk::DialogTextLayout::layOut (messageLayout, messageString, (float) juce::jmax (1, getWidth() - 40), 80.0f);
    repaint();
}

// The stored layout keeps the glyphs and line breaks it was built with, so a repaint alone would
// not pick up new ones.
void XciMissingDatabaseWindow::machineGlyphsCame()
{
    layOutMessage();
}

void XciMissingDatabaseWindow::paint (juce::Graphics& g)
{
    messageLayout.draw (g, getLocalBounds().reduced (20, 0).withTrimmedTop (40).toFloat());
}

void XciMissingDatabaseWindow::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    // At 400 by 200 the area starts at x = (400 - 90) * 0.5 = 155 and y = 155; reduced by 4 at
    // each edge, the button is 82 by 22.
    const juce::Rectangle<int> buttonArea ((int) ((width - 90) * 0.5), (int) (height - 45.0), 90, 30);

    acknowledgeButton.setBounds (buttonArea.reduced (4));
    acknowledgeButton.toFront (false);
    acknowledgeLabel.setBounds (buttonArea.reduced (4));
    // The label is raised after the button so that its caption stays on top of the button face;
    // false leaves the keyboard focus where it is.
    acknowledgeLabel.toFront (false);
    layOutMessage();
}

void XciMissingDatabaseWindow::buttonClicked (juce::Button* button)
{
    if (button != &acknowledgeButton)
        return;

    // The frame is hidden first, so receivers that run during the sends below already find the box
    // closed.
    frame.setVisible (false);

    auto& router = default_windows::routerOf (config);
    default_windows::sendToggleOsc (router, default_windows::showOscilloscope);
    router.sendMessage ({AppMessageId::missingDatabaseClosed, juce::var()});
}
