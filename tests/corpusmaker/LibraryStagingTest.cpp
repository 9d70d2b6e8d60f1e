#include "TestAudio.h"
#include "TestEnvironment.h"

#include <MessagePump.h>
#include <WaitLimit.h>
#include <corpusmaker/engine/LibraryStaging.h>
#include <gtest/gtest.h>

#include <thread>

using corpusmaker::LibraryStaging;
using corpusmaker::test::querySqlite;

namespace
{
juce::File makeMedia (const juce::File& folder, int files, int seconds, uint64_t seed)
{
    folder.createDirectory();
    for (int i = 0; i < files; ++i)
        corpusmaker::test::writeMonoWav (folder.getChildFile ("sound " + juce::String (i) + ".wav"), corpusmaker::test::noise (44100 * seconds, seed + static_cast<uint64_t> (i)), 44100);
    return folder;
}

juce::StringArray builderArguments (const juce::File& media, const juce::String& name, const juce::File& root, const juce::String& rates = "44100")
{
    return {"--folder", media.getFullPathName(), "--name", name, "--rates", rates, "--root", root.getFullPathName(), "--seed", "7"};
}

// For builders run side by side: the command-line builder, killed should it ever hang; hold
// ("env" with the variables of a hold, see BuildHold) holds it at a moment of the test's.
juce::StringArray builderCommand (const juce::File& media, const juce::String& name, const juce::File& root, const juce::String& rates, const juce::StringArray& hold)
{
    juce::StringArray command{"timeout", "-s", "KILL", "600"};
    command.addArray (hold);
    command.add (CORPUS_BUILD_PATH);
    command.addArray (builderArguments (media, name, root, rates));
    return command;
}

juce::String build (const juce::File& media, const juce::String& name, const juce::File& root)
{
    return corpusmaker::test::runCorpusBuild (builderArguments (media, name, root)).output;
}

// What a reader sees of a library: its tables, file rows and media folder; empty when it is not whole.
juce::String libraryContent (const juce::File& library, const juce::String& rate = "44100")
{
    const auto db = library.getChildFile ("Clustering/" + rate + "/Clustered_" + rate + "_256.db");
    juce::MemoryBlock mediaPath;
    if (!db.existsAsFile() || !library.getChildFile ("NewSamplesPath.txt").loadFileAsData (mediaPath))
        return {};
    return mediaPath.toString() + "\n"
           + querySqlite (db, "select group_concat(name) from (select name from sqlite_master order by name);") + "\n"
           + querySqlite (db, "select group_concat(fileURL || ':' || hashcode, ',') from hashcodeTOfilename;") + "\n"
           + querySqlite (db, "select count(*) from AllTablesSC;");
}

int buildFoldersIn (const juce::File& stagingRoot)
{
    int count = 0;
    for (const auto& entry : stagingRoot.findChildFiles (juce::File::findDirectories, false))
        count += entry.getFileName().startsWith ("build-") ? 1 : 0;
    return count;
}
} // namespace

TEST (LibraryStagingTest, TwoBuildsOfOneNameAtOnceBothFinishAndTheLastLeavesAWholeLibrary)
{
    sonaplex::test::ScopedTempFolder temp;
    // On a fresh machine not even the root's parent folders exist yet.
    const auto root = temp.get().getChildFile ("fresh/data/libraries");
    const auto staging = LibraryStaging::stagingRootFor (root);
    const auto mediaA = makeMedia (temp.get().getChildFile ("media a"), 3, 3, 10);
    const auto mediaB = makeMedia (temp.get().getChildFile ("media b"), 2, 3, 20);

    // Both builds run at once and are held with their libraries whole, before either touches the
    // root; then one is let go and ends, then the other: the last one's library is what stays.
    struct Case
    {
        const char* what;
        juce::File first, second;
    };
    const Case cases[] = {{"same folder", mediaA, mediaA}, {"two folders, the first ends first", mediaA, mediaB}, {"two folders, the second ends first", mediaB, mediaA}};
    for (const auto& c : cases)
    {
        const auto holdFirst = temp.get().getChildFile ("first held");
        const auto holdSecond = temp.get().getChildFile ("second held");
        const auto holdAt = [] (const juce::File& hold)
        { return juce::StringArray{"env", "CORPUSMAKER_TEST_HOLD_AT=before-publish", "CORPUSMAKER_TEST_HOLD_FILE=" + hold.getFullPathName()}; };
        juce::ChildProcess first, second;
        // However the case ends, no build stays held.
        const struct ReleaseOnExit
        {
            const juce::File& a;
            const juce::File& b;
            ~ReleaseOnExit()
            {
                a.deleteFile();
                b.deleteFile();
            }
        } releaseOnExit{holdFirst, holdSecond};
        ASSERT_TRUE (first.start (builderCommand (c.first, "Same", root, "44100,48000", holdAt (holdFirst)))) << c.what;
        ASSERT_TRUE (second.start (builderCommand (c.second, "Same", root, "44100,48000", holdAt (holdSecond)))) << c.what;
        ASSERT_TRUE (sonaplex::test::pumpUntil ([&]
                                                { return holdFirst.existsAsFile() && holdSecond.existsAsFile(); },
                                                sonaplex::test::waitLimitMs))
            << c.what << ": the builds did not both reach their end";
        EXPECT_EQ (buildFoldersIn (staging), 2) << c.what << ": the builds do not stage apart";
        EXPECT_FALSE (root.getChildFile ("Same").exists()) << c.what;

        for (auto* build : {&first, &second})
        {
            ASSERT_TRUE ((build == &first ? holdFirst : holdSecond).deleteFile()) << c.what;
            ASSERT_TRUE (build->waitForProcessToFinish (sonaplex::test::waitLimitMs)) << c.what;
            const auto output = build->readAllProcessOutput();
            EXPECT_EQ (build->getExitCode(), 0u) << c.what << output;
            EXPECT_TRUE (output.contains ("Done!")) << c.what << output;
        }

        // One library, whole at both rates, entirely from the build that ended last.
        EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1) << c.what;
        const auto library = root.getChildFile ("Same");
        for (const auto* rate : {"44100", "48000"})
        {
            const auto content = libraryContent (library, rate);
            const auto lines = juce::StringArray::fromLines (content);
            ASSERT_EQ (lines.size(), 4) << c.what << " " << rate;
            EXPECT_EQ (lines[0], c.second.getFullPathName()) << c.what;
            EXPECT_EQ (lines[1], "AllTablesFAV,AllTablesSC,AllTablesSF,hashcodeTOfilename") << c.what;
            const auto files = juce::StringArray::fromTokens (lines[2], ",", "");
            EXPECT_EQ (files.size(), (c.second == mediaA ? 3 : 2) + 1) << c.what;
            for (const auto& file : files)
            {
                if (!file.startsWith (":")) // the silence row has no file
                {
                    EXPECT_TRUE (file.startsWith (lines[0] + "/")) << c.what << ": " << file << " is not from " << lines[0];
                }
            }
        }
        EXPECT_FALSE (staging.exists()) << c.what;
        ASSERT_TRUE (root.deleteRecursively());
    }
}

TEST (LibraryStagingTest, AKilledBuildLeavesTheOldLibraryAndItsLeftoversGoAtTheNextStart)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto root = temp.get().getChildFile ("libraries");
    const auto staging = LibraryStaging::stagingRootFor (root);
    const auto small = makeMedia (temp.get().getChildFile ("small"), 2, 2, 30);
    const auto large = makeMedia (temp.get().getChildFile ("large"), 12, 5, 40);

    ASSERT_TRUE (build (small, "Kept", root).contains ("outcome: done"));
    const auto before = libraryContent (root.getChildFile ("Kept"));
    ASSERT_TRUE (before.isNotEmpty());

    // kill -9 while the replacement of "Kept" writes its first working database (the builder
    // itself, not a wrapper: the test kills it by its deadline).
    juce::StringArray command{CORPUS_BUILD_PATH};
    command.addArray (builderArguments (large, "Kept", root));
    juce::ChildProcess killed;
    ASSERT_TRUE (killed.start (command));
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) sonaplex::test::waitLimitMs;
    bool writing = false;
    while (!writing && killed.isRunning() && juce::Time::getMillisecondCounter() < deadline)
    {
        for (const auto& db : staging.findChildFiles (juce::File::findFiles, true, "Z_44100_256.db"))
            writing = writing || db.getSize() > 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (writing);
    ASSERT_TRUE (killed.kill());
    killed.waitForProcessToFinish (5000);

    EXPECT_EQ (buildFoldersIn (staging), 1);
    EXPECT_EQ (libraryContent (root.getChildFile ("Kept")), before);

    // The next build, of any name, cleans up after the dead one.
    ASSERT_TRUE (build (small, "Other", root).contains ("outcome: done"));
    EXPECT_FALSE (staging.exists());
    EXPECT_EQ (libraryContent (root.getChildFile ("Kept")), before);
    EXPECT_TRUE (libraryContent (root.getChildFile ("Other")).isNotEmpty());
}

TEST (LibraryStagingTest, LeftoversAreCleanedAndALibrarySetAsideGoesBackButLiveBuildsAreLeftAlone)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 50);
    const auto source = temp.get().getChildFile ("built");
    ASSERT_TRUE (build (media, "Lib", source).contains ("outcome: done"));
    const auto content = libraryContent (source.getChildFile ("Lib"));

    struct Case
    {
        const char* what;
        const char* setAside;  // where a crash left the old library, relative to the staging root; empty for none
        bool newLibraryInRoot; // the replacement got in before the crash
        bool liveBuild;        // a build still runs (holds its lock)
    };
    const Case cases[] = {
        {"crash between the two renames", "build-424242-1/.replaced/Lib", false, false},
        {"crash after the new library moved in", "build-424242-1/.replaced/Lib", true, false},
        {"crash while the old library was being deleted", "build-424242-1/Lib", true, false},
        {"leftover of the older layout, set aside", ".replaced Lib", false, false},
        {"leftover of the older layout, staged", "Lib", true, false},
        {"a build that still runs", "", true, true},
    };

    for (const auto& c : cases)
    {
        const auto root = temp.get().getChildFile ("root").getNonexistentChildFile (c.what, {}, false);
        const auto staging = LibraryStaging::stagingRootFor (root);
        ASSERT_TRUE (root.createDirectory());
        ASSERT_TRUE (staging.createDirectory());
        if (juce::String (c.setAside).isNotEmpty())
        {
            const auto aside = staging.getChildFile (c.setAside);
            ASSERT_TRUE (aside.getParentDirectory().createDirectory());
            ASSERT_TRUE (source.getChildFile ("Lib").copyDirectoryTo (aside));
        }
        if (c.newLibraryInRoot)
        {
            ASSERT_TRUE (root.getChildFile ("Lib").getChildFile ("new.txt").create());
        }

        LibraryStaging live;
        if (c.liveBuild)
        {
            ASSERT_TRUE (live.create (root));
            ASSERT_TRUE (source.getChildFile ("Lib").copyDirectoryTo (live.getFolder().getChildFile ("Lib")));
        }

        LibraryStaging::cleanLeftovers (root);

        if (c.liveBuild)
        {
            EXPECT_TRUE (live.getFolder().getChildFile ("Lib").isDirectory()) << c.what;
            ASSERT_TRUE (live.publish ("Lib")) << c.what << live.getError();
            live.release();
        }
        const auto expected = c.newLibraryInRoot && !c.liveBuild ? juce::String() : content;
        EXPECT_EQ (root.getChildFile ("Lib/new.txt").existsAsFile(), c.newLibraryInRoot && !c.liveBuild) << c.what;
        EXPECT_EQ (libraryContent (root.getChildFile ("Lib")), expected) << c.what;
        EXPECT_EQ (root.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1) << c.what;
        EXPECT_FALSE (staging.exists()) << c.what;
    }
}

TEST (LibraryStagingTest, TheCleanUpPutsBackOnlyTheLibraryItSetAsideAndNothingOfALibraryNamedLikeItsFolder)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 60);
    const auto source = temp.get().getChildFile ("built");
    ASSERT_TRUE (build (media, "Lib", source).contains ("outcome: done"));
    const auto content = libraryContent (source.getChildFile ("Lib"));

    struct Case
    {
        const char* what;
        const char* lockRecord;         // what the dead build's lock file says
        juce::StringArray librariesAt;  // library copies made in its build folder
        juce::StringArray expectedRoot; // the root's entries afterwards
    };
    const Case cases[] = {
        // An earlier version built a library named ".replaced" and died right after exchanging it
        // into the root: its build folder holds the old library under the aside folder's name.
        {"an old library named like the aside folder", "", {".replaced"}, {}},
        {"the library the build recorded", "aside Lib", {".replaced/Lib"}, {"Lib"}},
        {"only the library the build recorded", "aside Lib", {".replaced/Lib", ".replaced/Other"}, {"Lib"}},
        {"an earlier version's set-aside library", "", {".replaced/Lib"}, {"Lib"}},
    };
    for (const auto& c : cases)
    {
        const auto root = temp.get().getChildFile ("root").getNonexistentChildFile (c.what, {}, false);
        const auto staging = LibraryStaging::stagingRootFor (root);
        ASSERT_TRUE (root.createDirectory());
        const auto buildFolder = staging.getChildFile ("build-424242-1");
        ASSERT_TRUE (buildFolder.createDirectory());
        ASSERT_TRUE (staging.getChildFile ("build-424242-1.lock").replaceWithText (c.lockRecord)); // nobody holds it: the build is dead
        for (const auto& library : c.librariesAt)
        {
            ASSERT_TRUE (buildFolder.getChildFile (library).getParentDirectory().createDirectory());
            ASSERT_TRUE (source.getChildFile ("Lib").copyDirectoryTo (buildFolder.getChildFile (library)));
        }

        LibraryStaging::cleanLeftovers (root);

        juce::StringArray entries;
        for (const auto& entry : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            entries.add (entry.getFileName());
        EXPECT_EQ (entries, c.expectedRoot) << c.what;
        for (const auto& name : c.expectedRoot)
            EXPECT_EQ (libraryContent (root.getChildFile (name)), content) << c.what;
        EXPECT_FALSE (staging.exists()) << c.what;
    }
}
