#include "LibraryBrowserTestSupport.h"

#include <HeldDiskLooks.h>

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <TreeSnapshot.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/LibraryTrash.h>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace library_browser::test
{
namespace
{
    /** Everything below a folder, as `find` lists it, sorted. */
    juce::StringArray findAll (const juce::File& folder, const juce::StringArray& options = {})
    {
        juce::StringArray command{"find", folder.getFullPathName()};
        command.addArray (options);
        auto lines = juce::StringArray::fromLines (sonaplex::test::runProcess (command).output.trim());
        lines.removeEmptyStrings();
        lines.sort (false);
        return lines;
    }

    int queuedErrors()
    {
        return vesk::SystemErrorBuffer::getInstance()->getNumRecords();
    }

    /** Four voices' lists on one router, as the editor has them. */
    struct FourLists
    {
        FourLists (BrowserRig& rig, const BrowserFolders& folders)
        {
            for (int voice = 0; voice < 4; ++voice)
                lists.push_back (std::make_unique<LibraryList> (rig.config(), voice, folders.folders()));
            EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs)) << "the lists looked for their libraries";
        }

        std::vector<std::unique_ptr<LibraryList>> lists;
    };

    void confirmDeletion (BrowserRig& rig, const juce::String& name)
    {
        rig.router().sendMessage ({rig.router().getMessageId (kLibraryShouldBeDeletedKey), name});
        // The move is made off the message thread: waited for as its answer.
        EXPECT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    }
} // namespace

TEST (LibraryDeletionTest, ConfirmedLibraryGoesToTheTrashOnceAndEveryListDropsItsTile)
{
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"keep me", "Old Drums"});
    FourLists four (rig, folders);
    const auto trashFiles = vesk::getTrashFolder().getChildFile ("files");

    confirmDeletion (rig, "Old Drums");

    EXPECT_EQ (findAll (trashFiles, {"-maxdepth", "1", "-name", "Old Drums*"}), juce::StringArray (trashFiles.getChildFile ("Old Drums").getFullPathName()));
    EXPECT_TRUE (trashFiles.getChildFile ("Old Drums/NewSamplesPath.txt").existsAsFile()) << "moved whole";
    EXPECT_FALSE (folders.root.getChildFile ("Old Drums").exists());

    for (const auto& list : four.lists)
        EXPECT_EQ (tileTexts (*list), withShop ({"keep me"}));

    EXPECT_EQ (queuedErrors(), 0);
}

TEST (LibraryDeletionTest, AMoveToTheTrashHeldByTheDiskFreezesNothingAndEveryTileStaysUntilItIsMade)
{
    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"keep me", "Old Drums"});
    FourLists four (rig, folders);

    {
        sonaplex::test::HeldDiskLooks held;
        rig.router().sendMessage ({rig.router().getMessageId (kLibraryShouldBeDeletedKey), juce::String ("Old Drums")});
        ASSERT_TRUE (held.holdsALookWhileTheMessageLoopRunsOn (sonaplex::test::waitLimitMs));
        EXPECT_TRUE (folders.root.getChildFile ("Old Drums").isDirectory());
        for (const auto& list : four.lists)
            EXPECT_EQ (tileTexts (*list), withShop ({"keep me", "Old Drums"}));
    }

    ASSERT_TRUE (sonaplex::test::HeldDiskLooks::waitForEarlierAnswers (sonaplex::test::waitLimitMs));
    EXPECT_FALSE (folders.root.getChildFile ("Old Drums").exists());
    EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("files/Old Drums/NewSamplesPath.txt").existsAsFile());
    for (const auto& list : four.lists)
        EXPECT_EQ (tileTexts (*list), withShop ({"keep me"}));
    EXPECT_EQ (queuedErrors(), 0);
}

TEST (LibraryDeletionTest, NamesThatDoNotNameALibraryLeaveTheRootUntouchedAndAreReportedOnce)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"alpha", "beta"});
    folders.root.getChildFile ("a file").replaceWithText ("x");
    const auto outside = folders.temp.get().getChildFile ("outside");
    outside.createDirectory();
    FourLists four (rig, folders);
    const auto before = findAll (folders.temp.get());

    for (const auto& name : {juce::String(), juce::String (".."), juce::String ("/"), juce::String ("."), outside.getFullPathName(), juce::String ("../outside"), juce::String ("alpha/../beta"), juce::String ("a file")})
    {
        vesk::SystemErrorBuffer::getInstance()->clearRecords();
        confirmDeletion (rig, name);

        EXPECT_EQ (findAll (folders.temp.get()), before) << "\"" << name << "\"";
        EXPECT_EQ (queuedErrors(), 1) << "\"" << name << "\"";
        EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.contains ("was not deleted")) << name;

        for (const auto& list : four.lists)
            EXPECT_EQ (list->getNumTiles(), 3) << name;
    }
}

TEST (LibraryDeletionTest, AFailedMoveKeepsTheTileAndIsReportedOnce)
{
    BrowserRig rig;
    BrowserFolders folders;
    folders.makeLibraries ({"stuck"});
    FourLists four (rig, folders);

    // The trash cannot be made: a plain file sits where its folder should be.
    const auto trash = vesk::getTrashFolder();
    const auto aside = trash.getSiblingFile ("Trash aside");
    if (trash.exists())
    {
        ASSERT_TRUE (trash.moveFileTo (aside));
    }
    ASSERT_TRUE (trash.replaceWithText ("in the way"));

    vesk::SystemErrorBuffer::getInstance()->clearRecords();
    confirmDeletion (rig, "stuck");
    EXPECT_EQ (queuedErrors(), 1);
    EXPECT_TRUE (vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message.contains ("stuck"));
    EXPECT_TRUE (folders.root.getChildFile ("stuck").isDirectory());

    for (const auto& list : four.lists)
        EXPECT_EQ (tileTexts (*list), withShop ({"stuck"}));

    // Confirmed again later, with the trash back: it goes.
    trash.deleteFile();
    if (aside.exists())
        aside.moveFileTo (trash);

    confirmDeletion (rig, "stuck");
    EXPECT_FALSE (folders.root.getChildFile ("stuck").exists());
    EXPECT_EQ (four.lists[2]->getNumTiles(), 1);
}

TEST (LibraryDeletionTest, NothingGoesOrIsWrittenWhereALinkLeadsOutAndALibraryThatIsALinkGoesToTheTrashAsItself)
{
    BrowserRig rig;
    BrowserFolders folders;
    const auto elsewhere = folders.temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    const auto chosenTrash = folders.temp.get().getChildFile ("a trash the user keeps elsewhere");
    const auto trash = vesk::getTrashFolder();
    const auto link = [] (const juce::File& target, const juce::File& at)
    { return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };

    const struct
    {
        const char* what;
        std::function<bool()> arrange; // with a fresh trash and the library "Doomed" in the root
        bool deleted;
        const char* told; // part of the one error told; empty when none is
    } cases[] = {
        {"the trash's files folder leads out", [&]
         { return trash.createDirectory().wasOk() && link (elsewhere, trash.getChildFile ("files")); },
         false,
         "is a link leading out of the trash"},
        {"the trash's info folder leads out", [&]
         { return trash.createDirectory().wasOk() && link (elsewhere.getChildFile ("Inner"), trash.getChildFile ("info")); },
         false,
         "is a link leading out of the trash"},
        {"the trash's files folder is a broken link out", [&]
         { return trash.createDirectory().wasOk() && link (elsewhere.getChildFile ("new"), trash.getChildFile ("files")); },
         false,
         "could not be created"},
        {"the library is a link to a folder elsewhere", [&]
         { return folders.root.getChildFile ("Doomed").deleteRecursively() && link (elsewhere, folders.root.getChildFile ("Doomed")); },
         true,
         ""},
        {"the trash is where the user keeps it, through a link", [&]
         { return chosenTrash.createDirectory().wasOk() && link (chosenTrash, trash); },
         true,
         ""},
        {"the trash's files folder is a link inside it", [&]
         { return trash.getChildFile ("kept files").createDirectory().wasOk() && link (trash.getChildFile ("kept files"), trash.getChildFile ("files")); },
         true,
         ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        trash.deleteRecursively();
        chosenTrash.deleteRecursively();
        folders.root.getChildFile ("Doomed").deleteRecursively();
        folders.makeLibraries ({"Doomed"});
        ASSERT_TRUE (c.arrange());
        FourLists four (rig, folders);
        const auto before = sonaplex::test::snapshotTree (elsewhere);
        const auto wasLink = folders.root.getChildFile ("Doomed").isSymbolicLink();
        vesk::SystemErrorBuffer::getInstance()->clearRecords();

        confirmDeletion (rig, "Doomed");

        EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), before);
        const auto left = folders.root.getChildFile ("Doomed");
        EXPECT_EQ (left.exists() || left.isSymbolicLink(), !c.deleted);
        EXPECT_EQ (queuedErrors(), c.deleted ? 0 : 1);
        if (!c.deleted)
        {
            const auto told = vesk::SystemErrorBuffer::getInstance()->getFirstRecord().message;
            EXPECT_TRUE (told.contains ("\"Doomed\" was not deleted") && told.contains (c.told)) << told;
        }
        else
        {
            const auto trashed = vesk::getTrashFolder().getChildFile ("files/Doomed");
            EXPECT_EQ (trashed.isSymbolicLink(), wasLink);
            EXPECT_TRUE (trashed.isDirectory());
            EXPECT_TRUE (vesk::getTrashFolder().getChildFile ("info/Doomed.trashinfo").existsAsFile());
        }
        for (const auto& list : four.lists)
            EXPECT_EQ (tileTexts (*list), withShop (c.deleted ? juce::StringArray() : juce::StringArray ({"Doomed"})));
    }
    trash.deleteRecursively();
    trash.deleteFile();
}
} // namespace library_browser::test
