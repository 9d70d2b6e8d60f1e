#include "DialogsTestSupport.h"

#include <HeldDiskLooks.h>

#include <Source/Default Windows/PresetFileOperations.h>
#include <Source/Default Windows/PresetManagerListView.h>
#include <Source/Default Windows/PresetRenameOperation.h>
#include <Source/Default Windows/XciSonaplexProPresetSaver.h>
#include <platform/DiskLook.h>

#include <atomic>

namespace
{
using namespace sonaplex::test::dialogs;
using sonaplex::test::pumpUntil;

const juce::String hideOsc ("toggleOsc: hideOscilloscope");
const juce::String showOsc ("toggleOsc: showOscilloscope");
const juce::String invalidName ("notify/error: Invalid characters in name, or name too short.");

class PresetSaverTest : public DialogsFixture
{
protected:
    PresetSaverTest()
        : saver (makeControl<XciSonaplexProPresetSaver> ("Preset Save Dialog"))
    {
    }

    /** Clicks the button and waits for its click to arrive, then for what follows from the disk
        looks it asks for: the save ended, or the overwrite question up. */
    void click (SonaplexProSavePresetDialog* dialog, int index)
    {
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (dialog->isVisible());
        dialog->getButton (index)->triggerClick();
        ASSERT_TRUE (pumpUntil ([dialog]
                                { return !dialog->isVisible(); },
                                sonaplex::test::waitLimitMs));
        ASSERT_TRUE (pumpUntil ([this, dialog]
                                {
                                    const auto* question = saver.getOverwriteDialog();
                                    return !saver.isSaveDialogOpen() || (question != nullptr && question != dialog && question->isVisible()); },
                                sonaplex::test::waitLimitMs));
    }

    /** SAVE, then the name typed over the field's text, then "OK". */
    void save (const juce::String& name)
    {
        messages.clear();
        send (8000, "plugin_presets");
        auto* dialog = saver.getNameDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor()->setText (name, false);
        click (dialog, 0);
    }

    XciSonaplexProPresetSaver& saver;
};

TEST_F (PresetSaverTest, IsHiddenAndOpensAPrefilledNameDialogOverTheEditor)
{
    EXPECT_FALSE (saver.getComponent()->isVisible());

    send (8000, "plugin_presets");
    auto* dialog = saver.getNameDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (messages, juce::StringArray (hideOsc));
    EXPECT_TRUE (saver.isSaveDialogOpen());
    EXPECT_EQ (dialog->getParentComponent(), editor.get());
    EXPECT_EQ (dialog->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (dialog->getEnteredText(), "Untitled");
    EXPECT_EQ (dialog->getTitle().getText().getText(), "Save Preset");

    // A second SAVE while the dialog is up does nothing.
    send (8000, "plugin_presets");
    EXPECT_EQ (saver.getNameDialog(), dialog);
    EXPECT_EQ (messages.size(), 1);

    click (dialog, 1);
    EXPECT_EQ (messages, juce::StringArray (hideOsc, showOsc));
    EXPECT_FALSE (saver.isSaveDialogOpen());
    EXPECT_TRUE (findTree (userPresets).isEmpty());
}

TEST_F (PresetSaverTest, SavesIntoTheUserRootAndNamesTheCurrentPreset)
{
    writePreset (userPresets, "Pads/Warm");
    writePreset (factoryPresets, "Warm");

    save ("Warm");
    // Same names below the root or in the factory root ask nothing.
    EXPECT_EQ (saver.getOverwriteDialog(), nullptr);
    EXPECT_EQ (messages, juce::StringArray (hideOsc, showOsc));
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Pads d", "Pads/Warm.preset f", "Warm.preset f"}));
    EXPECT_EQ (findTree (factoryPresets), juce::StringArray ({"Warm.preset f"}));
    EXPECT_FALSE (saver.isSaveDialogOpen());

    // The next save starts from the saved name.
    send (8000, "plugin_presets");
    EXPECT_EQ (saver.getNameDialog()->getEnteredText(), "Warm");
    click (saver.getNameDialog(), 1);
}

TEST_F (PresetSaverTest, AnExistingPresetIsReplacedOnlyAfterYes)
{
    const auto existing = writePreset (userPresets, "Lead", 0.125);
    const auto before = existing.loadFileAsString();
    processor.getStore().getParameterValue (1).setValue (0.875);

    for (const auto answer : {1, 0})
    {
        SCOPED_TRACE (answer == 0 ? "YES" : "NO");
        save ("Lead");
        auto* question = saver.getOverwriteDialog();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getTitle().getText().getText(), "SAVE");
        EXPECT_EQ (question->getText().getText().getText(), "Overwrite existing preset with this name?");
        EXPECT_EQ (messages, juce::StringArray (hideOsc));
        EXPECT_TRUE (saver.isSaveDialogOpen());

        // SAVE is ignored while the question is up.
        send (8000, "plugin_presets");
        EXPECT_EQ (saver.getOverwriteDialog(), question);

        click (question, answer);
        EXPECT_EQ (messages, juce::StringArray (hideOsc, showOsc));
        EXPECT_FALSE (saver.isSaveDialogOpen());
        EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Lead.preset f"}));
        EXPECT_EQ (existing.loadFileAsString() == before, answer == 1);
    }
}

// Which root takes the preset, whether one of that name is there, and the write are asked of the
// disk looks' thread: while a look is held, as a stalled disk holds it, the message loop runs on,
// the save stays under way with nothing written and no question asked; once the disk answers,
// the save goes on as it always did.
TEST_F (PresetSaverTest, TheSaveWaitsForTheDiskWithoutHoldingTheMessageLoop)
{
    writePreset (userPresets, "Lead", 0.125);

    for (const juce::String name : {"Fresh", "Lead"})
    {
        SCOPED_TRACE (name);
        messages.clear();
        const auto before = findTree (userPresets);

        {
            sonaplex::test::HeldDiskLooks held;
            send (8000, "plugin_presets");
            auto* dialog = saver.getNameDialog();
            ASSERT_NE (dialog, nullptr);
            dialog->getTextEditor()->setText (name, false);
            dialog->getButton (0)->triggerClick();
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
            EXPECT_FALSE (dialog->isVisible());
            EXPECT_TRUE (saver.isSaveDialogOpen());
            EXPECT_EQ (saver.getOverwriteDialog(), nullptr);
            EXPECT_EQ (messages, juce::StringArray (hideOsc));
            EXPECT_EQ (findTree (userPresets), before);
        }

        ASSERT_TRUE (pumpUntil ([this]
                                { return !saver.isSaveDialogOpen() || saver.getOverwriteDialog() != nullptr; },
                                sonaplex::test::waitLimitMs));

        if (name == "Lead")
        {
            ASSERT_NE (saver.getOverwriteDialog(), nullptr);
            EXPECT_TRUE (saver.getOverwriteDialog()->isVisible());
            click (saver.getOverwriteDialog(), 0);
        }

        EXPECT_EQ (messages, juce::StringArray (hideOsc, showOsc));
        EXPECT_FALSE (saver.isSaveDialogOpen());
        EXPECT_TRUE (userPresets.getChildFile (name + ".preset").existsAsFile());
        EXPECT_EQ (getTarget()->getMetadata().getName(), name);
    }
}

// The editor closes while a save waits for a disk that stalls: the preset is written once the
// disk answers, with nobody left to hear it, and the instance takes it as its current preset.
TEST_F (PresetSaverTest, APresetSavedWhileTheDiskStallsIsWrittenOnceItAnswersThoughTheEditorHasClosed)
{
    {
        sonaplex::test::HeldDiskLooks held;
        send (8000, "plugin_presets");
        auto* dialog = saver.getNameDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor()->setText ("Late", false);
        dialog->getButton (0)->triggerClick();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        controls.clear();
        EXPECT_FALSE (userPresets.getChildFile ("Late.preset").exists());
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_TRUE (userPresets.getChildFile ("Late.preset").existsAsFile());
    EXPECT_EQ (getTarget()->getMetadata().getName(), "Late");
}

// The preset manager renames a preset to a name, the disk holding the rename past the stall
// limit (looks asked after it go on beside it on a fresh thread), and then the user saves under
// that name: the save looks at the library only after the rename, so it asks before replacing
// the renamed preset, and "No" keeps it.
TEST_F (PresetSaverTest, ASaveAfterARenameToItsNameStuckOnTheDiskAsksBeforeReplacingIt)
{
    const auto lead = writePreset (userPresets, "Lead", 0.125);
    const auto leadText = lead.loadFileAsString();
    PresetManagerListView manager (*getTarget(), processor.getRouter(), 16.0f);
    editor->addAndMakeVisible (manager);
    manager.setBounds (20, 40, 600, 400);
    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    ASSERT_EQ (manager.getFiles().size(), 1);

    {
        sonaplex::test::HeldDiskLooks held (getTarget()->getDiskLane());
        PresetFileOperations::handleMenuResult (manager, manager.getFile (0), PresetFileOperations::renameItem);
        auto* rename = dynamic_cast<PresetRenameOperation*> (manager.getOperations().getLast());
        ASSERT_NE (rename, nullptr);
        rename->getNameDialog()->getTextEditor()->setText ("Keeper", false);
        rename->getNameDialog()->getButton (0)->triggerClick();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

        messages.clear();
        send (8000, "plugin_presets");
        ASSERT_NE (saver.getNameDialog(), nullptr);
        saver.getNameDialog()->getTextEditor()->setText ("Keeper", false);
        saver.getNameDialog()->getButton (0)->triggerClick();

        ASSERT_TRUE (sonaplex::test::HeldDiskLooks::aLookOfNoLaneIsMade (sonaplex::test::waitLimitMs));
        EXPECT_EQ (held.getNumHeld(), 1);
        EXPECT_TRUE (saver.isSaveDialogOpen());
        EXPECT_EQ (saver.getOverwriteDialog(), nullptr);
        EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Lead.preset f"}));
    }

    ASSERT_TRUE (pumpUntil ([this]
                            { return !saver.isSaveDialogOpen() || saver.getOverwriteDialog() != nullptr; },
                            sonaplex::test::waitLimitMs));
    ASSERT_NE (saver.getOverwriteDialog(), nullptr);
    click (saver.getOverwriteDialog(), 1);
    EXPECT_FALSE (saver.isSaveDialogOpen());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Keeper.preset f"}));
    EXPECT_EQ (userPresets.getChildFile ("Keeper.preset").loadFileAsString(), leadText);
    editor->removeChildComponent (&manager);
}

// SAVE clicked again while the last save waits for the disk (held, as a stalled disk holds it)
// is not lost: once the first has been written, the second save's name dialog opens, and its
// preset is written after the first.
TEST_F (PresetSaverTest, ASaveAskedWhileTheLastWaitsForTheDiskOpensOnceThatOneIsDone)
{
    SonaplexProSavePresetDialog* first = nullptr;

    {
        sonaplex::test::HeldDiskLooks held;
        send (8000, "plugin_presets");
        first = saver.getNameDialog();
        ASSERT_NE (first, nullptr);
        first->getTextEditor()->setText ("First", false);
        first->getButton (0)->triggerClick();
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        ASSERT_FALSE (first->isVisible());

        send (8000, "plugin_presets");
        EXPECT_EQ (saver.getNameDialog(), first);
        EXPECT_FALSE (userPresets.getChildFile ("First.preset").exists());
    }

    // The first dialog hid itself when clicked: a dialog shown now is the next save's (its
    // address may be the first one's, freed and taken again).
    ASSERT_TRUE (pumpUntil ([this]
                            { return saver.getNameDialog() != nullptr && saver.getNameDialog()->isVisible(); },
                            sonaplex::test::waitLimitMs));
    EXPECT_TRUE (userPresets.getChildFile ("First.preset").existsAsFile());
    EXPECT_EQ (saver.getNameDialog()->getEnteredText(), "First");
    saver.getNameDialog()->getTextEditor()->setText ("Second", false);
    click (saver.getNameDialog(), 0);
    EXPECT_FALSE (saver.isSaveDialogOpen());
    EXPECT_TRUE (userPresets.getChildFile ("Second.preset").existsAsFile());
    EXPECT_EQ (getTarget()->getMetadata().getName(), "Second");
}

TEST_F (PresetSaverTest, NamesThatAreNotPlainNamesWriteNothingAnywhere)
{
    const struct
    {
        juce::String name;
        juce::String error;
    } cases[] = {
        {"", invalidName},
        {"../x", invalidName},
        {"..", invalidName},
        {"a/b", invalidName},
        {"/tmp/x", invalidName},
        {"Pad.v2", invalidName},
        {"\"quoted\"", invalidName},
        {"Pad (old)", invalidName},
        {"caf\xc3\xa9", invalidName},
        {"   ", "notify/error: Please enter a name."},
        {juce::String::repeatedString ("n", 201), "notify/error: The name is too long."},
    };

    const auto outside = sonaplex::test::getTestHome();
    // The desktop's settings service may leave its cache in any home a process of the session
    // runs with, at any moment: it is not the saver's, and says nothing of what the saver wrote.
    const auto ours = [&outside]
    {
        auto tree = findTree (outside);
        tree.strings.removeIf ([] (const juce::String& entry)
                               { return entry.startsWith (".cache d") || entry.startsWith (".cache/dconf"); });
        return tree;
    };
    const auto before = ours();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 20));
        save (c.name);
        EXPECT_EQ (messages, juce::StringArray (hideOsc, c.error));
        EXPECT_FALSE (saver.isSaveDialogOpen());
        EXPECT_EQ (saver.getOverwriteDialog(), nullptr);
    }

    EXPECT_EQ (ours(), before);
}

TEST_F (PresetSaverTest, ALongPrefilledNameSavesUnchangedAndABlankNameIsOne)
{
    const auto longName = juce::String::repeatedString ("Long ", 40);
    save (longName);
    save ("_- x");
    EXPECT_EQ (findTree (userPresets), juce::StringArray (juce::String ("_- x.preset f"), longName + ".preset f"));
}

TEST_F (PresetSaverTest, FailuresOfTheTargetTheRootsAndTheWrite)
{
    // No such target: a serious report, the save ends without showing the oscilloscope.
    send (8000, "other_presets");
    EXPECT_EQ (messages, juce::StringArray (hideOsc));
    EXPECT_FALSE (saver.isSaveDialogOpen());
    EXPECT_TRUE (takeReportedError().startsWith ("Serious Error"));

    // A folder where the preset would go: the write fails after "YES" and the oscilloscope returns.
    userPresets.getChildFile ("Taken.preset").createDirectory();
    save ("Taken");
    click (saver.getOverwriteDialog(), 0);
    EXPECT_EQ (messages, juce::StringArray (hideOsc, "notify/error: You cannot overwrite a folder with a file of the same name.", showOsc));

    // Both roots read-only: nowhere to save.
    factoryPresets.createDirectory();
    ::chmod (userPresets.getFullPathName().toRawUTF8(), 0555);
    ::chmod (factoryPresets.getFullPathName().toRawUTF8(), 0555);
    save ("Nowhere");
    EXPECT_EQ (messages, juce::StringArray (hideOsc));
    EXPECT_EQ (takeReportedError(), "no save location found");
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Taken.preset d"}));
}
} // namespace
