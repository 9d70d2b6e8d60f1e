#include "TransientEngineControlsUI.h"

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>

TransientEngineControlsUI::TransientEngineControlsUI (const vesk::ObjConfig& config, vesk::UiDefinition* definitionToUse, int voice)
    : voiceIndex (voice)
    , definition (definitionToUse)
    , backgroundImage (loadPanelImage ("panels_tab_background_360x118.png"))
    , analytics (UsageAnalytics::getInstance())
    , lookAndFeel (std::make_unique<TransientEngineLAF>())
{
    transientSwitch.addListener (this);
    transientSwitch.setLookAndFeel (lookAndFeel.get());
    transientSwitch.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (transientSwitch);

    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    voiceAudioControlsPaths = std::make_unique<sonaplex::audio::VoiceAudioControlsPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kVoiceControlsTreeType + juce::String (voice)));
    voiceAudioControlsPaths->addListener (static_cast<sonaplex::audio::VoiceAudioControlsPaths::UiThreadListener*> (this));
}

TransientEngineControlsUI::~TransientEngineControlsUI()
{
    transientSwitch.setLookAndFeel (nullptr);
}

void TransientEngineControlsUI::voiceAudioControlsReloaded()
{
    const auto on = (bool) vesk::readProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[1]);
    transientSwitch.setToggleState (on, juce::dontSendNotification);
    repaint();
}

void TransientEngineControlsUI::buttonClicked (juce::Button* button)
{
    if (button != &transientSwitch)
        return;

    const auto on = transientSwitch.getToggleState();
    vesk::writeProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[1], on);
    analytics->sendLabelledEvent (kEventClickedButton, voiceEventCategory (voiceIndex), on ? "Transient Engine on" : "Transient Engine off");
}

void TransientEngineControlsUI::resized()
{
    const auto h = (float) getHeight();
    const auto corner = (int) (0.04f * h);
    const auto side = (int) (0.19f * h);
    transientSwitch.setBounds (corner, corner, side, side);
}

void TransientEngineControlsUI::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff404a57));
    g.drawRect ((int) (0.42f * w), (int) (0.1f * h), 2, (int) (0.8f * h), 1);
}
