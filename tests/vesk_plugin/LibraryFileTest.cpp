/*
 * Exercises the preset library's entries on a real disk, inside a scoped temporary folder per
 * test. Most tests build a small tree with plain JUCE file calls, act on it through entries
 * reached from a root entry, then check both the returned result and what is left on disk. Error
 * texts are compared word for word, so rewording a message means changing the expectation here
 * too. The erase tests also share one trash folder, which they clear or replace as they need. The
 * root entry, its super root and the folder on disk are tied together by a fixture whose members
 * must be built in order.
 */
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_plugin/presets/LibraryDiskFile.h>
#include <vesk_plugin/presets/LibraryNames.h>
#include <vesk_plugin/presets/LibraryRootLocation.h>
#include <vesk_plugin/presets/LibrarySuperRoot.h>
#include <vesk_plugin/presets/LibraryTrash.h>
#include <vesk_plugin/presets/PostErrorMessage.h>

#include <TestEnvironment.h>
#include <TreeSnapshot.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using vesk::LibraryDiskFile;
using vesk::LibraryFile;
using vesk::LibrarySuperRoot;

// Tests build this as a local variable instead of deriving from a gtest fixture, so the tree is
// torn down when the test body returns, also after a failed ASSERT.
struct Library
{
    Library()
    {
        // The members are already built when this runs, so the root entry is made for a folder
        // that does not exist yet and finds it on disk afterwards.
        rootFolder.createDirectory();
        superRoot->addLibraryRoot (root);
    }

    // Runs before the members are destroyed, while the temporary folder still exists. The mode has
    // to be put back because a test may have left the folder at 0555, in which an ordinary user
    // could not delete the contents.
    ~Library()
    {
        ::chmod (rootFolder.getFullPathName().toRawUTF8(), 0755);
        superRoot->clearLibraryRoots(); // the root points back at its super root
    }

    // Writes straight to the disk, past the library code under test, so a broken entry cannot
    // spoil the setup. Missing parent folders are made first, which lets "Sub/inner.preset" work
    // in one call.
    juce::File write (const juce::String& relative, const juce::String& text = "x")
    {
        const auto f = rootFolder.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }

    // Keeps the order of the list, since the sorting test compares positions.
    static juce::StringArray names (const LibraryFile::List& list)
    {
        juce::StringArray result;

        for (auto* e : list)
            result.add (e->getName());

        return result;
    }

    // Declaration order matters from here on: the folder path is taken from temp, and the root
    // entry needs both the path and the super root.
    sonaplex::test::ScopedTempFolder temp;
    juce::File rootFolder = temp.get().getChildFile ("root");
    juce::ReferenceCountedObjectPtr<LibrarySuperRoot> superRoot = new LibrarySuperRoot ("root");
    // The entry goes by two names: getName() gives the folder's name, "root", while "User Presets"
    // is only shown, so lookups by name must use "root".
    LibraryFile::Ptr root = new LibraryDiskFile (rootFolder, "User Presets", superRoot.get(), true);
};

TEST (LibraryFile, ListingsSortIgnoringCaseWithoutNumericOrderAndAppend)
{
    Library lib;

    for (auto name : {"b.preset", "A.preset", "a.preset", "Pad 9.preset", "Pad 10.preset", "x.txt"})
        lib.write (name);

    lib.write ("Sub/inner.preset");

    LibraryFile::List files;
    lib.root->getChildFiles (files, "preset");
    auto names = Library::names (files);
    // Of the seven files written, x.txt drops out by its extension and inner.preset because it
    // lies one level down, which leaves five.
    ASSERT_EQ (names.size(), 5);
    // "A.preset" and "a.preset" are equal when case is ignored, so either may come first.
    EXPECT_TRUE (names[0].equalsIgnoreCase ("a.preset") && names[1].equalsIgnoreCase ("a.preset"));
    // Names compare character by character: "Pad 10" comes before "Pad 9" because '1' sorts before
    // '9'. Ordering by number would turn the two round.
    EXPECT_EQ (juce::StringArray (names.begin() + 2, 3).joinIntoString (","), "b.preset,Pad 10.preset,Pad 9.preset");

    // The list still holds the first five entries. A listing appends and does not clear, so five
    // more make ten, and callers who want a fresh list must empty it themselves.
    lib.root->getChildFiles (files, "preset");
    EXPECT_EQ (files.size(), 10);

    LibraryFile::List all;
    lib.root->getChildFilesRecursive (all, "preset");
    // The five at the top plus Sub/inner.preset.
    EXPECT_EQ (all.size(), 6);

    // Each file hangs below the entry of its own folder, and through it below the root.
    for (auto* e : all)
        EXPECT_TRUE (e->isWithin (lib.root) && e->getParent()->getName() == (e->getName() == "inner.preset" ? "Sub" : "root"));

    // Asking for the folders below a missing path, or below a plain file, adds nothing to the list
    // and is no error.
    LibraryFile::List none;
    LibraryDiskFile missing (lib.rootFolder.getChildFile ("nope"), nullptr);
    missing.getChildFolders (none);
    LibraryDiskFile (lib.rootFolder.getChildFile ("b.preset"), nullptr).getChildFolders (none);
    EXPECT_TRUE (none.isEmpty());
}

TEST (LibraryFile, DisplayNamesDropTheLastExtensionAndWithExtensionAppends)
{
    Library lib;
    // Folders lose their last extension for display just as files do, so "Drums.old" is shown as
    // "Drums".
    lib.rootFolder.getChildFile ("Drums.old").createDirectory();
    LibraryFile::List folders;
    lib.root->getChildFolders (folders);
    EXPECT_EQ (folders[0]->getDisplayName(), "Drums");

    const struct
    {
        const char* name;
        // The extension is appended, not swapped in: "Pad v1.2" becomes "Pad v1.2.preset" and
        // keeps its ".2", which replacing the last extension would have lost. Only a name that
        // already ends in the extension, "Lead.preset", stays as it is.
        const char* file;
    } cases[] = {{"My Sound", "My Sound.preset"}, {"Pad v1.2", "Pad v1.2.preset"}, {"a.b", "a.b.preset"}, {"Lead.preset", "Lead.preset"}};

    for (const auto& c : cases)
    {
        const auto entry = lib.root->getChild (c.name)->withExtension ("preset");
        EXPECT_EQ (entry->getName(), c.file) << c.name;
        // Only the last dot counts, so "Pad v1.2.preset" is shown as "Pad v1.2".
        EXPECT_EQ (entry->getDisplayName(), juce::String (c.file).upToLastOccurrenceOf (".", false, false)) << c.name;
        EXPECT_FALSE (entry->isTopLevel());
    }
}

TEST (LibraryFile, UnsafeNamesNeverNameAnEntry)
{
    Library lib;
    // Covers blank names, dot names, both kinds of slash, a leading dot or tilde, and control
    // characters. In "tab\there" the escape is a tab followed by "here".
    const char* unsafe[] = {"", "  ", "..", ".", "../evil", "a/b", "a\\b", ".hidden", "/etc/passwd", "~/x", "tab\there", "bell\x07"};

    for (auto name : unsafe)
    {
        EXPECT_TRUE (vesk::checkLibraryName (name).failed()) << name;
        // A refused name gives a null entry, so code that passes on a name typed by the user must
        // check the pointer before using it.
        EXPECT_EQ (lib.root->getChild (name), nullptr) << name;
    }

    // Dots inside a name are fine: "a..b" passes although ".." alone is refused, so the check must
    // not simply search for two dots.
    for (auto name : {"Pad v1.2", "Bass", "Ünïcödé 名前", "a..b"})
        EXPECT_NE (lib.root->getChild (name), nullptr) << name;
}

TEST (LibraryFile, WritesStayInsideTheRootEvenThroughLinks)
{
    Library lib;
    const auto outside = lib.temp.get().getChildFile ("outside");
    outside.createDirectory();
    ASSERT_TRUE (outside.createSymbolicLink (lib.rootFolder.getChildFile ("link"), true));

    // Looking up a child through the link still gives an entry; the refusal only comes when the
    // entry is asked to write or to create a folder.
    auto escaped = lib.root->getChild ("link")->getChild ("x.preset");
    const auto result = escaped->write ("text");
    EXPECT_EQ (result.getErrorMessage(), "A preset can only be saved inside the preset library.");
    EXPECT_FALSE (outside.getChildFile ("x.preset").exists());
    EXPECT_TRUE (escaped->createFolder().failed());

    // A disk entry made by hand below the root can't climb out either.
    LibraryFile::Ptr handMade = new LibraryDiskFile (lib.rootFolder.getChildFile ("../sneaky.preset"), lib.root);
    EXPECT_TRUE (handMade->write ("text").failed());
    EXPECT_FALSE (lib.temp.get().getChildFile ("sneaky.preset").exists());
}

TEST (LibraryFile, NoSaveCopyMoveDeleteOrNewFolderChangesAnythingWhereALinkLeadsOutAndLinksInsideWork)
{
    Library lib;
    const auto elsewhere = lib.temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    elsewhere.getChildFile ("Far.preset").replaceWithText ("far");
    lib.write ("Pads/Warm.preset", "warm");
    lib.write ("Pads/Cold.preset", "cold");
    // ASSERT_EQ returns from the enclosing function, here only this lambda, so a link that cannot
    // be made is reported as a failure but the test itself goes on.
    const auto link = [] (const juce::File& target, const juce::File& at)
    { ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0); };
    link (elsewhere, lib.rootFolder.getChildFile ("Out"));
    link (elsewhere.getChildFile ("Far.preset"), lib.rootFolder.getChildFile ("Far.preset"));
    // Gone.preset has no file behind it, so this link is broken from the start. A plain exists()
    // check, which follows links, would call the name free.
    link (elsewhere.getChildFile ("Gone.preset"), lib.rootFolder.getChildFile ("Gone.preset"));
    link (elsewhere.getChildFile ("New Folder"), lib.rootFolder.getChildFile ("New Folder"));
    link (lib.rootFolder.getChildFile ("Pads"), lib.rootFolder.getChildFile ("Pads Link"));
    // Taken once the outside tree is complete and before any operation, then compared after each
    // case, so the message names the case that changed something outside.
    const auto before = sonaplex::test::snapshotTree (elsewhere);
    const auto trash = vesk::getTrashFolder();
    // Walks one name at a time because getChild() refuses names with a slash in them.
    // "Out/New.preset" becomes getChild("Out"), then getChild("New.preset").
    const auto at = [&] (const juce::String& path)
    {
        auto entry = lib.root;
        for (const auto& name : juce::StringArray::fromTokens (path, "/", ""))
            entry = entry->getChild (name);
        return entry;
    };

    // The cases share one library and run in this order, and some lean on earlier ones:
    // Pads/New.preset, saved through "Pads Link", is what the last case tries to erase, and
    // Warm.preset has to outlast the refused copy and move before it is deleted.
    const struct
    {
        const char* what;
        std::function<juce::Result()> operation;
        bool done; // done inside the library; else refused
    } cases[] = {
        {"save into a folder linked from elsewhere", [&]
         { return at ("Out/New.preset")->write ("new"); },
         false},
        {"save over a preset linked from elsewhere", [&]
         { return at ("Far.preset")->write ("new"); },
         false},
        {"save over a broken link out: the link is replaced", [&]
         { return at ("Gone.preset")->write ("new"); },
         true},
        {"copy into a folder linked from elsewhere", [&]
         { return at ("Pads/Warm.preset")->copyTo (at ("Out/Warm.preset")); },
         false},
        {"move into a folder linked from elsewhere", [&]
         { return at ("Pads/Warm.preset")->moveTo (at ("Out/Warm.preset")); },
         false},
        {"move out of a folder linked from elsewhere", [&]
         { return at ("Out/Far.preset")->moveTo (at ("Pads/Far.preset")); },
         false},
        {"rename a preset linked from elsewhere", [&]
         { return at ("Far.preset")->moveTo (at ("Near.preset")); },
         false},
        {"delete in a folder linked from elsewhere", [&]
         { return at ("Out/Far.preset")->erase(); },
         false},
        {"delete a preset linked from elsewhere", [&]
         { return at ("Far.preset")->erase(); },
         false},
        {"new folder in a folder linked from elsewhere", [&]
         { return at ("Out/Sub")->createFolder(); },
         false},
        {"new folder where a broken link out stands", [&]
         { return at ("New Folder")->createFolder(); },
         false},
        {"save through a folder linked inside", [&]
         { return at ("Pads Link/New.preset")->write ("new"); },
         true},
        {"move through a folder linked inside", [&]
         { return at ("Pads Link/Cold.preset")->moveTo (at ("Cold.preset")); },
         true},
        {"delete through a folder linked inside", [&]
         { return at ("Pads Link/Warm.preset")->erase(); },
         true},
        {"delete while the trash's folder is a link out", [&]
         {
             // Builds a trash whose "files" folder is a link to the outside tree. Erasing moves a
             // file into the trash, so following this link would carry the preset out of the
             // library.
             trash.deleteRecursively();
             trash.createDirectory();
             link (elsewhere.getChildFile ("Inner"), trash.getChildFile ("files"));
             const auto result = at ("Pads/New.preset")->erase();
             // Cleared before returning so that the link does not stay for later tests; the result
             // is kept in a variable for that reason. Deleting removes the link and not what it
             // points to, which the snapshot comparison after this case covers as well.
             trash.deleteRecursively();
             return result;
         },
         false},
    };

    for (const auto& c : cases)
    {
        const auto result = c.operation();
        EXPECT_EQ (result.wasOk(), c.done) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), before) << c.what;
    }
    EXPECT_EQ (lib.rootFolder.getChildFile ("Gone.preset").loadFileAsString(), "new");
    // Together with the text above, this shows that the save put a regular file in the link's
    // place instead of writing through to the link's target.
    EXPECT_FALSE (lib.rootFolder.getChildFile ("Gone.preset").isSymbolicLink());
    EXPECT_EQ (lib.rootFolder.getChildFile ("Cold.preset").loadFileAsString(), "cold");
    // Still there because the erase with the linked trash was refused, while Warm.preset was
    // erased through "Pads Link" and is gone from the real folder.
    EXPECT_TRUE (lib.rootFolder.getChildFile ("Pads/New.preset").existsAsFile());
    EXPECT_FALSE (lib.rootFolder.getChildFile ("Pads/Warm.preset").exists());
}

TEST (LibraryFile, WriteReadAndTheirRefusals)
{
    Library lib;
    auto entry = lib.root->getChild ("New.preset");
    ASSERT_TRUE (entry->write ("line one\nline two").wasOk());
    juce::String text;
    ASSERT_TRUE (entry->read (text).wasOk());
    // Line ends are changed on the way through: a lone "\n" comes back as "\r\n", so text cannot
    // be compared with what was handed to write() unless it is a single line.
    EXPECT_EQ (text, "line one\r\nline two");

    lib.rootFolder.getChildFile ("Folder").createDirectory();
    EXPECT_EQ (lib.root->getChild ("Folder")->write ("x").getErrorMessage(), "You cannot overwrite a folder with a file of the same name.");
    // Reading a folder succeeds with empty text. The variable still held the text read before, so
    // the next check also shows that read() clears it.
    EXPECT_TRUE (lib.root->getChild ("Folder")->read (text).wasOk());
    EXPECT_TRUE (text.isEmpty());
    EXPECT_EQ (lib.root->getChild ("gone")->read (text).getErrorMessage(), "File not found");

    const auto locked = lib.write ("Locked.preset");
    ::chmod (locked.getFullPathName().toRawUTF8(), 0444);
    EXPECT_TRUE (lib.root->getChild ("Locked.preset")->isReadOnly());
    EXPECT_EQ (lib.root->getChild ("Locked.preset")->write ("y").getErrorMessage(), "Trying to overwrite a read-only file.");
    EXPECT_EQ (locked.loadFileAsString(), "x");
}

// Mode bits do not stop a process that runs as root, so under such an account these refusals can
// only come from the library's own look at the permissions before it touches the disk.
TEST (LibraryFile, AReadOnlyFolderRefusesEveryChangeEvenForRoot)
{
    Library lib;
    const auto kept = lib.write ("Kept.preset", "kept");
    lib.write ("Sub/s.preset");
    ::chmod (lib.rootFolder.getFullPathName().toRawUTF8(), 0555);

    EXPECT_TRUE (lib.root->isReadOnly());
    EXPECT_TRUE (lib.superRoot->areAllRootsReadOnly());
    // Only the folder's mode was changed, so the file counts as read-only through its parent.
    EXPECT_TRUE (lib.root->getChild ("Kept.preset")->isReadOnly());
    // The message depends on whether the target exists: a new name is refused on account of the
    // folder, an existing one as a read-only file.
    EXPECT_EQ (lib.root->getChild ("New.preset")->write ("x").getErrorMessage(), "Trying to write into a read-only folder.");
    EXPECT_EQ (lib.root->getChild ("Kept.preset")->write ("x").getErrorMessage(), "Trying to overwrite a read-only file.");
    EXPECT_EQ (lib.root->getChild ("NewFolder")->createFolder().getErrorMessage(), "You do not have permission to create a folder here.");
    EXPECT_EQ (lib.root->getChild ("Kept.preset")->erase().getErrorMessage(), "You do not have permission to delete this file.");
    // Sub was not locked and could take the file. The refusal comes from the source side, since a
    // move also removes a name from the folder it leaves.
    EXPECT_EQ (lib.root->getChild ("Kept.preset")->moveTo (lib.root->getChild ("Sub")->getChild ("Kept.preset")).getErrorMessage(),
               "You do not have permission to move this file.");

    EXPECT_FALSE (lib.rootFolder.getChildFile ("New.preset").exists());
    EXPECT_EQ (kept.loadFileAsString(), "kept");
}

TEST (LibraryFile, MovesNeverReplaceAnExistingEntry)
{
    Library lib;
    lib.write ("A.preset", "a");
    lib.write ("B.preset", "b");
    lib.rootFolder.getChildFile ("Sub").createDirectory();

    auto a = lib.root->getChild ("A.preset");
    EXPECT_EQ (a->moveTo (lib.root->getChild ("B.preset")).getErrorMessage(), "A file or folder with this name already exists");
    EXPECT_EQ (lib.rootFolder.getChildFile ("A.preset").loadFileAsString(), "a");
    EXPECT_EQ (lib.rootFolder.getChildFile ("B.preset").loadFileAsString(), "b");

    // Moving an entry onto itself succeeds and must leave the file alone: the next line moves the
    // same file again.
    EXPECT_TRUE (a->moveTo (a).wasOk());
    ASSERT_TRUE (a->moveTo (lib.root->getChild ("Sub")->getChild ("A.preset")).wasOk());
    EXPECT_EQ (lib.rootFolder.getChildFile ("Sub/A.preset").loadFileAsString(), "a");

    auto sub = lib.root->getChild ("Sub");
    // The target does not exist yet, so it is the position below the source that is refused, not a
    // name already taken.
    EXPECT_EQ (sub->moveTo (sub->getChild ("Inner")).getErrorMessage(), "You cannot move a folder into itself.");
    EXPECT_EQ (lib.root->moveTo (lib.root->getChild ("x")).getErrorMessage(), "You cannot move this top level folder.");

    // Onto the super root: the source is read and the write refused; the file stays.
    auto b = lib.root->getChild ("B.preset");
    EXPECT_EQ (b->moveTo (lib.superRoot.get()).getErrorMessage(), "Read-only location cannot have things written to it");
    EXPECT_TRUE (lib.rootFolder.getChildFile ("B.preset").existsAsFile());
}

// Two changes to one name at the same moment, as two instances (or a program beside the plug-in)
// may make them, each through entries of its own thread: one takes the name, the other is refused
// as taken, and every preset's text is still in the folder. Many rounds, each pair let go at
// once: a move that asked and then renamed lost a preset in some of them.
TEST (LibraryFile, ChangesToOneNameAtOnceKeepEveryPreset)
{
    enum class Change
    {
        move,
        copy,
        save
    };
    // Each pair has at least one side that could overwrite the other's result if the check for a
    // free name and the taking of it were two separate steps.
    const std::vector<std::pair<Change, Change>> pairs{{Change::move, Change::move}, {Change::move, Change::copy}, {Change::copy, Change::copy}, {Change::save, Change::move}};
    constexpr int rounds = 100;

    const sonaplex::test::ScopedTempFolder temp;
    const auto folder = temp.get().getChildFile ("root");
    const auto outside = temp.get().getChildFile ("outside");
    ASSERT_TRUE (folder.createDirectory() && outside.createDirectory());

    // Entries of the calling thread's own: entries are counted without atomics.
    const auto run = [&folder, &outside] (Change change, const juce::String& text) -> juce::Result
    {
        // Built inside the call, so each thread has its own root and children and no reference
        // count is touched by two threads. Sharing one root between the threads would break that.
        const LibraryFile::Ptr root (new LibraryDiskFile (folder, "User Presets", nullptr, true));
        const auto target = root->getChild ("Target.preset");

        switch (change)
        {
            case Change::move:
                return root->getChild (text + ".preset")->moveTo (target);
            case Change::copy:
                // The source lies outside the root and has no parent entry; only the target is
                // bound to the library.
                return LibraryFile::Ptr (new LibraryDiskFile (outside.getChildFile (text + ".preset"), nullptr))->copyTo (target);
            case Change::save:
                // Uses writeNew() and not write(), because here a save must lose when the name is
                // already taken.
                return target->writeNew (text);
        }
        return juce::Result::fail ("no change");
    };

    for (const auto& [first, second] : pairs)
    {
        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE ("pair " + juce::String ((int) first) + "/" + juce::String ((int) second) + ", round " + juce::String (round));
            // Removes the Target.preset of the round before; with it still there, both sides would
            // be refused.
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory());
            for (const auto& text : {"one", "two"})
            {
                ASSERT_TRUE (folder.getChildFile (juce::String (text) + ".preset").replaceWithText (text));
                ASSERT_TRUE (outside.getChildFile (juce::String (text) + ".preset").replaceWithText (text));
            }

            // A start gate: each thread counts itself in and then spins on go, and the main thread
            // opens the gate only once both are waiting, so that their changes overlap as closely
            // as possible.
            std::atomic<int> ready{0};
            std::atomic<bool> go{false};
            // Each thread writes only the element of its own index, and the array is read after
            // both joins, so it needs no lock.
            juce::Result outcomes[2]{juce::Result::ok(), juce::Result::ok()};
            const auto side = [&] (int index, Change change, const char* text)
            {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                outcomes[index] = run (change, text);
            };
            std::thread a (side, 0, first, "one");
            std::thread b (side, 1, second, "two");
            while (ready.load() < 2)
                std::this_thread::yield();
            go = true;
            a.join();
            b.join();

            // Index of the side that won. If the first was refused and the second succeeded, taken
            // is 1 and 1 - taken picks the first's message. Both winning or both losing would also
            // give an index, which is why the next line checks that exactly one succeeded.
            const auto taken = outcomes[0].wasOk() ? 0 : 1;
            EXPECT_NE (outcomes[0].wasOk(), outcomes[1].wasOk()) << outcomes[0].getErrorMessage() << " / " << outcomes[1].getErrorMessage();
            EXPECT_EQ (outcomes[1 - taken].getErrorMessage(), juce::String (LibraryFile::nameTakenRefusal));

            // Each text is at the target, or where its change left it.
            juce::StringArray texts;
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
                texts.add (file.loadFileAsString());
            EXPECT_TRUE (texts.contains ("one")) << texts.joinIntoString (", ");
            EXPECT_TRUE (texts.contains ("two")) << texts.joinIntoString (", ");
            EXPECT_EQ (folder.getChildFile ("Target.preset").loadFileAsString(), juce::String (taken == 0 ? "one" : "two"));
            // Ends the test at the first bad round, so one fault does not print its messages for
            // up to 400 rounds.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST (LibraryFile, EraseCreatesTheFreedesktopTrashAndRecordsTheOrigin)
{
    Library lib;
    const auto trash = vesk::getTrashFolder();
    // Starts without a trash, so that erase() has to create it and the first file keeps its plain
    // name with no number added.
    trash.deleteRecursively();
    ASSERT_TRUE (trash.isAChildOf (sonaplex::test::getTestHome()));

    const auto file = lib.write ("Old Pad.preset", "old");
    ASSERT_TRUE (lib.root->getChild ("Old Pad.preset")->erase().wasOk());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (trash.getChildFile ("files/Old Pad.preset").loadFileAsString(), "old");

    // The record bears the trashed file's name plus ".trashinfo". Its path is absolute and
    // percent-encoded, so the space in "Old Pad" must appear as "%20".
    const auto info = trash.getChildFile ("info/Old Pad.preset.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=/"));
    EXPECT_TRUE (info.contains ("Old%20Pad.preset\n")) << info;
    EXPECT_TRUE (info.contains ("\nDeletionDate=20"));

    // The same name again goes beside it; a missing entry counts as erased.
    lib.write ("Old Pad.preset", "second");
    ASSERT_TRUE (lib.root->getChild ("Old Pad.preset")->erase().wasOk());
    EXPECT_EQ (trash.getChildFile ("files/Old Pad.preset.2").loadFileAsString(), "second");
    EXPECT_TRUE (lib.root->getChild ("Never There")->erase().wasOk());
    EXPECT_EQ (lib.root->erase().getErrorMessage(), "You cannot delete this folder");

    // Without a usable trash the file stays and the failure is told.
    trash.deleteRecursively();
    // A plain file now stands where the trash folder belongs, so the folder cannot be created
    // whatever the user's rights are.
    trash.replaceWithText ("not a folder");
    const auto kept = lib.write ("Kept.preset", "kept");
    const auto result = lib.root->getChild ("Kept.preset")->erase();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("Move failed."));
    EXPECT_EQ (kept.loadFileAsString(), "kept");
    // The trash path is shared with other tests, which could not create their folder while this
    // file stands there.
    trash.deleteFile();
}

TEST (LibraryFile, ReadRefusesTextThatIsNotUtf8)
{
    Library lib;
    const auto file = lib.rootFolder.getChildFile ("bad.preset");
    // 0xE9 is an accented letter in Latin-1, but in UTF-8 it must be followed by continuation
    // bytes, and here a quote follows. The "- 1" below leaves out the literal's closing zero,
    // which would otherwise put a zero byte into the file.
    const char latin1[] = "<current name=\"caf\xe9\"/>";
    file.replaceWithData (latin1, sizeof (latin1) - 1);
    juce::String text;
    EXPECT_EQ (lib.root->getChild ("bad.preset")->read (text).getErrorMessage(), "The file is not UTF-8 text.");

    // The zero in the middle is what makes this binary. A brace list has no closing zero, so the
    // full size is written.
    const char binary[] = {'<', 'a', 0, '>'};
    file.replaceWithData (binary, sizeof (binary));
    EXPECT_EQ (lib.root->getChild ("bad.preset")->read (text).getErrorMessage(), "The file holds binary data, not text.");

    // A UTF-8 byte order mark is accepted and dropped, so the text starts at "<".
    const char bom[] = "\xef\xbb\xbf<a/>";
    file.replaceWithData (bom, sizeof (bom) - 1);
    ASSERT_TRUE (lib.root->getChild ("bad.preset")->read (text).wasOk());
    EXPECT_EQ (text, "<a/>");
}

TEST (LibraryFile, RecursiveListingSurvivesASymbolicLinkLoop)
{
    Library lib;
    lib.write ("Loop/in.preset");
    // Loop/back points to the root, so following it would lead to Loop again without end. The
    // count of one shows that the file is not listed a second time through the link either.
    ASSERT_TRUE (lib.rootFolder.createSymbolicLink (lib.rootFolder.getChildFile ("Loop/back"), true));

    LibraryFile::List all;
    lib.root->getChildFilesRecursive (all, "preset");
    EXPECT_EQ (all.size(), 1);
}

TEST (LibraryFile, SuperRootAnswersAsASyntheticReadOnlyFolder)
{
    Library lib;
    auto& super = *lib.superRoot;
    EXPECT_TRUE (super.exists() && super.isFolder() && super.isReadOnly() && super.isTopLevel());
    EXPECT_EQ (super.getParent(), nullptr);
    EXPECT_EQ (super.getName(), "root");
    EXPECT_EQ (super.getLocation(), "SuperRoot - internal location");
    EXPECT_EQ (super.getChild ("root"), lib.root);
    // Roots are found by folder name, so the shown name does not match.
    EXPECT_EQ (super.getChild ("User Presets"), nullptr);
    EXPECT_EQ (super.createFolder().getErrorMessage(), "Unknown Error");
    EXPECT_EQ (super.erase().getErrorMessage(), "Read-only location cannot be erased");
    EXPECT_EQ (super.createFolderStructure().getErrorMessage(), "Read-only location cannot have folder structure created");
    EXPECT_EQ (super.moveTo (lib.root).getErrorMessage(), "Read-only location cannot be moved");
    juce::String text;
    EXPECT_EQ (super.read (text).getErrorMessage(), "Unexpected");
    EXPECT_TRUE (lib.root->isWithin (lib.superRoot.get()));
    EXPECT_FALSE (lib.superRoot->isWithin (lib.root));

    LibraryFile::List files;
    super.getChildFiles (files, "preset");
    EXPECT_TRUE (files.isEmpty());

    // A renamed root is no longer top level, so it can be moved and erased.
    EXPECT_FALSE (lib.root->withDisplayName ("Other")->isTopLevel());
}

// The location only carries what is asked of the root: the folders are made by the target that
// owns the roots, on the disk looks' thread (PresetFileTest), never where the location is made.
TEST (LibraryFile, RootLocationCarriesItsFlagsAndMakesNoFolder)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto asked = temp.get().getChildFile ("a/b/c");
    const auto notAsked = temp.get().getChildFile ("d/e");
    // 0x16 sets the bits 0x02, 0x04 and 0x10, and the flag tested below must be among them; 0x01
    // shares none of these.
    const vesk::LibraryRootLocation wanting (new LibraryDiskFile (asked, "x", nullptr, true), 0x16);
    const vesk::LibraryRootLocation plain (new LibraryDiskFile (notAsked, "y", nullptr, true), 0x01);
    EXPECT_NE (wanting.getFlags() & vesk::LibraryRootLocation::createFolderStructureFlag, 0);
    EXPECT_EQ (plain.getFlags() & vesk::LibraryRootLocation::createFolderStructureFlag, 0);
    EXPECT_FALSE (asked.exists());
    EXPECT_FALSE (notAsked.exists());
}

TEST (LibraryFile, PostErrorMessageReachesNotifyError)
{
    vesk::MessageRouter router;
    vesk::AutoMessageHandler<vesk::MessageRouter> handler (router);
    juce::StringArray received;
    handler.addHandler ("notify/error", [&] (const vesk::Msg& m)
                        { received.add (m.value.toString()); });
    vesk::postErrorMessage (router, "Delete failed. Trash full?");
    // Checked right after posting with no message loop run in between, so the handler has to be
    // called before postErrorMessage() returns.
    EXPECT_EQ (received, juce::StringArray ("Delete failed. Trash full?"));
}
} // namespace
