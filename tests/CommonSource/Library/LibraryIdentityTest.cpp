// A library a session names outside the libraries folder (saved under another home) is played
// from the libraries folder's library of its name only when that holds the same sounds: two
// builds of the same sounds are one library, other sounds another, and where no library can be
// read at the named place nothing tells the two apart. The voice that meets another library
// stays silent, tells it once, and plays what the user chooses next.
#include "AudioTestLibraries.h"
#include "VoiceTestRig.h"

#include <CommonSource/Audio/Library/LibraryIdentity.h>
#include <CommonSource/Audio/Library/LoadFailureRecord.h>
#include <Source/Constants/LibraryFolders.h>
#include <TestEnvironment.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <gtest/gtest.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

using namespace sonaplex::audio;
using namespace sonaplex::audio::test;
using Kind = LibraryIdentity::Verdict::Kind;

namespace
{
// Another home's libraries folder, as a session saved there names its libraries.
juce::File anotherHomesLibraries (const juce::String& home = "another home")
{
    // The folder lies below the test home but not in getLibrariesFolder(), so a library built here
    // counts as one outside the libraries folder.
    return sonaplex::test::getTestHome().getChildFile (home + "/.local/share/Vantric/Sonaplex/Library/Sonaplex Libraries");
}

// Builds a library of media below root with the project's builder, as Corpusmaker does: each
// build gives the sounds identifiers of its own (seed).
juce::File build (const juce::File& root, const juce::String& name, const juce::File& media, const std::vector<int>& rates, uint64_t seed)
{
    root.createDirectory();
    corpusmaker::DBManager manager (root);
    const auto report = corpusmaker::LibraryBuilder (manager).build ({media, name, rates, root, seed});
    // Any outcome but done gives an empty File, for which isDirectory() is false, so callers
    // notice a failed build by asserting that the result is a directory.
    return report.outcome == corpusmaker::LibraryBuilder::Outcome::done ? root.getChildFile (name) : juce::File();
}

// A copy of the real library's sounds, edited: a library of it lists its own set of sounds.
juce::File editedMedia (const juce::String& name, const std::function<bool (const juce::File&)>& edit)
{
    const auto media = getLibrariesFolder().getSiblingFile (name);
    // Leftovers of an earlier copy go first: copying into an existing folder would merge the two
    // and add sounds to the set.
    media.deleteRecursively();
    // The edit runs only once the copy has succeeded, and an edit that returns false discards the
    // result as a failed copy does.
    if (!getRealLibrary().mediaFolder.copyDirectoryTo (media) || !edit (media))
        return {};
    return media;
}

// The library named at the other home: the real sounds, built there from a copy that is gone
// since, so that nothing but its analysis data can be read of it.
const juce::File& namedDrums()
{
    // Built at the first call and shared by the tests of this process, so no test may change it. A
    // failed build is kept as an empty File, which is why the tests that use it begin by asserting
    // that it is a directory.
    static const juce::File library = []
    {
        const auto media = editedMedia ("named media", [] (const juce::File&)
                                        { return true; });
        const auto built = build (anotherHomesLibraries(), "Drums", media, {44100}, 91);
        media.deleteRecursively();
        return built;
    }();
    return library;
}

// The digest of the named library's sounds, as a session saved at the other home keeps it.
const juce::String& namedDigest()
{
    // The callback is the question whether to stop; answering false lets the digest run to its
    // end. The value is computed once, which holds as long as namedDrums() stays untouched.
    static const auto digest = LibraryIdentity::digestOfLibrary (namedDrums(), []
                                                                 { return false; });
    return digest;
}

// Puts a library in the libraries folder as "Drums" in place of the one before.
juce::File namesake (const std::function<juce::File()>& make)
{
    // The old library is deleted before make runs, because a copy into a folder that still existed
    // would mix the sounds and analysis data of two cases.
    getLibrariesFolder().getChildFile ("Drums").deleteRecursively();
    return make();
}
} // namespace

TEST (LibraryIdentityTest, ANamesakeIsTheNamedLibraryOnlyWhenItHoldsTheSameSounds)
{
    ASSERT_TRUE (namedDrums().isDirectory());
    const auto root = getLibrariesFolder();
    const auto& real = getRealLibrary().mediaFolder;
    const auto copied = [] (const juce::File& from)
    {
        const auto folder = getLibrariesFolder().getChildFile ("Drums");
        return from.copyDirectoryTo (folder) ? folder : juce::File();
    };
    // Built once outside the libraries folder, where the deletion in namesake() does not reach it,
    // and copied in when its case comes up. It has no 44100 data while the named library has
    // nothing else, so the two share no sample rate.
    const auto sameSoundsAtOtherRates = build (getLibrariesFolder().getSiblingFile ("parked"), "Drums", real, {48000, 96000}, 93);

    const struct
    {
        const char* what;
        // A function and not a finished folder, because every case puts its library at the same
        // place: it has to be made inside the loop, after the previous one has been judged and
        // removed.
        std::function<juce::File()> make;
        Kind expected;
        // The counts compare two sets of sounds. The named library has three and the other media
        // two, with none in common: 3 of 3 missing, 2 extra. Without ambi_piano.wav 1 is missing
        // and nothing is extra. Renaming or changing that file counts on both sides, 1 missing and
        // 1 extra, so a sound is told by its name and its content together.
        const char* told; // part of the notice
    } cases[] = {
        {"another build of the same sounds, made later", [&]
         { return build (root, "Drums", real, {44100}, 92); },
         Kind::same,
         ""},
        {"the same sounds, analysed at other rates only", [&]
         { return copied (sameSoundsAtOtherRates); },
         Kind::same,
         ""},
        {"the very same build, copied", [&]
         { return copied (namedDrums()); },
         Kind::same,
         ""},
        {"other sounds", [&]
         { return build (root, "Drums", getOtherRealMedia(), {44100}, 94); },
         Kind::other,
         "3 of the session library's 3 sounds are not in it; it has 2 sounds the session's library has not"},
        {"one sound fewer", [&]
         { return build (root, "Drums", editedMedia ("fewer media", [] (const juce::File& media)
                                                     { return media.getChildFile ("ambi_piano.wav").deleteFile(); }),
                         {44100},
                         95); },
         Kind::other,
         "1 of the session library's 3 sounds is not in it)"},
        {"one sound under another name", [&]
         { return build (root, "Drums", editedMedia ("renamed media", [] (const juce::File& media)
                                                     { return media.getChildFile ("ambi_piano.wav").moveFileTo (media.getChildFile ("piano.wav")); }),
                         {44100},
                         96); },
         Kind::other,
         "1 of the session library's 3 sounds is not in it; it has 1 sound the session's library has not"},
        {"the same sounds with one of them changed", [&]
         { return build (root, "Drums", editedMedia ("changed media", [] (const juce::File& media)
                                                     { return runProcess ({"sox", getRealLibrary().mediaFolder.getChildFile ("ambi_piano.wav").getFullPathName(), media.getChildFile ("ambi_piano.wav").getFullPathName(), "vol", "0.5"}).exitCode == 0; }),
                         {44100},
                         97); },
         Kind::other,
         "1 of the session library's 3 sounds is not in it; it has 1 sound the session's library has not"},
        {"a library of the same sounds without its analysis data", [&]
         {
             const auto folder = copied (namedDrums());
             // The copy was of the very same build, yet without its Clustering folder nothing
             // lists the sounds. The verdict has to be unknown, since other would claim a
             // difference that was not seen.
             return folder.getChildFile ("Clustering").deleteRecursively() ? folder : juce::File();
         },
         Kind::unknown,
         "but no analysis data of it lists its sounds, so whether it is the session's library cannot be told"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The library is made here, and a failed build or copy ends the test at the next line
        // before a verdict on an empty path can mislead.
        const auto local = namesake (c.make);
        ASSERT_TRUE (local.isDirectory());
        // The arguments are the path the session names, the library found under that name, the
        // libraries folder, and the stop callback, which here never asks to stop.
        const auto verdict = LibraryIdentity::judgeNamesake (namedDrums().getFullPathName(), local, root, []
                                                             { return false; });
        EXPECT_EQ (verdict.kind, c.expected) << verdict.message;
        // What a session keeps of its library tells the same: one digest for the same sounds,
        // whatever the build, another for other sounds, none for a library listing none.
        const auto digest = LibraryIdentity::digestOfLibrary (local, []
                                                              { return false; });
        // An empty digest stands for a library that lists nothing. It must not be compared as if
        // it were a value, or two unreadable libraries would pass for the same one.
        if (c.expected == Kind::unknown)
            EXPECT_TRUE (digest.isEmpty()) << digest;
        else
            EXPECT_EQ (digest == namedDigest(), c.expected == Kind::same) << digest;
        // A matching library is played without a notice, so its message must be empty and the
        // checks of the notice's wording below do not apply.
        if (c.expected == Kind::same)
        {
            EXPECT_TRUE (verdict.message.isEmpty());
            continue;
        }
        // Both places named, and what to do.
        EXPECT_TRUE (verdict.message.contains ("The session names the library \"Drums\" at \"" + namedDrums().getFullPathName() + "\", outside the libraries folder \"" + root.getFullPathName() + "\"")) << verdict.message;
        EXPECT_TRUE (verdict.message.contains ("at \"" + local.getFullPathName() + "\"")) << verdict.message;
        EXPECT_TRUE (verdict.message.contains (c.told)) << verdict.message;
        EXPECT_TRUE (verdict.message.contains ("To play the session's library, copy its folder into the libraries folder")) << verdict.message;
    }
}

TEST (LibraryIdentityTest, WhereNoLibraryCanBeReadAtTheNamedPlaceNoNamesakeIsTakenForIt)
{
    ASSERT_TRUE (namedDrums().isDirectory());
    // This library holds the same sounds as the named one. An unknown verdict below therefore
    // comes from the unreadable named place alone and not from a difference in sounds.
    const auto local = namesake ([]
                                 { return build (getLibrariesFolder(), "Drums", getRealLibrary().mediaFolder, {44100}, 98); });
    ASSERT_TRUE (local.isDirectory());
    sonaplex::test::ScopedTempFolder temp;
    const auto at = [&temp] (const char* home)
    {
        const auto folder = temp.get().getChildFile (home);
        folder.createDirectory();
        // The parent folder is created but "Drums" inside it is not. Each case decides what stands
        // there, and the first leaves it absent. The last part of the path stays "Drums", so that
        // the local library still has the session's name.
        return folder.getChildFile ("Drums");
    };

    const struct
    {
        const char* what;
        std::function<juce::File()> make;
        // The reason expected in the notice, which has to fit what is found at the place: the user
        // needs to know whether a folder is missing, empty, of another kind or damaged.
        const char* told;
    } cases[] = {
        {"nothing", [&]
         { return at ("gone"); },
         "nothing is there"},
        {"an empty folder", [&]
         {
             const auto folder = at ("emptied");
             return folder.createDirectory() ? folder : juce::File();
         },
         "it is an empty folder"},
        {"a folder of other things", [&]
         {
             const auto folder = at ("read me");
             return folder.createDirectory() && folder.getChildFile ("read me.txt").replaceWithText ("not analysed") ? folder : juce::File();
         },
         "it is a folder without a library's analysis data (no \"Clustering\" folder)"},
        {"damaged analysis data", [&]
         {
             const auto folder = at ("damaged");
             // The usual folder and file name let this case past the check for a Clustering
             // folder, so that the failure comes from the content of the file.
             const auto database = folder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
             return database.getParentDirectory().createDirectory() && database.replaceWithText ("not a database") ? folder : juce::File();
         },
         "its analysis data lists no sound that can be read"},
        {"a named pipe", [&]
         {
             const auto pipe = at ("pipe");
             // Opening a pipe for reading blocks until something writes to it, and nothing does
             // here. The place has to be recognised by its file type, or the judgement would hang
             // instead of returning a verdict.
             return ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0 ? pipe : juce::File();
         },
         "it is a named pipe (FIFO)"},
        {"a link to the root of the file system", [&]
         {
             const auto link = at ("link");
             // The link leads to a folder that exists and is not empty, so the expected reason is
             // the one for a folder without analysis data. A search through everything below it
             // would run over the whole file system.
             return ::symlink ("/", link.getFullPathName().toRawUTF8()) == 0 ? link : juce::File();
         },
         "it is a folder without a library's analysis data (no \"Clustering\" folder)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto named = c.make();
        // An empty File marks a case that could not be set up. isDirectory() would not do as the
        // check here, because the absent folder and the pipe are meant to fail it.
        ASSERT_NE (named, juce::File());
        const auto verdict = LibraryIdentity::judgeNamesake (named.getFullPathName(), local, getLibrariesFolder(), []
                                                             { return false; });
        EXPECT_EQ (verdict.kind, Kind::unknown) << verdict.message;
        EXPECT_TRUE (verdict.message.contains ("The session names the library \"Drums\" at \"" + named.getFullPathName() + "\"")) << verdict.message;
        // The full stop after the reason is part of the match, so a reason with further words
        // after it would not pass.
        EXPECT_TRUE (verdict.message.contains ("No library can be read there now: " + juce::String (c.told) + ".")) << verdict.message;
        EXPECT_TRUE (verdict.message.contains ("Whether the libraries folder's library of that name, at \"" + local.getFullPathName() + "\", is the session's library cannot be told")) << verdict.message;
    }

    // Asked to stop: no verdict.
    EXPECT_EQ (LibraryIdentity::judgeNamesake (namedDrums().getFullPathName(), local, getLibrariesFolder(), []
                                               { return true; })
                   .kind,
               Kind::stopped);
}

TEST (LibraryIdentityTest, AVoiceNamingALibraryFromAnotherHomePlaysItsNamesakeOnlyWhenItIsTheSameAndTellsAnotherOnce)
{
    ASSERT_TRUE (namedDrums().isDirectory());
    const auto named = namedDrums().getFullPathName();

    // Another build of the same sounds here: played without a word.
    {
        ASSERT_TRUE (namesake ([]
                               { return build (getLibrariesFolder(), "Drums", getRealLibrary().mediaFolder, {44100}, 99); })
                         .isDirectory());
        VoiceTestRig rig (44100.0);
        ASSERT_TRUE (rig.loadAndPlay (named));
        // Reports still waiting are delivered before the lines are checked; without this call an
        // empty list might only mean that nothing had been handed over yet.
        rig.voice->deliverReports();
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
    }

    // Other sounds here: the voices naming the session's library stay silent and it is told once
    // (three voices sharing the record, as a plug-in's do), while a voice the user gives the
    // libraries folder's own plays it; a session restored again tells nothing more.
    const auto local = namesake ([]
                                 { return build (getLibrariesFolder(), "Drums", getOtherRealMedia(), {44100}, 100); });
    ASSERT_TRUE (local.isDirectory());
    // Record and hold are declared before the rigs and so are destroyed after them, which keeps
    // the record alive for as long as a voice refers to it.
    LoadFailureRecord record;
    const LoadFailureRecord::InstanceHold hold (record);
    std::vector<std::unique_ptr<VoiceTestRig>> rigs;
    for (int v = 0; v < 3; ++v)
    {
        rigs.push_back (std::make_unique<VoiceTestRig> (44100.0));
        rigs.back()->voice->shareFailureRecord (record);
    }
    // The lines of all three rigs are gathered, because any of the voices sharing the record may
    // be the one that tells the failure. Checking a single voice would miss a second telling by
    // its neighbour.
    const auto linesOf = [&rigs]
    {
        juce::StringArray lines;
        for (const auto& rig : rigs)
            lines.addArray (rig->events.lines);
        return lines;
    };
    // Only the first two voices are given the session's path. The third stays without a library
    // until the user's choice further down.
    for (int v = 0; v < 2; ++v)
    {
        auto& rig = *rigs[(size_t) v];
        ASSERT_TRUE (rig.chooseAndWait (named));
        rig.setLibraryPath (named);
        // Both conditions are needed: an idle loader alone is also true before the load has begun,
        // and a finished count alone can be reached while another load runs.
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy(); }));
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{false});
        EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
        const auto out = rig.render (noise (1.0, 0.3f, 3));
        // Exactly zero over the whole output, not merely quiet: a few grains of the wrong library
        // would already break the rule.
        EXPECT_EQ (rmsOf (out, 0, out.size()), 0.0) << "a voice naming the session's library plays nothing in its place";
    }
    // Two voices failed on the same library, yet a single line exists among the three.
    EXPECT_EQ (linesOf(), juce::StringArray ("524"));
    // Which of the two voices told it is left open, so their messages are joined before both paths
    // are looked for.
    const auto told = rigs[0]->events.messages.joinIntoString ("") + rigs[1]->events.messages.joinIntoString ("");
    EXPECT_TRUE (told.contains ("\"" + named + "\"") && told.contains ("\"" + local.getFullPathName() + "\"")) << told;

    // The user chooses the libraries folder's "Drums" on the third voice, then on the first: each plays it.
    for (const auto v : {2, 0})
    {
        auto& rig = *rigs[(size_t) v];
        ASSERT_TRUE (rig.loadAndPlay (local.getFullPathName()));
        const auto out = rig.render (noise (1.0, 0.3f, 3));
        // The second half is measured, which leaves the beginning of the output out of the level.
        EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4);
    }

    // The second voice's session restored again: the same failure, not told again.
    auto& second = *rigs[1];
    // Taken before the restore, to compare the count of finished loads with afterwards.
    const auto loadsBefore = second.voice->getNumLoadsFinished();
    second.voice->chooseLibrary (named, {}, {});
    ASSERT_TRUE (second.runUntil ([&]
                                  { return !second.voice->isAwaitingOutcome() && !second.voice->isLoaderBusy(); }));
    // The first outcome came from the load in the loop above. Waiting for a second makes sure that
    // back() is the answer to this restore and not the old failure.
    ASSERT_TRUE (second.runUntil ([&]
                                  { return second.events.outcomes.size() >= 2; }));
    EXPECT_FALSE (second.events.outcomes.back());
    // The count may stay the same: a restore of a known failure is free to answer without another
    // load, but the counter must not go back.
    EXPECT_GE (second.voice->getNumLoadsFinished(), loadsBefore);
    // Still one line in total, although the user's choices in between succeeded: a success on
    // another voice does not make the old failure new again.
    EXPECT_EQ (linesOf(), juce::StringArray ("524")) << linesOf().joinIntoString ("|");
}

TEST (LibraryIdentityTest, WhereTheNamedPlaceIsGoneTheDigestTheSessionKeptTellsTheNamesake)
{
    ASSERT_TRUE (namedDrums().isDirectory());
    // The length is checked first because digestKeptFor, tested below, turns shorter text away; an
    // empty digest would also make the cases meant to have one run without it.
    ASSERT_EQ (namedDigest().length(), 64);
    const auto root = getLibrariesFolder();
    sonaplex::test::ScopedTempFolder temp;
    // "renamed home" is never created, so the named place is absent together with its parent
    // folder.
    const auto gone = temp.get().getChildFile ("renamed home/Drums").getFullPathName();
    const auto noStop = []
    { return false; };
    // Built below the temporary folder, so that making this digest leaves the libraries folder's
    // "Drums" alone.
    const auto otherDigest = [&]
    {
        const auto other = build (temp.get().getChildFile ("elsewhere"), "Drums", getOtherRealMedia(), {44100}, 103);
        return LibraryIdentity::digestOfLibrary (other, noStop);
    }();
    ASSERT_EQ (otherDigest.length(), 64);
    // The last case depends on this: if the two digests were equal, it could not show that a
    // readable named place outweighs the kept digest.
    ASSERT_NE (otherDigest, namedDigest());

    const struct
    {
        const char* what;
        std::function<juce::File()> make; // the libraries folder's "Drums"
        // Together these are all that is left of the session's library in the cases that name the
        // absent place: where it was, and what its sounds amounted to.
        juce::String named, digest;       // the place the session names, and the digest it kept
        Kind expected;
        const char* told;
    } cases[] = {
        {"another build of the same sounds, at other rates", [&]
         { return build (root, "Drums", getRealLibrary().mediaFolder, {48000, 96000}, 101); },
         gone,
         namedDigest(),
         Kind::same,
         ""},
        {"other sounds", [&]
         { return build (root, "Drums", getOtherRealMedia(), {44100}, 102); },
         gone,
         namedDigest(),
         Kind::other,
         "but it is another library (its sounds are not those of the library the session was saved with)"},
        {"the same sounds without analysis data", [&]
         {
             const auto folder = build (root, "Drums", getRealLibrary().mediaFolder, {44100}, 104);
             // The digest is known here, but the local library has nothing left to compare it
             // with, so the verdict is unknown despite the kept digest.
             return folder.getChildFile ("Clustering").deleteRecursively() ? folder : juce::File();
         },
         gone,
         namedDigest(),
         Kind::unknown,
         "but no analysis data of it lists its sounds, so whether it is the session's library cannot be told"},
        {"the same sounds, no digest kept (a session of an earlier version)", [&]
         { return build (root, "Drums", getRealLibrary().mediaFolder, {44100}, 105); },
         gone,
         juce::String(),
         Kind::unknown,
         "is the session's library cannot be told"},
        // Readable, the named place is what counts, whatever digest was kept.
        {"the named place readable, a digest of other sounds kept", [&]
         { return build (root, "Drums", getRealLibrary().mediaFolder, {44100}, 106); },
         namedDrums().getFullPathName(),
         otherDigest,
         Kind::same,
         ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto local = namesake (c.make);
        ASSERT_TRUE (local.isDirectory());
        // The digest is the optional last argument. With the named place absent it decides between
        // same and other. When it is empty there is nothing to compare, and even a library of the
        // same sounds is judged unknown.
        const auto verdict = LibraryIdentity::judgeNamesake (c.named, local, root, noStop, c.digest);
        EXPECT_EQ (verdict.kind, c.expected) << verdict.message;
        if (c.expected == Kind::same)
        {
            EXPECT_TRUE (verdict.message.isEmpty()) << verdict.message;
            continue;
        }
        EXPECT_TRUE (verdict.message.contains ("The session names the library \"Drums\" at \"" + c.named + "\"")) << verdict.message;
        // Every case that gets this far names the absent place. The one that names a readable
        // library expects Kind::same and has left the loop body above.
        EXPECT_TRUE (verdict.message.contains ("No library can be read there now: nothing is there.")) << verdict.message;
        EXPECT_TRUE (verdict.message.contains ("\"" + local.getFullPathName() + "\"")) << verdict.message;
        EXPECT_TRUE (verdict.message.contains (c.told)) << verdict.message;
        // The notice also has to say that the session keeps its old path, so the user knows that
        // saving does not switch it to the local library.
        EXPECT_TRUE (verdict.message.contains ("the session goes on naming \"" + c.named + "\"")) << verdict.message;
    }

    // Asked to stop: no verdict.
    EXPECT_EQ (LibraryIdentity::judgeNamesake (
                   gone,
                   root.getChildFile ("Drums"),
                   root,
                   []
                   { return true; },
                   namedDigest())
                   .kind,
               Kind::stopped);
}

TEST (LibraryIdentityTest, AKeptDigestIsOfThePathItWasTakenForOnly)
{
    // Sixteen characters four times make the 64 a digest has.
    const auto digest = juce::String::repeatedString ("0123456789abcdef", 4);
    // Digest and path go into one string, so a digest cannot be kept without the library it
    // belongs to.
    const auto kept = LibraryIdentity::keptIdentity (digest, "/home/a/Libraries/Drums");
    const struct
    {
        const char* what;
        // An empty expected value means that the digest must not be used. It is given back only
        // when the text holds a well-formed digest and its path is the one asked for. Paths are
        // compared by place and not by spelling: "/home/a//Libraries/./Drums/" is
        // "/home/a/Libraries/Drums", whereas the same last name under /home/b is another library.
        juce::String kept, path, expected;
    } cases[] = {
        {"the same path", kept, "/home/a/Libraries/Drums", digest},
        {"the same path spelled otherwise", kept, "/home/a//Libraries/./Drums/", digest},
        {"another library", kept, "/home/a/Libraries/Keys", ""},
        {"a library of that name elsewhere", kept, "/home/b/Libraries/Drums", ""},
        {"nothing kept", "", "/home/a/Libraries/Drums", ""},
        {"no path", kept, "", ""},
        {"a digest only", digest, "/home/a/Libraries/Drums", ""},
        {"not a digest", "not a digest at all, but long enough to pass for one in length alone /home/a/Libraries/Drums", "/home/a/Libraries/Drums", ""},
        {"a short digest", "0123 /home/a/Libraries/Drums", "/home/a/Libraries/Drums", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (LibraryIdentity::digestKeptFor (c.kept, c.path), c.expected) << c.what;
    // With either half missing nothing is kept at all, so no digest without a path and no path
    // without a digest can reach a later lookup.
    EXPECT_TRUE (LibraryIdentity::keptIdentity ("", "/home/a/Libraries/Drums").isEmpty());
    EXPECT_TRUE (LibraryIdentity::keptIdentity (digest, "").isEmpty());
}

TEST (LibraryIdentityTest, AVoiceWhoseNamedPlaceIsGonePlaysTheNamesakeOfTheDigestItKeptAndReportsIt)
{
    ASSERT_TRUE (namedDrums().isDirectory());
    sonaplex::test::ScopedTempFolder temp;
    const auto gone = temp.get().getChildFile ("renamed home/Drums").getFullPathName();
    // Tied to the absent path, since a digest kept for namedDrums() itself would not count for
    // this one.
    const auto kept = LibraryIdentity::keptIdentity (namedDigest(), gone);

    // The same sounds at two rates, read before the host gives one (at both), then played at the
    // host's: without a word, the digest reported with each outcome.
    {
        ASSERT_TRUE (namesake ([]
                               { return build (getLibrariesFolder(), "Drums", getRealLibrary().mediaFolder, {44100, 48000}, 107); })
                         .isDirectory());
        // With a rate of 0 the voice has not been told the host's rate, so the first read cannot
        // pick one of the two analyses.
        VoiceTestRig rig (0.0);
        rig.voice->chooseLibrary (gone, {}, {}, kept);
        ASSERT_TRUE (rig.runUntil ([&]
                                   { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty() && !rig.voice->isLoaderBusy(); }));
        // Exactly one outcome, and a success: the namesake is accepted before any rate is known.
        EXPECT_EQ (rig.events.outcomes, std::vector<bool>{true});
        // The host's rate arrives after the library was read, and it is one of the two the library
        // was analysed at.
        rig.voice->prepare (48000.0, 256);
        ASSERT_TRUE (rig.loadAndPlay (gone));
        rig.voice->deliverReports();
        EXPECT_TRUE (rig.events.lines.isEmpty()) << rig.events.messages.joinIntoString ("\n");
        // Without this check the loop below would pass on an empty list and prove nothing.
        ASSERT_FALSE (rig.events.outcomeDigests.isEmpty());
        // The outcomes of both loads are covered, the one before and the one after the rate was
        // given. A session saved after either of them can keep the digest, although the place it
        // names is absent.
        for (const auto& digest : rig.events.outcomeDigests)
            EXPECT_EQ (digest, namedDigest());
        const auto out = rig.render (noise (1.0, 0.3f, 3));
        EXPECT_GT (rmsOf (out, out.size() / 2, out.size() / 2), 1.0e-4);
    }

    // Other sounds of that name: silent, told once, with both places.
    const auto local = namesake ([]
                                 { return build (getLibrariesFolder(), "Drums", getOtherRealMedia(), {44100}, 108); });
    ASSERT_TRUE (local.isDirectory());
    // A new rig, so that no line or outcome of the successful voice above can be mistaken for one
    // of this failure.
    VoiceTestRig rig (44100.0);
    rig.setLibraryPath (gone);
    rig.voice->chooseLibrary (gone, {}, {}, kept);
    // A finished load, an idle loader and a delivered outcome are awaited together, so the checks
    // below do not look at a voice that is still on its way.
    ASSERT_TRUE (rig.runUntil ([&]
                               { return rig.voice->getNumLoadsFinished() > 0 && !rig.voice->isLoaderBusy() && !rig.voice->isAwaitingOutcome(); }));
    rig.voice->deliverReports();
    EXPECT_EQ (rig.events.lines, juce::StringArray ("524"));
    const auto told = rig.events.messages.joinIntoString ("");
    EXPECT_TRUE (told.contains ("\"" + gone + "\"") && told.contains ("\"" + local.getFullPathName() + "\"")) << told;
    EXPECT_EQ (rig.voice->getState(), TessivDSP::stopped);
    const auto out = rig.render (noise (1.0, 0.3f, 3));
    // The kept digest turns the local library down, and the voice outputs exact silence instead of
    // playing it.
    EXPECT_EQ (rmsOf (out, 0, out.size()), 0.0);
}

TEST (LibraryIdentityTest, TheDigestAnOutcomeCarriesIsOfTheBuildItsReadLoadedThoughAnotherTakesItsPlaceAsTheReadReturns)
{
    // What the session keeps of its library is what the load read: the other build renamed into
    // the library's place the moment the read returns must not be taken for it.
    const auto& swapped = getSwappedLibrary();
    ASSERT_TRUE (swapped.ok);
    const auto never = []
    { return false; };
    // Taken before the swap, while the live path still holds the build that the voice is about to
    // read.
    const auto loadedDigest = LibraryIdentity::digestOfLibrary (swapped.live, never);
    ASSERT_FALSE (loadedDigest.isEmpty());

    struct SwapAsTheReadReturns : LibraryLoader::StepObserver
    {
        explicit SwapAsTheReadReturns (const SwappedLibrary& libraryToSwap)
            : library (libraryToSwap)
        {
        }
        void stepStarted (LibraryReader::Step, bool) override {}
        // The swap falls between the end of the read and the report of its outcome. A digest
        // computed from the path at report time would then describe the wrong build.
        void readReturned (bool) override
        {
            // The exchange lets the first call through and turns later ones away. A second swap
            // would put the original build back, and the test would pass without having tested
            // anything.
            if (!isSwapped.exchange (true))
                hasSwapped = swapBuilds (library);
        }
        const SwappedLibrary& library;
        // Atomic because the loader may call the observer on a thread of its own while the test
        // reads the result. The first flag marks that the swap was tried, the second whether it
        // worked.
        std::atomic<bool> isSwapped{false}, hasSwapped{false};
    } swapper (swapped);

    VoiceTestRig rig (44100.0);
    // Set before a library is chosen, or the read could return unobserved. The observer is
    // declared before the rig and therefore outlives it.
    rig.voice->getLoader().setStepObserver (&swapper);
    rig.voice->chooseLibrary (swapped.live.getFullPathName(), {}, {});
    ASSERT_TRUE (rig.runUntil ([&]
                               { return !rig.voice->isAwaitingOutcome() && !rig.events.outcomes.empty() && !rig.voice->isLoaderBusy(); }));
    // Detached once the loader is idle, so that no later read can swap the builds again while the
    // digests are compared.
    rig.voice->getLoader().setStepObserver (nullptr);
    ASSERT_TRUE (swapper.hasSwapped.load());
    // The same path read again after the swap. It has to give another digest, or the check of the
    // outcome could not tell which build the digest came from.
    const auto nowThereDigest = LibraryIdentity::digestOfLibrary (swapped.live, never);
    ASSERT_NE (nowThereDigest, loadedDigest) << "the two builds hold other sounds";

    ASSERT_EQ (rig.events.outcomes.front(), true) << rig.events.outcomeMessages.joinIntoString ("\n");
    // The first outcome belongs to the read that was followed by the swap, and it must carry the
    // digest taken before it.
    EXPECT_EQ (rig.events.outcomeDigests[0], loadedDigest);
    // The build that was loaded in its place again, as the other tests find it.
    EXPECT_TRUE (swapBuilds (swapped));
}
