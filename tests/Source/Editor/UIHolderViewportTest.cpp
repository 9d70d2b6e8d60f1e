#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciSonaplexProConfigurationManagerView.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/MasterControlsPanel.h>
#include <Source/Panels/TopPanel.h>
#include <Source/Visualiser/OscilloscopeArea.h>
#include <vesk_plugin/presets/PostErrorMessage.h>

#include <algorithm>
#include <limits>

namespace
{
using editor_test::MessageRecorder;
using editor_test::OpenEditor;

class UIHolderViewportTest : public editor_test::EditorFixture
{
};

juce::Rectangle<int> r (int x, int y, int w, int h)
{
    return {x, y, w, h};
}
} // namespace

TEST_F (UIHolderViewportTest, IsBuiltFromTheDefinitionBelowTheTopBarAndStacksItsPanels)
{
    OpenEditor e;
    ASSERT_NE (e.view, nullptr);
    EXPECT_EQ (e.inEditor (*e.view), r (0, 25, 720, 600));

    auto& v = *e.view;

    // Bottom to top as built, before any layout: voice 0's view was brought to the front.
    auto config = e.editor->getControlConfig();
    config.node = v.getConfig().node;
    config.path = v.getConfig().path;
    UIHolderViewport fresh (config);
    const juce::Array<juce::Component*> stack{&fresh.getTopPanel(), &fresh.getMasterTabs(), &fresh.getLibraryView (1), &fresh.getLibraryView (2), &fresh.getLibraryView (3), &fresh.getAudioControlsView(), &fresh.getOscilloscope(), &fresh.getLibraryTopBar(), &fresh.getLibraryView (0), &fresh.getDynamicInputPanel()};
    EXPECT_EQ (fresh.getChildren(), stack);
    EXPECT_TRUE (fresh.getLibraryView (0).isVisible());
    EXPECT_FALSE (fresh.getLibraryView (1).isVisible());
    EXPECT_TRUE (fresh.getLibraryTopBar().getBackButton().isVisible());
    EXPECT_TRUE (fresh.getLibraryTopBar().getVoiceChooserButton (0).getToggleState());
    EXPECT_EQ (fresh.getCurrentVoice(), 0);

    EXPECT_EQ (v.getMasterTabs().getNumTabs(), 2);
    EXPECT_EQ (v.getMasterTabs().getTabNames(), juce::StringArray ({"Master Controls", "Master Dynamics"}));
    EXPECT_EQ (v.getMasterTabs().getTabContentComponent (0), &v.getMasterControlsPanel());
    EXPECT_EQ (v.getMasterTabs().getTabContentComponent (1), &v.getCompressorPanel());
    EXPECT_EQ (v.getMasterTabs().getTabBackgroundColour (0).getARGB(), 0xff1d232au);
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);
}

TEST_F (UIHolderViewportTest, LaysOutEachPanelForTheWidth)
{
    struct Case
    {
        int viewWidth;
        bool dynamicInputShown;
        juce::Rectangle<int> dynamicInput;
    };

    const Case cases[] = {
        {720, false, {}},
        {721, true, r (720, 75, 1, 525)},
        {1080, true, r (720, 75, 360, 525)},
    };

    OpenEditor e;
    auto& v = *e.view;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.viewWidth);
        e.editor->setSize (c.viewWidth, 625);
        EXPECT_EQ (v.getWidth(), c.viewWidth);
        EXPECT_EQ (v.getTopPanel().getBounds(), r (0, 0, c.viewWidth, 75));
        EXPECT_EQ (v.getAudioControlsView().getBounds(), r (0, 75, 360, 525));
        EXPECT_EQ (v.getLibraryTopBar().getBounds(), r (360, 75, 360, 39));
        EXPECT_EQ (v.getOscilloscope().getBounds(), r (360, 114, 360, 327));
        EXPECT_EQ (v.getMasterTabs().getBounds(), r (360, 441, 360, 159));
        EXPECT_EQ (v.getDynamicInputPanel().isVisible(), c.dynamicInputShown);

        if (c.dynamicInputShown)
        {
            EXPECT_EQ (v.getDynamicInputPanel().getBounds(), c.dynamicInput);
        }
    }

    // The library views take the whole area below the library top bar while a library shows.
    e.editor->setSize (720, 625);
    v.voiceSelected (2);

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ (v.getLibraryView (voice).getBounds(), r (360, 114, 360, 486)) << voice;
}

TEST_F (UIHolderViewportTest, PopUpWindowsSwitchTheLowerViewAndKeepTheModeToReturnTo)
{
    struct Case
    {
        const char* name;
        int startMode;
        std::vector<juce::var> payloads;
        int mode;
        int saved;
        bool oscilloscopeShown;
    };

    const juce::var array (juce::Array<juce::var>{"hideOscilloscope"});
    const Case cases[] = {
        {"hide", 0, {"hideOscilloscope"}, 0, 0, false},
        {"hide, show", 0, {"hideOscilloscope", "showOscilloscope"}, 0, 0, true},
        {"builder missing", 0, {"ShowCorpusmakerMissingDialog"}, 0, 0, false},
        {"version", 0, {"ShowVersionUpdaterPopup"}, 3, 0, false},
        {"version twice, hide", 1, {"ShowVersionUpdaterPopup", "ShowVersionUpdaterPopup", "HideVersionUpdaterPopup"}, 1, 1, false},
        {"loading during version", 0, {"ShowVersionUpdaterPopup", "ShowLoadingWindow"}, 3, 0, false},
        {"loading on and off during version", 0, {"ShowVersionUpdaterPopup", "ShowLoadingWindow", "HideLoadingWindow"}, 3, 0, false},
        {"loading from the list, show", 1, {"ShowLoadingWindow", "showOscilloscope"}, 1, 1, false},
        {"loading twice, show", 0, {"ShowLoadingWindow", "ShowLoadingWindow", "showOscilloscope"}, 0, 0, true},
        {"loading, hide loading", 0, {"ShowLoadingWindow", "HideLoadingWindow"}, 0, 0, true},
        {"show in the list", 1, {"showOscilloscope"}, 1, 0, false},
        {"version hidden unopened", 1, {"HideVersionUpdaterPopup"}, 0, 0, true},
        {"other payloads", 0, {3, true, juce::var(), array, "hideoscilloscope", " hideOscilloscope", 0.5}, 0, 0, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenEditor e;
        auto& v = *e.view;

        if (c.startMode == 1)
            v.voiceSelected (0);

        ASSERT_EQ (v.getLowerViewMode(), c.startMode);

        for (const auto& payload : c.payloads)
            e.send ("toggleOsc", payload);

        EXPECT_EQ (v.getLowerViewMode(), c.mode);
        EXPECT_EQ (v.getSavedLowerViewMode(), c.saved);
        EXPECT_EQ (v.getOscilloscope().isVisible(), c.oscilloscopeShown);
    }
}

TEST_F (UIHolderViewportTest, FourReadyVoicesEndTheLoadingOnceAndStartANewRound)
{
    struct Case
    {
        const char* name;
        std::vector<juce::var> reports;
        int loadingsEnded;
        int stillReady;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"three", {0, 1, 2}, 0, 3},
        {"three, then a fourth", {0, 1, 2, 3}, 1, 0},
        {"twice four", {0, 1, 2, 3, 3, 2, 1, 0}, 2, 0},
        {"repeats count once", {0, 0, 1, 1, 2, 2}, 0, 3},
        {"not voices", {-1, 4, 99, "abc", nan, 1.5, juce::var(), true, 0, 1, 2}, 0, 3},
        {"voices as text", {"0", "1", "2", 3.0}, 1, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OpenEditor e;
        MessageRecorder loading (e.processor.getRouter(), AppMessageId::libraryLoading);

        // Half the reports come as 8024, half from the library views' listener slot.
        for (size_t i = 0; i < c.reports.size(); ++i)
        {
            if (i % 2 == 0)
                e.send (AppMessageId::voiceLibraryUnchanged, c.reports[i]);
            else
                e.view->libraryViewReady (UIHolderViewport::readVoiceNumber (c.reports[i]));
        }

        const auto ended = std::count_if (loading.values.begin(), loading.values.end(), [] (const juce::var& value)
                                          { return value.isBool() && !(bool) value; });
        EXPECT_EQ (ended, c.loadingsEnded);
        EXPECT_EQ (e.view->getNumReadyVoices(), c.stillReady);
    }
}

TEST_F (UIHolderViewportTest, LoadingFinishedShowsTheVisualiserOrEveryLibraryView)
{
    OpenEditor e;
    auto& v = *e.view;

    e.send (AppMessageId::libraryLoading, false);
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::visualiserMode);
    EXPECT_TRUE (v.getOscilloscope().isVisible());

    // With a window over the visualiser, all four views come up (voice 3, added last, on top).
    e.send ("toggleOsc", "hideOscilloscope");
    e.send (AppMessageId::libraryLoading, false);
    EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);

    for (int voice = 0; voice < 4; ++voice)
        EXPECT_TRUE (v.getLibraryView (voice).isVisible()) << voice;

    EXPECT_TRUE (v.getLibraryTopBar().getBackButton().isVisible());

    // A loading that begins (a payload that reads as true) is the loading window's: it takes the
    // lower view, keeping the library list to return to, which the end of the loading does.
    // Text is no loading for either.
    const struct
    {
        juce::var payload;
        int mode;
    } cases[] = {{true, UIHolderViewport::loadingWindowMode}, {1, UIHolderViewport::loadingWindowMode}, {"yes", UIHolderViewport::libraryListMode}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.payload.toString());
        e.send (AppMessageId::libraryLoading, c.payload);
        EXPECT_EQ (v.getLowerViewMode(), c.mode);
        EXPECT_EQ (v.getSavedLowerViewMode(), UIHolderViewport::libraryListMode);
        e.send (AppMessageId::libraryLoading, false);
        EXPECT_EQ (v.getLowerViewMode(), UIHolderViewport::libraryListMode);
    }
}

TEST_F (UIHolderViewportTest, TheDynamicInputButtonWidensTheEditorAndShowsThePanel)
{
    sonaplex::test::HitRecorder hits;
    OpenEditor e;
    auto& v = *e.view;
    auto& button = v.getLibraryTopBar().getDynamicInputButton();

    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (e.editor->getWidth(), 1080);
    EXPECT_EQ (e.editor->getHeight(), 625);
    EXPECT_EQ (e.inEditor (v.getDynamicInputPanel()), r (720, 100, 360, 525));
    EXPECT_TRUE (v.getDynamicInputPanel().isVisible());
    EXPECT_TRUE (v.getDynamicInputPanel().isDynamicInputOpen());

    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (e.editor->getWidth(), 720);
    EXPECT_FALSE (v.getDynamicInputPanel().isVisible());
    EXPECT_FALSE (v.getDynamicInputPanel().isDynamicInputOpen());

    std::vector<sonaplex::test::Hit> panelHits;

    for (const auto& hit : hits.hits)
        if (hit.category == "Dynamic input" && hit.action.startsWith ("Panel"))
            panelHits.push_back (hit);

    EXPECT_EQ (panelHits, (std::vector<sonaplex::test::Hit>{{"Panel Opened", "Dynamic input", ""}, {"Panel Closed", "Dynamic input", ""}}));
}

TEST_F (UIHolderViewportTest, AStateSavedWithTheDynamicInputPanelOpenOpensAt1080)
{
    juce::MemoryBlock state;

    {
        OpenEditor e;
        e.view->dynamicInputPanelToggled (true);
        e.editor.reset();
        e.processor.getStateInformation (state);
    }

    OpenEditor restored;
    restored.editor.reset();
    restored.processor.setStateInformation (state.getData(), (int) state.getSize());
    restored.open();
    EXPECT_EQ (restored.editor->getWidth(), 1080);
    EXPECT_TRUE (restored.view->getDynamicInputPanel().isVisible());

    // A state restored while the editor is open sets the width too.
    OpenEditor other;
    EXPECT_EQ (other.editor->getWidth(), 720);
    other.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return other.editor->getWidth() == 1080; },
                                            sonaplex::test::waitLimitMs));
}

TEST_F (UIHolderViewportTest, TheVisualiserStaysHiddenUnderAWindowUntilItCloses)
{
    // The visualiser's OpenGL surface would draw over a window on the editor: the consent
    // question hides it from the first layout on, and laying out again does not bring it back.
    Vesk_templateAudioProcessor processor;
    // Reports have somewhere to go (nothing listens there), so consent is asked.
    processor.getStore().getGlobalConfig().setValue (vesk::ErrorMessageManager::endpointSetting, "http://127.0.0.1:9/reports");
    editor_test::waitForSettings (processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* base = dynamic_cast<vesk::TolvanePluginEditor*> (editor.get());
    ASSERT_NE (base, nullptr);
    auto* dialog = base->getCrashConsentDialog();
    ASSERT_NE (dialog, nullptr);

    UIHolderViewport* view = nullptr;

    for (const auto& control : base->getBuilder().getControls())
        if (auto* candidate = dynamic_cast<UIHolderViewport*> (control.get()))
            view = candidate;

    ASSERT_NE (view, nullptr);
    EXPECT_FALSE (view->getOscilloscope().isVisible());

    view->dynamicInputPanelToggled (true);
    view->dynamicInputPanelToggled (false);
    EXPECT_FALSE (view->getOscilloscope().isVisible());

    dialog->buttonClicked (dialog->getButton (1));
    EXPECT_TRUE (view->getOscilloscope().isVisible());
    EXPECT_EQ (view->getLowerViewMode(), UIHolderViewport::visualiserMode);

    // An error dialog's window the same way.
    processor.getRouter().sendMessage ({processor.getRouter().getMessageId ("toggleOsc"), "hideOscilloscope"});
    editor->setSize (1080, 625);
    editor->setSize (720, 625);
    EXPECT_FALSE (view->getOscilloscope().isVisible());
    processor.getRouter().sendMessage ({processor.getRouter().getMessageId ("toggleOsc"), "showOscilloscope"});
    EXPECT_TRUE (view->getOscilloscope().isVisible());
}

TEST_F (UIHolderViewportTest, ANoticeClosedInsideThePresetManagerLeavesTheVisualiserSurfaceDown)
{
    // The notice's Ok says "showOscilloscope" while the manager stays open: the area may show,
    // its OpenGL surface (a native window above everything the editor paints) may not.
    OpenEditor e;
    // The opening's loading round ends first (every voice ready, 8008 false): ended while a
    // window hid the visualiser, it would show the library lists instead.
    MessageRecorder loading (e.processor.getRouter(), AppMessageId::libraryLoading);
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return std::any_of (loading.values.begin(), loading.values.end(), [] (const juce::var& v)
                                                                  { return !(bool) v; }); },
                                            sonaplex::test::waitLimitMs));
    ASSERT_EQ (e.view->getLowerViewMode(), UIHolderViewport::visualiserMode);
    auto& area = e.view->getOscilloscope();
    ASSERT_TRUE (area.isSurfaceShown());
    EXPECT_FALSE (area.isCovered());

    XciSonaplexProConfigurationManagerView* manager = nullptr;
    for (const auto& control : e.editor->getBuilder().getControls())
        if (auto* candidate = dynamic_cast<XciSonaplexProConfigurationManagerView*> (control.get()))
            manager = candidate;
    ASSERT_NE (manager, nullptr);

    e.send ("notify/open_preset_manager_with_instance_tag", "plugin_presets");
    ASSERT_TRUE (manager->getFrame().isVisible());
    EXPECT_FALSE (area.isSurfaceShown());

    vesk::postErrorMessage (e.processor.getRouter(), "Create Folder Failed A file or folder with this name already exists");
    auto& errors = e.editor->getErrorDisplay();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return errors.getDialog() != nullptr && errors.getDialog()->isVisible(); },
                                            sonaplex::test::waitLimitMs));
    errors.getDialog()->buttonClicked (errors.getDialog()->getButton (0));
    EXPECT_TRUE (area.isVisible()) << "the main view shows the area again, as the notice asked";
    EXPECT_TRUE (area.isCovered());
    EXPECT_FALSE (area.isSurfaceShown());
    sonaplex::test::pumpMessages (3 * OscilloscopeArea::coverCheckIntervalMs);
    EXPECT_FALSE (area.isSurfaceShown()) << "and it stays down while the manager is open";

    // The manager's X: once its fading picture has gone, the surface comes back.
    manager->getFrame().getCloseButton().triggerClick();
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return area.isSurfaceShown(); },
                                            sonaplex::test::waitLimitMs));
    EXPECT_FALSE (manager->getFrame().isVisible());
}
