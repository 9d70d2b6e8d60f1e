/*
 * Shows a fixed connection-failure message inside a frame that a router message makes visible; the
 * text is laid out when the size or the glyphs change, and painting only draws that stored layout.
 */
#include "XciVersionUpdaterNotAvailable.h"

#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/toolkit/DialogTextLayout.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>

VESK_REGISTER_XML_COMPONENT (XciVersionUpdaterNotAvailable, "sonaplex_pro_version_unavailable_window");

XciVersionUpdaterNotAvailable::XciVersionUpdaterNotAvailable (const vesk::ObjConfig& objConfig)
    : vesk::XmlComponentInterface (objConfig)
    , bodyLayout (std::make_unique<juce::TextLayout>())
    , message ("Sorry, we can't seem to connect to the server just now. Please check your internet connection or email " + juce::String (vesk::kSupportEmailAddress) + ".")
    , frame (objConfig)
    , messages (*objConfig.router)
{
    messages.addHandler ("notify/show_version_unavailable_updater", [this] (const vesk::Msg&)
                         { frame.setVisible (true); });

    bodyText.setText (message);
    bodyText.setColour (juce::Colour (0xffffff00));
    bodyText.setFont (juce::Font (16.0f));
    bodyText.setJustification (juce::Justification::centred);
    bodyText.setWordWrap (juce::AttributedString::byWord);

    // Comes after the text is filled in, so any resized() that sizing the frame sets off has the
    // full message to lay out.
    frame.setContent (this);
    frame.setWindowTitle ("Can't Connect!");
    frame.setPreferredSize (800, 500);
}

XciVersionUpdaterNotAvailable::~XciVersionUpdaterNotAvailable() = default;

void XciVersionUpdaterNotAvailable::resized()
{
    // The 40 matches the 20 trimmed from each side in paint(): a width of 800 lays out and draws
    // at 760.
    vesk::DialogTextLayout::layOut (*bodyLayout, bodyText, (float) (getWidth() - 40), 300.0f);
}

void XciVersionUpdaterNotAvailable::machineGlyphsCame()
{
    // Called directly because the size is unchanged, yet the stored layout must be rebuilt before
    // the repaint.
    resized();
    repaint();
}

void XciVersionUpdaterNotAvailable::paint (juce::Graphics& g)
{
    bodyLayout->draw (g, getLocalBounds().withTrimmedLeft (20).withTrimmedRight (20).withTrimmedTop (165).toFloat());
}
