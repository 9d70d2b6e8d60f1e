#include "TestAudio.h"
#include "TestEnvironment.h"

#include <MessagePump.h>
#include <TreeSnapshot.h>
#include <WaitLimit.h>
#include <corpusmaker/engine/LibraryStaging.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <unistd.h>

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

TEST (LibraryStagingTest, AStagingPlaceThatIsALinkOrAFileIsLeftAsItIsAndTheBuildStagesInAFolderOfItsOwn)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 2, 2, 70);
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    const auto link = [] (const juce::File& target, const juce::File& at)
    { return ::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& place, const juce::File& dataRoot)> takePlace;
    };
    const Case cases[] = {
        {"a link to a folder elsewhere", [&] (const juce::File& place, const juce::File&)
         { return link (elsewhere, place); }},
        // Inside the program's own folders, but its thumbnails: no more the builder's to empty.
        {"a link to another folder of the program's", [&] (const juce::File& place, const juce::File& dataRoot)
         { return dataRoot.getChildFile ("Thumbnails").createDirectory() && dataRoot.getChildFile ("Thumbnails/a.png").replaceWithText ("png")
                  && link (dataRoot.getChildFile ("Thumbnails"), place); }},
        {"a broken link to a folder elsewhere", [&] (const juce::File& place, const juce::File&)
         { return link (elsewhere.getChildFile ("not there"), place); }},
        {"a file", [] (const juce::File& place, const juce::File&)
         { return place.replaceWithText ("somebody's notes"); }},
        {"a link, and a link in the next place too", [&] (const juce::File& place, const juce::File&)
         { return link (elsewhere, place) && link (elsewhere.getChildFile ("Inner"), place.getSiblingFile (place.getFileName().replace ("(building)", "(building 2)"))); }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto dataRoot = temp.get().getChildFile ("data").getNonexistentChildFile ("Library", {}, false);
        const auto root = dataRoot.getChildFile ("Sonaplex Libraries");
        ASSERT_TRUE (root.createDirectory());
        const auto places = LibraryStaging::stagingPlacesFor (root);
        ASSERT_EQ (places[0], LibraryStaging::stagingRootFor (root));
        ASSERT_TRUE (c.takePlace (places[0], dataRoot));
        // What stands in every place, and the program's other folders, as they are.
        const auto snapshot = [&]
        {
            auto text = sonaplex::test::snapshotTree (elsewhere) + "\n" + sonaplex::test::snapshotTree (dataRoot.getChildFile ("Thumbnails"));
            for (const auto& place : places)
                text << "\n"
                     << sonaplex::test::snapshotTree (place);
            return text;
        };
        const auto before = snapshot();

        // Twice: the second build also cleans after the first, and replaces its library.
        for (int run = 0; run < 2; ++run)
        {
            const auto output = build (media, "Drums", root);
            EXPECT_TRUE (output.contains ("outcome: done")) << output;
        }

        EXPECT_TRUE (libraryContent (root.getChildFile ("Drums")).isNotEmpty());
        EXPECT_EQ (snapshot(), before);
    }
}

TEST (LibraryStagingTest, InsideTheStagingRootLinksAreDeletedAsThemselvesAndNothingIsPutBackFromWhereTheyLead)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    // A library elsewhere that a link offers as the one a crash set aside.
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 80);
    ASSERT_TRUE (build (media, "Kept", elsewhere.getChildFile ("libraries")).contains ("outcome: done"));
    const auto before = sonaplex::test::snapshotTree (elsewhere);

    const auto root = temp.get().getChildFile ("root/libraries");
    ASSERT_TRUE (root.createDirectory());
    const auto staging = LibraryStaging::stagingRootFor (root);
    ASSERT_TRUE (staging.createDirectory());
    const auto link = [] (const juce::File& target, const juce::File& at)
    { ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName(); };
    // Every name a cleaner acts on, as a link out: a dead build's folder, its lock, its aside
    // folder and the library in it, an old layout's set-aside and staged libraries, a fresh lock.
    link (elsewhere, staging.getChildFile ("build-424242-1"));
    link (elsewhere.getChildFile ("build-1-1.lock"), staging.getChildFile ("build-424242-2.lock"));
    ASSERT_TRUE (staging.getChildFile ("build-424242-2").createDirectory());
    link (elsewhere.getChildFile ("libraries"), staging.getChildFile ("build-424242-2/.replaced"));
    ASSERT_TRUE (staging.getChildFile ("build-424242-3/.replaced").createDirectory());
    link (elsewhere.getChildFile ("libraries/Kept"), staging.getChildFile ("build-424242-3/.replaced/Kept"));
    link (elsewhere.getChildFile ("libraries/Kept"), staging.getChildFile (".replaced Kept"));
    link (elsewhere, staging.getChildFile ("Kept"));
    link (elsewhere.getChildFile ("letter.txt"), staging.getChildFile (".new build-424242-4.lock"));

    LibraryStaging::cleanLeftovers (root);

    EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), before);
    EXPECT_FALSE (staging.exists() || staging.isSymbolicLink());
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing came into the root from elsewhere";
}

TEST (LibraryStagingTest, ALibraryInTheRootThatIsALinkIsReplacedAsALinkAndWhatItLedToIsKept)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 90);
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    ASSERT_TRUE (build (media, "Drums", elsewhere).contains ("outcome: done"));
    sonaplex::test::fillWithKeepsakes (elsewhere.getChildFile ("Drums"));
    const auto before = sonaplex::test::snapshotTree (elsewhere);
    const auto root = temp.get().getChildFile ("libraries");
    ASSERT_TRUE (root.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("Drums").createSymbolicLink (root.getChildFile ("Drums"), true));

    EXPECT_TRUE (build (media, "Drums", root).contains ("outcome: done"));

    EXPECT_FALSE (root.getChildFile ("Drums").isSymbolicLink());
    EXPECT_TRUE (libraryContent (root.getChildFile ("Drums")).isNotEmpty());
    EXPECT_EQ (sonaplex::test::snapshotTree (elsewhere), before);
    EXPECT_FALSE (LibraryStaging::stagingRootFor (root).exists());
}

TEST (LibraryStagingTest, ALibrariesFolderReachedThroughLinksTheUserMadeBuildsAndCleansAsBefore)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 100);
    const auto source = temp.get().getChildFile ("built");
    ASSERT_TRUE (build (media, "Lib", source).contains ("outcome: done"));
    const auto content = libraryContent (source.getChildFile ("Lib"));

    struct Case
    {
        const char* what;
        const char* linkAt;   // below the case's folder: a link the user made...
        const char* leadsTo;  // ...to this folder, below the case's folder
        const char* rootPath; // the libraries folder as the programs name it
    };
    const Case cases[] = {
        {"the data home is a link", "data", "real data", "data/Library/Sonaplex Libraries"},
        {"the libraries folder is a link", "Library/Sonaplex Libraries", "my libraries", "Library/Sonaplex Libraries"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto base = temp.get().getChildFile ("cases").getNonexistentChildFile ("case", {}, false);
        const auto target = base.getChildFile (c.leadsTo);
        ASSERT_TRUE (target.createDirectory());
        ASSERT_TRUE (base.getChildFile (c.linkAt).getParentDirectory().createDirectory());
        ASSERT_TRUE (target.createSymbolicLink (base.getChildFile (c.linkAt), true));
        const auto root = base.getChildFile (c.rootPath);
        ASSERT_TRUE (root.createDirectory());

        // A dead build's replacement cut short: the old library waits in its build folder.
        const auto staging = LibraryStaging::stagingRootFor (root);
        ASSERT_TRUE (staging.getChildFile ("build-424242-1/.replaced").createDirectory());
        ASSERT_TRUE (source.getChildFile ("Lib").copyDirectoryTo (staging.getChildFile ("build-424242-1/.replaced/Lib")));
        ASSERT_TRUE (staging.getChildFile ("build-424242-1.lock").replaceWithText ("aside Lib"));

        EXPECT_TRUE (build (media, "Other", root).contains ("outcome: done"));

        EXPECT_EQ (libraryContent (root.getChildFile ("Lib")), content);
        EXPECT_TRUE (libraryContent (root.getChildFile ("Other")).isNotEmpty());
        EXPECT_FALSE (staging.exists());
        EXPECT_TRUE (base.getChildFile (c.linkAt).isSymbolicLink());
    }
}

TEST (LibraryStagingTest, LeftoversInALaterPlaceAreCleanedOnceTheLinkBeforeItIsGone)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 110);
    const auto source = temp.get().getChildFile ("built");
    ASSERT_TRUE (build (media, "Lib", source).contains ("outcome: done"));
    const auto content = libraryContent (source.getChildFile ("Lib"));
    const auto root = temp.get().getChildFile ("libraries");
    ASSERT_TRUE (root.createDirectory());

    // A build staged in the second place while a link stood in the first, and was killed while
    // it replaced "Lib"; the link has gone since.
    const auto second = LibraryStaging::stagingPlacesFor (root)[1];
    ASSERT_TRUE (second.getChildFile ("build-424242-1/.replaced").createDirectory());
    ASSERT_TRUE (source.getChildFile ("Lib").copyDirectoryTo (second.getChildFile ("build-424242-1/.replaced/Lib")));
    ASSERT_TRUE (second.getChildFile ("build-424242-1.lock").replaceWithText ("aside Lib"));

    LibraryStaging::cleanLeftovers (root);

    EXPECT_EQ (libraryContent (root.getChildFile ("Lib")), content);
    EXPECT_FALSE (second.exists());
}

TEST (LibraryStagingTest, WhenEveryPlaceForAStagingFolderIsALinkTheBuildIsRefusedWithWhatToDoAndNothingIsTouched)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto media = makeMedia (temp.get().getChildFile ("media"), 1, 2, 120);
    const auto elsewhere = temp.get().getChildFile ("elsewhere");
    sonaplex::test::fillWithKeepsakes (elsewhere);
    const auto root = temp.get().getChildFile ("data/libraries");
    ASSERT_TRUE (root.createDirectory());
    for (const auto& place : LibraryStaging::stagingPlacesFor (root))
        ASSERT_TRUE (elsewhere.createSymbolicLink (place, true));
    const auto before = sonaplex::test::snapshotTree (temp.get().getChildFile ("data")) + sonaplex::test::snapshotTree (elsewhere);

    const auto result = corpusmaker::test::runCorpusBuild (builderArguments (media, "Drums", root));

    EXPECT_NE (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains (LibraryStaging::stagingRootFor (root).getFullPathName().quoted() + " and the 7 places for a staging folder after it are symbolic links or files")) << result.output;
    EXPECT_TRUE (result.output.contains ("Remove them, or move them elsewhere, and build again.")) << result.output;
    EXPECT_EQ (sonaplex::test::snapshotTree (temp.get().getChildFile ("data")) + sonaplex::test::snapshotTree (elsewhere), before);
}
