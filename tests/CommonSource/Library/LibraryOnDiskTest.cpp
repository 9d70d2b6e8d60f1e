// What tells a library apart on disk: its stamp (what makes a told failure news again) and the
// identity a read holds its database by. Only a database or sound the library uses counts.
#include "AudioTestLibraries.h"
#include "MessagePump.h"
#include "TestEnvironment.h"

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <CommonSource/Audio/Library/LibraryPlacement.h>
#include <CommonSource/Audio/Library/LibraryStamp.h>
#include <CommonSource/Audio/Library/PathSpelling.h>
#include <CommonSource/Audio/Library/RegularFiles.h>
#include <Source/Constants/LibraryFolders.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;

namespace
{
// A copy of the real library whose sounds lie in a media folder of its own (so a case may
// replace one), listed there by the database and by its samples path file.
struct OwnCopy
{
    // All three are default, empty files when the copy could not be made. The database is the one
    // databaseOf finds inside folder, so renaming or replacing folder moves what this path leads
    // to.
    juce::File folder, media, database;
};

// Builds the copy in two steps: the files are copied first, then both places that name the media
// folder are pointed at the new one. A failure in any step gives an empty OwnCopy, which the
// caller sees as a database that does not exist. Folders already made by then stay on disk.
OwnCopy ownCopy (const juce::String& name)
{
    const auto& real = getRealLibrary();
    OwnCopy copy;
    copy.folder = copyOfRealLibrary (name);
    // Lies beside the libraries folder, not in it, so the media folder is not itself an entry
    // there.
    copy.media = getLibrariesFolder().getSiblingFile ("identity media " + name);
    // copyDirectoryTo adds to a folder that is already there, so files left by an interrupted run,
    // such as "parked" or "next.tmp", would otherwise mix with the fresh sounds.
    copy.media.deleteRecursively();
    if (copy.folder == juce::File() || !real.mediaFolder.copyDirectoryTo (copy.media))
        return {};
    copy.database = databaseOf (copy.folder);
    // Swaps the leading folder in each row and keeps the file name: "<real media>/ambi_choir.wav"
    // becomes "<copy.media>/ambi_choir.wav". Without this the copy would still list the shared
    // sounds, and replacing one in copy.media would change nothing the library uses.
    const auto moved = runSqlite (copy.database, "UPDATE hashcodeTOfilename SET fileURL = replace(fileURL, '" + real.mediaFolder.getFullPathName() + "', '" + copy.media.getFullPathName() + "');");
    if (moved.exitCode != 0 || !copy.folder.getChildFile ("NewSamplesPath.txt").replaceWithText (copy.media.getFullPathName()))
        return {};
    return copy;
}

// The change time in nanoseconds, -1 when the file is not there.
long long changeTimeOf (const juce::File& file)
{
    // The change time moves on a chmod as well as on a write, and copying a file does not carry it
    // over as it can the modification time. Seconds and nanoseconds join into one number, so 2 s
    // and 5 ns give 2000000005.
    struct stat info;
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (long long) info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec : -1;
}

// Waits until the file system's clock has moved past the folder's last change, so a change made
// now gives every time it touches another value (the clock moves in steps of a few ms).
bool clockMovedPast (const juce::File& folder)
{
    // The probe lies beside the folder because creating it inside would move the folder's own
    // change time, the very value being waited past.
    const auto probe = folder.getSiblingFile (folder.getFileName() + " clock");
    const auto before = changeTimeOf (folder);
    // Each round writes the probe anew and reads the time the file system gave it. The comparison
    // is strict: an equal time means the clock is still in the same step, and a change made now
    // could not be told from the earlier one.
    const auto moved = sonaplex::test::pumpUntil ([&]
                                                  { return probe.replaceWithText ("tick") && changeTimeOf (probe) > before; },
                                                  sonaplex::test::waitLimitMs);
    probe.deleteFile();
    return moved;
}

// Plain rename moves the file itself, with no copy and no delete beforehand, and puts it over an
// existing file in one step. The cases need this: a file renamed away and back is still the same
// file, while one renamed over another brings a different file under the old name.
bool renameFile (const juce::File& from, const juce::File& to)
{
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}

// Touches the mode and the change time but neither the contents nor the modification time, which
// lets a case show that a change time alone is not a change of the library.
bool chmodded (const juce::File& file, mode_t mode)
{
    return ::chmod (file.getFullPathName().toRawUTF8(), mode) == 0;
}
} // namespace

// Each case gets a fresh copy, opens a search on it and takes its stamp, then makes one change and
// asks three things: whether the stamp differs, whether the open search sees another database, and
// whether a new read through that search is refused. The stamp and the database are expected
// separately because they can disagree: a replaced sound alters the stamp alone, a folder renamed
// away and back alters the database answer alone.
TEST (LibraryOnDiskTest, OnlyADatabaseOrSoundTheLibraryUsesChangesItsStampOrTheDatabaseARead)
{
    const struct
    {
        const char* what;
        // Gives false when the change could not be made, so the case stops there instead of
        // passing on an untouched library.
        std::function<bool (const OwnCopy&)> change;
        bool stampChanges;    // a failure met afterwards is news again
        bool databaseChanges; // a read holding the database reads it again
        // A row that leaves this out takes the default, so a row needs a name of its own just
        // where the name is what is being tried.
        const char* libraryName = "Identity Kit";
    } cases[] = {
        {"a file added beside the databases", [] (const OwnCopy& c)
         { return c.database.getSiblingFile ("notes.txt").replaceWithText ("notes"); },
         false,
         false},
        {"a file added in the library's folder", [] (const OwnCopy& c)
         { return c.folder.getChildFile ("read me.txt").replaceWithText ("hello"); },
         false,
         false},
        {"a database that gives no rate added beside the databases", [] (const OwnCopy& c)
         { return c.database.copyFileTo (c.database.getSiblingFile ("backup.db")); },
         false,
         false},
        {"the library's folders chmod'ed", [] (const OwnCopy& c)
         { return chmodded (c.folder, 0700) && chmodded (c.folder.getChildFile ("Clustering"), 0700) && chmodded (c.database.getParentDirectory(), 0700); },
         false,
         false},
        {"the database chmod'ed", [] (const OwnCopy& c)
         { return chmodded (c.database, 0600); },
         false,
         false},
        {"a sound chmod'ed", [] (const OwnCopy& c)
         { return chmodded (c.media.getChildFile ("ambi_choir.wav"), 0600); },
         false,
         false},
        {"an unrelated file in a rate folder written", [] (const OwnCopy& c)
         {
             // Covers three changes at once: the rate folder is made if it is not there, a file
             // appears in it, and that file then grows.
             const auto file = c.folder.getChildFile ("44100/unrelated.txt");
             return file.getParentDirectory().createDirectory() && file.replaceWithText ("x") && file.appendText ("y");
         },
         false,
         false},
        {"another library added beside it", [] (const OwnCopy& c)
         { return c.folder.getSiblingFile ("Another Kit").createDirectory() && c.folder.getSiblingFile ("Another Kit").getChildFile ("notes.txt").replaceWithText ("x"); },
         false,
         false},
        {"a library called Clustering Kit, with another library added beside it", [] (const OwnCopy& c)
         { return c.folder.getSiblingFile ("Kit Beside").createDirectory() && c.folder.getParentDirectory().getChildFile ("loose file.txt").replaceWithText ("x"); },
         false,
         false,
         "Clustering Kit"},
        {"the library's folder renamed away and back", [] (const OwnCopy& c)
         {
             // Nothing is rewritten here, so the stamp is expected to be equal again once the
             // folder is back. The open search is still expected to report a change.
             const auto away = c.folder.getSiblingFile ("Identity Kit away");
             return renameFile (c.folder, away) && renameFile (away, c.folder);
         },
         false,
         true},
        {"the database rebuilt in place", [] (const OwnCopy& c)
         { return runSqlite (c.database, "CREATE TABLE rebuilt (x INTEGER); INSERT INTO rebuilt VALUES (1);").exitCode == 0; },
         true,
         true},
        {"the database replaced by rename", [] (const OwnCopy& c)
         {
             // The bytes are the same as before, but a different file now has the database's name.
             // Both answers are expected to change, so equal contents are not enough to count as
             // the same database.
             const auto next = c.database.getSiblingFile ("next.tmp");
             return c.database.copyFileTo (next) && renameFile (next, c.database);
         },
         true,
         true},
        {"the library swapped with another build", [] (const OwnCopy& c)
         {
             // The original ends up as "Identity Kit away" and the other build takes its path. The
             // clean-up by copy.folder then removes the other build, and the original stays until
             // the next round or the end of the test deletes it.
             const auto other = copyOfRealLibrary ("Identity Kit other build");
             const auto away = c.folder.getSiblingFile ("Identity Kit away");
             return other.isDirectory() && renameFile (c.folder, away) && renameFile (other, c.folder);
         },
         true,
         true},
        {"a sound file replaced", [] (const OwnCopy& c)
         {
             // The choir's name now leads to a copy of the piano. The database still lists the
             // same names and is not touched, which is why a read holding it may go on.
             const auto next = c.media.getChildFile ("next.tmp");
             return c.media.getChildFile ("ambi_piano.wav").copyFileTo (next) && renameFile (next, c.media.getChildFile ("ambi_choir.wav"));
         },
         true,
         false},
        {"a missing sound put back", [] (const OwnCopy& c)
         {
             // The same file comes back under its own name, unlike the case above where another
             // file takes the name, so the stamp must not differ.
             const auto sound = c.media.getChildFile ("ambi_piano.wav");
             return renameFile (sound, c.media.getChildFile ("parked")) && renameFile (c.media.getChildFile ("parked"), sound);
         },
         false,
         false},
        {"the samples path file pointed elsewhere", [] (const OwnCopy& c)
         { return c.folder.getChildFile ("NewSamplesPath.txt").replaceWithText (getRealLibrary().mediaFolder.getFullPathName()); },
         true,
         false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The swap case leaves this folder behind. Renaming a folder onto one that is not empty
        // fails, so a later case that moves the library away would stop at its first step.
        getLibrariesFolder().getChildFile ("Identity Kit away").deleteRecursively();
        getLibrariesFolder().getChildFile ("Another Kit").deleteRecursively();
        const auto copy = ownCopy (c.libraryName);
        ASSERT_TRUE (copy.database.existsAsFile());

        // Opened before the change and kept through it: hasDatabaseChanged compares the disk with
        // what this search met here.
        ClusteringSearch search;
        ASSERT_TRUE (search.open (copy.database.getFullPathName())) << search.getLastError();
        // The library is the folder holding "Clustering", whatever its own name holds.
        EXPECT_EQ (search.getLibraryName(), c.libraryName);
        EXPECT_EQ (search.getSamplesFolder(), copy.media.getFullPathName());
        const auto stamp = LibraryStamp::stampOf (copy.folder);
        // Fixes the starting point, so a true answer further down can come from the case's change
        // and not from the copying.
        ASSERT_FALSE (search.hasDatabaseChanged());
        // Has to stand after the last write of ownCopy and before the change. Otherwise a quick
        // change could get the same times as the copy and go unnoticed.
        ASSERT_TRUE (clockMovedPast (copy.folder));

        ASSERT_TRUE (c.change (copy));
        EXPECT_EQ (LibraryStamp::stampOf (copy.folder) != stamp, c.stampChanges);
        EXPECT_EQ (search.hasDatabaseChanged(), c.databaseChanges);
        // A read that opens the database now reads on, or says it was replaced.
        std::map<int, juce::String> idToPath;
        // The left side is false just when the read fails and its error says "replaced". So a row
        // with databaseChanges true demands that very failure, while a row with false accepts a
        // read that succeeds or fails for another reason. The error is asked after the read, as ||
        // runs left to right.
        EXPECT_EQ (search.checkAudioFiles (copy.database.getFullPathName(), idToPath) || !search.getLastError().contains ("replaced"), !c.databaseChanges)
            << search.getLastError();

        chmodded (copy.folder, 0755);
        chmodded (copy.folder.getChildFile ("Clustering"), 0755);
        chmodded (copy.database.getParentDirectory(), 0755);
        copy.folder.deleteRecursively();
        copy.media.deleteRecursively();
    }
    // The last round's leftovers have no next round to clear them. "Kit Beside" and "loose
    // file.txt" are not cleared in the loop at all and lie beside the library for the cases that
    // follow theirs.
    getLibrariesFolder().getChildFile ("Identity Kit away").deleteRecursively();
    getLibrariesFolder().getChildFile ("Kit Beside").deleteRecursively();
    getLibrariesFolder().getChildFile ("Another Kit").deleteRecursively();
    getLibrariesFolder().getChildFile ("loose file.txt").deleteFile();
}

TEST (LibraryOnDiskTest, ALibraryPathIsWrittenOneWayHoweverItIsSpelled)
{
    // Runs of slashes become one, a closing slash goes, and a segment goes when it is exactly ".":
    // "/./libs/.//R96/./" keeps "libs" and "R96" and gives "/libs/R96". A dot that is part of a
    // longer name, as in ".hidden" or "R96 .", stays. The root keeps its slash, and text that does
    // not start with one is left whole, closing slash included.
    const struct
    {
        const char* given;
        const char* normalised;
    } cases[] = {
        {"/libs/R96", "/libs/R96"},
        {"/libs/R96/", "/libs/R96"},
        {"/libs//R96", "/libs/R96"},
        {"//libs/R96", "/libs/R96"},
        {"/libs/./R96", "/libs/R96"},
        {"/./libs/.//R96/./", "/libs/R96"},
        {"/libs/R96/.", "/libs/R96"},
        {"/libs/.hidden/R96", "/libs/.hidden/R96"},
        {"/libs/R96 ./x", "/libs/R96 ./x"},
        // ".." depends on where a link before it leads: it is left to the disk.
        {"/libs/other/../R96", "/libs/other/../R96"},
        {"/", "/"},
        {"//", "/"},
        {"/caf\xc3\xa9//R96/", "/caf\xc3\xa9/R96"},
        // Not a full path: told as it is given.
        {"relative/R96/", "relative/R96/"},
        {"no file loaded", "no file loaded"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.given);
        // Both sides are read as UTF-8 because one row holds a two-byte letter, which the plain
        // char constructor of juce::String does not take.
        EXPECT_EQ (PathSpelling::normalisedPath (juce::String::fromUTF8 (c.given)), juce::String::fromUTF8 (c.normalised));
    }
}

TEST (LibraryOnDiskTest, ALibraryIsPlacedInTheLibrariesFolderHoweverItsPathReachesItAndOnlyThere)
{
    // The libraries folder below a temporary data folder, reached through links to it and to its
    // parent (a home on a linked disk), and a folder beside it.
    sonaplex::test::ScopedTempFolder temp;
    const auto data = temp.get().getChildFile ("home/.local/share");
    const auto root = data.getChildFile ("Sonaplex Libraries");
    ASSERT_TRUE (root.getChildFile ("R96").createDirectory());
    ASSERT_TRUE (root.getChildFile ("Nested/Deep").createDirectory());
    ASSERT_TRUE (temp.get().getChildFile ("elsewhere/Only Here").createDirectory());
    // The same name as a library in the root, while "Only Here" has no namesake there. The pair
    // separates a path outside that can be placed by its name from one that cannot.
    ASSERT_TRUE (temp.get().getChildFile ("elsewhere/R96").createDirectory());
    // Three links are made: "home-link" leads to a parent of the root, "root-link" to the root
    // itself, and "away", an entry inside the root, leads out to "elsewhere".
    ASSERT_EQ (::symlink (temp.get().getChildFile ("home").getFullPathName().toRawUTF8(), temp.get().getChildFile ("home-link").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (root.getFullPathName().toRawUTF8(), temp.get().getChildFile ("root-link").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (temp.get().getChildFile ("elsewhere").getFullPathName().toRawUTF8(), root.getChildFile ("away").getFullPathName().toRawUTF8()), 0);
    const auto t = temp.get().getFullPathName();
    const auto r = root.getFullPathName();

    const struct
    {
        const char* what;
        juce::String path;
        juce::String placed; // empty: not placed
        // True when the path lies outside the root and was matched by its last name. For
        // "/away/../R96" under the root, "away" leads to "elsewhere", whose ".." is the temporary
        // folder, so the path means R96 there. That is outside, and the root's own R96 is taken by
        // name.
        bool byName;
    } cases[] = {
        {"the libraries folder's own", r + "/R96", r + "/R96", false},
        {"through a linked home", t + "/home-link/.local/share/Sonaplex Libraries/R96", r + "/R96", false},
        {"through a link to the libraries folder", t + "/root-link/R96/", r + "/R96", false},
        {"with \"..\" through the libraries folder", r + "/../Sonaplex Libraries/R96", r + "/R96", false},
        {"nested, through a linked home", t + "/home-link/.local/share/Sonaplex Libraries/Nested/Deep", r + "/Nested/Deep", false},
        {"one that is gone, in the libraries folder", r + "/Gone", r + "/Gone", false},
        // Its own entry is kept by its name: the read judges where a link there leads.
        {"an entry that is a link out", r + "/away", r + "/away", false},
        {"under another home, installed here too", "/home/someone-else/.local/share/Sonaplex Libraries/R96", r + "/R96", true},
        {"elsewhere, with a namesake here", t + "/elsewhere/R96", r + "/R96", true},
        // ".." after a link is where the link leads: elsewhere, whose namesake is looked for.
        {"\"..\" after a link out", r + "/away/../R96", r + "/R96", true},
        {"elsewhere, with no namesake here", t + "/elsewhere/Only Here", {}, false},
        {"under another home, not installed here", "/home/someone-else/.local/share/Sonaplex Libraries/Not Here", {}, false},
        {"the libraries folder itself", r, {}, false},
        {"not a full path", "Sonaplex Libraries/R96", {}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = LibraryPlacement::placeInside (c.path, root);
        ASSERT_EQ (placed.has_value(), c.placed.isNotEmpty());
        // The key is the placed path, so different spellings of one library share it. A path that
        // could not be placed is keyed by its own normalised spelling: "elsewhere/Only Here" stays
        // itself, and the relative path is kept as given.
        EXPECT_EQ (LibraryPlacement::libraryKeyOf (c.path, root), placed.has_value() ? c.placed : PathSpelling::normalisedPath (c.path));
        // The checks below read the optional's value, which a path that was not placed does not
        // have.
        if (!placed.has_value())
            continue;
        EXPECT_EQ (placed->folder.getFullPathName(), c.placed);
        EXPECT_EQ (placed->byName, c.byName);
    }

    // The libraries folder spelled through a link itself: what it holds is spelled as it is.
    const juce::File linkedRoot (t + "/home-link/.local/share/Sonaplex Libraries");
    // The path goes in by its direct spelling and comes back below "home-link": the result is
    // built on the root as the caller spelled it, not on where its links lead.
    const auto placed = LibraryPlacement::placeInside (r + "/R96", linkedRoot);
    ASSERT_TRUE (placed.has_value());
    EXPECT_EQ (placed->folder.getFullPathName(), linkedRoot.getFullPathName() + "/R96");
}

TEST (LibraryOnDiskTest, WhatIsAtAPathIsNamedAsItIs)
{
    sonaplex::test::ScopedTempFolder temp;
    const auto at = [&temp] (const char* name)
    { return temp.get().getChildFile (name).getFullPathName(); };
    ASSERT_TRUE (temp.get().getChildFile ("file").replaceWithText ("x"));
    ASSERT_TRUE (temp.get().getChildFile ("folder").createDirectory());
    // A plain open of a FIFO for reading waits until someone opens it for writing, so naming what
    // is here by opening it could hang the test.
    ASSERT_EQ (::mkfifo (at ("fifo").toRawUTF8(), 0600), 0);
    // symlink does not look at its target, so a link can be made to itself, or to a name that is
    // made a line later as with "loop a" and "loop b".
    ASSERT_EQ (::symlink (at ("loop").toRawUTF8(), at ("loop").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (at ("loop b").toRawUTF8(), at ("loop a").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (at ("loop a").toRawUTF8(), at ("loop b").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (at ("nothing here").toRawUTF8(), at ("dangling").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (at ("fifo").toRawUTF8(), at ("to fifo").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("/dev/null", at ("to device").toRawUTF8()), 0);

    const struct
    {
        const char* name;
        // Compared word for word with what whatIsAt returns, so a change of wording there has to
        // be made here too.
        const char* what;
        // True for a link to itself and for two links that lead to each other. The dangling link
        // cannot be followed to a file either, yet it must not count as a loop.
        bool loops;
    } cases[] = {
        {"file", "a regular file", false},
        {"folder", "a folder", false},
        {"fifo", "a named pipe (FIFO)", false},
        {"loop", "a link that loops (following it leads back to it)", true},
        {"loop a", "a link that loops (following it leads back to it)", true},
        {"dangling", "a link that leads nowhere", false},
        {"to fifo", "a link to a named pipe (FIFO)", false},
        {"to device", "a link to a character device", false},
        {"nothing here", "nothing", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (RegularFiles::whatIsAt (at (c.name)), c.what);
        EXPECT_EQ (RegularFiles::isLinkLoop (at (c.name)), c.loops);
    }
}
