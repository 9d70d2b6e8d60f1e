#include "LibraryBrowserTestSupport.h"

#include <AudioTestLibraries.h>
#include <MessagePump.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <vesk_core/utils/SystemErrorBuffer.h>
#include <vesk_plugin/presets/LibraryTrash.h>

#include <gtest/gtest.h>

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
        }

        std::vector<std::unique_ptr<LibraryList>> lists;
    };

    void confirmDeletion (BrowserRig& rig, const juce::String& name)
    {
        rig.router().sendMessage ({rig.router().getMessageId (kLibraryShouldBeDeletedKey), name});
        sonaplex::test::pumpMessages (20);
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
} // namespace library_browser::test
