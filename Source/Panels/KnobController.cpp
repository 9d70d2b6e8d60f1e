/*
 * Keeps one voice's response selector and the store's voice-controls node in step. A click on a
 * choice or a move of the selector's slider goes through writeResponse to the node; a reload of
 * the node comes back through voiceAudioControlsReloaded, which moves the slider silently. The
 * slider runs opposite to the index, so both directions subtract from 2. The two encoders get the
 * construction context and a voice-numbered name and take no part in this exchange.
 */
#include "KnobController.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>

namespace
{
// Without a store the path starts from an invalid tree instead of dereferencing null.
vesk::ValueTreePath voiceControlsPath (const vesk::ObjConfig& config, int voice)
{
    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    return {root, "/current/other/customPresetData/" + kVoiceControlsTreeType + juce::String (voice)};
}

void styleCaption (juce::Label& label)
{
    label.setFont (juce::Font (17.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, juce::Colour (0x99ffffff));
}
} // namespace

KnobController::KnobController (const vesk::ObjConfig& config, int voice)
    : voiceIndex (voice)
    , analytics (UsageAnalytics::getInstance())
    , voiceAudioControlsPaths (std::make_unique<sonaplex::audio::VoiceAudioControlsPaths> (voiceControlsPath (config, voice)))
    , backgroundImage (StretchedImage (loadPanelImage ("panels_tab_background_360x118.png")))
{
    // Listening starts before the encoders exist; a reload arriving this early touches only the
    // selector and the paths object, both already built.
    voiceAudioControlsPaths->addListener (static_cast<sonaplex::audio::VoiceAudioControlsPaths::UiThreadListener*> (this));

    playbackSpeedKnob = std::make_unique<TessivRotaryEncoder> (config, encoderNames[0] + juce::String (voice), 2.0f, juce::String(), 2, 0.01f, voice);
    volumeKnob = std::make_unique<TessivRotaryEncoder> (config, encoderNames[1] + juce::String (voice), 1.0f, juce::String(), 2, 0.01f, voice);
    addAndMakeVisible (*playbackSpeedKnob);
    addAndMakeVisible (*volumeKnob);

    for (auto* label : {&playbackSpeedLabel, &volumeLabel})
    {
        addAndMakeVisible (label);
        styleCaption (*label);
    }

    for (int i = 0; i < RadioButton::numChoices; ++i)
        responseSelector.getToggle (i).addListener (this);

    responseSelector.getSlider().addListener (this);
    addAndMakeVisible (responseSelector);

    addAndMakeVisible (responseLabel);
    styleCaption (responseLabel);
}

KnobController::~KnobController() = default;

int KnobController::responseIndexOf (const juce::var& stored)
{
    const auto number = readStoreNumber (stored);

    // No parser was passed, so text that is not plainly numeric, NaN and infinities all come back
    // empty; of these only positive infinity still selects the highest choice.
    if (!number)
        return std::isinf ((double) stored) && (double) stored > 0.0 ? 2 : 0;

    if (*number <= 0.0)
        return 0;

    // Limiting before the cast keeps a huge number from overflowing int; 1.9 becomes 1, 0.5
    // becomes 0 and 7 becomes 2.
    return *number >= 2.0 ? 2 : (int) *number;
}

void KnobController::voiceAudioControlsReloaded()
{
    const auto index = responseIndexOf (vesk::readProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[0]));
    responseSelector.setSelectedIndex (index);
    // Index 0 sits at slider value 2 and index 2 at value 0. Without a notification, showing a
    // stored value cannot return through sliderValueChanged and be written.
    responseSelector.getSlider().setValue (2.0 - index, juce::dontSendNotification);
}

void KnobController::writeResponse (int index)
{
    vesk::writeProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[0], index);
}

void KnobController::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < RadioButton::numChoices; ++i)
        if (button == &responseSelector.getToggle (i))
            writeResponse (i);
}

void KnobController::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &responseSelector.getSlider())
        return;

    // The selector's first notification arrives after it was built, when it may only repeat what
    // the store holds: a stored value the selector can only show as its nearest choice is kept.
    const auto index = juce::jlimit (0, 2, 2 - (int) slider->getValue());

    // A stored 5 is shown as index 2, slider value 0; a notification repeating that gives 2 on
    // both sides, so the 5 stays in the store.
    if (index != responseIndexOf (vesk::readProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[0])))
        writeResponse (index);
}

void KnobController::sliderDragEnded (juce::Slider* slider)
{
    if (slider == &responseSelector.getSlider())
        analytics->sendLabelledEvent (kEventSliderValueChanged, voiceEventCategory (voiceIndex), "Response");
}

void KnobController::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto col = (int) (0.33f * w);
    const auto top = (int) (0.075f * h);

    responseLabel.setBounds (5, top, col, 20);
    // The height makes the bottom edge land at y = col whatever top is: at a width of 360 col is
    // 118, and with top 8 the selector spans 31 to 118.
    responseSelector.setBounds (5, responseLabel.getBottom() + 3, col, col - 20 - top - 3);

    const auto knobY = (int) ((float) top + 18.0f);
    // With col 118 the offset is 1.5, so the encoders start at x 124 and 242; a column narrower
    // than 115 makes it negative.
    const auto knobOffset = (float) (col - 115) * 0.5f;
    playbackSpeedLabel.setBounds (col + 5, top, col, 20);
    playbackSpeedKnob->setBounds ((int) ((float) (col + 5) + knobOffset), knobY, 115, 115);
    volumeLabel.setBounds (2 * col + 5, top, col, 20);
    volumeKnob->setBounds ((int) ((float) (2 * col + 5) + knobOffset), knobY, 115, 115);
}

void KnobController::paint (juce::Graphics& g)
{
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });
}

void KnobController::paintBackground (juce::Graphics& g)
{
    backgroundImage.draw (g, getLocalBounds());
}
