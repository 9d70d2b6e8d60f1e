/*
 * Builds the XY pad controls and four sets of voice tabs, then keeps the tabs stacked in one
 * rectangle so that z-order alone decides which voice is seen. The constructor creates every
 * child, configure() fills them and opens the stored tabs, and showVoice() raises one voice's set.
 * Tab choices are read from the store's non-automatable parameters and are not written back here.
 * Painting goes through a cache, since the background depends on nothing but the size.
 */
#include "AudioControlsView.h"

#include "PanelSupport.h"

#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>
#include <vesk_plugin/ui/ComponentsInFront.h>

AudioControlsView::AudioControlsView (const vesk::ObjConfig& config)
    : vesk::XmlComponentInterface (config)
    , backgroundImage (StretchedImage (loadPanelImage ("panels_audio_controls_background_360x403.png")))
{
    const juce::Colour tabColour (0xff1d232a);

    for (size_t v = 0; v < (size_t) numVoices; ++v)
    {
        knobControllers[v] = std::make_unique<KnobController> (config, (int) v);
        transientControls[v] = std::make_unique<TransientEngineControlsUI> (config, &definition, (int) v);
        voiceTabs[v] = std::make_unique<VoiceTabbedComponent> (config, (int) v);
        voiceTabs[v]->addTab ("Voice Controls", tabColour, knobControllers[v].get(), false);
        voiceTabs[v]->addTab ("Transient Controls", tabColour, transientControls[v].get(), false);
        addAndMakeVisible (*voiceTabs[v]);
    }

    xyPadControls = std::make_unique<XYPadControlsView> (config);
    addAndMakeVisible (*xyPadControls);

    // Without a store the root is an invalid tree, so the paths object is still built and later
    // calls need no null check on it.
    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    nonAutomatableParamPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kNonAutomatableParamTreeType));
}

AudioControlsView::~AudioControlsView()
{
    // The tabs show contents they do not own: they go first.
    for (auto& tabs : voiceTabs)
        tabs.reset();
}

void AudioControlsView::configure()
{
    xyPadControls->configure();

    for (size_t v = 0; v < (size_t) numVoices; ++v)
    {
        knobControllers[v]->voiceAudioControlsReloaded();
        transientControls[v]->voiceAudioControlsReloaded();
    }

    restoreVoiceTabs();
}

void AudioControlsView::showVoice (int voice)
{
    if (!juce::isPositiveAndBelow (voice, numVoices))
        return;

    // Nothing is hidden: the other voices' tabs stay visible components, merely covered by this
    // one.
    vesk::toFrontKeepingFocusInFront (*voiceTabs[(size_t) voice]);
    xyPadControls->getVoiceButton (voice).setToggleState (true, juce::dontSendNotification);
}

void AudioControlsView::setVoiceLibraryMissing (bool missing, int voice)
{
    if (juce::isPositiveAndBelow (voice, numVoices))
        xyPadControls->getVoiceButtonLookAndFeel (voice).libraryMissing = missing;
}

void AudioControlsView::restoreVoiceTabs()
{
    const auto node = nonAutomatableParamPaths->getNode();

    for (int v = 0; v < numVoices; ++v)
    {
        // The tab entries start at index 5 of the id list, so voice 2 reads entry 7. A stored 1
        // opens "Transient Controls"; JUCE takes -1, or an index past the last tab, as no tab
        // selected.
        const auto stored = readStoreNumber (vesk::readProperty (node, kNonAutomatablePropertyIds[5 + v])).value_or (0.0);
        // Limited before the conversion: a huge stored number must not overflow the int.
        const auto index = (int) juce::jlimit (-1.0, 1000.0, stored);
        voiceTabs[(size_t) v]->getTabbedButtonBar().setCurrentTabIndex (index);
    }
}

void AudioControlsView::paint (juce::Graphics& g)
{
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });
}

void AudioControlsView::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colours::black);

    backgroundImage.draw (g, getLocalBounds());

    g.setColour (juce::Colour (0xff404a57));
    g.drawLine (0.0f, 0.0f, w, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawLine (w - 1.0f, 0.0f, w, h);
}

void AudioControlsView::resized()
{
    const auto w = getWidth(), h = getHeight();
    // At a height of 403 the pad gets (int) 281.29 = 281 pixels and the tabs the other 122;
    // subtracting t leaves no gap from rounding.
    const auto t = (int) ((float) h * 0.698f);
    xyPadControls->setBounds (0, 0, w, t);

    for (auto& tabs : voiceTabs)
        tabs->setBounds (0, t, w, h - t);
}
