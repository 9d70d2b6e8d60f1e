#include "PresetManagerTestSupport.h"

#include <Source/Default Windows/PresetNewFolderOperation.h>
#include <Source/Default Windows/PresetRenameOperation.h>

#include <RecordingOpener.h>
#include <platform/DiskLook.h>

#include <atomic>

#include <sys/syscall.h>
#include <unistd.h>
#include <vesk_plugin/presets/ConfigurationViewDropdown.h>

namespace
{
using namespace sonaplex::test::dialogs;
using Item = PresetFileOperations::MenuItem;

class PresetFileOperationsTest : public PresetManagerFixture
{
protected:
    template <typename Operation>
    Operation* last()
    {
        return dynamic_cast<Operation*> (lastOperation());
    }

    /** Drops the paths from outside onto the folder's tree item, as the file manager does. */
    PresetMoveCopyOperation* dropFiles (const vesk::LibraryFile::Ptr& folder, const juce::StringArray& paths)
    {
        PresetFolderTreeItem item (folder, *view);

        if (!item.isInterestedInFileDrag (paths))
            return nullptr;

        item.filesDropped (paths, 0);
        settle();
        return last<PresetMoveCopyOperation>();
    }

    /** Drags the list's row onto the folder's tree item. */
    PresetMoveCopyOperation* dragRow (int row, const vesk::LibraryFile::Ptr& folder)
    {
        view->getFileList().selectRow (row);
        PresetFolderTreeItem item (folder, *view);
        const juce::DragAndDropTarget::SourceDetails details (PresetFolderTreeItem::dragDescription, &view->getFileList(), {});

        if (!item.isInterestedInDragSource (details))
            return nullptr;

        item.itemDropped (details, 0);
        settle();
        return last<PresetMoveCopyOperation>();
    }

    /** Drags a folder of the tree onto another. */
    PresetMoveCopyOperation* dragFolder (const vesk::LibraryFile::Ptr& source, const vesk::LibraryFile::Ptr& folder)
    {
        view->getFolderTree().selectFolder (source);
        PresetFolderTreeItem item (folder, *view);
        const juce::DragAndDropTarget::SourceDetails details (PresetFolderTreeItem::dragDescription, &view->getFolderTree(), {});
        item.itemDropped (details, 0);
        settle();
        return last<PresetMoveCopyOperation>();
    }

    /** The preset items of the drop-down's menu, in order, each with its sub-menus' captions. */
    static juce::StringArray menuPresets (const vesk::ConfigurationViewDropdown& dropdown)
    {
        juce::StringArray names;
        std::function<void (const juce::PopupMenu&, const juce::String&)> walk = [&] (const juce::PopupMenu& menu, const juce::String& path)
        {
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            {
                const auto& item = it.getItem();

                if (item.subMenu != nullptr)
                    walk (*item.subMenu, path + item.text + "/");
                else if (item.itemID >= vesk::ConfigurationViewDropdown::firstPresetItemId)
                    names.add (path + item.text);
            }
        };

        walk (dropdown.getMenu(), {});
        return names;
    }

    /** The name typed into the prompt and "OK" clicked, without waiting for the disk. */
    static void typeNameAndConfirm (SonaplexProSavePresetDialog* dialog, const juce::String& text)
    {
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor()->setText (text, false);
        dialog->getButton (0)->triggerClick();
        ASSERT_TRUE (sonaplex::test::pumpUntil ([dialog]
                                                { return !dialog->isVisible(); },
                                                sonaplex::test::waitLimitMs));
    }

    juce::File writeOutside (const juce::String& name, const juce::String& text)
    {
        const auto f = outside.get().getChildFile (name);
        f.replaceWithText (text);
        return f;
    }

    sonaplex::test::ScopedTempFolder outside;
};

TEST_F (PresetFileOperationsTest, TheMenuOffersWhatTheEntryAllows)
{
    writePreset (userPresets, "Pad");
    const auto locked = writePreset (userPresets, "Locked");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    userPresets.getChildFile ("Folder").createDirectory();
    makeView();

    const struct
    {
        const char* what;
        vesk::LibraryFile::Ptr entry;
        bool rename, newFolder, trash;
    } cases[] = {
        {"the user root", userRoot(), false, true, false},
        {"a preset", entry ("Pad.preset"), true, true, true},
        {"a folder", entry ("Folder"), true, true, true},
        {"a read-only preset", entry ("Locked.preset"), false, false, false},
        {"the super root", getTarget()->getSuperRoot().get(), false, false, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto menu = PresetFileOperations::createContextMenu (*c.entry);
        juce::StringArray items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.add (i.isSeparator ? "-" : juce::String (i.itemID) + " " + i.text + (i.isEnabled ? "" : " (off)"));
        }

        EXPECT_EQ (items, juce::StringArray (juce::String ("3 Rename") + (c.rename ? "" : " (off)"), juce::String ("4 New Folder") + (c.newFolder ? "" : " (off)"), "-", juce::String ("5 Move to Trash") + (c.trash ? "" : " (off)"), "-", "8 Show in Files"));
    }

    ::chmod (locked.getFullPathName().toRawUTF8(), 0644);
}

TEST_F (PresetFileOperationsTest, RenamesInTheEntrysOwnFolderAndNeverReplaces)
{
    const struct
    {
        const char* what;
        const char* path;
        const char* prompt;
        const char* typed;
        bool ok;
        juce::StringArray tree;
        juce::StringArray errors;
    } cases[] = {
        {"a preset", "Bright Pad.preset", "Bright Pad", "Dark Pad", true, {"Dark Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {}},
        {"a folder", "Pads/Soft", "Soft", "Hard", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Hard d"}, {}},
        {"a preset listed from above", "Pads/Deep.preset", "Deep", "Shallow", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Shallow.preset f", "Pads/Soft d"}, {}},
        {"onto an existing preset", "Bright Pad.preset", "Bright Pad", "Other", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {"A file or folder with this name already exists"}},
        {"a folder onto a preset's name", "Pads", "Pads", "Other.preset", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {"A file or folder with this name already exists"}},
        {"to nothing", "Bright Pad.preset", "Bright Pad", "", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {"Please enter a name."}},
        {"to blanks", "Bright Pad.preset", "Bright Pad", "  ", true, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {"Please enter a name."}},
        {"cancelled", "Bright Pad.preset", "Bright Pad", "Dark Pad", false, {"Bright Pad.preset f", "Other.preset f", "Pads d", "Pads/Deep.preset f", "Pads/Soft d"}, {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearFolders();
        writePreset (userPresets, "Bright Pad");
        writePreset (userPresets, "Other");
        writePreset (userPresets, "Pads/Deep");
        userPresets.getChildFile ("Pads/Soft").createDirectory();
        makeView();

        // The preset listed from the root has the root's listing behind it, not a hand-made path.
        auto target = juce::String (c.path) == "Pads/Deep.preset" ? view->getFile (1) : entry (c.path);
        ASSERT_NE (target, nullptr);
        choose (target, Item::renameItem);
        auto* rename = last<PresetRenameOperation>();
        ASSERT_NE (rename, nullptr);
        EXPECT_EQ (rename->getNameDialog()->getEnteredText(), c.prompt);
        EXPECT_EQ (rename->getNameDialog()->getTitle().getText().getText(), "RENAME");
        EXPECT_FALSE (rename->isFinished());

        messages.clear();
        answerName (rename->getNameDialog(), c.typed, c.ok);
        EXPECT_TRUE (rename->isFinished());
        EXPECT_EQ (findTree (userPresets), c.tree);
        EXPECT_EQ (takeErrors(), c.errors);
    }
}

TEST_F (PresetFileOperationsTest, ANameWithAFullStopRenamedUnchangedStaysAsItIs)
{
    writePreset (userPresets, "A.B");
    makeView();
    choose (entry ("A.B.preset"), Item::renameItem);
    auto* rename = last<PresetRenameOperation>();
    EXPECT_EQ (rename->getNameDialog()->getEnteredText(), "A.B");
    clickAndWait (*rename->getNameDialog()->getButton (0), *rename->getNameDialog());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"A.B.preset f"}));
    EXPECT_TRUE (takeErrors().isEmpty());
    EXPECT_EQ (listedNames(), juce::StringArray ({"A.B"}));
}

TEST_F (PresetFileOperationsTest, NewFoldersGoInsideFoldersAndBesidePresets)
{
    const struct
    {
        const char* what;
        const char* path;
        const char* prompt;
        const char* typed;
        const char* created;
        const char* error;
    } cases[] = {
        {"in a folder", "Pads", "New Folder 3", "Soft", "Pads/Soft d", nullptr},
        {"beside a preset", "Pads/Warm.preset", "New Folder 3", "Warmer", "Pads/Warmer d", nullptr},
        {"in the root", "", "New Folder", "Leads", "Leads d", nullptr},
        {"the name proposed", "Pads", "New Folder 3", "New Folder 3", "Pads/New Folder 3 d", nullptr},
        {"an existing name", "Pads", "New Folder 3", "Taken", nullptr, "Create Folder Failed A file or folder with this name already exists"},
        {"no name", "Pads", "New Folder 3", "", nullptr, "Create Folder Failed Please enter a name."},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearFolders();
        writePreset (userPresets, "Pads/Warm");
        userPresets.getChildFile ("Pads/Taken").createDirectory();
        // Proposed names step past what is there: a folder, and a file without extension.
        userPresets.getChildFile ("Pads/New Folder").createDirectory();
        userPresets.getChildFile ("Pads/New Folder 2").replaceWithText ("x");
        makeView();
        const auto before = findTree (userPresets);

        choose (juce::String (c.path).isEmpty() ? userRoot() : entry (c.path), Item::newFolderItem);
        auto* operation = last<PresetNewFolderOperation>();
        ASSERT_NE (operation, nullptr);
        EXPECT_EQ (operation->getNameDialog()->getEnteredText(), c.prompt);
        EXPECT_EQ (operation->getNameDialog()->getTitle().getText().getText(), "NEW FOLDER");
        messages.clear();
        answerName (operation->getNameDialog(), c.typed);

        auto expected = before;

        if (c.created != nullptr)
        {
            expected.add (c.created);
            expected.sortNatural();
        }

        EXPECT_EQ (findTree (userPresets), expected);
        EXPECT_EQ (takeErrors(), c.error != nullptr ? juce::StringArray (c.error) : juce::StringArray());
    }
}

TEST_F (PresetFileOperationsTest, MoveToTrashActsAtOnceAndRootsStay)
{
    writePreset (userPresets, "Gone");
    writePreset (userPresets, "Pads/Kept");
    makeView();
    ASSERT_EQ (listedNames(), juce::StringArray ({"Gone", "Kept"}));

    choose (entry ("Gone.preset"), Item::moveToTrashItem);
    EXPECT_TRUE (lastOperation()->isFinished());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Pads d", "Pads/Kept.preset f"}));
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files/Gone.preset").existsAsFile());
    EXPECT_EQ (listedNames(), juce::StringArray ({"Kept"}));

    choose (userRoot(), Item::moveToTrashItem);
    EXPECT_EQ (takeErrors(), juce::StringArray ("Delete failed. Trash full?"));
    EXPECT_TRUE (userPresets.isDirectory());
}

TEST_F (PresetFileOperationsTest, ThroughALinkedFolderNothingOutsideTheLibraryIsTrashedOrMoved)
{
    // A sub-folder of the user presets that is a link to a folder elsewhere.
    const auto far = writeOutside ("Far.preset", "far");
    ASSERT_TRUE (outside.get().createSymbolicLink (userPresets.getChildFile ("Linked"), true));
    writePreset (userPresets, "Pads/Warm");
    makeView();
    const juce::String refusal (vesk::LibraryDiskFile::outsideRootRefusal);

    // The trash: refused and said so; the file stays where it lives.
    choose (entry ("Linked/Far.preset"), Item::moveToTrashItem);
    EXPECT_EQ (takeErrors(), juce::StringArray ("Delete failed. " + refusal));
    EXPECT_FALSE (vesk::getTrashFolder().getChildFile ("files/Far.preset").exists());

    // A row of the linked folder dragged onto a folder of the library, and the linked folder
    // itself dragged into one: refused, each reported.
    view->setFolder (entry ("Linked"));
    settle();
    ASSERT_EQ (listedNames(), juce::StringArray ("Far"));
    ASSERT_NE (dragRow (0, entry ("Pads")), nullptr);
    dragFolder (entry ("Linked"), entry ("Pads"));
    const auto refusedMove = "Could not move or copy file. (" + refusal + ")";
    EXPECT_EQ (takeErrors(), juce::StringArray (refusedMove, refusedMove));

    EXPECT_TRUE (far.existsAsFile());
    EXPECT_EQ (far.loadFileAsString(), "far");
    EXPECT_EQ (findTree (outside.get()), juce::StringArray ("Far.preset f"));
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Linked l", "Pads d", "Pads/Warm.preset f"}));
}

TEST_F (PresetFileOperationsTest, ShowInExplorerPassesTheNameAsOneArgument)
{
    sonaplex::test::RecordingOpener opener;
    const auto folder = userPresets.getChildFile ("$(touch pwned); `touch pwned2`");
    folder.createDirectory();
    makeView();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    choose (entry (folder.getFileName()), Item::showInFileManagerItem);
    const auto calls = opener.waitForCalls (1);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], juce::StringArray (userPresets.getFullPathName()));

    for (const auto& place : {cwd, userPresets, folder, opener.getFolder(), sonaplex::test::getTestHome()})
        for (const auto* name : {"pwned", "pwned2"})
            EXPECT_FALSE (place.getChildFile (name).exists()) << place.getFullPathName();

    choose (getTarget()->getSuperRoot().get(), Item::showInFileManagerItem);
    EXPECT_EQ (takeErrors(), juce::StringArray ("This isn't a real disk file so you can't reveal it in the finder/explorer"));
}

// Two files dragged in from outside, both already in the folder: each answer of the conflict
// prompt, then the folder as `find` sees it and the prompts shown.
TEST_F (PresetFileOperationsTest, ConflictAnswersOfACopyOfTwoFiles)
{
    using Mode = PresetMoveCopyOperation::Mode;

    const struct
    {
        const char* what;
        std::vector<int> answers;
        const char* one;
        const char* two;
        bool finished;
    } cases[] = {
        {"skip, skip", {Mode::skip, Mode::skip}, "old one", "old two", true},
        {"skip all", {Mode::skipAll}, "old one", "old two", true},
        {"replace, then skip", {Mode::replace, Mode::skip}, "new one", "old two", true},
        {"replace, replace", {Mode::replace, Mode::replace}, "new one", "new two", true},
        {"replace all", {Mode::replaceAll}, "new one", "new two", true},
        {"abort", {Mode::abort}, "old one", "old two", false},
        {"skip, then abort", {Mode::skip, Mode::abort}, "old one", "old two", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearFolders();
        vesk::getTrashFolder().deleteRecursively();
        userPresets.createDirectory();
        userPresets.getChildFile ("One.preset").replaceWithText ("old one");
        userPresets.getChildFile ("Two.preset").replaceWithText ("old two");
        makeView();

        const juce::StringArray paths (writeOutside ("One.preset", "new one").getFullPathName(), writeOutside ("Two.preset", "new two").getFullPathName());
        auto* operation = dropFiles (userRoot(), paths);
        ASSERT_NE (operation, nullptr);
        auto prompts = 0;

        for (const auto answer : c.answers)
        {
            auto* prompt = operation->getConflictDialog();
            ASSERT_NE (prompt, nullptr);
            EXPECT_TRUE (prompt->isVisible());
            EXPECT_EQ (prompt->getTextComponent().getText().getText(), "A file with the same name was found in the target location. What do you want to do?");
            EXPECT_EQ (prompt->getButton (0)->getButtonText(), "Abort");
            EXPECT_EQ (prompt->getButton (4)->getButtonText(), "Skip All");
            ++prompts;
            answerConflict (*operation, answer);
        }

        EXPECT_EQ (prompts, (int) c.answers.size());
        EXPECT_TRUE (operation->getConflictDialog() == nullptr || !operation->getConflictDialog()->isVisible());
        EXPECT_EQ (operation->isFinished(), c.finished);
        EXPECT_EQ (findTree (userPresets), juce::StringArray ({"One.preset f", "Two.preset f"}));
        EXPECT_EQ (userPresets.getChildFile ("One.preset").loadFileAsString(), c.one);
        EXPECT_EQ (userPresets.getChildFile ("Two.preset").loadFileAsString(), c.two);
        EXPECT_TRUE (takeErrors().isEmpty());

        // What was replaced can be found in the trash; the dragged files stay where they were.
        const auto trashed = findTree (vesk::getTrashFolder().getChildFile ("files"));
        EXPECT_EQ (trashed.size(), (juce::String (c.one) == "new one" ? 1 : 0) + (juce::String (c.two) == "new two" ? 1 : 0));
        EXPECT_TRUE (outside.get().getChildFile ("One.preset").existsAsFile() && outside.get().getChildFile ("Two.preset").existsAsFile());
    }
}

TEST_F (PresetFileOperationsTest, MovesOfRowsAndFoldersAndTheirRefusals)
{
    writePreset (userPresets, "Pads/Warm");
    writePreset (userPresets, "Leads/Warm");
    writePreset (userPresets, "Leads/Sharp");
    makeView();
    view->setFolder (entry ("Leads"));
    settle();
    ASSERT_EQ (listedNames(), juce::StringArray ({"Sharp", "Warm"}));

    // A row onto its own folder: refused before any question.
    auto* operation = dragRow (0, entry ("Leads"));
    ASSERT_NE (operation, nullptr);
    EXPECT_EQ (operation->getConflictDialog(), nullptr);
    EXPECT_EQ (takeErrors(), juce::StringArray ("Could not move or copy file. (Move destination is the same as, or inside, the source location.)"));

    // A row onto another folder moves it there.
    operation = dragRow (0, entry ("Pads"));
    EXPECT_TRUE (operation->isFinished());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Leads d", "Leads/Warm.preset f", "Pads d", "Pads/Sharp.preset f", "Pads/Warm.preset f"}));

    // A conflicting row: "Replace" sends the old one to the trash.
    view->setFolder (entry ("Leads"));
    settle();
    operation = dragRow (0, entry ("Pads"));
    answerConflict (*operation, PresetMoveCopyOperation::replace);
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Leads d", "Pads d", "Pads/Sharp.preset f", "Pads/Warm.preset f"}));
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files/Warm.preset").existsAsFile());

    // Folders: into itself, a root anywhere, a folder into another.
    dragFolder (entry ("Pads"), entry ("Pads"));
    dragFolder (factoryRoot(), entry ("Leads"));
    EXPECT_EQ (takeErrors(), juce::StringArray ({"Could not move or copy file. (Move destination is the same as, or inside, the source location.)", "Could not move or copy file. (You cannot move this top level folder.)"}));
    dragFolder (entry ("Leads"), entry ("Pads"));
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Pads d", "Pads/Leads d", "Pads/Sharp.preset f", "Pads/Warm.preset f"}));
    EXPECT_TRUE (takeErrors().isEmpty());
}

TEST_F (PresetFileOperationsTest, AHalfFailedBatchKeepsWhatWasDoneAndSaysWhyOnce)
{
    makeView();
    const auto good = writeOutside ("Good.preset", "good");
    const auto binaryFile = outside.get().getChildFile ("Binary.preset");
    const char binary[] = {'<', 0, '>'};
    binaryFile.replaceWithData (binary, sizeof (binary));
    const auto later = writeOutside ("Later.preset", "later");

    auto* operation = dropFiles (userRoot(), {good.getFullPathName(), binaryFile.getFullPathName(), later.getFullPathName()});
    ASSERT_NE (operation, nullptr);
    EXPECT_TRUE (operation->isFinished());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Good.preset f"}));
    EXPECT_EQ (takeErrors(), juce::StringArray ("Could not move or copy file. (The file holds binary data, not text.)"));
    // The refresh after the failure lists the copy.
    EXPECT_EQ (listedNames(), juce::StringArray ({"Good"}));
}

TEST_F (PresetFileOperationsTest, WhatTheTreeTakesFromTheFileManager)
{
    userPresets.getChildFile ("Locked").createDirectory();
    ::chmod (userPresets.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0555);
    makeView();
    const auto lower = writeOutside ("a.preset", "a").getFullPathName();
    const auto upper = writeOutside ("b.PRESET", "b").getFullPathName();
    const auto text = writeOutside ("c.txt", "c").getFullPathName();

    EXPECT_EQ (dropFiles (userRoot(), {upper}), nullptr);
    EXPECT_EQ (dropFiles (userRoot(), {lower, text}), nullptr);
    EXPECT_EQ (dropFiles (entry ("Locked"), {lower}), nullptr);
    EXPECT_TRUE (findTree (userPresets) == juce::StringArray ({"Locked d"}));

    ASSERT_NE (dropFiles (userRoot(), {lower}), nullptr);
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"a.preset f", "Locked d"}));

    // A read-only destination given to the operation itself is refused with its own text.
    vesk::LibraryFile::List none;
    view->addOperation (std::make_unique<PresetMoveCopyOperation> (*view, entry ("Locked"), none));
    settle();
    EXPECT_EQ (takeErrors(), juce::StringArray ("Destination folder is read-only"));
    ::chmod (userPresets.getChildFile ("Locked").getFullPathName().toRawUTF8(), 0755);
}
// The top bar's preset menu and the current preset's name follow what the manager does to the
// folder: a rename, a move of a preset, a rename of the folder holding the current preset, a
// move to the trash; each change's answer lists the menu anew.
TEST_F (PresetFileOperationsTest, TheMenuAndTheCurrentPresetFollowRenamesMovesAndTheTrash)
{
    writePreset (userPresets, "Bright");
    writePreset (userPresets, "Dark");
    writePreset (userPresets, "Pads/Soft");
    makeView();
    vesk::ConfigurationViewDropdown dropdown (getTarget(), 7, nullptr);
    ASSERT_TRUE (getTarget()->loadPreset (entry ("Bright.preset")).wasOk());
    settle();
    const auto current = [this]
    {
        return getTarget()->getCurrentPreset()->getLocation().fromFirstOccurrenceOf (userPresets.getFullPathName() + "/", false, false) + " named " + getTarget()->getMetadata().getName();
    };
    ASSERT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Pads/Soft", "User Presets/Bright", "User Presets/Dark"}));
    ASSERT_EQ (listedNames(), juce::StringArray ({"Bright", "Dark", "Soft"}));

    choose (view->getFile (0), Item::renameItem);
    answerName (last<PresetRenameOperation>()->getNameDialog(), "Shiny");
    EXPECT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Pads/Soft", "User Presets/Dark", "User Presets/Shiny"}));
    EXPECT_EQ (current(), "Shiny.preset named Shiny");
    EXPECT_EQ (listedNames(), juce::StringArray ({"Dark", "Shiny", "Soft"}));

    // The current preset dragged into a folder: it is current there.
    ASSERT_NE (dragRow (1, entry ("Pads")), nullptr);
    EXPECT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Pads/Shiny", "User Presets/Pads/Soft", "User Presets/Dark"}));
    EXPECT_EQ (current(), "Pads/Shiny.preset named Shiny");

    // The folder holding it renamed: the same preset, in the folder's new place.
    choose (entry ("Pads"), Item::renameItem);
    answerName (last<PresetRenameOperation>()->getNameDialog(), "Keys");
    EXPECT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Keys/Shiny", "User Presets/Keys/Soft", "User Presets/Dark"}));
    EXPECT_EQ (current(), "Keys/Shiny.preset named Shiny");

    choose (entry ("Dark.preset"), Item::moveToTrashItem);
    EXPECT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Keys/Shiny", "User Presets/Keys/Soft"}));
    EXPECT_TRUE (takeErrors().isEmpty());

    // The arrows go on from the current preset's new place.
    getTarget()->loadNextPreset();
    settle();
    EXPECT_EQ (current(), "Keys/Soft.preset named Soft");
}

// Renames and the trash asked while the disk has not answered (held, as a stalled disk holds
// it): the folder is untouched and the panes show what they showed, the manager answers clicks
// meanwhile, and once the disk answers every change is made, in the order asked. The second
// rename takes the name the first frees, so it succeeds only after it.
TEST_F (PresetFileOperationsTest, ChangesWaitForTheDiskWhileTheManagerAnswersAndAreMadeInTheOrderAsked)
{
    writePreset (userPresets, "One", 0.125);
    writePreset (userPresets, "Two", 0.5);
    makeView();
    const auto twoText = userPresets.getChildFile ("Two.preset").loadFileAsString();
    const auto one = view->getFile (0);
    const auto two = view->getFile (1);
    PresetRenameOperation* first = nullptr;
    PresetRenameOperation* second = nullptr;

    {
        sonaplex::test::HeldDiskLooks held;
        PresetFileOperations::handleMenuResult (*view, one, Item::renameItem);
        first = last<PresetRenameOperation>();
        ASSERT_NE (first, nullptr);
        typeNameAndConfirm (first->getNameDialog(), "Uno");
        PresetFileOperations::handleMenuResult (*view, two, Item::renameItem);
        second = last<PresetRenameOperation>();
        ASSERT_NE (second, nullptr);
        typeNameAndConfirm (second->getNameDialog(), "One");
        PresetFileOperations::handleMenuResult (*view, userRoot()->getChild ("Uno.preset"), Item::moveToTrashItem);
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

        EXPECT_EQ (findTree (userPresets), juce::StringArray ({"One.preset f", "Two.preset f"}));
        EXPECT_EQ (listedNames(), juce::StringArray ({"One", "Two"}));
        EXPECT_FALSE (first->isFinished());
        EXPECT_FALSE (second->isFinished());

        // Clicks are answered from what the panes hold: a folder chosen is chosen at once, the
        // context menu offers what the listing found.
        auto* factoryItem = view->getFolderTree().getItemOnRow (1);
        ASSERT_NE (factoryItem, nullptr);
        factoryItem->setSelected (true, true);
        EXPECT_TRUE (view->getCurrentFolder()->isSameEntry (factoryRoot()));
        const auto menu = PresetFileOperations::createContextMenu (*view->getFile (0));
        EXPECT_TRUE (juce::PopupMenu::MenuItemIterator (menu).next());
        view->getFolderTree().getItemOnRow (0)->setSelected (true, true);
    }

    settle();
    EXPECT_TRUE (first->isFinished());
    EXPECT_TRUE (second->isFinished());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"One.preset f"}));
    EXPECT_EQ (userPresets.getChildFile ("One.preset").loadFileAsString(), twoText);
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files/Uno.preset").existsAsFile());
    EXPECT_EQ (listedNames(), juce::StringArray ({"One"}));
    EXPECT_TRUE (takeErrors().isEmpty());
}

// A rename held by the disk past the stall limit, so that looks asked after it go on beside it on
// a fresh thread, and an operation asked after it that depends on it: the operation waits until
// the rename has been made, however long that takes, and replaces nothing, as it would on a
// quick disk. A look asked last, of no lane, shows that the looks after the stuck one went on;
// the library's lane is held, so only the rename and what follows it in the lane wait there.
TEST_F (PresetFileOperationsTest, OperationsAskedAfterARenameStuckOnTheDiskWaitForItAndReplaceNothing)
{
    enum class Then
    {
        renameAnotherToTheName,
        renameTheSameAgain,
        dropAFileOfTheName
    };
    const struct
    {
        const char* what;
        Then then;
        juce::StringArray tree;
        juce::StringArray errors;
    } cases[] = {
        {"another preset renamed to the name", Then::renameAnotherToTheName, {"Target.preset f", "Two.preset f"}, {vesk::LibraryFile::nameTakenRefusal}},
        {"the same preset renamed again from the panes", Then::renameTheSameAgain, {"Target.preset f", "Two.preset f"}, {vesk::LibraryDiskFile::goneRefusal}},
        {"a file of the name dropped in", Then::dropAFileOfTheName, {"Target.preset f", "Two.preset f"}, {}},
    };
    const auto dropped = writeOutside ("Target.preset", "dropped").getFullPathName();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clearFolders();
        writePreset (userPresets, "One", 0.125);
        writePreset (userPresets, "Two", 0.5);
        makeView();
        const auto oneText = userPresets.getChildFile ("One.preset").loadFileAsString();
        const auto twoText = userPresets.getChildFile ("Two.preset").loadFileAsString();
        PresetFileOperation* second = nullptr;
        PresetMoveCopyOperation* drop = nullptr;
        messages.clear();

        {
            sonaplex::test::HeldDiskLooks held (getTarget()->getDiskLane());
            PresetFileOperations::handleMenuResult (*view, view->getFile (0), Item::renameItem);
            typeNameAndConfirm (last<PresetRenameOperation>()->getNameDialog(), "Target");
            ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));

            switch (c.then)
            {
                case Then::renameAnotherToTheName:
                case Then::renameTheSameAgain:
                    PresetFileOperations::handleMenuResult (*view, view->getFile (c.then == Then::renameTheSameAgain ? 0 : 1), Item::renameItem);
                    second = last<PresetRenameOperation>();
                    typeNameAndConfirm (last<PresetRenameOperation>()->getNameDialog(), c.then == Then::renameTheSameAgain ? "Other" : "Target");
                    break;
                case Then::dropAFileOfTheName:
                {
                    PresetFolderTreeItem item (userRoot(), *view);
                    ASSERT_TRUE (item.isInterestedInFileDrag ({dropped}));
                    item.filesDropped ({dropped}, 0);
                    second = drop = last<PresetMoveCopyOperation>();
                    break;
                }
            }
            ASSERT_NE (second, nullptr);

            ASSERT_TRUE (sonaplex::test::HeldDiskLooks::aLookOfNoLaneIsMade (sonaplex::test::waitLimitMs));
            EXPECT_EQ (held.getNumHeld(), 1);
            EXPECT_EQ (findTree (userPresets), juce::StringArray ({"One.preset f", "Two.preset f"}));
            EXPECT_FALSE (second->isFinished());
        }

        // In its turn the drop finds the renamed preset there and asks; it is aborted.
        settle();
        if (drop != nullptr)
            answerConflict (*drop, PresetMoveCopyOperation::abort);
        else
            EXPECT_TRUE (second->isFinished());
        EXPECT_EQ (findTree (userPresets), c.tree);
        EXPECT_EQ (userPresets.getChildFile ("Target.preset").loadFileAsString(), oneText);
        EXPECT_EQ (userPresets.getChildFile ("Two.preset").loadFileAsString(), twoText);
        EXPECT_EQ (takeErrors(), c.errors);
    }
}

// A change that fails once the disk answers is told with what happened; the panes then show the
// folder as it is.
TEST_F (PresetFileOperationsTest, AChangeTheDiskRefusesIsToldWhenItAnswers)
{
    writePreset (userPresets, "Kept");
    makeView();
    const auto kept = view->getFile (0);
    // Gone behind the manager's back, then renamed from what the panes still show.
    ASSERT_TRUE (userPresets.getChildFile ("Kept.preset").moveFileTo (userPresets.getChildFile ("Elsewhere.preset")));
    choose (kept, Item::renameItem);
    answerName (last<PresetRenameOperation>()->getNameDialog(), "Renamed");
    const auto errors = takeErrors();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].isNotEmpty());
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Elsewhere.preset f"}));
    EXPECT_EQ (listedNames(), juce::StringArray ({"Elsewhere"}));
}

// Every operation of the manager, driven as a user drives it (entries from the panes, drops on
// the tree's own items), with the message thread's part of the run between two marks a trace of
// the process can find (PresetManagerMessageThreadTrace.sh runs this under strace and checks
// that the message thread names no file of the library between them). On its own it checks what
// the operations did.
TEST_F (PresetFileOperationsTest, TheMessageThreadLeavesTheDiskToTheLooksThroughEveryOperation)
{
    writePreset (userPresets, "Bright");
    writePreset (userPresets, "Dark");
    writePreset (userPresets, "Pads/Soft");
    const auto dropped = writeOutside ("Dropped.preset", "dropped").getFullPathName();
    const auto clash = writeOutside ("Dark.preset", "clash").getFullPathName();
    makeView();
    vesk::ConfigurationViewDropdown dropdown (getTarget(), 7, nullptr);
    settle();
    std::printf ("message thread: %ld\n", (long) ::syscall (SYS_gettid));
    std::fflush (stdout);
    ::access ("/sonaplex-trace-mark/begin", F_OK);

    const auto treeItem = [this] (const juce::String& name) -> PresetFolderTreeItem*
    {
        auto& tree = view->getFolderTree();
        tree.getItemOnRow (0)->setOpen (true);

        for (int row = 0; row < tree.getNumRowsInTree(); ++row)
            if (auto* item = dynamic_cast<PresetFolderTreeItem*> (tree.getItemOnRow (row)); item != nullptr && item->getFile()->getDisplayName() == name)
                return item;

        return nullptr;
    };
    const auto row = [this] (const juce::String& name)
    { return listedNames().indexOf (name); };

    // Rename, new folder, a row dragged onto a folder, files dropped from outside (one clashing,
    // replaced), the trash, a folder chosen and the library listed anew.
    choose (view->getFile (row ("Bright")), Item::renameItem);
    answerName (last<PresetRenameOperation>()->getNameDialog(), "Shiny");
    choose (treeItem ("User Presets")->getFile(), Item::newFolderItem);
    answerName (last<PresetNewFolderOperation>()->getNameDialog(), "Keys");
    view->getFileList().selectRow (row ("Shiny"));
    auto* keys = treeItem ("Keys");
    ASSERT_NE (keys, nullptr);
    const juce::DragAndDropTarget::SourceDetails details (PresetFolderTreeItem::dragDescription, &view->getFileList(), {});
    ASSERT_TRUE (keys->isInterestedInDragSource (details));
    keys->itemDropped (details, 0);
    settle();
    auto* root = treeItem ("User Presets");
    ASSERT_TRUE (root->isInterestedInFileDrag ({dropped, clash}));
    root->filesDropped ({dropped, clash}, 0);
    settle();
    auto* copy = last<PresetMoveCopyOperation>();
    ASSERT_NE (copy, nullptr);
    answerConflict (*copy, PresetMoveCopyOperation::replace);
    choose (view->getFile (row ("Soft")), Item::moveToTrashItem);
    PresetFileOperations::createContextMenu (*view->getFile (0));
    treeItem ("Keys")->setSelected (true, true);
    settle();
    view->refresh();
    settle();

    ::access ("/sonaplex-trace-mark/end", F_OK);
    EXPECT_EQ (findTree (userPresets), juce::StringArray ({"Dark.preset f", "Dropped.preset f", "Keys d", "Keys/Shiny.preset f", "Pads d"}));
    EXPECT_EQ (userPresets.getChildFile ("Dark.preset").loadFileAsString(), "clash");
    EXPECT_EQ (listedNames(), juce::StringArray ("Shiny"));
    EXPECT_EQ (menuPresets (dropdown), juce::StringArray ({"User Presets/Keys/Shiny", "User Presets/Dark", "User Presets/Dropped"}));
    EXPECT_TRUE (takeErrors().isEmpty());
}

} // namespace
