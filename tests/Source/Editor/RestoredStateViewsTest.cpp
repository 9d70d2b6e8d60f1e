#include "ViewportTestSupport.h"

#include <PanelsTestSupport.h>

#include <Source/Constants/AppMessageId.h>
#include <Source/Constants/LibraryFolders.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <Source/LibraryBrowser/LibraryItem.h>
#include <Source/TopBar/TbName.h>
#include <Source/TopBar/XmlTopBar.h>
#include <vesk_plugin/presets/PresetMetadata.h>
#include <vesk_plugin/store/Store.h>

namespace
{
using editor_test::OpenEditor;

const juce::String libraryA ("Restore Kit A");
const juce::String libraryB ("Restore Kit B");
constexpr int voice = 1;
// The pad's host parameter slots.
constexpr int padXSlot = 10, padYSlot = 11;

/** Two library folders for the lists to show, made before the editor scans them: empty, so a
    voice given one loads nothing from it and plays nothing. */
class RestoredStateViewsTest : public editor_test::EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();

        for (const auto& name : {libraryA, libraryB})
            ASSERT_TRUE (getLibrariesFolder().getChildFile (name).createDirectory());
    }

    void TearDown() override
    {
        for (const auto& name : {libraryA, libraryB})
            getLibrariesFolder().getChildFile (name).deleteRecursively();

        EditorFixture::TearDown();
    }
};

LibraryViewUIComponent& libraryView (OpenEditor& e)
{
    return e.view->getLibraryView (voice).getView();
}

int tileIndex (LibraryList& list, const juce::String& name)
{
    for (int i = 0; i < list.getNumTiles(); ++i)
        if (list.getTile (i)->getButtonText() == name)
            return i;

    return -1;
}

juce::StringArray toggledTiles (LibraryList& list)
{
    juce::StringArray names;

    for (int i = 0; i < list.getNumTiles(); ++i)
        if (list.getTile (i)->getToggleState())
            names.add (list.getTile (i)->getButtonText());

    return names;
}

juce::ValueTree customNode (juce::ValueTree current, const juce::String& type)
{
    return current.getOrCreateChildWithName ("other", nullptr).getOrCreateChildWithName ("customPresetData", nullptr).getOrCreateChildWithName (type, nullptr);
}

void setPad (juce::ValueTree current, float x, float y)
{
    auto params = current.getOrCreateChildWithName ("params", nullptr);

    for (const auto& [slot, value] : {std::pair<int, float>{padXSlot, x}, {padYSlot, y}})
        params.getOrCreateChildWithName (juce::String (slot), nullptr).getOrCreateChildWithName ("value", nullptr).setProperty ("value", (double) value, nullptr);
}

/** As the user does: voice 1 chosen, library A clicked, its sounds opened (the library top bar
    names it), the other tab of voice 1, the pad moved and a preset name shown. */
void chooseLibraryAOnVoiceOne (OpenEditor& e, int tab)
{
    e.view->voiceSelected (voice);

    // Back from the sounds a previous round left open, to the tiles.
    if (libraryView (e).getViewMode() == LibraryViewSlot::sampleBrowserFace)
        e.view->backPressed();

    auto& list = libraryView (e).getLibraryList();
    // The libraries are listed once the look at the disk, off the message thread, answers.
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return tileIndex (list, libraryA) >= 0; },
                                            sonaplex::test::waitLimitMs));
    const auto a = tileIndex (list, libraryA);

    if (list.currentLibraryName != libraryA)
    {
        list.getTile (a)->triggerClick();
        // Chosen once the library is read off the message thread and its name box told.
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return list.currentLibraryName == libraryA && !libraryView (e).isChoosingLibrary()
                                                         && !e.view->isLookingForVoiceLibrary (voice); },
                                                sonaplex::test::waitLimitMs));
    }

    list.getOpenButton (a)->triggerClick();
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return libraryView (e).getViewMode() == LibraryViewSlot::sampleBrowserFace; },
                                            sonaplex::test::waitLimitMs));

    e.view->getAudioControlsView().getVoiceTabs (voice).setCurrentTabIndex (tab);
    setPad (e.processor.getStore().getCurrent(), 0.9f, 0.1f);
    vesk::PresetMetadata (e.processor.getStore().getCurrent()).setName ("Before Restore");
    sonaplex::test::settle();

    auto& pad = e.view->getAudioControlsView().getXYPadControlsView();
    ASSERT_EQ (pad.getVoiceButton (voice).getButtonText(), libraryA);
    ASSERT_EQ (e.view->getLibraryTopBar().getLibraryLabel().getText(), libraryA);
    ASSERT_EQ (toggledTiles (list), juce::StringArray (libraryA));
}

/** Hands the chunk to the processor as a host does and runs the message loop until the store
    holds the restored tree and the loading it starts has ended (8008 false: every voice kept or
    loaded what the state names, and the loading window is gone). */
void restore (OpenEditor& e, const juce::MemoryBlock& chunk)
{
    const auto before = e.processor.getStore().getCurrent();
    editor_test::MessageRecorder loading (e.processor.getRouter(), AppMessageId::libraryLoading);
    e.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return e.processor.getStore().getCurrent() != before; },
                                            sonaplex::test::waitLimitMs));
    ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return !loading.values.empty() && !(bool) loading.values.back(); },
                                            sonaplex::test::waitLimitMs));
    sonaplex::test::settle();
}

juce::MemoryBlock chunkOf (const juce::ValueTree& current)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*current.createXml(), chunk);
    return chunk;
}

/** What a fresh instance saves: no library on any voice, voice 0 in front. */
juce::MemoryBlock freshInstanceChunk (OpenEditor&)
{
    Vesk_templateAudioProcessor fresh;
    juce::MemoryBlock chunk;
    fresh.getStateInformation (chunk);
    return chunk;
}

/** The open editor's own state with voice 1 on library B, the pad, a preset name and a tab. */
juce::MemoryBlock otherLibraryChunk (OpenEditor& e)
{
    auto state = e.processor.getStore().getCurrentCopy();
    auto library = customNode (state, kLibraryDataTreeType + juce::String (voice));
    library.setProperty (kLibraryPropertyIds[1], libraryB, nullptr);
    library.setProperty (kLibraryPropertyIds[0], getLibrariesFolder().getChildFile (libraryB).getFullPathName(), nullptr);
    setPad (state, 0.25f, 0.75f);
    vesk::PresetMetadata (state).setName ("Night Drive");
    customNode (state, kNonAutomatableParamTreeType).setProperty (kNonAutomatablePropertyIds[5 + voice], 1, nullptr);
    return chunkOf (state);
}

/** The open editor's own state with voice 1's library node as a state saved without a library
    holds it (the placeholders), voice 1 still in front. */
juce::MemoryBlock placeholderLibraryChunk (OpenEditor& e)
{
    auto state = e.processor.getStore().getCurrentCopy();
    auto library = customNode (state, kLibraryDataTreeType + juce::String (voice));
    library.setProperty (kLibraryPropertyIds[0], kNoFileLoadedText, nullptr);
    library.setProperty (kLibraryPropertyIds[1], kNoDatabaseLoadedText, nullptr);
    library.setProperty (kLibraryPropertyIds[2], kNoFileLoadedText, nullptr);
    library.setProperty (kLibraryPropertyIds[3], kNoDatabaseLoadedText, nullptr);
    vesk::PresetMetadata (state).setName ("Placeholder");
    customNode (state, kNonAutomatableParamTreeType).setProperty (kNonAutomatablePropertyIds[5 + voice], 1, nullptr);
    return chunkOf (state);
}

/** The open editor's own state without voice 1's library node at all. */
juce::MemoryBlock noLibraryNodeChunk (OpenEditor& e)
{
    auto state = e.processor.getStore().getCurrentCopy();
    auto custom = state.getChildWithName ("other").getChildWithName ("customPresetData");
    custom.removeChild (custom.getChildWithName (kLibraryDataTreeType + juce::String (voice)), nullptr);
    vesk::PresetMetadata (state).setName ("Bare");
    customNode (state, kNonAutomatableParamTreeType).setProperty (kNonAutomatablePropertyIds[5 + voice], 0, nullptr);
    return chunkOf (state);
}

TbName& presetNameItem (OpenEditor& e)
{
    auto* bar = editor_test::findControl<XmlTopBar> (*e.editor);
    jassert (bar != nullptr);
    return *bar->getNameItem();
}
} // namespace

TEST_F (RestoredStateViewsTest, AStateRestoredWhileTheEditorIsOpenShowsWhatItHoldsInEveryView)
{
    struct Case
    {
        const char* what;
        std::function<juce::MemoryBlock (OpenEditor&)> chunk;
        juce::String library; // "" for none
        juce::String presetName;
        juce::Point<float> pad;
        int tab;
        int shownVoice;
        bool playsNothing = false; // the library named does not load: its name box and tile say so
    };

    const Case cases[] = {
        {"a fresh instance's state", freshInstanceChunk, "", "Untitled", {0.5f, 0.5f}, 0, 0},
        {"another library", otherLibraryChunk, libraryB, "Night Drive", {0.25f, 0.75f}, 1, voice, true},
        {"no library node", noLibraryNodeChunk, "", "Bare", {0.9f, 0.1f}, 0, voice},
        {"placeholders for a library", placeholderLibraryChunk, "", "Placeholder", {0.9f, 0.1f}, 1, voice},
    };

    OpenEditor e;
    auto& controls = e.view->getAudioControlsView();
    auto& list = libraryView (e).getLibraryList();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        chooseLibraryAOnVoiceOne (e, 1 - c.tab);
        const auto chunk = c.chunk (e);
        restore (e, chunk);

        EXPECT_EQ (controls.getXYPadControlsView().getVoiceButton (voice).getButtonText(), c.library);
        EXPECT_EQ (controls.getXYPadControlsView().getVoiceButtonLookAndFeel (voice).libraryMissing, c.playsNothing);
        EXPECT_EQ (e.view->getLibraryView (voice).getSelectedLibraryName(), c.library); // what deletion asks about
        EXPECT_EQ (toggledTiles (list), c.library.isEmpty() ? juce::StringArray() : juce::StringArray (c.library));
        if (c.library.isNotEmpty() && tileIndex (list, c.library) >= 0)
        {
            EXPECT_EQ (LibraryItem::getFace (*list.getTile (tileIndex (list, c.library))), c.playsNothing ? LibraryItem::Face::litFailed : LibraryItem::Face::lit);
        }
        EXPECT_EQ (list.currentLibraryName, c.library);
        EXPECT_EQ (controls.getVoiceTabs (voice).getCurrentTabIndex(), c.tab);
        EXPECT_EQ (controls.getXYPadControlsView().getPad().getDisplayPosition(), c.pad);
        EXPECT_EQ (presetNameItem (e).getPresetName(), c.presetName);

        // The voice the state puts in front shows its list or, for voice 1, the sounds left
        // open, under the restored library's name.
        auto& topBar = e.view->getLibraryTopBar();
        EXPECT_EQ (e.view->getCurrentVoice(), c.shownVoice);

        if (c.shownVoice == voice)
        {
            EXPECT_TRUE (topBar.getLibraryLabel().isVisible());
            EXPECT_EQ (topBar.getLibraryLabel().getText(), c.library);
        }
        else
        {
            EXPECT_FALSE (topBar.getLibraryLabel().isVisible());
            EXPECT_TRUE (topBar.getVoiceChooserButton (0).isVisible());
        }
    }
}

// Voice 1's button, painted as it paints itself, still selected, loses its label with the
// library. (Not through the whole editor: the error the empty library gives may come up over it
// first on a slow machine.) Its text is drawn light over the dark face; the face alone has nothing
// lighter than a mid grey.
TEST_F (RestoredStateViewsTest, VoiceOnesButtonIsPaintedWithoutItsLabelOnceAStateWithoutALibraryIsRestored)
{
    OpenEditor e;
    chooseLibraryAOnVoiceOne (e, 0);
    auto& button = e.view->getAudioControlsView().getXYPadControlsView().getVoiceButton (voice);
    // Where the look-and-feel fits the text: the middle 80 % each way.
    const auto textArea = button.getLocalBounds().reduced (button.getWidth() / 10, button.getHeight() / 10);

    const auto lightPixels = [&]
    {
        // Only the text's area is painted: cheap enough to look again after every message, even
        // under a sanitizer.
        const auto image = button.createComponentSnapshot (textArea, true, 1.0f);
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 120 ? 1 : 0;
            }

        return count;
    };

    // The name comes to the button once the choice has reached the store's views: waited for.
    EXPECT_TRUE (sonaplex::test::pumpUntil ([&]
                                            { return lightPixels() > 60; },
                                            sonaplex::test::waitLimitMs))
        << "the library's name is drawn: the button says \"" << button.getButtonText() << "\", "
        << (e.view->getAudioControlsView().getXYPadControlsView().getVoiceButtonLookAndFeel (voice).libraryMissing ? "missing" : "present")
        << (e.view->isLookingForVoiceLibrary (voice) ? ", still looked for" : "") << ", " << lightPixels() << " light pixels";

    restore (e, placeholderLibraryChunk (e));
    ASSERT_TRUE (button.getToggleState());
    EXPECT_EQ (lightPixels(), 0);
}
