/*
 * Lays two encoders side by side, each under its caption, over a background painted through the
 * cache. The encoders receive the construction context themselves, so the panel neither listens
 * for values nor writes them.
 */
#include "MasterControlsPanel.h"

#include "PanelSupport.h"

// The last encoder argument is -1 where a voice's tab passes its voice number, and the names carry
// no voice digit.
MasterControlsPanel::MasterControlsPanel (const vesk::ObjConfig& config)
    : backgroundImage (StretchedImage (loadPanelImage ("panels_tab_background_360x118.png")))
    , dryWetEncoder (config, "MasterDryWet", 100.0f, "%", 0, 0.01f, -1)
    , volumeEncoder (config, "MasterVolume", 1.0f, {}, 2, 0.01f, -1)
{
    addAndMakeVisible (dryWetEncoder.getComponent());
    addAndMakeVisible (volumeEncoder.getComponent());

    for (auto* label : {&dryWetLabel, &volumeLabel})
    {
        addAndMakeVisible (label);
        label->setFont (juce::Font (17.0f, juce::Font::plain));
        label->setJustificationType (juce::Justification::centred);
        label->setEditable (false, false, false);
        label->setColour (juce::Label::textColourId, juce::Colour (0x99ffffff));
        label->setColour (juce::TextEditor::textColourId, juce::Colour (0x99ffffff));
    }
}

MasterControlsPanel::~MasterControlsPanel() = default;

void MasterControlsPanel::paint (juce::Graphics& g)
{
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });
}

void MasterControlsPanel::paintBackground (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    backgroundImage.draw (g, getLocalBounds(), StretchedImage::Mapping::sourceRectangle);

    // Filled after the image, so the one-pixel line at the right edge stays on top of it.
    g.setColour (juce::Colours::black);
    g.fillRect (w - 1, 0, 1, h);
}

void MasterControlsPanel::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto half = (int) (w * 0.5f);
    const auto top = (int) (h * 0.075f);
    dryWetLabel.setBounds (0, top, half, 20);
    volumeLabel.setBounds (half, top, half, 20);

    // Each encoder is a 115-pixel square centred on its half, 16 pixels below its caption's top.
    const auto x = (int) ((float) half - (float) half * 0.5f - 57.5f);
    const auto y = (int) ((float) top + 16.0f);
    // At a width of 360, half is 180 and x is 32.5 cut to 32, so the squares start at 32 and 212.
    dryWetEncoder.setBounds (x, y, 115, 115);
    volumeEncoder.setBounds (half + x, y, 115, 115);
}
