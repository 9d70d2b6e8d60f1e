// The loading window against the real processor and editor: it ends with the outcome of every
// voice it waits for (loaded, kept or failed), whether or not the host runs audio, and a library
// that fails shows no sounds and takes no per-sound settings.

#include "EditorTestSupport.h"

#include <AudioTestLibraries.h>
#include <CommonSource/Audio/Library/LoadTeller.h>
#include <LoaderStepLog.h>

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/Default Windows/XciSonaplexProLibraryLoadingDialog.h>
#include <Source/Editor/PluginEditor.h>
#include <Source/Editor/UIHolderViewport.h>
#include <Source/LibraryBrowser/LibraryItem.h>
#include <Source/LibraryBrowser/LibraryViewUIComponent.h>
#include <Source/Panels/AudioControlsView.h>
#include <Source/Panels/XYPadControlsView.h>
#include <Source/PluginProcessor.h>
#include <Source/SonaplexProConfigurationTarget.h>
#include <Source/SonaplexProSubProcessor.h>
#include <corpusmaker/engine/LibraryBuilder.h>

namespace
{
using sonaplex::test::pumpUntil;
namespace audio_test = sonaplex::audio::test;
using Voice = sonaplex::audio::TessivDSP;

/** The sounds the sound list shows of the real library (its analysed files). */
int realSoundCount()
{
    static const int count = audio_test::runSqlite (audio_test::getRealLibrary().database, "SELECT count(*) FROM hashcodeTOfilename WHERE hashcodeInt != 1111111;").output.trim().getIntValue();
    return count;
}

/** The real processor with its editor; with audio the host prepares it and plays blocks whenever
    the test waits, without audio neither ever happens. */
class LoadingWindowOutcomesTest : public editor_test::EditorFixture
{
protected:
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        EditorFixture::TearDown();
    }

    void open (bool audio)
    {
        withAudio = audio;
        processor = std::make_unique<Vesk_templateAudioProcessor>();
        editor_test::answerOpeningQuestions (*processor);

        if (withAudio)
            processor->prepareToPlay (44100.0, blockSize);

        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        view = editor_test::findControl<UIHolderViewport> (*editor);
        loading = editor_test::findControl<XciSonaplexProLibraryLoadingDialog> (*editor);
        ASSERT_TRUE (view != nullptr && loading != nullptr);
        // What the opening loads ends too, audio or not (the views report it as they are
        // configured, which may be before the window is there to show).
        ASSERT_TRUE (waitFor ([this]
                              { return !loading->isVisible() && !engine().isWaitingForOutcomes(); }));
    }

    /** Runs the message loop (and with audio the host's blocks) until the condition holds. */
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        return pumpUntil ([&]
                          {
                              for (int i = 0; withAudio && i < 4; ++i)
                              {
                                  block.clear();
                                  processor->processBlock (block, midi);
                              }
                              return condition(); },
                          timeoutMs);
    }

    SonaplexProSubProcessor& engine() { return *dynamic_cast<SonaplexProSubProcessor*> (processor->getSubProcessor()); }
    LibraryViewUIComponent& libraryView (int voice) { return view->getLibraryView (voice).getView(); }
    FileBrowser& browser (int voice) { return libraryView (voice).getFileBrowser(); }

    juce::ValueTree libraryNode (int voice)
    {
        return processor->getStore().getCurrent().getChildWithName ("other").getChildWithName ("customPresetData").getChildWithName (kLibraryDataTreeType + juce::String (voice));
    }

    /** Clicks a library's tile in a voice's list; the window opens and the store is written. */
    void choose (int voice, const juce::String& name)
    {
        auto& list = libraryView (voice).getLibraryList();
        // Listed once the look at the libraries folder, off the message thread, answers.
        ASSERT_TRUE (pumpUntil ([&]
                                { return !list.isLookingForLibraries(); },
                                10000));

        for (int i = 0; i < list.getNumTiles(); ++i)
        {
            if (list.getTile (i)->getButtonText() == name)
            {
                list.getTile (i)->triggerClick();
                ASSERT_TRUE (pumpUntil ([&]
                                        { return list.getTile (i)->getToggleState(); },
                                        10000));
                return;
            }
        }

        FAIL() << "no tile " << name;
    }

    /** Chooses and waits until the window that opened has closed again. */
    void chooseAndWait (int voice, const juce::String& name)
    {
        editor_test::MessageRecorder windows (processor->getRouter(), AppMessageId::libraryLoading);
        choose (voice, name);
        ASSERT_TRUE (waitFor ([&]
                              { return windows.values.size() >= 2 && !loading->isVisible(); }))
            << windows.joined();
        EXPECT_EQ (windows.joined(), "1,0");
    }

    vesk::LibraryFile::Ptr presetEntry (const juce::String& name)
    {
        return processor->getPresetTarget().getSuperRoot()->getFirstRoot()->getChild (name);
    }

    int voiceState (int voice) { return engine().getVoice (voice).getState(); }

    /** What the loading window hears per voice. */
    struct Reports
    {
        explicit Reports (vesk::MessageRouter& router)
            : loaded (router, AppMessageId::voiceLibraryReady)
            , kept (router, AppMessageId::voiceLibraryUnchanged)
            , failed (router, kVoiceLibraryFailedKey)
            , windows (router, AppMessageId::libraryLoading)
        {
        }

        juce::String failedVoices() const
        {
            juce::StringArray voices;
            for (const auto& value : failed.values)
                voices.add (value[0].toString());
            return voices.joinIntoString (",");
        }

        editor_test::MessageRecorder loaded, kept, failed, windows;
    };

    static constexpr int blockSize = 256;
    bool withAudio = false;
    audio_test::StepLog log; // outlives the processor, whose voices' loaders may call it
    std::unique_ptr<Vesk_templateAudioProcessor> processor;
    std::unique_ptr<Vesk_templateAudioProcessorEditor> editor;
    UIHolderViewport* view = nullptr;
    XciSonaplexProLibraryLoadingDialog* loading = nullptr;
};

TEST_F (LoadingWindowOutcomesTest, APresetLoadEndsTheWindowWithEveryVoiceKeptOrLoaded)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    const auto other = audio_test::copyOfRealLibrary ("Other Kit");
    ASSERT_TRUE (other.isDirectory());

    const struct
    {
        const char* name;
        bool audio;
        bool changeBeforeLoading; // voice 1 plays another library when the preset is loaded
        const char* loaded;
        const char* kept;
    } cases[] = {
        {"no library changes, with audio", true, false, "", "0,1,2,3"},
        {"no library changes, without audio", false, false, "", "0,1,2,3"},
        {"voice 1's library changes, with audio", true, true, "1", "0,2,3"},
        {"voice 1's library changes, without audio", false, true, "1", "0,2,3"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        open (c.audio);
        chooseAndWait (1, real.name);
        ASSERT_TRUE (processor->getPresetTarget().savePreset (presetEntry ("Real On One")).wasOk());
        // A preset left in the folder would be the next instance's default, loaded as it starts.
        const auto saved = presetEntry ("Real On One.preset");

        if (c.changeBeforeLoading)
            chooseAndWait (1, other.getFileName());

        Reports reports (processor->getRouter());
        ASSERT_TRUE (processor->getPresetTarget().loadPreset (saved).wasOk());
        saved->erase();
        EXPECT_TRUE (loading->isVisible()) << "the views report the loading as the preset lands";
        ASSERT_TRUE (waitFor ([&]
                              { return !loading->isVisible(); }));
        // Each voice once; a voice that keeps its library says so once its loader has looked
        // at it on disk, so the order is not the voices'.
        EXPECT_EQ (reports.loaded.sortedJoined(), c.loaded);
        EXPECT_EQ (reports.kept.sortedJoined(), c.kept);
        EXPECT_EQ (reports.failedVoices(), "");
        EXPECT_EQ (reports.windows.values.back().toString(), "0");
        EXPECT_FALSE (engine().isWaitingForOutcomes());

        // The voice plays the preset's library (with audio at once, otherwise once audio runs).
        if (!c.audio)
            processor->prepareToPlay (44100.0, blockSize);
        withAudio = true;
        ASSERT_TRUE (waitFor ([&]
                              { return voiceState (1) == Voice::playing; }));
        editor.reset();
        processor.reset();
    }
}

TEST_F (LoadingWindowOutcomesTest, WithoutAudioAChosenLibraryEndsTheWindowListedAndPlaysOnceAudioRuns)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    open (false);
    Reports reports (processor->getRouter());

    chooseAndWait (2, real.name);
    EXPECT_EQ (reports.loaded.joined(), "2");
    EXPECT_EQ (reports.kept.joined(), "0,1,3");
    EXPECT_EQ (browser (2).getSoundList().getNumRows(), realSoundCount()) << "its sounds are listed";
    EXPECT_EQ (voiceState (2), (int) Voice::stopped) << "no block has run";

    // The host starts: the voice takes the library on its next blocks.
    processor->prepareToPlay (44100.0, blockSize);
    withAudio = true;
    EXPECT_TRUE (waitFor ([&]
                          { return voiceState (2) == Voice::playing; }));
}

TEST_F (LoadingWindowOutcomesTest, AFailedLoadListsNoSoundsAndAMuteOrARangeWritesNothing)
{
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());

    const struct
    {
        const char* name;
        std::function<juce::String()> make;
        const char* storedStates; // what choosing it wrote (one play state per listed sound), and what must stay
    } cases[] = {
        {"a library with data for 48000 Hz only", []
         {
             const auto folder = audio_test::copyOfRealLibrary ("Only At 48000");
             const auto moved = folder.getChildFile ("Clustering/48000/Clustered_48000_256.db");
             moved.getParentDirectory().createDirectory();
             return audio_test::databaseOf (folder).moveFileTo (moved) ? folder.getFileName() : juce::String();
         },
         ""},
        {"a library whose sounds are gone", []
         {
             const auto folder = audio_test::copyOfRealLibrary ("Sounds Gone");
             const auto moved = audio_test::runSqlite (audio_test::databaseOf (folder), "UPDATE hashcodeTOfilename SET fileURL = '/nowhere/' || filename;");
             folder.getChildFile ("NewSamplesPath.txt").replaceWithText ("/nowhere");
             return moved.exitCode == 0 ? folder.getFileName() : juce::String();
         },
         "1,1,1"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto name = c.make();
        ASSERT_TRUE (name.isNotEmpty());
        open (true);
        chooseAndWait (1, real.name);
        ASSERT_EQ (browser (1).getSoundList().getNumRows(), realSoundCount());
        browser (1).getSoundList().select (2, false);

        Reports reports (processor->getRouter());
        editor_test::MessageRecorder previews (processor->getRouter(), AppMessageId::previewFile);
        chooseAndWait (1, name);
        EXPECT_EQ (reports.failedVoices(), "1");
        EXPECT_EQ (reports.loaded.joined(), "");

        // Nothing of the library that played before stays listed, shown or playable.
        auto& sounds = browser (1);
        EXPECT_EQ (sounds.getSoundList().getNumRows(), 0);
        EXPECT_EQ (sounds.getWaveformEditor().getFileName(), "");
        EXPECT_FALSE (sounds.isLibraryListed());

        // A mute of every sound and a range edit write nothing into the failed library's settings.
        const auto node = libraryNode (1);
        EXPECT_EQ (node[juce::Identifier (kLibraryPropertyIds[1])].toString(), name);
        EXPECT_EQ (node[juce::Identifier (kLibraryPropertyIds[2])].toString(), c.storedStates);
        const auto ranges = node[juce::Identifier (kLibraryPropertyIds[3])].toString();
        sounds.buttonClicked (&sounds.getMuteAllButton());
        sounds.applyRangeFromEditor (0.25f, 0.75f);
        sounds.getSoundList().selectNext();
        EXPECT_EQ (node[juce::Identifier (kLibraryPropertyIds[2])].toString(), c.storedStates);
        EXPECT_EQ (node[juce::Identifier (kLibraryPropertyIds[3])].toString(), ranges);
        EXPECT_TRUE (previews.values.empty()) << previews.joined();
        editor.reset();
        processor.reset();
    }
}

TEST_F (LoadingWindowOutcomesTest, AVoiceWithoutAnOutcomeWithinTheBoundCountsAsFailedAndItsLoadStillLands)
{
    const auto slow = audio_test::copyOfRealLibrary ("Slow Kit");
    ASSERT_TRUE (slow.isDirectory());
    open (false);
    engine().setOutcomeBoundMs (300);
    Reports reports (processor->getRouter());

    // Voice 3's loader is held as it begins checking the files: it gives no outcome in time.
    engine().getVoice (3).getLoader().setStepObserver (&log);
    log.holdAt (sonaplex::audio::LibraryLoader::Step::checkFiles);
    chooseAndWait (3, slow.getFileName());
    EXPECT_EQ (reports.kept.joined(), "0,1,2");
    ASSERT_EQ (reports.failedVoices(), "3");
    EXPECT_TRUE (reports.failed.values[0][1].toString().contains ("gave no answer")) << reports.failed.values[0][1].toString();
    EXPECT_EQ (browser (3).getSoundList().getNumRows(), 0);

    // Let go, the load ends after all: its sounds are listed then.
    ASSERT_TRUE (log.waitUntilHolding());
    log.letGo();
    EXPECT_TRUE (waitFor ([&]
                          { return reports.loaded.joined() == "3" && browser (3).getSoundList().getNumRows() == realSoundCount(); }));
    engine().getVoice (3).getLoader().setStepObserver (nullptr);
}
} // namespace

TEST_F (LoadingWindowOutcomesTest, ATileClickedAgainReadsALibraryThatFailedOrChangedAndKeepsOneThatPlaysAsItIs)
{
    // Analysed at 48 kHz only while the host plays at 44.1 kHz: its load fails, as the rate's
    // text says; the text's advice (analyse it again with 44100 Hz ticked) is then followed.
    const juce::String name ("Again Kit");
    ASSERT_TRUE (audio_test::realLibraryAtRates (name, {48000}).isDirectory());
    const auto rebuild = [&] (uint64_t seed)
    {
        corpusmaker::DBManager manager (getLibrariesFolder());
        return corpusmaker::LibraryBuilder (manager).build ({audio_test::getRealLibrary().mediaFolder, name, {44100, 48000}, getLibrariesFolder(), seed}).outcome == corpusmaker::LibraryBuilder::Outcome::done;
    };

    open (true);
    {
        Reports reports (processor->getRouter());
        chooseAndWait (1, name);
        EXPECT_EQ (reports.failedVoices(), "1");
        EXPECT_EQ (voiceState (1), Voice::stopped);
    }

    const struct
    {
        const char* name;
        std::function<bool()> change;
        bool readAgain;
    } clicks[] = {
        {"after its load failed, analysed again with the host's rate", [&]
         { return rebuild (61); },
         true},
        {"while it plays as it is on disk", []
         { return true; },
         false},
        {"rebuilt in its place while it plays", [&]
         { return rebuild (62); },
         true},
    };

    for (const auto& click : clicks)
    {
        SCOPED_TRACE (click.name);
        ASSERT_TRUE (click.change());
        Reports reports (processor->getRouter());
        editor_test::MessageRecorder readAgain (processor->getRouter(), kVoiceLibraryReadAgainKey);
        editor_test::MessageRecorder asked (processor->getRouter(), kChooseVoiceLibraryAgainKey);
        auto& list = libraryView (1).getLibraryList();
        ASSERT_EQ (list.currentLibraryName, name);
        choose (1, name);
        // The click arrives (the tile stays on, as it was).
        ASSERT_TRUE (waitFor ([&]
                              { return !asked.values.empty(); }));

        // Read: the window opens and ends on a voice that plays it, its sounds listed. Kept: no
        // window at all.
        if (click.readAgain)
        {
            ASSERT_TRUE (waitFor ([&]
                                  { return reports.windows.values.size() >= 2 && !loading->isVisible() && voiceState (1) == Voice::playing; }))
                << reports.windows.joined() << ", state " << voiceState (1);
            EXPECT_EQ (readAgain.joined(), "1");
            EXPECT_EQ (reports.loaded.joined(), "1");
            EXPECT_EQ (reports.failedVoices(), "");
        }
        else
        {
            ASSERT_TRUE (waitFor ([&]
                                  { return voiceState (1) == Voice::playing; }));
            EXPECT_TRUE (reports.windows.values.empty()) << reports.windows.joined();
            EXPECT_TRUE (readAgain.values.empty());
        }
        EXPECT_EQ (browser (1).getSoundList().getNumRows(), realSoundCount());
    }
}

TEST_F (LoadingWindowOutcomesTest, ASessionNamingALibraryOutsideTheFolderPlaysTheOneOfThatNameInsideAndItsTileKeepsIt)
{
    // A session saved under another home names a library of the same name outside the libraries
    // folder: the one inside plays, with no failure told; its tile, clicked again, keeps it.
    const auto& real = audio_test::getRealLibrary();
    const auto outside = getLibrariesFolder().getSiblingFile ("elsewhere").getChildFile (real.name);
    outside.getParentDirectory().createDirectory();
    ASSERT_TRUE (real.libraryFolder.copyDirectoryTo (outside));

    open (true);
    {
        // The session as the host hands it over: voice 1's library node names the outside folder.
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (xml, nullptr);
        auto* node = xml.get();
        for (const auto& tag : {juce::String ("other"), juce::String ("customPresetData"), kLibraryDataTreeType + "1"})
            node = node->getChildByName (tag) != nullptr ? node->getChildByName (tag) : node->createNewChildElement (tag);
        const auto n = realSoundCount();
        node->setAttribute (kLibraryPropertyIds[0], outside.getFullPathName());
        node->setAttribute (kLibraryPropertyIds[1], real.name);
        node->setAttribute (kLibraryPropertyIds[2], juce::StringArray::fromTokens (juce::String::repeatedString ("1 ", n).trim(), false).joinIntoString (","));
        node->setAttribute (kLibraryPropertyIds[3], juce::StringArray::fromTokens (juce::String::repeatedString ("0-1 ", n).trim(), false).joinIntoString (","));
        node->setAttribute (kLibraryPropertyIds[4], n);
        chunk.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
        Reports reports (processor->getRouter());
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (waitFor ([&]
                              { return !loading->isVisible() && voiceState (1) == Voice::playing; }));
        EXPECT_EQ (reports.failedVoices(), "");
    }
    auto& list = libraryView (1).getLibraryList();
    ASSERT_EQ (list.currentLibraryName, real.name);

    Reports reports (processor->getRouter());
    choose (1, real.name);
    ASSERT_TRUE (waitFor ([&]
                          { return !loading->isVisible() && voiceState (1) == Voice::playing; }));
    // The session keeps the place it named: saved again, it still opens on the other machine.
    EXPECT_EQ (libraryNode (1)[juce::Identifier (kLibraryPropertyIds[0])].toString(), outside.getFullPathName());
    EXPECT_EQ (browser (1).getSoundList().getNumRows(), realSoundCount());
}

TEST_F (LoadingWindowOutcomesTest, AnEditorOpenedAfterAVoiceFailedOrWaitsShowsThatItDoesNotPlayOnItsNameBoxAndTile)
{
    // What a control shows is what plays: an editor opened once the voice's load ended hears it
    // from the voice, not only "unchanged", and frames the name box and the lit tile as it is.
    const auto& real = audio_test::getRealLibrary();
    ASSERT_TRUE (real.libraryFolder.isDirectory());
    const juce::String empty ("Reopened Empty Kit");
    ASSERT_TRUE (getLibrariesFolder().getChildFile (empty).createDirectory());

    const auto carryWaiting = [this] (const juce::String& name)
    {
        // As the reader carries it once a library kept changing on disk for a while.
        auto notice = sonaplex::audio::LoadReport::error (sonaplex::audio::LoadTeller::waitingLine, "The library \"" + name + "\" keeps changing on disk: waiting for it to hold still.");
        notice.severity = 1;
        notice.libraryPath = getLibrariesFolder().getChildFile (name).getFullPathName();
        editor_test::MessageRecorder waiting (processor->getRouter(), kVoiceLibraryWaitingKey);
        engine().getVoice (1).getLoader().carry (std::move (notice));
        return waitFor ([&]
                        { return !waiting.values.empty(); });
    };

    const struct
    {
        const char* what;
        juce::String library;
        bool waits;
        LibraryItem::Face face;
    } cases[] = {
        {"loaded", real.name, false, LibraryItem::Face::lit},
        {"failed", empty, false, LibraryItem::Face::litFailed},
        {"waiting", real.name, true, LibraryItem::Face::litWaiting},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open (false);
        chooseAndWait (1, c.library);

        if (c.waits)
        {
            ASSERT_TRUE (carryWaiting (c.library));
        }

        // The editor closed and opened again: its views know nothing but what they hear now.
        editor.reset();
        editor.reset (dynamic_cast<Vesk_templateAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        view = editor_test::findControl<UIHolderViewport> (*editor);
        loading = editor_test::findControl<XciSonaplexProLibraryLoadingDialog> (*editor);
        ASSERT_TRUE (view != nullptr && loading != nullptr);

        auto& list = libraryView (1).getLibraryList();
        const auto tileFace = [&]
        {
            for (int i = 0; i < list.getNumTiles(); ++i)
                if (list.getTile (i)->getButtonText() == c.library)
                    return LibraryItem::getFace (*list.getTile (i));
            return LibraryItem::Face::unlit;
        };
        auto& box = view->getAudioControlsView().getXYPadControlsView();
        const auto playsNothing = c.face != LibraryItem::Face::lit;
        EXPECT_TRUE (waitFor ([&]
                              { return !loading->isVisible() && !engine().isWaitingForOutcomes() && !list.isLookingForLibraries() && !view->isLookingForVoiceLibrary (1)
                                       && tileFace() == c.face && box.getVoiceButtonLookAndFeel (1).libraryMissing == playsNothing; },
                              20000))
            << "tile " << (int) tileFace() << ", name box " << (box.getVoiceButtonLookAndFeel (1).libraryMissing ? "not playing" : "plain")
            << ", window " << (loading->isVisible() ? "shown" : "gone");
        EXPECT_EQ (box.getVoiceButton (1).getButtonText(), c.waits ? c.library + " WAITING" : c.library);
        editor.reset();
        processor.reset();
    }
}
