#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Analytics/UsageAnalytics.h>
#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciSonaplexProCorpusmakerMissingDialog.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <vantric/ui/GrimforgeKnob.h>

#include <HeldDiskLooks.h>
#include <MessagePump.h>

#include <functional>
#include <limits>

namespace
{
using editor_test::MessageRecorder;
using editor_test::OpenEditor;

class ViewportCoordinationTest : public editor_test::EditorFixture
{
};

/** The screen views the reporter is handed while it lives. */
struct ScreenViews
{
    ScreenViews()
    {
        UsageAnalytics::getInstance()->setDeliveryObserver ([this] (const juce::StringPairArray& hit)
                                                            {
                                                                if (hit["t"] == "screenview")
                                                                    names.add (hit["cd"]); });
    }

    ~ScreenViews() { UsageAnalytics::getInstance()->setDeliveryObserver ({}); }

    juce::StringArray names;
};

int storedActiveVoice (OpenEditor& e)
{
    return (int) e.customNode (kActiveVoiceIndexTreeType).getProperty (juce::Identifier (kActiveVoicePropertyIds[0]), -1);
}

template <typename Control>
Control* findControl (OpenEditor& e)
{
    for (const auto& control : e.editor->getBuilder().getControls())
        if (auto* found = dynamic_cast<Control*> (control.get()))
            return found;

    return nullptr;
}

juce::var compressorValue (OpenEditor& e, int entry)
{
    return e.view->getDefinition().getBoundValue (kCompressorParameterIds[entry]);
}
} // namespace

TEST_F (ViewportCoordinationTest, AVoiceButtonShowsThatVoicesLibrariesAndStoresTheVoice)
{
    OpenEditor e;
    auto& v = *e.view;
    auto& pad = v.getAudioControlsView().getXYPadControlsView();

    // Voice 0 is selected already: its button still opens its library list.
    pad.getVoiceButton (0).triggerClick();
    sonaplex::test::settle();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_EQ (storedActiveVoice (e), 0);
    EXPECT_TRUE (v.getLibraryView (0).isVisible());
    EXPECT_FALSE (v.getOscilloscope().isVisible());

    pad.getVoiceButton (2).triggerClick();
    sonaplex::test::settle();
    EXPECT_EQ (v.getCurrentVoice(), 2);
    EXPECT_EQ (storedActiveVoice (e), 2);
    EXPECT_TRUE (v.getLibraryTopBar().getVoiceChooserButton (2).getToggleState());
    EXPECT_FALSE (v.getLibraryTopBar().getVoiceChooserButton (0).getToggleState());
    EXPECT_TRUE (v.getLibraryView (2).isVisible());
    EXPECT_TRUE (v.getLibraryTopBar().getBackButton().isVisible());

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (pad.getVoiceButton (voice).getToggleState(), voice == 2) << voice;

    // The library top bar's voice dots choose the same way.
    v.getLibraryTopBar().getVoiceChooserButton (3).triggerClick();
    sonaplex::test::settle();
    EXPECT_EQ (v.getCurrentVoice(), 3);
    EXPECT_EQ (storedActiveVoice (e), 3);
    EXPECT_TRUE (v.getLibraryView (3).isVisible());

    // Voices that are not voices change nothing.
    for (const auto voice : {-1, 4, 99})
    {
        v.voiceSelected (voice);
        EXPECT_EQ (storedActiveVoice (e), 3) << voice;
    }
}

TEST_F (ViewportCoordinationTest, BackGoesFromTheLibraryListToTheVisualiserAndStaysThere)
{
    ScreenViews screens;
    OpenEditor e;
    auto& v = *e.view;

    v.voiceSelected (1);
    EXPECT_EQ (screens.names[screens.names.size() - 1], "Library List View");

    v.backPressed();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);
    EXPECT_TRUE (v.getOscilloscope().isVisible());
    EXPECT_TRUE (v.getMasterTabs().isVisible());
    EXPECT_FALSE (v.getLibraryView (1).isVisible());
    EXPECT_FALSE (v.getLibraryTopBar().getBackButton().isVisible());

    const auto before = screens.names.size();
    v.backPressed();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);
    ASSERT_EQ (screens.names.size(), before + 1);
    EXPECT_EQ (screens.names[before], "Visualiser View");
}

TEST_F (ViewportCoordinationTest, ALibraryWhoseFolderIsGoneOrIsNoFolderNameShowsDeleted)
{
    const auto root = getLibrariesFolder();
    ASSERT_TRUE (root.getChildFile ("Present Library").createDirectory());
    ASSERT_TRUE (root.getParentDirectory().getChildFile ("Outside").createDirectory());

    struct Case
    {
        juce::String name;
        bool present;
    };

    const Case cases[] = {
        {"Present Library", true},
        {"Gone Library", false},
        {"", true}, // no library chosen yet: nothing to call deleted
        {".", false},
        {"..", false},
        {"../Outside", false},
        {"Present Library/", false},
        {"a/b", false},
        {root.getChildFile ("Present Library").getFullPathName(), false},
    };

    OpenEditor e;
    auto& v = *e.view;
    auto& pad = v.getAudioControlsView().getXYPadControlsView();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        v.libraryNameChanged (&v.getLibraryView (1), c.name);
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !v.isLookingForVoiceLibrary (1); },
                                                sonaplex::test::waitLimitMs));
        EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), c.present ? c.name : c.name + " DELETED");
        EXPECT_EQ (pad.getVoiceButtonLookAndFeel (1).libraryMissing, !c.present);
    }

    // A view that is none of the four changes nothing.
    v.libraryNameChanged (nullptr, "Gone Library");
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), root.getChildFile ("Present Library").getFullPathName() + " DELETED");

    root.getChildFile ("Present Library").deleteRecursively();
    root.getParentDirectory().getChildFile ("Outside").deleteRecursively();
}

TEST_F (ViewportCoordinationTest, AVoiceWaitingForItsLibraryToHoldStillSaysSoInItsNameBoxUntilItsLoadEnds)
{
    // The engine says voice 2 waits for its library, which keeps changing on disk: its name box
    // says WAITING, framed as a library that does not play, through a look at its folder (the list
    // opened meanwhile), and the load that waited counts it answered. Once the voice's library
    // loads, fails or is read again, the mark goes; one that failed stays framed as a library
    // that does not play (it plays nothing) until it loads; a voice given another library
    // meanwhile shows that one plainly.
    const auto root = getLibrariesFolder();
    for (const auto* name : {"Changing Library", "Other Library"})
        ASSERT_TRUE (root.getChildFile (name).createDirectory());

    const struct
    {
        const char* what;
        std::function<void (OpenEditor&)> end;
        bool playsNothing = false;
    } ends[] = {
        {"it loaded", [] (OpenEditor& e)
         { e.send (AppMessageId::voiceLibraryReady, 1); }},
        {"it failed", [] (OpenEditor& e)
         { e.send (kVoiceLibraryFailedKey, juce::Array<juce::var>{1, "The library changed on disk each time it was loaded."}); },
         true},
        {"it is read again", [] (OpenEditor& e)
         { e.send (kVoiceLibraryReadAgainKey, 1); }},
        {"another library is given to the voice", [] (OpenEditor& e)
         { e.view->libraryNameChanged (&e.view->getLibraryView (1), "Other Library"); }},
    };

    OpenEditor e;
    auto& v = *e.view;
    auto& pad = v.getAudioControlsView().getXYPadControlsView();
    const auto settled = [&v]
    {
        return sonaplex::test::pumpUntil ([&v]
                                          { return !v.isLookingForVoiceLibrary (1); },
                                          sonaplex::test::waitLimitMs)
               && sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs);
    };

    for (const auto& end : ends)
    {
        SCOPED_TRACE (end.what);
        v.libraryNameChanged (&v.getLibraryView (1), "Changing Library");
        ASSERT_TRUE (settled());
        ASSERT_EQ (pad.getVoiceButton (1).getButtonText(), "Changing Library");

        e.send (AppMessageId::libraryLoading, true);
        const auto readyBefore = v.getNumReadyVoices();
        e.send (kVoiceLibraryWaitingKey, juce::Array<juce::var>{1, "The library \"Changing Library\" is changing on disk while it loads."});
        EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), "Changing Library WAITING");
        EXPECT_TRUE (pad.getVoiceButtonLookAndFeel (1).libraryMissing);
        EXPECT_EQ (v.getNumReadyVoices(), readyBefore + 1) << "the waiting voice answered the load";
        EXPECT_EQ (pad.getVoiceButton (2).getButtonText().contains ("WAITING"), false);

        v.libraryNameChanged (&v.getLibraryView (1), "Changing Library");
        ASSERT_TRUE (settled());
        EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), "Changing Library WAITING") << "a look at its folder took the mark";

        end.end (e);
        ASSERT_TRUE (settled());
        EXPECT_FALSE (pad.getVoiceButton (1).getButtonText().contains ("WAITING")) << pad.getVoiceButton (1).getButtonText();
        EXPECT_EQ (pad.getVoiceButtonLookAndFeel (1).libraryMissing, end.playsNothing);
        if (end.playsNothing)
        {
            // Until its library loads.
            e.send (AppMessageId::voiceLibraryReady, 1);
            ASSERT_TRUE (settled());
            EXPECT_FALSE (pad.getVoiceButtonLookAndFeel (1).libraryMissing);
        }
        e.send (AppMessageId::libraryLoading, false);
    }

    for (const auto* name : {"Changing Library", "Other Library"})
        root.getChildFile (name).deleteRecursively();
}

TEST_F (ViewportCoordinationTest, WhetherAVoicesLibraryIsDeletedIsLookedAtOffTheMessageThreadAndTheLastNameTold)
{
    // The libraries folder may lie on a disk that stalls: while the look at a library's folder is
    // held, the message loop runs on and the name box shows what it showed; once the disk answers
    // it shows the name, with DELETED when the folder is gone. A name told while an older one is
    // being looked for is the one shown, whatever the older answer.
    const auto root = getLibrariesFolder();
    ASSERT_TRUE (root.getChildFile ("Present Library").createDirectory());

    const struct
    {
        const char* what;
        juce::StringArray told; // in order, while the disk stalls
        juce::String shown;
        bool missing;
    } cases[] = {
        {"a gone library", {"Gone Library"}, "Gone Library DELETED", true},
        {"a present library", {"Present Library"}, "Present Library", false},
        {"a gone library, then a present one", {"Gone Library", "Present Library"}, "Present Library", false},
        {"a present library, then a gone one", {"Present Library", "Gone Library"}, "Gone Library DELETED", true},
    };

    OpenEditor e;
    auto& v = *e.view;
    auto& pad = v.getAudioControlsView().getXYPadControlsView();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        v.libraryNameChanged (&v.getLibraryView (1), "Shown Before");
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return !v.isLookingForVoiceLibrary (1); },
                                                sonaplex::test::waitLimitMs));
        ASSERT_EQ (pad.getVoiceButton (1).getButtonText(), "Shown Before DELETED");

        {
            sonaplex::test::HeldDiskLooks held;
            for (const auto& name : c.told)
                v.libraryNameChanged (&v.getLibraryView (1), name);
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            EXPECT_TRUE (v.isLookingForVoiceLibrary (1));
            EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), "Shown Before DELETED");
            EXPECT_TRUE (pad.getVoiceButtonLookAndFeel (1).libraryMissing);
        }

        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
        EXPECT_FALSE (v.isLookingForVoiceLibrary (1));
        EXPECT_EQ (pad.getVoiceButton (1).getButtonText(), c.shown);
        EXPECT_EQ (pad.getVoiceButtonLookAndFeel (1).libraryMissing, c.missing);
    }

    root.getChildFile ("Present Library").deleteRecursively();
}

TEST_F (ViewportCoordinationTest, APresetShowsItsStoredVoiceAndAnythingElseReadsAsVoiceZero)
{
    struct Case
    {
        juce::var stored;
        int shown;
    };

    const Case cases[] = {
        {2, 2},
        {"3", 3},
        {1.0, 1},
        {7, 0},
        {-1, 0},
        {"abc", 0},
        {" 2x", 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1.5, 0},
        {juce::var(), 0},
    };

    OpenEditor e;
    auto& v = *e.view;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        v.voiceSelected (1);
        e.customNode (kActiveVoiceIndexTreeType).setProperty (juce::Identifier (kActiveVoicePropertyIds[0]), c.stored, nullptr);
        v.presetChanged();
        EXPECT_EQ (v.getCurrentVoice(), c.shown);
        EXPECT_TRUE (v.getAudioControlsView().getXYPadControlsView().getVoiceButton (c.shown).getToggleState());
    }
}

TEST_F (ViewportCoordinationTest, APresetLoadedOverALibraryViewPutsTheStoredVoiceOnTop)
{
    OpenEditor e;
    auto& v = *e.view;

    v.voiceSelected (1);
    e.send ("toggleOsc", "hideOscilloscope");
    e.customNode (kActiveVoiceIndexTreeType).setProperty (juce::Identifier (kActiveVoicePropertyIds[0]), 3, nullptr);
    v.presetChanged();

    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);
    EXPECT_EQ (v.getChildren().indexOf (&v.getOscilloscope()), 0);

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (v.getLibraryView (voice).isVisible(), voice == 3) << voice;

    // The next window closing brings the visualiser back.
    e.send ("toggleOsc", "showOscilloscope");
    EXPECT_TRUE (v.getOscilloscope().isVisible());
    EXPECT_FALSE (v.getLibraryView (3).isVisible());
}

TEST_F (ViewportCoordinationTest, CompressorSlidersWriteTheirParameterAndTheKneeNothing)
{
    struct Case
    {
        const char* id;
        int entry;
    };

    const Case cases[] = {
        {"postgain", 4},
        {"mix", 5},
        {"threshold", 0},
        {"RATIO", 1},
        {"knee", -1},
        {"Knee2", -1},
        {"", -1},
        {"foo", -1},
    };

    OpenEditor e;
    auto& v = *e.view;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        juce::Array<juce::var> before;

        for (int i = 0; i < 6; ++i)
            before.add (compressorValue (e, i));

        juce::Slider slider;
        slider.setRange (-100.0, 100.0);
        slider.setComponentID (c.id);
        slider.setValue (-4.25, juce::dontSendNotification);
        v.sliderValueChanged (&slider);

        for (int i = 0; i < 6; ++i)
        {
            if (i == c.entry)
                EXPECT_DOUBLE_EQ ((double) compressorValue (e, i), -4.25) << i;
            else
                EXPECT_EQ (compressorValue (e, i), before[i]) << i;
        }
    }

    EXPECT_EQ (UIHolderViewport::indexOfEntryContaining (kCompressorParameterIds, ""), 0);
    EXPECT_EQ (UIHolderViewport::indexOfEntryContaining ({}, ""), -1);
    EXPECT_EQ (UIHolderViewport::indexOfEntryContaining ({}, "mix"), -1);
}

TEST_F (ViewportCoordinationTest, TheCompressorPanelsKnobsAndTogglesReachTheStore)
{
    OpenEditor e;
    auto& compressor = e.view->getCompressorPanel();
    auto node = e.customNode (kNonAutomatableParamTreeType);

    auto* mixKnob = dynamic_cast<vantric::GrimforgeKnob*> (compressor.getControl ("Mix"));
    ASSERT_NE (mixKnob, nullptr);
    auto* mix = &mixKnob->getSlider();
    mix->setValue (37.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) compressorValue (e, 5), 37.0);

    auto* kneeKnob = dynamic_cast<vantric::GrimforgeKnob*> (compressor.getControl ("Knee"));
    ASSERT_NE (kneeKnob, nullptr);
    auto* knee = &kneeKnob->getSlider();
    const auto storedBefore = e.processor.getStore().getParamsNode().createCopy();
    knee->setValue (12.0, juce::sendNotificationSync);
    EXPECT_TRUE (e.processor.getStore().getParamsNode().isEquivalentTo (storedBefore));

    struct Case
    {
        const char* id;
        const char* key;
    };

    const Case cases[] = {
        {"compressor_auto_gain_ON", "AUTO_GAIN"},
        {"compressor_On/Off", "ON_OFF"},
        {"compressor_limiter_ON", nullptr},
        {"COMPRESSOR_ON/OFF", nullptr},
        {"", nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        node.removeProperty ("AUTO_GAIN", nullptr);
        node.removeProperty ("ON_OFF", nullptr);
        e.view->parameterChanged (c.id, 1.0f);

        for (const auto* key : {"AUTO_GAIN", "ON_OFF"})
            EXPECT_EQ (node.hasProperty (key), c.key != nullptr && juce::String (key) == c.key) << key;
    }

    // The real toggles report their clicks the same way.
    auto* onOff = dynamic_cast<juce::Button*> (compressor.getControl ("On/Off"));
    ASSERT_NE (onOff, nullptr);
    onOff->setToggleState (true, juce::dontSendNotification);
    compressor.buttonClicked (onOff);
    EXPECT_TRUE (node.getProperty ("ON_OFF").isDouble());
    EXPECT_EQ ((double) node.getProperty ("ON_OFF"), 1.0);
}

TEST_F (ViewportCoordinationTest, StoredCompressorSettingsOfAnyKindAreShownWithoutHarm)
{
    OpenEditor e;
    auto& v = *e.view;
    auto& compressor = v.getCompressorPanel();
    auto* mixKnob = dynamic_cast<vantric::GrimforgeKnob*> (compressor.getControl ("Mix"));
    auto* thresholdKnob = dynamic_cast<vantric::GrimforgeKnob*> (compressor.getControl ("Threshold"));
    auto* onOff = dynamic_cast<juce::Button*> (compressor.getControl ("On/Off"));
    ASSERT_TRUE (mixKnob != nullptr && thresholdKnob != nullptr && onOff != nullptr);
    auto* mix = &mixKnob->getSlider();
    auto* threshold = &thresholdKnob->getSlider();

    struct Case
    {
        juce::var stored;
        bool moves;
        double shown;
    };

    const Case cases[] = {
        {42.0, true, 42.0},
        {"-6 dB", true, -6.0},
        {"abc", true, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0.0},
        {std::numeric_limits<double>::infinity(), false, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        mix->setValue (50.0, juce::dontSendNotification);
        threshold->setValue (-20.0, juce::dontSendNotification);
        v.getDefinition().getBoundTree (kCompressorParameterIds[5]).setProperty ("value", c.stored, nullptr);
        v.getDefinition().getBoundTree (kCompressorParameterIds[0]).setProperty ("value", c.stored, nullptr);
        v.pushCompressorValues();
        EXPECT_DOUBLE_EQ (mix->getValue(), c.moves ? juce::jlimit (0.0, 100.0, c.shown) : 50.0);
        EXPECT_DOUBLE_EQ (threshold->getValue(), c.moves ? juce::jlimit (-60.0, 0.0, c.shown) : -20.0);
    }

    // Switch states of any kind, or none, pass to the panel as they are.
    auto node = e.customNode (kNonAutomatableParamTreeType);

    for (const auto& state : {juce::var ("abc"), juce::var(), juce::var (1.0), juce::var (std::numeric_limits<double>::quiet_NaN())})
    {
        node.setProperty ("ON_OFF", state, nullptr);
        v.pushCompressorValues();
        EXPECT_EQ (onOff->getToggleState(), (bool) state) << state.toString();
    }
}

TEST_F (ViewportCoordinationTest, OpeningTheEditorWritesNoCompressorSettingBack)
{
    Vesk_templateAudioProcessor processor;
    processor.getStore().getGlobalConfig().setValue ("send_crash_reports", true);
    auto params = processor.getStore().getParamsNode();

    // Settings away from every default, so that a control writing its own would show.
    for (int n = 0; n < 50; ++n)
    {
        auto value = params.getChildWithName (juce::String (n)).getChildWithName ("value");
        const auto info = value.getParent().getChildWithName ("metadata");
        const auto minimum = (double) info.getProperty ("min"), maximum = (double) info.getProperty ("max");
        value.setProperty ("value", minimum + (maximum - minimum) * (0.1 + 0.8 * n / 50.0), nullptr);
    }

    auto custom = processor.getStore().getCurrent().getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr);
    custom.getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr).setProperty ("AUTO_GAIN", 1.0, nullptr);
    custom.getOrCreateChildWithName (kNonAutomatableParamTreeType, nullptr).setProperty ("ON_OFF", 0.0, nullptr);
    const auto before = processor.getStore().getCurrent().createCopy();

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    sonaplex::test::pumpMessages (300);
    editor.reset();

    const auto after = processor.getStore().getCurrent();

    // The compressor's six parameters, which the main view bridges.
    for (int n = 44; n < 50; ++n)
    {
        const auto read = [n] (const juce::ValueTree& current)
        { return current.getChildWithName ("params").getChildWithName (juce::String (n)).getChildWithName ("value").getProperty ("value"); };
        EXPECT_EQ (read (after).toString(), read (before).toString()) << "parameter " << n;
    }

    EXPECT_TRUE (after.getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kNonAutomatableParamTreeType).isEquivalentTo (before.getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kNonAutomatableParamTreeType)));
}

TEST_F (ViewportCoordinationTest, TheEditorsPopUpWindowsHideTheVisualiserWhileTheyAreOpen)
{
    OpenEditor e;
    auto& v = *e.view;
    auto* missing = findControl<XciSonaplexProCorpusmakerMissingDialog> (e);
    auto* loading = findControl<XciSonaplexProLibraryLoadingDialog> (e);
    ASSERT_TRUE (missing != nullptr && loading != nullptr);

    // The voices' first reports, which end the editor's first loading round, come first: the
    // steps below are the windows' alone.
    MessageRecorder loadings (e.processor.getRouter(), AppMessageId::libraryLoading);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&loadings]
                                            { return !loadings.values.empty(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);

    e.send ("show_corpusmaker_missing", true);
    EXPECT_TRUE (missing->getFrame().isVisible());
    EXPECT_FALSE (v.getOscilloscope().isVisible());

    // Widening and narrowing the editor meanwhile keeps the window uncovered.
    v.dynamicInputPanelToggled (true);
    v.dynamicInputPanelToggled (false);
    EXPECT_FALSE (v.getOscilloscope().isVisible());

    missing->getAcknowledgeButton().triggerClick();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([missing]
                                            { return !missing->getFrame().isVisible(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (v.getOscilloscope().isVisible());
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);

    // A load begun from the visualiser: the loading window takes the lower view until every
    // voice reports ready, then the libraries show.
    e.send (AppMessageId::libraryLoading, true);
    EXPECT_TRUE (loading->isVisible());
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::loadingWindowMode);
    EXPECT_FALSE (v.getOscilloscope().isVisible());

    for (int voice = 0; voice < 4; ++voice)
        e.send (AppMessageId::voiceLibraryUnchanged, voice);

    EXPECT_FALSE (loading->isVisible());
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_TRUE (v.getLibraryView (v.getCurrentVoice()).isVisible());
}

TEST_F (ViewportCoordinationTest, WhatALibraryViewReportsReachesTheMainView)
{
    ScreenViews screens;
    OpenEditor e;
    auto& v = *e.view;
    MessageRecorder labels (e.processor.getRouter(), LibraryViewTopBar::setLibraryLabelTextAddress);
    MessageRecorder inUse (e.processor.getRouter(), kLibraryToBeDeletedIsInUseKey);
    MessageRecorder confirm (e.processor.getRouter(), kConfirmLibraryDeletionKey);
    MessageRecorder loading (e.processor.getRouter(), AppMessageId::libraryLoading);

    // Voice 1's view opens the sounds of its library, then back goes to the list and on to the
    // visualiser.
    v.voiceSelected (1);
    v.getLibraryView (1).reportLibraryName ("Kit A");
    v.getLibraryView (1).reportSampleBrowserOpened();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::sampleBrowserMode);
    EXPECT_EQ (labels.joined(), "Kit A");
    EXPECT_EQ (screens.names[screens.names.size() - 1], "Sample Browser View");
    EXPECT_TRUE (v.getLibraryView (1).isVisible());

    v.backPressed();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    EXPECT_EQ (v.getLibraryView (1).getViewMode(), LibraryViewSlot::libraryListFace);
    v.backPressed();
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);

    // A library chosen on any voice is in use; another is asked about first.
    v.getLibraryView (0).reportDeletionRequest ("Kit A");
    v.getLibraryView (0).reportDeletionRequest ("Kit B");
    EXPECT_EQ (inUse.joined(), "Kit A");
    EXPECT_EQ (confirm.joined(), "Kit B");

    // The four views ready end the loading once.
    for (int voice = 0; voice < 4; ++voice)
        v.getLibraryView (voice).reportReady();

    ASSERT_EQ (loading.values.size(), 1u);
    EXPECT_TRUE (loading.values[0].isBool() && !(bool) loading.values[0]);
}
