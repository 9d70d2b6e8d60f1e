/*
 * Shows one captioned slider per dynamic input parameter and two switches, continuous and MIDI,
 * over a striped background. Slider values go through the definition's bound values, while the
 * switches and the open flag are properties of the non-automatable parameter node. configure()
 * binds the sliders and then calls presetChanged(), which copies the stored switch states into the
 * buttons. User changes take the opposite path through the listener callbacks, which also send
 * analytics events. MIDI mode disables the sliders whose captions name a MIDI-controlled value.
 */
#include "DynamicInputPanel.h"

#include <vesk_core/objects/VarNumbers.h>

#include "PanelSupport.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>

namespace
{
// White at two opacities: alpha 0x99 is 153 of 255, or 60%, and 0x26 is 38 of 255, about 15%.
const juce::Colour captionColour (0x99ffffff);
const juce::Colour disabledCaptionColour (0x26ffffff);

// These three keys are picked by position, so reordering the start of the id list would make the
// panel read and write other properties.
const juce::String& dynamicInputOpenKey()
{
    return kNonAutomatablePropertyIds.getReference (0);
}
const juce::String& continuousKey()
{
    return kNonAutomatablePropertyIds.getReference (1);
}
const juce::String& midiModeKey()
{
    return kNonAutomatablePropertyIds.getReference (2);
}

// Matches the exact caption text, so renaming either parameter in the control names would leave
// its slider enabled in MIDI mode.
bool isMidiControlled (const juce::String& caption)
{
    return caption == "Frequency" || caption == "Amplitude";
}

std::unique_ptr<juce::Label> makeSwitchLabel (const juce::String& text, const juce::Font& font)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setJustificationType (juce::Justification::topLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, captionColour);
    label->setFont (font);
    return label;
}
} // namespace

DynamicInputPanel::DynamicInputPanel (const vesk::ObjConfig& config)
    : vesk::XmlComponentInterface (config)
    , parameterNames (kDynamicInputControlNames)
    , panelFont (makePanelFont (14.0f))
    , analytics (UsageAnalytics::getInstance())
    , sliderLAF (std::make_unique<SliderLAF>())
    , midiButtonLAF (std::make_unique<MidiButtonLAF>())
    , continuousButtonLAF (std::make_unique<ContinuousButtonLAF>())
{
    const auto root = config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
    nonAutomatableParamPaths = std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (
        vesk::ValueTreePath (root, "/current/other/customPresetData/" + kNonAutomatableParamTreeType));
    // The cast names which listener base of the panel is registered.
    nonAutomatableParamPaths->addListener (static_cast<sonaplex::audio::NonAutomatableParamPaths::UiThreadListener*> (this));

    titleLabel = std::make_unique<juce::Label> (juce::String(), "Dynamic Input");
    addAndMakeVisible (*titleLabel);
    titleLabel->setJustificationType (juce::Justification::centred);
    titleLabel->setEditable (false, false, false);
    titleLabel->setColour (juce::Label::textColourId, captionColour);
    titleLabel->setFont (getLookAndFeel().getLabelFont (*titleLabel).withHeight (titleFontHeight));

    continuousSwitch = std::make_unique<juce::ToggleButton>();
    continuousSwitch->addListener (this);
    continuousSwitch->setLookAndFeel (continuousButtonLAF.get());
    addAndMakeVisible (*continuousSwitch);
    continuousLabel = makeSwitchLabel ("Continuous", panelFont);
    addAndMakeVisible (*continuousLabel);

    midiSwitch = std::make_unique<juce::ToggleButton>();
    midiSwitch->setLookAndFeel (midiButtonLAF.get());
    midiSwitch->addListener (this);
    addAndMakeVisible (*midiSwitch);
    midiLabel = makeSwitchLabel ("MIDI", panelFont);
    addAndMakeVisible (*midiLabel);

    for (size_t i = 0; i < (size_t) numRows; ++i)
    {
        auto& slider = sliders[i];
        slider = std::make_unique<juce::Slider>();
        slider->addListener (this);
        // Text without a number keeps the value, whether typed or found in the store.
        keepValueForTextWithoutNumber (*slider);
        slider->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 50, 20);
        slider->setLookAndFeel (sliderLAF.get());
        addAndMakeVisible (*slider);

        auto& caption = captions[i];
        // The same name serves as row i's caption, the attribute its slider binds to, its drag
        // gesture's parameter and its analytics label, so changing the text changes all four.
        caption = std::make_unique<juce::Label> (juce::String(), parameterNames[(int) i]);
        addAndMakeVisible (*caption);
        caption->setJustificationType (juce::Justification::centred);
        caption->setEditable (false, false, false);
        caption->setColour (juce::Label::textColourId, captionColour);
        caption->setFont (getLookAndFeel().getLabelFont (*caption).withHeight (captionFontHeight));
    }

    const auto strip = loadPanelImage ("panels_dynamic_strip_360x38.png");
    topStrip = StretchedImage (strip);
    bottomStrip = StretchedImage (strip);
    backgroundImage = StretchedImage (loadPanelImage ("panels_tab_background_360x118.png"));
}

DynamicInputPanel::~DynamicInputPanel()
{
    // The look-and-feel objects belong to this panel and JUCE components do not own the one they
    // are given, so each control lets go of it before the members are destroyed.
    for (auto& slider : sliders)
        slider->setLookAndFeel (nullptr);

    midiSwitch->setLookAndFeel (nullptr);
    continuousSwitch->setLookAndFeel (nullptr);
}

void DynamicInputPanel::configure()
{
    for (int i = 0; i < numRows; ++i)
        bindSliderToAttribute (*sliders[(size_t) i], parameterNames[i]);

    presetChanged();
}

void DynamicInputPanel::bindSliderToAttribute (juce::Slider& slider, const juce::String& attributeName)
{
    // insert() reports true only the first time a slider is seen, so a repeated configure() binds
    // again with isFirstBinding false.
    const auto isFirstBinding = slidersFollowingStore.insert (&slider).second;
    bindSliderToDefinition (definition, slider, attributeName, isFirstBinding);
}

void DynamicInputPanel::presetChanged()
{
    const auto node = getNode();
    // Set without notification, so that loading a preset does not run buttonClicked(), which would
    // write the value back and count a click.
    continuousSwitch->setToggleState ((bool) vesk::readProperty (node, continuousKey()), juce::dontSendNotification);

    const auto midi = (bool) vesk::readProperty (node, midiModeKey());
    midiSwitch->setToggleState (midi, juce::dontSendNotification);
    // Called directly because the silent toggle above does not reach buttonClicked(), where a
    // user's click applies the mode.
    applyMidiMode (midi);
}

bool DynamicInputPanel::isDynamicInputOpen() const
{
    return (bool) vesk::readProperty (getNode(), dynamicInputOpenKey());
}

void DynamicInputPanel::setDynamicInputOpen (bool open)
{
    vesk::writeProperty (getNode(), dynamicInputOpenKey(), open);
}

void DynamicInputPanel::applyMidiMode (bool midi)
{
    for (size_t i = 0; i < (size_t) numRows; ++i)
    {
        if (!isMidiControlled (captions[i]->getText()))
            continue;

        sliders[i]->setEnabled (!midi);
        captions[i]->setColour (juce::Label::textColourId, midi ? disabledCaptionColour : captionColour);
    }
}

int DynamicInputPanel::rowOf (const juce::Slider* slider) const
{
    for (int i = 0; i < numRows; ++i)
        if (sliders[(size_t) i].get() == slider)
            return i;

    // Callers take -1 as a slider that is not one of the rows and must test it before indexing
    // parameterNames.
    return -1;
}

void DynamicInputPanel::sliderValueChanged (juce::Slider* slider)
{
    const auto row = rowOf (slider);

    if (row < 0)
        return;

    // Both sides are compared as floats: a stored double 0.1 and a slider at 0.1f round to the
    // same float, so nothing is written. A real change is stored as that float widened to double.
    juce::Value bound;

    // A slider that only shows what is stored (as each does when built) writes nothing back: a
    // float's copy of a stored double would reach the host as the user's change.
    if (definition.bindValue (bound, parameterNames[row]) && (float) vesk::VarNumbers::toDouble (bound.getValue()) != (float) slider->getValue())
        bound.setValue ((double) (float) slider->getValue());
}

void DynamicInputPanel::sliderDragStarted (juce::Slider* slider)
{
    if (const auto row = rowOf (slider); row >= 0)
        dragGesture.begin (config.processor, definition, {parameterNames[row]});
}

void DynamicInputPanel::sliderDragEnded (juce::Slider* slider)
{
    const auto row = rowOf (slider);
    // Ended before the row is checked, so the gesture is closed whatever slider reports the end of
    // its drag.
    dragGesture.end();

    if (row >= 0)
        analytics->sendLabelledEvent (kEventSliderValueChanged, kEventCategoryDynamicInput, parameterNames[row]);
}

void DynamicInputPanel::buttonClicked (juce::Button* button)
{
    if (button == continuousSwitch.get())
    {
        const auto on = continuousSwitch->getToggleState();
        vesk::writeProperty (getNode(), continuousKey(), on);
        analytics->sendLabelledEvent (kEventClickedButton, kEventCategoryDynamicInput, on ? "Continuous On" : "Continuous Off");
    }
    else if (button == midiSwitch.get())
    {
        const auto on = midiSwitch->getToggleState();
        vesk::writeProperty (getNode(), midiModeKey(), on);
        // Applied at once from the button's own state, without waiting for the store to report the
        // write.
        applyMidiMode (on);
        analytics->sendLabelledEvent (kEventClickedButton, kEventCategoryDynamicInput, on ? "MIDI On" : "MIDI Off");
    }
}

void DynamicInputPanel::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto margin = (int) (0.06f * w);
    const auto firstRow = (int) (0.18f * h);
    const auto rowStep = (int) (0.14f * h);
    // Negative, since captions sit above their sliders. At a height of 510 the first slider is at
    // 91, the step is 71 and the offset is 66 - 91 = -25, so captions start at 66, 137 and so on.
    const auto captionOffset = (int) (0.13f * h) - firstRow;

    for (size_t i = 0; i < (size_t) numRows; ++i)
    {
        const auto rowY = firstRow + (int) i * rowStep;
        captions[i]->setBounds ((int) (0.2f * w), rowY + captionOffset, (int) (0.7f * w), (int) (0.05f * h));
        sliders[i]->setBounds (margin, rowY, getWidth() - 2 * margin, (int) (0.03f * h));
    }

    midiLabel->setBounds ((int) (0.27f * w), (int) (0.79f * h), (int) (0.25f * w), (int) (0.03f * h));
    midiSwitch->setBounds ((int) (0.25f * w), (int) (0.85f * h), (int) (0.15f * w), (int) (0.1f * h));
    continuousLabel->setBounds ((int) (0.57f * w), (int) (0.79f * h), (int) (0.25f * w), (int) (0.03f * h));
    continuousSwitch->setBounds ((int) (0.6f * w), (int) (0.85f * h), (int) (0.15f * w), (int) (0.1f * h));

    applyMidiMode (midiSwitch->getToggleState());

    // The title sits on the top strip that paint draws.
    titleLabel->setBounds (getLocalBounds().removeFromTop ((int) (0.075f * h)));
}

void DynamicInputPanel::paint (juce::Graphics& g)
{
    // The cached drawing covers the background only; labels, sliders and switches are child
    // components and paint themselves.
    paintCache.draw (g, getLocalBounds(), [this] (juce::Graphics& cg)
                     { paintBackground (cg); });
}

void DynamicInputPanel::paintBackground (juce::Graphics& g)
{
    auto area = getLocalBounds();
    const auto h = (float) getHeight();
    // Must keep the same 0.075 share as the title's bounds in resized(), or the title leaves its
    // strip. At a height of 510 the top takes 38, the middle 346, and the bottom strip the
    // remaining 126, rounding included.
    const auto top = area.removeFromTop ((int) (0.075f * h));
    const auto middle = area.removeFromTop ((int) (0.68f * h));

    topStrip.draw (g, top);
    backgroundImage.draw (g, middle);
    bottomStrip.draw (g, area);
}
