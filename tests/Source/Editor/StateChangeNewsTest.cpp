// The host hears of every change the user makes in the editor to what the saved state keeps (a
// library on a voice, a sound muted or trimmed, a preset loaded), and of nothing else: not of a
// restore, a prepare, the default preset an instance opens with, nor of the plug-in's own running.
// The real processor plays libraries the analysis engine builds here, the real editor sits on an X
// display, and every action is a click or a drag delivered through the editor's window. The host
// is a JUCE listener of the processor, as JUCE's VST3 and LV2 wrappers are.

#include "EditorTestSupport.h"

#include <AudioTestLibraries.h>
#include <CommonSource/Audio/Library/LibraryIdentity.h>

#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/Editor/UIHolderViewport.h>
#include <Source/LibraryBrowser/FileBrowser.h>
#include <Source/LibraryBrowser/FileListItemButton.h>
#include <Source/LibraryBrowser/FileListView.h>
#include <Source/LibraryBrowser/LibraryList.h>
#include <Source/LibraryBrowser/LibraryViewTopBar.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <Source/Panels/AudioControlsView.h>
#include <Source/Panels/DynamicInputPanel.h>
#include <Source/Panels/KnobController.h>
#include <Source/Panels/MasterControlsPanel.h>
#include <Source/Panels/TransientEngineControlsUI.h>
#include <Source/Panels/VoiceTabbedComponent.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProConfigurationTarget.h>
#include <Source/SonaplexProSubProcessor.h>
#include <Source/TopBar/TbItem.h>
#include <Source/TopBar/TopBarStyle.h>
#include <Source/TopBar/XmlTopBar.h>
#include <vantric/ui/AreaSelectionComp.h>
#include <vantric/ui/WaveformViewerAndEditor.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace
{
using sonaplex::test::pumpMessages;
using sonaplex::test::pumpUntil;
namespace audio_test = sonaplex::audio::test;

bool hasDisplay()
{
    return std::getenv ("DISPLAY") != nullptr && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** What a host hears of the processor: the news that its saved state changed, and parameter
    changes, each counted; and whether all of it came on the message thread. */
class HostEars : public juce::AudioProcessorListener
{
public:
    explicit HostEars (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }

    ~HostEars() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++parameterChanges;

        if (juce::isPositiveAndBelow (index, (int) slots.size()))
        {
            auto& slot = slots[(size_t) index];
            ++slot.changes;

            if (slot.begun.load() == slot.ended.load())
                ++slot.changesOutsideGestures;
        }
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        if (juce::isPositiveAndBelow (index, (int) slots.size()))
            ++slots[(size_t) index].begun;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (juce::isPositiveAndBelow (index, (int) slots.size()))
            ++slots[(size_t) index].ended;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.nonParameterStateChanged)
            return;

        ++stateNews;

        if (!juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;

        // A host that saves what it is told changed saves it now, as the news comes.
        if (keepsStatesAtNews)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            statesAtNews.push_back (std::move (state));
        }
    }

    std::atomic<int> stateNews{0}, parameterChanges{0}, offMessageThread{0};

    /** What the host heard of one parameter: its value changes and the change gestures around them. */
    struct Slot
    {
        std::atomic<int> changes{0}, begun{0}, ended{0}, changesOutsideGestures{0};
    };

    std::array<Slot, 50> slots;
    bool keepsStatesAtNews = false;              // message thread
    std::vector<juce::MemoryBlock> statesAtNews; // the state as each news came, while kept

private:
    juce::AudioProcessor& processor;
};

class StateChangeNewsTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display (runs under Xvfb through CTest)";

        EditorFixture::SetUp();
        userPresets().deleteRecursively();
    }

    void TearDown() override
    {
        closeEditor();
        ears.reset();
        processor.reset();
        userPresets().deleteRecursively();
        EditorFixture::TearDown();
    }

    static juce::File userPresets() { return vesk::getUserDataFolder().getChildFile ("Library/Presets/main"); }

    /** A new instance prepared as a host prepares it, heard from its construction on. */
    void makeProcessor()
    {
        processor = std::make_unique<Vesk_templateAudioProcessor>();
        ears = std::make_unique<HostEars> (*processor);
        editor_test::answerOpeningQuestions (*processor);
        processor->prepareToPlay (44100.0, blockSize);
    }

    /** The editor at the screen's corner, once what its opening loads has ended. */
    void openEditor()
    {
        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        view = editor_test::findControl<UIHolderViewport> (*editor);
        ASSERT_NE (view, nullptr);
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this]
                                { return editor->getPeer() != nullptr && editor->isShowing(); },
                                sonaplex::test::waitLimitMs));
        ASSERT_TRUE (playUntilLoadsEnd());
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;

        editor->removeFromDesktop();
        editor.reset();
        view = nullptr;
    }

    /** Runs the message loop while the host plays silent blocks, until the condition holds. */
    bool playUntil (const std::function<bool()>& condition, int timeoutMs = sonaplex::test::waitLimitMs)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        return pumpUntil ([&]
                          {
                              for (int repeat = 0; repeat < 4; ++repeat)
                              {
                                  block.clear();
                                  processor->processBlock (block, midi);
                              }
                              return condition(); },
                          timeoutMs);
    }

    /** Plays about the given number of seconds of blocks (the loop runs meanwhile). */
    void playSeconds (double seconds)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blocks = (int) (seconds * 44100.0 / blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            processor->processBlock (block, midi);

            if (b % 4 == 0)
                pumpMessages (1);
        }
    }

    /** Plays until no voice loads any more and the loading window, if one came, has gone. */
    bool playUntilLoadsEnd()
    {
        auto* sub = dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor());
        auto* loading = editor != nullptr ? editor_test::findControl<XciSonaplexProLibraryLoadingDialog> (*editor) : nullptr;

        return sub != nullptr && playUntil ([sub, loading]
                                            {
                                                if (loading != nullptr && loading->isVisible())
                                                    return false;
                                                for (int v = 0; v < 4; ++v)
                                                    if (sub->getVoice (v).isLoaderBusy())
                                                        return false;
                                                return !sub->isWaitingForOutcomes(); });
    }

    /** The news told so far, once every message waiting (news of a change just made among them)
        has been handled. */
    int settledNews()
    {
        pumpMessages (20);
        return ears->stateNews.load();
    }

    /** Waits, playing, for news beyond the count given; whether it came. */
    bool newsAfter (int before)
    {
        return playUntil ([&]
                          { return ears->stateNews.load() > before; });
    }

    /** A mouse gesture through the editor's window: down at from, moved to to, up there. */
    void drag (juce::Point<int> from, juce::Point<int> to)
    {
        auto& peer = *editor->getPeer();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        const juce::ModifierKeys none, left (juce::ModifierKeys::leftButtonModifier);
        auto time = juce::Time::currentTimeMillis();
        juce::ModifierKeys::currentModifiers = none;
        peer.handleMouseEvent (mouse, from.toFloat(), none, 0.0f, 0.0f, time);
        juce::ModifierKeys::currentModifiers = left;
        peer.handleMouseEvent (mouse, from.toFloat(), left, 1.0f, 0.0f, time += 20);

        for (int step = 1; step <= 8; ++step)
            peer.handleMouseEvent (mouse, (from + (to - from) * step / 8).toFloat(), left, 1.0f, 0.0f, time += 20);

        juce::ModifierKeys::currentModifiers = none;
        peer.handleMouseEvent (mouse, to.toFloat(), none, 0.0f, 0.0f, time + 20);
        pumpMessages (30);
    }

    /** One step of the mouse wheel over the point, upwards for a positive direction. */
    void wheel (juce::Point<int> at, float direction)
    {
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = 0.25f * direction;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        juce::ModifierKeys::currentModifiers = {};
        // Each step at a time of its own: a slider takes two at one time for a repeat.
        editor->getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), wheelTime += 100, details);
        pumpMessages (30);
    }

    /** The index of the host parameter named so, -1 for none. */
    int slotNamed (const juce::String& name) const
    {
        const auto& parameters = processor->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getName (100) == name)
                return i;

        return -1;
    }

    /** The point of the editor at the control's upper third across its middle (clear of a
        readout on its centre), once nothing else is on top there. */
    juce::Point<int> uncoveredPointOf (juce::Component& control)
    {
        const auto point = editor->getLocalPoint (&control, juce::Point<int> (control.getWidth() / 2, control.getHeight() / 3));
        EXPECT_TRUE (pumpUntil ([&]
                                {
                                    auto* hit = editor->getComponentAt (point);
                                    return hit == &control || control.isParentOf (hit); },
                                sonaplex::test::waitLimitMs))
            << control.getName() << " is covered";
        return point;
    }

    /** A click in the middle of a component, once nothing else is on top there. */
    void click (juce::Component& target)
    {
        const auto centre = editor->getLocalPoint (&target, target.getLocalBounds().getCentre());
        const auto isUncovered = [&]
        {
            auto* hit = editor->getComponentAt (centre);
            return hit == &target || target.isParentOf (hit);
        };
        ASSERT_TRUE (pumpUntil (isUncovered, sonaplex::test::waitLimitMs)) << target.getName() << " is covered";
        drag (centre, centre);
    }

    LibraryViewUIComponent& libraryView (int voice) { return view->getLibraryView (voice).getView(); }

    int tileIndex (int voice, const juce::String& name)
    {
        auto& list = libraryView (voice).getLibraryList();

        for (int i = 0; i < list.getNumTiles(); ++i)
            if (list.getTile (i)->getButtonText() == name)
                return i;

        return -1;
    }

    /** The voice's button, then the library's tile in its list: the user's choice of a library. */
    void chooseLibrary (int voice, const juce::String& name)
    {
        click (view->getAudioControlsView().getXYPadControlsView().getVoiceButton (voice));
        ASSERT_EQ (view->getCurrentVoice(), voice);
        // The list looks at the libraries folder off the message thread as it opens.
        ASSERT_TRUE (playUntil ([&]
                                { return !libraryView (voice).getLibraryList().isLookingForLibraries(); }));
        const auto tile = tileIndex (voice, name);
        ASSERT_GE (tile, 0) << name;
        auto& list = libraryView (voice).getLibraryList();
        libraryView (voice).getViewport().setViewPosition (libraryView (voice).getViewport().getLocalPoint (list.getTile (tile), juce::Point<int>()));
        click (*list.getTile (tile));
        // The library is read off the message thread before the choice is written: waited for.
        ASSERT_TRUE (playUntil ([&]
                                { return !libraryView (voice).isChoosingLibrary(); }));
    }

    /** The open button of the voice's library: its sounds, the first selected. */
    void openSounds (int voice, const juce::String& name)
    {
        const auto tile = tileIndex (voice, name);
        ASSERT_GE (tile, 0) << name;
        click (*libraryView (voice).getLibraryList().getOpenButton (tile));
        ASSERT_TRUE (playUntil ([&]
                                { return libraryView (voice).getFileBrowser().isShowing() && libraryView (voice).getFileBrowser().getSoundList().getNumShownRows() > 1; }));
    }

    TbItem* topBarItem (int itemType)
    {
        if (auto* bar = editor_test::findControl<XmlTopBar> (*editor))
            for (auto* item : bar->getItems())
                if (item->getItemType() == itemType)
                    return item;

        return nullptr;
    }

    /** Saves the live state as a user preset, as the preset saver does. */
    bool savePreset (const juce::String& name)
    {
        auto& target = processor->getPresetTarget();
        return target.savePreset (target.getSuperRoot()->getFirstRoot()->getChild (name)).wasOk();
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    std::unique_ptr<HostEars> ears;
    std::unique_ptr<Vesk_templateAudioProcessorEditor> editor;
    UIHolderViewport* view = nullptr;
    juce::int64 wheelTime = juce::Time::currentTimeMillis();
};

TEST_F (StateChangeNewsTest, EachChangeTheUserMakesInTheEditorIsNewsAndLookingIsNot)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    const auto other = audio_test::copyOfRealLibrary ("News Other Kit");
    ASSERT_TRUE (other.isDirectory());

    makeProcessor();
    openEditor();
    EXPECT_EQ (ears->stateNews.load(), 0) << "at construction, the prepare or the editor's opening";

    // A library chosen on a voice: the state the last news of it leaves a host to save keeps
    // what makes the library the one it is, as the load took it, beside its path.
    int before = settledNews();
    ears->keepsStatesAtNews = true;
    chooseLibrary (1, real.name);
    EXPECT_TRUE (newsAfter (before)) << "choosing a library";
    ASSERT_TRUE (playUntilLoadsEnd());
    pumpMessages (20);
    ears->keepsStatesAtNews = false;
    ASSERT_FALSE (ears->statesAtNews.empty());
    {
        const auto& atNews = ears->statesAtNews.back();
        const auto xml = juce::AudioProcessor::getXmlFromBinary (atNews.getData(), (int) atNews.getSize());
        ASSERT_NE (xml, nullptr);
        const auto* voice1 = xml->getChildByName ("other")->getChildByName ("customPresetData")->getChildByName (kLibraryDataTreeType + "1");
        ASSERT_NE (voice1, nullptr);
        const auto path = voice1->getStringAttribute (kLibraryPropertyIds[0]);
        const auto digest = sonaplex::audio::LibraryIdentity::digestOfLibrary (real.libraryFolder, []
                                                                               { return false; });
        ASSERT_TRUE (digest.isNotEmpty());
        EXPECT_EQ (voice1->getStringAttribute (kLibraryPropertyIds[7]), sonaplex::audio::LibraryIdentity::keptIdentity (digest, path))
            << "the state at the last news of the choice, of " << ears->statesAtNews.size();
    }

    // Looking at its sounds changes nothing the state keeps.
    before = settledNews();
    openSounds (1, real.name);
    playSeconds (1.0);
    EXPECT_EQ (ears->stateNews.load(), before) << "opening the sound list";

    // A sound muted.
    auto& browser = libraryView (1).getFileBrowser();
    auto& sounds = browser.getSoundList();
    before = settledNews();
    click (sounds.getRow (1)->getMuteButton());
    ASSERT_TRUE (sounds.getRow (1)->getMuteButton().getToggleState());
    EXPECT_TRUE (newsAfter (before)) << "muting a sound";

    // A sound trimmed: the selection dragged out over its waveform's middle half.
    ASSERT_EQ (browser.getSelectedIndex(), 0);
    auto& strip = browser.getWaveformEditor().getAreaSelection();
    const auto area = editor->getLocalArea (&strip, strip.getLocalBounds());
    before = settledNews();
    drag ({area.getX() + area.getWidth() / 4, area.getCentreY()}, {area.getX() + area.getWidth() * 3 / 4, area.getCentreY()});
    ASSERT_NE (browser.getSampleRangesText().upToFirstOccurrenceOf (",", false, false), "0-1");
    EXPECT_TRUE (newsAfter (before)) << "trimming a sound";

    // A preset loaded with the top bar's arrow: from the second preset saved, the first again.
    ASSERT_TRUE (savePreset ("News Preset A"));
    chooseLibrary (2, other.getFileName());
    ASSERT_TRUE (playUntilLoadsEnd());
    ASSERT_TRUE (savePreset ("News Preset B"));
    auto* previous = topBarItem (TopBarStyle::previousItem);
    ASSERT_NE (previous, nullptr);
    before = settledNews();
    click (*previous);
    // The step is walked and read on the disk looks' thread: its answer is waited for.
    const auto isCurrent = [this] (const juce::String& name)
    {
        const auto current = processor->getPresetTarget().getCurrentPreset();
        return current != nullptr && current->getDisplayName() == name;
    };
    EXPECT_TRUE (playUntil ([&]
                            { return isCurrent ("News Preset A"); }))
        << "after the arrow: " << (processor->getPresetTarget().getCurrentPreset() != nullptr ? processor->getPresetTarget().getCurrentPreset()->getDisplayName() : juce::String ("none"));
    EXPECT_TRUE (newsAfter (before)) << "loading a preset";
    ASSERT_TRUE (playUntilLoadsEnd());
    EXPECT_EQ (libraryView (2).getLibraryList().currentLibraryName, juce::String()) << "the preset has no library on voice 2";

    // A host parameter moved by the host is a parameter change, not news of the state.
    before = settledNews();
    const auto parameterChanges = ears->parameterChanges.load();
    processor->getParameters()[0]->setValueNotifyingHost (0.8f);
    playSeconds (1.0);
    EXPECT_GT (ears->parameterChanges.load(), parameterChanges);
    EXPECT_EQ (ears->stateNews.load(), before) << "a host parameter";

    EXPECT_EQ (ears->offMessageThread.load(), 0);
}

// Every control of the editor that is a host parameter: a click or a drag on it reaches the host
// as a change of that parameter inside change gestures, and as news of the state as well, which is
// all an LV2 host that saves on state:StateChanged hears of it. Showing another tab is looking.
TEST_F (StateChangeNewsTest, EachEditorControlThatIsAHostParameterIsNewsAndAParameterChange)
{
    makeProcessor();
    openEditor();

    auto& padControls = view->getAudioControlsView().getXYPadControlsView();
    auto& master = view->getMasterControlsPanel();
    auto& knobs = view->getAudioControlsView().getKnobController (view->getCurrentVoice());
    const auto voice = juce::String (view->getCurrentVoice());
    auto* threshold = view->getCompressorPanel().getControl ("Threshold");
    ASSERT_NE (threshold, nullptr);

    const auto slotNamed = [this] (const juce::String& name)
    {
        const auto& parameters = processor->getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getName (100) == name)
                return i;
        return -1;
    };

    // Down from the upper third of the control, clear of a readout on its middle.
    const auto turn = [this] (juce::Component& control)
    {
        const auto from = editor->getLocalPoint (&control, juce::Point<int> (control.getWidth() / 2, control.getHeight() / 3));
        ASSERT_TRUE (pumpUntil ([&]
                                {
                                    auto* hit = editor->getComponentAt (from);
                                    return hit == &control || control.isParentOf (hit); },
                                sonaplex::test::waitLimitMs))
            << control.getName() << " is covered";
        drag (from, from + juce::Point<int> (0, 40));
    };

    const auto showTab = [this] (int index)
    { click (*view->getMasterTabs().getTabbedButtonBar().getTabButton (index)); };

    const struct
    {
        const char* name;
        std::function<void()> userDoes;
        juce::StringArray parameters; // none: looking only
    } cases[] = {
        {"voice 1's mute clicked on", [&]
         { click (padControls.getMuteButton (1)); },
         {"mute_voice_1"}},
        {"voice 1's mute clicked off", [&]
         { click (padControls.getMuteButton (1)); },
         {"mute_voice_1"}},
        {"voice 3's mute clicked on", [&]
         { click (padControls.getMuteButton (3)); },
         {"mute_voice_3"}},
        {"the XY pad dragged", [&]
         {
             auto& pad = padControls.getPad();
             const auto area = editor->getLocalArea (&pad, pad.getLocalBounds());
             drag ({area.getX() + area.getWidth() / 3, area.getY() + area.getHeight() / 3}, {area.getX() + area.getWidth() * 3 / 4, area.getY() + area.getHeight() * 3 / 4});
         },
         {"padValueX", "padValueY"}},
        {"the dry/wet knob turned", [&]
         { turn (master.getDryWetEncoder().getSlider()); },
         {"MasterDryWet"}},
        {"the master volume knob turned", [&]
         { turn (master.getVolumeEncoder().getSlider()); },
         {"MasterVolume"}},
        {"the voice's volume knob turned", [&]
         { turn (knobs.getVolumeKnob().getSlider()); },
         {"Volume" + voice}},
        {"the voice's playback speed knob turned", [&]
         { turn (knobs.getPlaybackSpeedKnob().getSlider()); },
         {"PlaybackSpeed" + voice}},
        {"the compressor's tab shown", [&]
         { showTab (1); },
         {}},
        {"the compressor's threshold dragged", [&]
         { turn (*threshold); },
         {"Compressor Threshold"}},
        {"the master controls' tab shown again", [&]
         { showTab (0); },
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> slots;
        for (const auto& name : c.parameters)
        {
            slots.push_back (slotNamed (name));
            ASSERT_GE (slots.back(), 0) << name;
        }

        struct Heard
        {
            int changes, begun, ended;
            float value;
        };
        const auto heard = [this] (int slot) -> Heard
        {
            const auto& s = ears->slots[(size_t) slot];
            return {s.changes.load(), s.begun.load(), s.ended.load(), processor->getParameters()[slot]->getValue()};
        };

        const auto before = settledNews();
        const auto changesBefore = ears->parameterChanges.load();
        std::vector<Heard> slotsBefore;
        for (const auto slot : slots)
            slotsBefore.push_back (heard (slot));

        c.userDoes();

        if (slots.empty())
        {
            playSeconds (1.0);
            EXPECT_EQ (ears->stateNews.load(), before) << "looking is no news";
            EXPECT_EQ (ears->parameterChanges.load(), changesBefore) << "looking moves no parameter";
            continue;
        }

        EXPECT_TRUE (newsAfter (before)) << "no news of the state";

        for (size_t i = 0; i < slots.size(); ++i)
        {
            SCOPED_TRACE (c.parameters[(int) i]);
            const auto after = heard (slots[i]);
            EXPECT_NE (after.value, slotsBefore[i].value) << "the control moved its parameter";
            EXPECT_GT (after.changes, slotsBefore[i].changes) << "the host heard no change of the parameter";
            EXPECT_GT (after.begun, slotsBefore[i].begun) << "no change gesture began";
            EXPECT_EQ (after.ended - slotsBefore[i].ended, after.begun - slotsBefore[i].begun) << "every gesture begun ended";
        }
    }

    EXPECT_EQ (ears->offMessageThread.load(), 0);
}

// A host that writes automation records a drag as it hears it: each control that is a host
// parameter, dragged through the editor's window in many steps, reaches the host as one change
// gesture on each of its parameters from the mouse's press to its release, with every value of
// the drag inside it; a step of the mouse wheel is a short gesture of its own. Each is news of the
// state as well.
TEST_F (StateChangeNewsTest, EachDragOfAControlIsOneChangeGestureAndEachWheelStepItsOwn)
{
    makeProcessor();
    openEditor();

    auto& audioControls = view->getAudioControlsView();
    auto& master = view->getMasterControlsPanel();
    const auto voice = view->getCurrentVoice();
    auto& knobs = audioControls.getKnobController (voice);
    auto& transient = audioControls.getTransientControls (voice);
    // The compressor's control is a slider, or a knob with one inside.
    auto* thresholdControl = view->getCompressorPanel().getControl ("Threshold");
    ASSERT_NE (thresholdControl, nullptr);
    auto* threshold = dynamic_cast<juce::Slider*> (thresholdControl);
    for (auto* child : thresholdControl->getChildren())
        if (threshold == nullptr)
            threshold = dynamic_cast<juce::Slider*> (child);
    ASSERT_NE (threshold, nullptr);
    const auto voiceName = juce::String (voice);

    const auto showMasterTab = [this] (int index)
    { click (*view->getMasterTabs().getTabbedButtonBar().getTabButton (index)); };
    const auto showVoiceTab = [&] (int index)
    { click (*audioControls.getVoiceTabs (voice).getTabbedButtonBar().getTabButton (index)); };

    enum class Move
    {
        drag,
        twoWheelSteps
    };

    const struct
    {
        const char* name;
        std::function<void()> prepare; // what the user opens first (null: nothing)
        std::function<juce::Component&()> control;
        Move move;
        juce::StringArray parameters;
    } cases[] = {
        {"the XY pad dragged", nullptr, [&]() -> juce::Component&
         { return audioControls.getXYPadControlsView().getPad(); },
         Move::drag,
         {"padValueX", "padValueY"}},
        {"the dry/wet knob dragged", nullptr, [&]() -> juce::Component&
         { return master.getDryWetEncoder().getSlider(); },
         Move::drag,
         {"MasterDryWet"}},
        {"the dry/wet knob wheeled", nullptr, [&]() -> juce::Component&
         { return master.getDryWetEncoder().getSlider(); },
         Move::twoWheelSteps,
         {"MasterDryWet"}},
        {"the master volume knob dragged", nullptr, [&]() -> juce::Component&
         { return master.getVolumeEncoder().getSlider(); },
         Move::drag,
         {"MasterVolume"}},
        {"the voice's volume knob dragged", nullptr, [&]() -> juce::Component&
         { return knobs.getVolumeKnob().getSlider(); },
         Move::drag,
         {"Volume" + voiceName}},
        {"the voice's playback speed knob dragged", nullptr, [&]() -> juce::Component&
         { return knobs.getPlaybackSpeedKnob().getSlider(); },
         Move::drag,
         {"PlaybackSpeed" + voiceName}},
        {"the voice's transient attack knob dragged", [&]
         {
             showVoiceTab (1);
             if (!transient.getTransientSwitch().getToggleState())
                 click (transient.getTransientSwitch()); },
         [&]() -> juce::Component&
         { return transient.getKnob (2).getSlider(); },
         Move::drag,
         {"Attack" + voiceName}},
        {"the compressor's threshold dragged", [&]
         { showMasterTab (1); },
         [&]() -> juce::Component&
         { return *threshold; },
         Move::drag,
         {"Compressor Threshold"}},
        {"the compressor's threshold wheeled", nullptr, [&]() -> juce::Component&
         { return *threshold; },
         Move::twoWheelSteps,
         {"Compressor Threshold"}},
        {"the dynamic input's bandwidth dragged", [&]
         {
             showMasterTab (0);
             click (view->getLibraryTopBar().getDynamicInputButton()); },
         [&]() -> juce::Component&
         { return view->getDynamicInputPanel().getSlider (2); },
         Move::drag,
         {"Bandwidth"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.prepare != nullptr)
            c.prepare();

        std::vector<int> slots;
        for (const auto& name : c.parameters)
        {
            slots.push_back (slotNamed (name));
            ASSERT_GE (slots.back(), 0) << name;
        }

        struct Heard
        {
            int changes, begun, ended, outside;
        };
        const auto heard = [this] (int slot) -> Heard
        {
            const auto& s = ears->slots[(size_t) slot];
            return {s.changes.load(), s.begun.load(), s.ended.load(), s.changesOutsideGestures.load()};
        };

        const auto newsBefore = settledNews();
        std::vector<Heard> before;
        for (const auto slot : slots)
            before.push_back (heard (slot));

        auto& control = c.control();
        const auto from = uncoveredPointOf (control);
        // Towards the middle of its range, wherever the control stands.
        auto* slider = dynamic_cast<juce::Slider*> (&control);
        const auto isLow = slider == nullptr || slider->valueToProportionOfLength (slider->getValue()) < 0.5;

        if (c.move == Move::drag)
        {
            const auto isSideways = slider != nullptr && slider->isHorizontal();
            const auto step = isLow ? 40 : -40;
            drag (from, from + (slider == nullptr ? juce::Point<int> (60, 60) : isSideways ? juce::Point<int> (step, 0)
                                                                                           : juce::Point<int> (0, -step)));
        }
        else
        {
            wheel (from, isLow ? 1.0f : -1.0f);
            wheel (from, isLow ? 1.0f : -1.0f);
        }

        // All an LV2 host that saves on state:StateChanged hears of it.
        EXPECT_TRUE (newsAfter (newsBefore)) << "no news of the state";
        settledNews();
        const auto gestures = c.move == Move::drag ? 1 : 2;

        for (size_t i = 0; i < slots.size(); ++i)
        {
            SCOPED_TRACE (c.parameters[(int) i]);
            const auto after = heard (slots[i]);
            EXPECT_GE (after.changes - before[i].changes, gestures == 1 ? 2 : gestures) << "the host heard the value move in steps";
            EXPECT_EQ (after.begun - before[i].begun, gestures) << "change gestures begun";
            EXPECT_EQ (after.ended - before[i].ended, gestures) << "change gestures ended";
            EXPECT_EQ (after.outside - before[i].outside, 0) << "values the host heard outside a gesture";
        }
    }

    EXPECT_EQ (ears->offMessageThread.load(), 0);
}

TEST_F (StateChangeNewsTest, RestoresPreparesTheDefaultPresetAndPlayingAfterThemAreNoNews)
{
    const auto kit = audio_test::copyOfRealLibrary ("News Kit");
    ASSERT_TRUE (kit.isDirectory());
    const auto other = audio_test::copyOfRealLibrary ("News Other Kit");
    ASSERT_TRUE (other.isDirectory());

    // Two states the user made: the kit on voice 0 with a sound muted, the other library on
    // voices 0 and 3. The first is also the "default" preset the next instance opens with.
    makeProcessor();
    openEditor();
    chooseLibrary (0, kit.getFileName());
    ASSERT_TRUE (playUntilLoadsEnd());
    openSounds (0, kit.getFileName());
    click (libraryView (0).getFileBrowser().getSoundList().getRow (0)->getMuteButton());
    ASSERT_TRUE (playUntilLoadsEnd());
    const auto first = state();
    ASSERT_TRUE (savePreset ("default"));
    click (view->getLibraryTopBar().getBackButton());
    chooseLibrary (0, other.getFileName());
    ASSERT_TRUE (playUntilLoadsEnd());
    chooseLibrary (3, other.getFileName());
    ASSERT_TRUE (playUntilLoadsEnd());
    const auto second = state();
    ASSERT_GT (ears->stateNews.load(), 0);

    // The first state as an older session holds it: the kit named, but no setting of its sounds.
    auto bare = first;
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (bare.getData(), (int) bare.getSize());
        ASSERT_NE (xml, nullptr);
        auto* voice0 = xml->getChildByName ("other")->getChildByName ("customPresetData")->getChildByName (kLibraryDataTreeType + "0");
        ASSERT_NE (voice0, nullptr);
        for (const auto* property : {"pPLAY_SAMPLE_STATE", "pSAMPLE_START_AND_END_POS", "pNUM_SAMPLES_IN_DATABASE"})
            voice0->removeAttribute (property);
        juce::AudioProcessor::copyXmlToBinary (*xml, bare);
    }

    // The first state as an earlier version saved it: nothing kept of its library beside its path.
    auto earlier = first;
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (earlier.getData(), (int) earlier.getSize());
        ASSERT_NE (xml, nullptr);
        auto* voice0 = xml->getChildByName ("other")->getChildByName ("customPresetData")->getChildByName (kLibraryDataTreeType + "0");
        ASSERT_NE (voice0, nullptr);
        ASSERT_TRUE (voice0->getStringAttribute (kLibraryPropertyIds[7]).isNotEmpty()) << "a loaded library is kept in the state saved";
        voice0->removeAttribute (kLibraryPropertyIds[7]);
        juce::AudioProcessor::copyXmlToBinary (*xml, earlier);
    }

    const auto voice0 = [this] (int property)
    { return processor->getStore().getCurrent().getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kLibraryDataTreeType + "0").getProperty (kLibraryPropertyIds[property]).toString(); };
    const auto restore = [this] (const juce::MemoryBlock& chunk)
    { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); };

    const struct
    {
        const char* name;
        std::function<void()> hostDoes;
        std::function<juce::String()> shown; // what the plug-in holds afterwards
        juce::String expected;
    } cases[] = {
        {"the first state restored", [&]
         { restore (first); },
         [&]
         { return voice0 (1) + " " + voice0 (2); },
         kit.getFileName() + " 0,1,1"},
        {"the second state restored", [&]
         { restore (second); },
         [&]
         { return voice0 (1); },
         other.getFileName()},
        {"prepared at another rate", [&]
         { processor->prepareToPlay (48000.0, blockSize); },
         [&]
         { return voice0 (1); },
         other.getFileName()},
        {"prepared at the first rate again", [&]
         { processor->prepareToPlay (44100.0, blockSize); },
         [&]
         { return voice0 (1); },
         other.getFileName()},
        {"a state naming the kit without its sounds' settings restored", [&]
         { restore (bare); },
         [&]
         { return voice0 (1) + " " + voice0 (2); },
         kit.getFileName() + " 1,1,1"},
        {"the first state restored after the kit was rebuilt with five sounds", [&]
         {
             restore (second);
             ASSERT_TRUE (playUntilLoadsEnd());
             ASSERT_TRUE (audio_test::grownCopyOfRealLibrary (kit.getFileName(), 5).isDirectory());
             restore (first); },
         [&]
         { return voice0 (2) + " " + voice0 (4); },
         "1,1,1,1,1 5"},
        {"the editor closed and opened again", [&]
         { closeEditor(); openEditor(); },
         [&]
         { return voice0 (4); },
         "5"},
        // Its library loaded, what makes it the one it is is kept beside its path, quietly.
        {"the first state restored as an earlier version saved it", [&]
         { restore (earlier); },
         [&]
         {
             // The kit as it is now, rebuilt above.
             const auto digest = sonaplex::audio::LibraryIdentity::digestOfLibrary (kit, []
                                                                                    { return false; });
             const auto kept = voice0 (7);
             return digest.isNotEmpty() && kept == sonaplex::audio::LibraryIdentity::keptIdentity (digest, voice0 (0)) ? juce::String ("kept") : kept;
         },
         "kept"},
        {"the opening program, from before the default preset, chosen", [&]
         { processor->setCurrentProgram (0); },
         [&]
         { return voice0 (1); },
         kNoDatabaseLoadedText},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = settledNews();
        c.hostDoes();
        ASSERT_TRUE (playUntilLoadsEnd());
        playSeconds (2.0);
        EXPECT_EQ (ears->stateNews.load(), before);
        EXPECT_EQ (c.shown(), c.expected);
    }

    // A new instance opens with the default preset, plays and shows its editor: no news.
    closeEditor();
    ears.reset();
    processor.reset();
    makeProcessor();
    ASSERT_TRUE (playUntilLoadsEnd());
    openEditor();
    EXPECT_EQ (libraryView (0).getLibraryList().currentLibraryName, kit.getFileName());
    playSeconds (2.0);
    EXPECT_EQ (ears->stateNews.load(), 0);
    EXPECT_EQ (ears->offMessageThread.load(), 0);
}
} // namespace
