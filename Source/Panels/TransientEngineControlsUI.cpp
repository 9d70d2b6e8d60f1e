/*
 * Shows one voice's transient controls and keeps five knobs and a switch in step with the store.
 * The knobs go through the definition's bound values, while the switch reads and writes a property
 * of the voice-controls node directly. A caption's index is the shared key: it picks the knob, its
 * parameter name and its place in the layout. The constructor leaves the knobs unbound;
 * voiceAudioControlsReloaded binds them and sets the switch, and runs again on each
 * voiceTreeReplaced call.
 */
#include "TransientEngineControlsUI.h"

#include <vesk_core/objects/VarNumbers.h>

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>
#include <vesk_plugin/ui/UiDefinition.h>

TransientEngineControlsUI::TransientEngineControlsUI (const vesk::ObjConfig& config, vesk::UiDefinition* definitionToUse, int voice)
    : voiceIndex (voice)
    , definition (definitionToUse)
    , processor (config.processor)
    , backgroundImage (StretchedImage (loadPanelImage ("panels_tab_background_360x118.png")))
    , analytics (UsageAnalytics::getInstance())
    , lookAndFeel (std::make_unique<TransientEngineLAF>())
{
    for (const auto& caption : captions)
    {
        auto knob = std::make_unique<vantric::GrimforgeKnob> (juce::Colour (0xffffff00), false, 0, true, caption, juce::Colour (0xffffffff));
        knob->getSlider().addListener (this);
        // Stored text without a number keeps the knob where it is.
        keepValueForTextWithoutNumber (knob->getSlider());

        auto& settings = knob->getLookAndFeelSettings();
        settings.disabledTrackColour = juce::Colour (0xff000000);
        settings.disabledValueColour = juce::Colour (0xff1a1e21);
        settings.disabledCaptionColour = juce::Colour (0x26ffffff);
        settings.disabledFade = 1.0f;
        settings.pointerShown = false;

        // The parent keeps a plain pointer to the child; moving the unique_ptr below leaves the
        // knob at the same address, so that pointer stays valid.
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    transientSwitch.addListener (this);
    transientSwitch.setLookAndFeel (lookAndFeel.get());
    // On is only the starting look. Setting it silently keeps buttonClicked from writing to the
    // store, whose path does not exist yet at this point.
    transientSwitch.setToggleState (true, juce::dontSendNotification);
    addAndMakeVisible (transientSwitch);

    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    voiceAudioControlsPaths = std::make_unique<sonaplex::audio::VoiceAudioControlsPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kVoiceControlsTreeType + juce::String (voice)));
    voiceAudioControlsPaths->addListener (static_cast<sonaplex::audio::VoiceAudioControlsPaths::UiThreadListener*> (this));
}

TransientEngineControlsUI::~TransientEngineControlsUI()
{
    // The switch must not keep pointing at a look-and-feel that this view owns and is about to
    // destroy.
    transientSwitch.setLookAndFeel (nullptr);
}

juce::String TransientEngineControlsUI::attributeOf (int index) const
{
    // Index 3 of voice 2 gives "TransMainEngMix2".
    return parameterNames[index] + juce::String (voiceIndex);
}

int TransientEngineControlsUI::indexOfKnob (const juce::Slider* slider) const
{
    for (size_t i = 0; i < knobs.size(); ++i)
        if (&knobs[i]->getSlider() == slider)
            return (int) i;

    return -1;
}

void TransientEngineControlsUI::voiceAudioControlsReloaded()
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        bindKnobToAttribute (knob.getSlider(), attributeOf ((int) i));
        knob.setValue ((float) knob.getSlider().getValue());
    }

    const auto on = (bool) vesk::readProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[1]);
    transientSwitch.setToggleState (on, juce::dontSendNotification);

    for (auto& knob : knobs)
        knob->setEnabledState (on);

    repaint();
}

void TransientEngineControlsUI::bindKnobToAttribute (juce::Slider& slider, const juce::String& attributeName)
{
    if (definition == nullptr)
        return;

    // insert reports true only the first time a slider is seen, so a later reload binds it again
    // without making it follow the store a second time.
    const auto isFirstBinding = slidersFollowingStore.insert (&slider).second;
    bindSliderToDefinition (*definition, slider, attributeName, isFirstBinding);
}

void TransientEngineControlsUI::sliderValueChanged (juce::Slider* slider)
{
    const auto index = indexOfKnob (slider);

    if (index < 0 || definition == nullptr)
        return;

    // Both sides are compared as floats: a stored 0.1 shown as 0.100000001 counts as equal and is
    // not written, while a move to 0.2 differs and is stored as that float widened to a double.
    juce::Value bound;

    // A knob that only shows what is stored (as each does when a state is applied) writes nothing
    // back: a float's copy of a stored double would reach the host as the user's change.
    if (definition->bindValue (bound, attributeOf (index)) && (float) vesk::VarNumbers::toDouble (bound.getValue()) != (float) slider->getValue())
        bound.setValue ((double) (float) slider->getValue());
}

void TransientEngineControlsUI::sliderDragStarted (juce::Slider* slider)
{
    const auto index = indexOfKnob (slider);

    if (index >= 0 && definition != nullptr)
        dragGesture.begin (processor, *definition, {attributeOf (index)});
}

void TransientEngineControlsUI::sliderDragEnded (juce::Slider* slider)
{
    const auto index = indexOfKnob (slider);
    // Ended before the index is checked, so a gesture that was begun cannot stay open.
    dragGesture.end();

    if (index >= 0)
        analytics->sendLabelledEvent (kEventSliderValueChanged, voiceEventCategory (voiceIndex), captions[index]);
}

void TransientEngineControlsUI::buttonClicked (juce::Button* button)
{
    if (button != &transientSwitch)
        return;

    // A ToggleButton flips before it calls its listeners, so this is already the new state.
    const auto on = transientSwitch.getToggleState();
    vesk::writeProperty (voiceAudioControlsPaths->getNode(), kVoiceControlPropertyIds[1], on);

    for (auto& knob : knobs)
        knob->setEnabledState (on);

    analytics->sendLabelledEvent (kEventClickedButton, voiceEventCategory (voiceIndex), on ? "Transient Engine on" : "Transient Engine off");
}

void TransientEngineControlsUI::resized()
{
    // Sizes follow the height and are truncated. At 360 x 118 the switch is 22 square at 4, small
    // knobs are 56 and the large one 64; the rows start at 3 and 59, so the lower row begins where
    // the upper one ends.
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto corner = (int) (0.04f * h);
    const auto side = (int) (0.19f * h);
    transientSwitch.setBounds (corner, corner, side, side);

    // Threshold large on the left; Variation over Main/Trans and Attack over Decay on the right.
    const auto small = (int) (0.48f * h);
    const auto top = (int) (0.03f * h);
    const auto lower = (int) ((float) top + 0.48f * h);
    const auto large = (int) (0.55f * h);
    // One entry per knob, in the order of captions. The loop below runs over the knobs, so a new
    // caption needs a new entry here or it reads past the array.
    const struct
    {
        int x, y, size;
    } places[] = {{(int) (0.5f * w), top, small},
                  {(int) (0.113f * w), (int) (0.25f * h), large},
                  {(int) (0.78f * w), top, small},
                  {(int) (0.5f * w), lower, small},
                  {(int) (0.78f * w), lower, small}};

    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (places[i].x, places[i].y, places[i].size, places[i].size);
}

void TransientEngineControlsUI::paint (juce::Graphics& g)
{
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });
}

void TransientEngineControlsUI::paintBackground (juce::Graphics& g)
{
    backgroundImage.draw (g, getLocalBounds());

    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0xff404a57));
    // A one-pixel outline of a rectangle two pixels wide leaves no gap, so this is a solid
    // vertical divider: at 360 x 118 it stands at x 151 and is 94 high.
    g.drawRect ((int) (0.42f * w), (int) (0.1f * h), 2, (int) (0.8f * h), 1);
}
