/*
 * Shows the product name, version, notice and build details in a read-only text box inside a
 * footer panel. The constructor sets up the box and the handler that shows the panel, while
 * configure() writes the text. Showing the panel does not compose the text again, so a changed
 * definition needs another configure().
 */
#include "XciAboutWindow.h"

#include "BuildInformation.h"

#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciAboutWindow, "sonaplex_pro_about_window");

namespace
{
constexpr float textHeight = 13.0f;
} // namespace

XciAboutWindow::XciAboutWindow (const vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , messages (*objConfig.router)
{
    footer.setContent (this);

    messages.addHandler ("notify/show_about", [this] (const vesk::Msg&)
                         { footer.setVisible (true); });

    addAndMakeVisible (infoText);
    infoText.setReadOnly (true);
    infoText.setMultiLine (true, true);
    infoText.setScrollbarsShown (true);
    infoText.setScrollBarThickness (16);
    infoText.setCaretVisible (false);
    infoText.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1d232a));
    infoText.setColour (juce::TextEditor::textColourId, juce::Colour (0xccffffff));
    infoText.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    infoText.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    infoText.setFont (juce::Font (textHeight));
}

XciAboutWindow::~XciAboutWindow() = default;

juce::String XciAboutWindow::composeText (const juce::String& notice, const BuildInformation& build)
{
    juce::StringArray tokens;
    // The text is cut at hyphens, except inside double quotes: "1.2.0-beta-7" gives "1.2.0",
    // "beta" and "7".
    tokens.addTokens (build.versionAndTag, "-", "\"");

    const auto token = [&tokens] (int index)
    { return index < tokens.size() ? tokens[index] : juce::String(); };

    return "Sonaplex Pro " + token (0) + "\n" + notice + "\n\n"
           + "Build information:\n" + build.date + "\n" + build.time + "\n"
           + token (0) + " - " + token (1) + " - " + token (2) + "\n\n";
}

void XciAboutWindow::configure()
{
    const auto notice = definition.getProperty ("text").toString();
    infoText.setFont (juce::Font (textHeight));
    // Passing false keeps the editor from sending a text change message.
    infoText.setText (composeText (notice, getBuildInformation()), false);
}

void XciAboutWindow::resized()
{
    // Leaves 25 pixels at each side and 265 below the box: a 400 by 500 component gets a box of
    // 350 by 230.
    infoText.setBounds (25, 5, getWidth() - 50, getHeight() - 270);
}
