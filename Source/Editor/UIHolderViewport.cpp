#include "UIHolderViewport.h"

#include "MainViewCompressorShape.h"

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Constants/UsageEvents.h>
#include <Source/LibraryBrowser/LibraryDeletion.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/MasterControlsPanel.h>
#include <Source/Panels/SwitchLookAndFeel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <platform/DiskLook.h>
#include <vesk_core/objects/VarNumbers.h>
#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/store/Store.h>
#include <vesk_plugin/store/TreeWatcherList.h>
#include <vesk_plugin/toolkit/XmlComponentRegistration.h>
#include <vesk_plugin/ui/ComponentsInFront.h>

#include <cmath>
#include <optional>

VESK_REGISTER_XML_COMPONENT (UIHolderViewport, "ui_holder_viewport");

namespace
{
// The panel's value and state setters number the controls their own way.
constexpr int autogainState = 0, onOffState = 9;

const juce::Colour tabColour (0xff1d232a);
const juce::Colour compressorColour (0xffffff00);

const juce::String customDataPath ("/current/other/customPresetData");

juce::ValueTree storeRoot (const vesk::ObjConfig& config)
{
    return config.store != nullptr ? config.store->getRoot() : juce::ValueTree();
}

juce::String autoGainKey()
{
    return kNonAutomatablePropertyIds[3];
}

juce::String onOffKey()
{
    return kNonAutomatablePropertyIds[4];
}
} // namespace

UIHolderViewport::UIHolderViewport (const vesk::ObjConfig& context)
    : vesk::XmlComponentInterface (context)
    , libraryTopBar (config)
    , handler (*context.router)
    , activeVoicePaths (std::make_unique<sonaplex::audio::ActiveVoiceTreePaths> (vesk::ValueTreePath (storeRoot (context), customDataPath + "/" + kActiveVoiceIndexTreeType)))
    , presetChangedPaths (std::make_unique<sonaplex::audio::PresetChangedPaths> (vesk::ValueTreePath (storeRoot (context), customDataPath)))
    , nonAutomatableParamPaths (std::make_unique<sonaplex::audio::NonAutomatableParamPaths> (vesk::ValueTreePath (storeRoot (context), customDataPath + "/" + kNonAutomatableParamTreeType)))
    , analytics (UsageAnalytics::getInstance())
{
    presetChangedPaths->addListener (static_cast<sonaplex::audio::PresetChangedPaths::UiThreadListener*> (this));

    topPanel = std::make_unique<TopPanel>();
    addAndMakeVisible (*topPanel);

    audioControlsView = std::make_unique<AudioControlsView> (config);
    masterControlsPanel = std::make_unique<MasterControlsPanel> (config);
    buildCompressorPanel();

    masterTabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    masterTabs->addTab ("Master Controls", tabColour, masterControlsPanel.get(), false);
    masterTabs->addTab ("Master Dynamics", tabColour, compressorPanel.get(), false);
    masterTabs->setColour (juce::TabbedComponent::backgroundColourId, juce::Colour (0xff000000));
    addAndMakeVisible (*masterTabs);

    for (int v = 0; v < numVoices; ++v)
    {
        libraryViews[(size_t) v] = std::make_unique<LibraryViewSlot> (config, v);
        addAndMakeVisible (*libraryViews[(size_t) v]);
        libraryViews[(size_t) v]->addListener (this);
    }

    addAndMakeVisible (*audioControlsView);
    audioControlsView->getXYPadControlsView().addListener (this);

    oscilloscope = std::make_unique<OscilloscopeArea> (config);
    addAndMakeVisible (*oscilloscope);

    handler.addHandler ("toggleOsc", [this] (const vesk::Msg& m)
                        { handleToggleOsc (m.value); });
    // A load that begins has every voice report afresh.
    handler.addHandler (AppMessageId::libraryLoading, [this] (const vesk::Msg& m)
                        {
                            if (!(bool) m.value)
                                libraryLoadingFinished();
                            else if (m.value.isBool() || m.value.isInt() || m.value.isInt64() || m.value.isDouble())
                                readyVoices.fill (false); });
    handler.addHandler (AppMessageId::voiceLibraryUnchanged, [this] (const vesk::Msg& m)
                        { libraryViewReady (readVoiceNumber (m.value)); });
    // A voice waiting for its library to hold still has answered the load; it says so until its
    // library loads, fails, or is read again.
    handler.addHandler (kVoiceLibraryWaitingKey, [this] (const vesk::Msg& m)
                        { voiceWaiting (m.value, true); });
    handler.addHandler (kVoiceLibraryReadAgainKey, [this] (const vesk::Msg& m)
                        { voiceWaiting (m.value, false); });
    handler.addHandler (kVoiceLibraryFailedKey, [this] (const vesk::Msg& m)
                        { voiceLoadEnded (m.value, true); });
    handler.addHandler (AppMessageId::voiceLibraryReady, [this] (const vesk::Msg& m)
                        { voiceLoadEnded (m.value, false); });

    addAndMakeVisible (libraryTopBar);
    libraryTopBar.addListener (this);

    for (auto& view : libraryViews)
        view->setVisible (false);

    libraryViews[0]->setVisible (true);
    vesk::toFrontKeepingFocusInFront (*libraryViews[0]);
    libraryTopBar.setBackButtonVisible (true);
    libraryTopBar.setSelectedVoiceButton (0);
    audioControlsView->showVoice (0);
    lowerViewMode = visualiserMode;

    dynamicInputPanel = std::make_unique<DynamicInputPanel> (config);
    addAndMakeVisible (*dynamicInputPanel);
}

UIHolderViewport::~UIHolderViewport()
{
    // Members go in reverse order; the tabs first let go of the panels they show.
    masterTabs.reset();
}

void UIHolderViewport::buildCompressorPanel()
{
    compressorPanel = std::make_unique<vantric::VantricCompressorComponent> (config, this, compressorColour);
    compressorPanel->addListener (this);
    switchLookAndFeel = std::make_unique<SwitchLookAndFeel>();
    shapeCompressorForMainView (*compressorPanel, *switchLookAndFeel);
}

void UIHolderViewport::configure()
{
    audioControlsView->configure();
    libraryTopBar.configure();

    for (auto& view : libraryViews)
        view->libraryPathsChanged();

    dynamicInputPanel->configure();

    juce::StringArray names;

    for (int i = 0; i < compressorParameterCount; ++i)
        names.add (kCompressorParameterIds[i]);

    compressorPanel->setControlNames (names);
    compressorPanel->configure();

    pushCompressorValues();
    presetChanged();
}

void UIHolderViewport::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void UIHolderViewport::resized()
{
    auto r = getLocalBounds();
    topPanel->setBounds (r.removeFromTop ((int) (r.getHeight() * 0.126)));

    if (getWidth() > standardWidth)
    {
        dynamicInputPanel->setVisible (true);
        dynamicInputPanel->setBounds (r.removeFromRight (getWidth() - standardWidth));
    }
    else
    {
        dynamicInputPanel->setVisible (false);
    }

    audioControlsView->setBounds (r.removeFromLeft ((int) (r.getWidth() * 0.5)));
    dynamicInputPanel->toBehind (audioControlsView.get());
    dynamicInputPanel->toBehind (topPanel.get());

    libraryTopBar.setBounds (r.removeFromTop ((int) ((float) r.getHeight() * 0.075f)));

    const auto lowerArea = r;
    const auto visualiserArea = r.removeFromTop ((int) (r.getHeight() * 0.735) - 30);

    if (lowerViewMode == visualiserMode)
        oscilloscope->setBounds (visualiserArea);
    else
        for (auto& view : libraryViews)
            view->setBounds (lowerArea);

    masterTabs->setBounds (r);
    updateLowerView();
}

int UIHolderViewport::getCurrentVoice() const
{
    return audioControlsView->getSelectedVoice();
}

void UIHolderViewport::updateLowerView()
{
    const auto v = getCurrentVoice();
    auto& view = *libraryViews[(size_t) juce::jlimit (0, numVoices - 1, v)];

    switch (lowerViewMode)
    {
        case visualiserMode:
            oscilloscope->setVisible (!oscilloscopeHeldHidden);
            vesk::toFrontKeepingFocusInFront (*oscilloscope);
            masterTabs->setVisible (true);
            masterTabs->toFront (false);
            view.setVisible (false);
            view.toFront (false);
            libraryTopBar.setBackButtonVisible (false);
            send (LibraryViewTopBar::setVoiceChooserButtonsAddress, true);
            analytics->sendScreenView (kScreenVisualiserView);
            break;

        case libraryListMode:
        case sampleBrowserMode:
            oscilloscope->setVisible (false);
            oscilloscope->toFront (false);
            masterTabs->setVisible (false);

            if (view.getViewMode() == sampleBrowserMode)
            {
                send (LibraryViewTopBar::setVoiceChooserButtonsAddress, false);
                send (LibraryViewTopBar::setLibraryLabelTextAddress, view.getSelectedLibraryName());
                analytics->sendScreenView (kScreenSampleBrowserView);
            }
            else
            {
                send (LibraryViewTopBar::setVoiceChooserButtonsAddress, true);
                analytics->sendScreenView (kScreenLibraryListView);
            }

            view.setVisible (true);
            vesk::toFrontKeepingFocusInFront (view);
            libraryTopBar.setBackButtonVisible (true);
            break;

        case versionPopupMode:
        case loadingWindowMode:
            oscilloscope->setVisible (false);
            oscilloscope->toFront (false);
            break;

        default:
            break;
    }
}

void UIHolderViewport::handleToggleOsc (const juce::var& payload)
{
    const auto text = payload.isString() ? payload.toString() : juce::String();
    const auto inPopupMode = lowerViewMode == versionPopupMode || lowerViewMode == loadingWindowMode;

    if (text == "hideOscilloscope" || text == "ShowCorpusmakerMissingDialog")
    {
        oscilloscopeHeldHidden = true;
        oscilloscope->setVisible (false);
    }
    else if (text == "showOscilloscope")
    {
        oscilloscopeHeldHidden = false;

        if (inPopupMode)
            lowerViewMode = savedLowerViewMode;

        oscilloscope->setVisible (true);
        updateLowerView();
    }
    else if (text == "ShowVersionUpdaterPopup")
    {
        if (!inPopupMode)
            savedLowerViewMode = lowerViewMode;

        lowerViewMode = versionPopupMode;
        updateLowerView();
    }
    else if (text == "HideVersionUpdaterPopup")
    {
        lowerViewMode = savedLowerViewMode;
        updateLowerView();
    }
    else if (text == "ShowLoadingWindow")
    {
        if (lowerViewMode == versionPopupMode)
            return;

        if (lowerViewMode != loadingWindowMode)
            savedLowerViewMode = lowerViewMode;

        lowerViewMode = loadingWindowMode;
        updateLowerView();
    }
    else if (text == "HideLoadingWindow")
    {
        if (lowerViewMode == versionPopupMode)
            return;

        lowerViewMode = savedLowerViewMode;
        updateLowerView();
    }
}

void UIHolderViewport::libraryLoadingFinished()
{
    const auto oscilloscopeVisible = oscilloscope->isVisible();

    for (auto& view : libraryViews)
        view->setVisible (!oscilloscopeVisible);

    libraryTopBar.setBackButtonVisible (!oscilloscopeVisible);
    lowerViewMode = oscilloscopeVisible ? visualiserMode : libraryListMode;

    for (auto& view : libraryViews)
        view->relayoutList();

    resized();
}

void UIHolderViewport::libraryViewReady (int voice)
{
    if (!juce::isPositiveAndBelow (voice, numVoices))
        return;

    readyVoices[(size_t) voice] = true;

    if (getNumReadyVoices() < numVoices)
        return;

    // Cleared first: what the message sets off may report voices of the next round.
    readyVoices.fill (false);
    config.router->getRouter().sendMessage ({AppMessageId::libraryLoading, false});
}

int UIHolderViewport::getNumReadyVoices() const noexcept
{
    int count = 0;

    for (const auto ready : readyVoices)
        count += ready ? 1 : 0;

    return count;
}

juce::AudioProcessorEditor* UIHolderViewport::findEditor() const
{
    // The editor this view sits in; while it is still being built, the processor's.
    if (auto* enclosing = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return enclosing;

    return config.processor != nullptr ? config.processor->getPluginEditor() : nullptr;
}

void UIHolderViewport::updateEditorSize()
{
    if (auto* editor = findEditor())
        editor->setSize (dynamicInputPanel->isDynamicInputOpen() ? widthWithDynamicInput : standardWidth, editorHeight);
}

void UIHolderViewport::send (const juce::String& address, const juce::var& value)
{
    auto& router = config.router->getRouter();
    router.sendMessage ({router.getMessageId (address), value});
}

int UIHolderViewport::indexOfEntryContaining (const juce::StringArray& list, const juce::String& name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].containsIgnoreCase (name))
            return i;

    return -1;
}

bool UIHolderViewport::isLibraryFolderPresent (const juce::String& libraryName)
{
    const auto root = getLibrariesFolder();

    if (library_browser::LibraryDeletion::checkName (root, libraryName).failed())
        return false;

    return root.getChildFile (libraryName).exists();
}

int UIHolderViewport::readVoiceNumber (const juce::var& value)
{
    // Restored states hold numbers as text; only a whole number names a voice.
    auto voice = -1;

    if (value.isInt() || value.isInt64())
        voice = vesk::VarNumbers::toInt (value);
    else if (value.isDouble() && std::isfinite ((double) value) && std::trunc ((double) value) == (double) value)
        voice = vesk::VarNumbers::toInt (value);
    else if (value.isString() && value.toString().trim().isNotEmpty() && value.toString().trim().containsOnly ("0123456789"))
        voice = vesk::VarNumbers::toInt (value);

    return juce::isPositiveAndBelow (voice, numVoices) ? voice : -1;
}

int UIHolderViewport::readStoredActiveVoice() const
{
    const auto stored = activeVoicePaths->getNode().getProperty (juce::Identifier (kActiveVoicePropertyIds[0]));
    return juce::jmax (0, readVoiceNumber (stored));
}

void UIHolderViewport::showVoiceControls (int voice)
{
    audioControlsView->showVoice (voice);
    audioControlsView->setSelectedVoice (voice);
}

void UIHolderViewport::voiceButtonClicked (XYPadControlsView*, int voice)
{
    voiceSelected (voice);
}

void UIHolderViewport::voiceSelected (int voice)
{
    if (!juce::isPositiveAndBelow (voice, numVoices))
        return;

    showVoiceControls (voice);
    lowerViewMode = libraryListMode;

    {
        // The voice shown is kept with the session, but looking at another voice changes nothing
        // the user made there: no news for the host, which would ask to save an unchanged session.
        std::optional<vesk::Store::QuietChanges> quiet;

        if (config.store != nullptr)
            quiet.emplace (*config.store);

        sonaplex::audio::ActiveVoiceTreePaths::setActiveVoiceIndex (activeVoicePaths->getNode(), voice);
    }

    libraryTopBar.setSelectedVoiceButton (voice);

    for (auto& view : libraryViews)
        view->scrollToSelectedLibrary();

    resized();
}

void UIHolderViewport::backPressed()
{
    auto& view = *libraryViews[(size_t) getCurrentVoice()];

    if (view.getViewMode() == sampleBrowserMode)
    {
        lowerViewMode = libraryListMode;
        view.setLibraryListShown (true);
    }
    else if (view.getViewMode() == libraryListMode)
    {
        lowerViewMode = visualiserMode;
    }

    updateLowerView();
}

void UIHolderViewport::sampleBrowserOpened (LibraryViewSlot*)
{
    lowerViewMode = sampleBrowserMode;
    updateLowerView();
}

void UIHolderViewport::dynamicInputPanelToggled (bool open)
{
    if (auto* editor = findEditor())
        editor->setSize (open ? widthWithDynamicInput : standardWidth, editorHeight);

    dynamicInputPanel->setDynamicInputOpen (open);
    analytics->sendEvent (open ? kEventPanelOpened : kEventPanelClosed, kEventCategoryDynamicInput);
}

void UIHolderViewport::libraryNameChanged (LibraryViewSlot* view, juce::String libraryName)
{
    for (int v = 0; v < numVoices; ++v)
        if (libraryViews[(size_t) v].get() == view)
        {
            namedLibraries[(size_t) v] = libraryName;
            return lookAtVoiceLibrary (v, libraryName);
        }
}

void UIHolderViewport::voiceLoadEnded (const juce::var& payload, bool hasFailed)
{
    voiceWaiting (payload, false);

    const auto* items = payload.getArray();
    const auto voice = readVoiceNumber (items != nullptr ? (items->isEmpty() ? juce::var() : items->getFirst()) : payload);

    if (voice < 0)
        return;

    // A voice whose load failed plays nothing: its name box must not look like one that plays.
    failedLibraries[(size_t) voice] = hasFailed ? voiceLibraryName (voice) : juce::String();
    showVoiceLibrary (voice, shownLibraries[(size_t) voice], shownPresent[(size_t) voice]);

    if (!isLookingForVoiceLibrary (voice))
        lookAtVoiceLibrary (voice, shownLibraries[(size_t) voice]);
}

void UIHolderViewport::lookAtVoiceLibrary (int v, const juce::String& libraryName)
{
    const auto asked = ++libraryFolderQuestions[(size_t) v];

    // No name means no library chosen yet (a fresh instance): nothing was deleted. A name
    // that is no folder name is never a library's: neither needs the disk.
    if (libraryName.isEmpty() || library_browser::LibraryDeletion::checkName (getLibrariesFolder(), libraryName).failed())
    {
        libraryFolderAnswers[(size_t) v] = asked;
        showVoiceLibrary (v, libraryName, libraryName.isEmpty());
        return;
    }

    // The folder is looked for on the disk looks' thread: a libraries folder on a stalled
    // disk must not freeze the editor. The name box shows what it showed until the answer;
    // one made old by a later name is dropped.
    const juce::Component::SafePointer<UIHolderViewport> safeThis (this);
    sonaplex::platform::DiskLook::post ([safeThis, v, asked, libraryName]() -> sonaplex::platform::DiskLook::Answer
                                        {
                                            const auto present = isLibraryFolderPresent (libraryName);
                                            return [safeThis, v, asked, libraryName, present]
                                            {
                                                if (safeThis == nullptr || safeThis->libraryFolderQuestions[(size_t) v] != asked)
                                                    return;

                                                safeThis->libraryFolderAnswers[(size_t) v] = asked;
                                                safeThis->showVoiceLibrary (v, libraryName, present);

                                                // Its mark gone, the name box reads the library: a voice
                                                // that found it gone (put back since) reads it again,
                                                // whichever instance it is in.
                                                if (present)
                                                    safeThis->send (kLibraryFolderSeenKey, libraryName);
                                            }; });
}

bool UIHolderViewport::isLookingForVoiceLibrary (int voice) const
{
    return juce::isPositiveAndBelow (voice, numVoices) && libraryFolderQuestions[(size_t) voice] != libraryFolderAnswers[(size_t) voice];
}

void UIHolderViewport::voiceWaiting (const juce::var& payload, bool isWaiting)
{
    const auto* items = payload.getArray();
    const auto voice = readVoiceNumber (items != nullptr ? (items->isEmpty() ? juce::var() : items->getFirst()) : payload);

    if (voice < 0)
        return;

    const auto v = (size_t) voice;
    waitedLibraries[v] = isWaiting ? voiceLibraryName (voice) : juce::String();
    // Waiting, or read again: the failure is no longer what the voice has.
    failedLibraries[v].clear();
    showVoiceLibrary (voice, shownLibraries[v], shownPresent[v]);

    if (isWaiting)
        libraryViewReady (voice);
}

juce::String UIHolderViewport::voiceLibraryName (int voice)
{
    // What its view last named, not what its name box shows yet: an editor just opened hears the
    // voice's state before its name box has looked at the library's folder.
    return namedLibraries[(size_t) voice];
}

void UIHolderViewport::showVoiceLibrary (int voice, const juce::String& libraryName, bool isPresent)
{
    const auto v = (size_t) voice;
    shownLibraries[v] = libraryName;
    shownPresent[v] = isPresent;

    // A library away is gone whatever was waited for; one there that the voice waits for says so.
    const auto isWaitedFor = isPresent && libraryName.isNotEmpty() && waitedLibraries[v] == libraryName;
    const auto hasFailed = libraryName.isNotEmpty() && failedLibraries[v] == libraryName;
    audioControlsView->setVoiceButtonText (voice, !isPresent ? libraryName + " DELETED" : isWaitedFor ? libraryName + " WAITING"
                                                                                                      : libraryName);
    audioControlsView->setVoiceLibraryMissing (!isPresent || isWaitedFor || hasFailed, voice);
}

void UIHolderViewport::libraryDeletionRequested (juce::String libraryName)
{
    auto inUse = false;

    for (const auto& view : libraryViews)
        inUse = inUse || view->getSelectedLibraryName() == libraryName;

    send (inUse ? kLibraryToBeDeletedIsInUseKey : kConfirmLibraryDeletionKey, libraryName);
}

void UIHolderViewport::presetChanged()
{
    oscilloscope->toBack();
    const auto voice = readStoredActiveVoice();

    if (!oscilloscope->isVisible())
    {
        for (auto& view : libraryViews)
            view->setVisible (false);

        lowerViewMode = visualiserMode;
        libraryViews[(size_t) voice]->setVisible (true);
        vesk::toFrontKeepingFocusInFront (*libraryViews[(size_t) voice]);
    }

    showVoiceControls (voice);
    // The open tab of each voice is stored with the rest: a restored state brings its tabs.
    audioControlsView->restoreVoiceTabs();
    updateEditorSize();
    dynamicInputPanel->presetChanged();
    pushCompressorValues();
}

juce::String UIHolderViewport::compressorAttributeOf (const juce::Slider& slider)
{
    const auto id = slider.getComponentID();

    // The knee has no host parameter.
    if (id.isEmpty() || id.containsIgnoreCase ("knee"))
        return {};

    const auto index = indexOfEntryContaining (kCompressorParameterIds, id);
    return index >= 0 ? kCompressorParameterIds[index] : juce::String();
}

void UIHolderViewport::sliderValueChanged (juce::Slider* slider)
{
    const auto attribute = compressorAttributeOf (*slider);

    if (attribute.isEmpty())
        return;

    const auto value = (float) slider->getValue();

    // A control that only shows what is stored (as each one does once it is built) writes
    // nothing back: a rounded copy of the same value would reach the host as a change.
    if ((float) vesk::VarNumbers::toDouble (definition.getBoundValue (attribute)) == value)
        return;

    definition.setBoundValue (attribute, (double) value);
}

void UIHolderViewport::sliderDragStarted (juce::Slider* slider)
{
    if (const auto attribute = compressorAttributeOf (*slider); attribute.isNotEmpty())
        compressorDragGesture.begin (config.processor, definition, {attribute});
}

void UIHolderViewport::sliderDragEnded (juce::Slider*)
{
    compressorDragGesture.end();
}

void UIHolderViewport::parameterChanged (juce::String controlId, float value)
{
    const auto node = nonAutomatableParamPaths->getNode();

    if (controlId.contains ("compressor_auto_gain_ON"))
        vesk::writeProperty (node, autoGainKey(), (double) value);
    else if (controlId.contains ("compressor_On/Off"))
        vesk::writeProperty (node, onOffKey(), (double) value);
}

void UIHolderViewport::pushCompressorValues()
{
    const auto push = [this] (int control, const juce::String& attribute)
    {
        // Stored text is read as a number; what is not finite leaves the control as it is.
        const auto value = (float) vesk::VarNumbers::toDouble (definition.getBoundValue (attribute));

        if (std::isfinite (value))
            compressorPanel->setParameterValue (control, value);
    };

    for (int i = 0; i < 4; ++i)
        push (i, kCompressorParameterIds[i]);

    // The panel's value index 4 is the knee, which has no parameter.
    for (int i = 4; i < compressorParameterCount; ++i)
        push (i + 1, kCompressorParameterIds[i]);

    const auto node = nonAutomatableParamPaths->getNode();
    compressorPanel->setParameterState (autogainState, vesk::readProperty (node, autoGainKey()));
    compressorPanel->setParameterState (onOffState, vesk::readProperty (node, onOffKey()));
}
