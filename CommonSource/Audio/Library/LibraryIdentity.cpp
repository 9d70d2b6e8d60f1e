/*
 * Tells whether two library folders hold the same sounds by gathering from their databases a
 * sorted set of file name and hash pairs. With sounds readable at the session's place,
 * judgeNamesake compares the two sets directly; with none there, it compares the digest of the
 * namesake's set with the one the session kept. That digest is written beside its path by
 * keptIdentity and read back by digestKeptFor, which must agree on the layout. A stop can leave a
 * set half filled, so callers ask shouldStop again after gathering and before they draw a
 * conclusion.
 */
#include "LibraryIdentity.h"

#include "LibraryDatabases.h"
#include "LibraryPlacement.h"
#include "LibrarySoundList.h"
#include "PathSpelling.h"
#include "RegularFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace sonaplex::audio::LibraryIdentity
{
namespace
{
    // A sound as two libraries are compared by: its file name and the digest of its bytes.
    using Sounds = std::set<std::pair<juce::String, juce::String>>;

    // What is below the named place is looked at only where the builder puts analysis data
    // ("Clustering/RATE/Clustered_RATE_256.db"), and only so far: a path leading to "/" or to a
    // folder of thousands of entries costs a few looks.
    constexpr int maxRateFolders = 32;

    // Adds to what the set already holds, so calls for several databases build their union. A pair
    // listed at two rates is held once, while one file name with two different hashes stays as two
    // entries.
    void addSoundsOf (const juce::String& database, Sounds& sounds)
    {
        // The list a failure's stamp reads too, kept while the file stays as it is.
        const auto list = LibrarySoundList::of (database);
        for (const auto& sound : list.getSounds())
            sounds.emplace (sound.fileName, sound.hash);
    }

    // A look that fails answers false just as a plain file does; lookAtNamed then asks for the
    // words that tell the two apart.
    bool isFolder (const juce::File& file)
    {
        struct stat info;
        return RegularFiles::lookAt (file.getFullPathName(), info) == 0 && S_ISDIR (info.st_mode);
    }

    // Ends at the first entry, so a crowded folder costs no more than a small one. Hidden entries
    // are left out: a folder holding nothing but those counts as empty.
    bool isEmptyFolder (const juce::File& folder)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            if (entry.getFile() != juce::File())
                return false;
        return true;
    }

    // The sounds the analysis data at a place outside the libraries folder lists, and when it
    // lists none, what is there instead, in a few words.
    struct NamedLook
    {
        Sounds sounds;
        juce::String what;
    };

    // Fills what only when sounds stays empty, each early return giving the reason for its own
    // level: no folder, no "Clustering" inside it, or no database that lists a sound.
    NamedLook lookAtNamed (const juce::File& folder, const std::function<bool()>& shouldStop)
    {
        NamedLook look;
        if (!isFolder (folder))
        {
            const auto what = RegularFiles::whatIsAt (folder.getFullPathName());
            look.what = what == "nothing" ? juce::String ("nothing is there") : "it is " + what;
            return look;
        }
        const auto clustering = folder.getChildFile ("Clustering");
        if (!isFolder (clustering))
        {
            look.what = isEmptyFolder (folder) ? "it is an empty folder" : "it is a folder without a library's analysis data (no \"Clustering\" folder)";
            return look;
        }
        int folders = 0, databases = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (clustering, false, "*", juce::File::findDirectories))
        {
            // The count goes up before the name is tested, so folders that are no rate use up the
            // bound too: the 33rd ends the loop whatever the first 32 were. After a stop the set
            // may be partial, which the caller must rule out before using it.
            if (++folders > maxRateFolders || shouldStop())
                break;
            const auto rate = entry.getFile().getFileName();
            if (!rate.containsOnly ("0123456789"))
                continue;
            // The folder's digits must come back in the file name: "48000" leads to
            // "Clustering/48000/Clustered_48000_256.db", and a database of another rate in that
            // folder is passed over.
            const auto database = entry.getFile().getChildFile ("Clustered_" + rate + "_256.db");
            if (!RegularFiles::isRegularFile (database))
                continue;
            ++databases;
            addSoundsOf (database.getFullPathName(), look.sounds);
        }
        // The count of databases separates a folder where no database file was found from one
        // whose databases were there but gave no sound.
        if (look.sounds.empty())
            look.what = databases == 0 ? juce::String ("it is a folder without a library's analysis data (no \"Clustering/RATE/Clustered_RATE_256.db\")")
                                       : juce::String ("its analysis data lists no sound that can be read");
        return look;
    }

    // Every rate's database a read of the library finds lists the same sounds; all are taken, so
    // a library analysed at other rates than the session's is the same library all the same.
    Sounds soundsOfLibrary (const juce::File& folder, const std::function<bool()>& shouldStop)
    {
        Sounds sounds;
        const auto found = LibraryDatabases::findDatabases (folder, shouldStop);
        for (const auto& database : found.databases)
        {
            if (shouldStop())
                break;
            // Databases whose names yield no positive rate add nothing to the set.
            if (LibraryDatabases::rateOfDatabaseName (database.getFileName()) > 0)
                addSoundsOf (database.getFullPathName(), sounds);
        }
        return sounds;
    }

    // The set hands out its pairs in sorted order, so the digest does not depend on the order in
    // which databases or sounds were read.
    juce::String digestOf (const Sounds& sounds)
    {
        // An empty text instead of the hash of no bytes: callers take an empty digest as "none",
        // and two libraries without readable sounds must not pass for the same one.
        if (sounds.empty())
            return {};
        // Each name and digest ends with a byte neither can hold, so no two lists run together
        // into the same bytes.
        juce::MemoryOutputStream bytes;
        for (const auto& [name, hash] : sounds)
        {
            // For example, name "ab" with hash "c" gives ab, 0, c, 0, while "a" with "bc" gives a,
            // 0, bc, 0; without the zero bytes both would be abc. Changing this layout would make
            // every digest already kept in a session stop matching.
            bytes << name;
            bytes.writeByte (0);
            bytes << hash;
            bytes.writeByte (0);
        }
        return juce::SHA256 (bytes.getData(), bytes.getDataSize()).toHexString();
    }

    // A kept identity: the digest's 64 hex digits, a space, and the path it was taken for.
    constexpr int digestLength = 64;

    // Relies on both sets being sorted alike, as set_difference requires. Pairs are compared
    // whole: a sound with the same name but another hash is counted as not in the others.
    int countNotIn (const Sounds& these, const Sounds& others)
    {
        Sounds rest;
        std::set_difference (these.begin(), these.end(), others.begin(), others.end(), std::inserter (rest, rest.end()));
        return static_cast<int> (rest.size());
    }

    juce::String sounds (int count)
    {
        return juce::String (count) + (count == 1 ? " sound" : " sounds");
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
} // namespace

namespace
{
    // The named place is gone: the namesake is the session's library when its sounds have the
    // digest the session kept of its library's.
    Verdict judgeByDigest (const juce::String& named, const juce::File& namesake, const juce::String& head, const juce::String& keptSilent, const juce::String& savedDigest, const std::function<bool()>& shouldStop)
    {
        Verdict verdict;
        const auto own = soundsOfLibrary (namesake, shouldStop);
        // Asked before the set is used: a list cut short would have another digest and make the
        // right library look like a different one.
        if (shouldStop())
        {
            verdict.kind = Verdict::Kind::stopped;
            return verdict;
        }
        const auto local = quoted (namesake.getFullPathName());
        if (own.empty())
        {
            // The kind stays at its default, unknown: without a list there is nothing to hold
            // against the kept digest.
            verdict.message = head + "The libraries folder has a library of that name at " + local + ", but no analysis data of it lists its sounds, so whether it is the session's library cannot be told"
                              + keptSilent + "Put the session's library back at " + quoted (named) + " or copy it into the libraries folder (moving the one there aside first).";
            return verdict;
        }
        if (digestOf (own) == savedDigest)
        {
            verdict.kind = Verdict::Kind::same;
            return verdict;
        }
        verdict.kind = Verdict::Kind::other;
        verdict.message = head + "The libraries folder has a library of that name at " + local + ", but it is another library (its sounds are not those of the library the session was saved with)"
                          + keptSilent + "To play the session's library, put it back at " + quoted (named) + " or copy its folder into the libraries folder (moving the one there aside first); to play the one at "
                          + local + ", choose it from the library list.";
        return verdict;
    }
} // namespace

juce::String digestOfLibrary (const juce::File& folder, const std::function<bool()>& shouldStop)
{
    const auto sounds = soundsOfLibrary (folder, shouldStop);
    // A stop during the gathering may have left sounds out, so no digest is given rather than one
    // of a partial list.
    return shouldStop() ? juce::String() : digestOf (sounds);
}

// Covers a single database, so it equals digestOfLibrary's result when the library's other rates
// list the same sounds.
juce::String digestOfDatabase (const juce::String& databasePath)
{
    Sounds sounds;
    addSoundsOf (databasePath, sounds);
    return digestOf (sounds);
}

juce::String digestOfNamedLibrary (const juce::String& path, const juce::File& root, const std::function<bool()>& shouldStop)
{
    const auto placed = LibraryPlacement::placeInside (path, root);
    // Both steps must succeed before anything is read: the path has to give a place inside root,
    // and that place has to resolve inside root as well.
    if (!placed.has_value() || !LibraryPlacement::resolveInside (placed->folder, root).has_value())
        return {};
    return digestOfLibrary (placed->folder, shouldStop);
}

juce::String keptIdentity (const juce::String& digest, const juce::String& path)
{
    // Only the length is tested here; digestKeptFor tests the characters when it reads the text
    // back.
    if (digest.length() != digestLength || path.isEmpty())
        return {};
    // The path is kept normalised because digestKeptFor compares it as text with a normalised
    // path.
    return digest + " " + PathSpelling::normalisedPath (path);
}

juce::String digestKeptFor (const juce::String& kept, const juce::String& path)
{
    // The digest fills positions 0 to 63, the space is at 64 and the path starts at 65, so a text
    // of 65 characters or fewer has no path and is refused.
    if (kept.length() <= digestLength + 1 || kept[digestLength] != ' ' || path.isEmpty())
        return {};
    const auto digest = kept.substring (0, digestLength);
    if (!digest.containsOnly ("0123456789abcdef") || kept.substring (digestLength + 1) != PathSpelling::normalisedPath (path))
        return {};
    return digest;
}

// The named place is looked at first, since what it lists decides how the namesake is judged: by
// its sounds, by the saved digest, or not at all. shouldStop must hold a callable, as it is called
// without a test.
Verdict judgeNamesake (const juce::String& namedPath, const juce::File& namesake, const juce::File& root, const std::function<bool()>& shouldStop, const juce::String& savedDigest)
{
    const auto named = PathSpelling::normalisedPath (namedPath);
    const auto name = namesake.getFileName();
    const auto local = namesake.getFullPathName();
    const auto head = "The session names the library " + quoted (name) + " at " + quoted (named) + ", outside the libraries folder " + quoted (root.getFullPathName()) + ". ";
    // Starts with a comma and ends with a space because it is set between two parts of each
    // message; text put before it must not end its sentence.
    const auto keptSilent = ", so it is not played in the session library's place: the voices naming it stay silent, and the session goes on naming " + quoted (named) + ". ";

    Verdict verdict;
    const auto look = lookAtNamed (juce::File (named), shouldStop);
    // Must come before the tests for an empty list: a look broken off early may have no sounds and
    // would be told as a library that is gone.
    if (shouldStop())
    {
        verdict.kind = Verdict::Kind::stopped;
        return verdict;
    }
    // The saved digest counts only here. While the named place lists sounds, they are compared
    // directly and the digest is not used.
    if (look.sounds.empty() && savedDigest.isNotEmpty())
        return judgeByDigest (named, namesake, head + "No library can be read there now: " + look.what + ". ", keptSilent, savedDigest, shouldStop);
    if (look.sounds.empty())
    {
        verdict.message = head + "No library can be read there now: " + look.what + ". Whether the libraries folder's library of that name, at " + quoted (local)
                          + ", is the session's library cannot be told" + keptSilent + "If it is the same library, choose it from the library list; otherwise put the session's library back at "
                          + quoted (named) + " or copy it into the libraries folder.";
        return verdict;
    }

    const auto own = soundsOfLibrary (namesake, shouldStop);
    if (shouldStop())
    {
        verdict.kind = Verdict::Kind::stopped;
        return verdict;
    }
    // The sets must match in full, names and hashes alike, so one renamed or changed sound is
    // enough to fail.
    if (own == look.sounds)
    {
        verdict.kind = Verdict::Kind::same;
        return verdict;
    }

    const auto copyTheSessions = "To play the session's library, copy its folder into the libraries folder (moving the one there aside first)";
    if (own.empty())
    {
        verdict.message = head + "The libraries folder has a library of that name at " + quoted (local) + ", but no analysis data of it lists its sounds, so whether it is the session's library cannot be told"
                          + keptSilent + copyTheSessions + ".";
        return verdict;
    }
    // Both lists have sounds and differ, so at least one count is above zero and the brackets in
    // the message are never empty. With one of 10 sounds renamed, both counts are 1: "1 of the
    // session library's 10 sounds is not in it; it has 1 sound the session's library has not".
    const auto missing = countNotIn (look.sounds, own), extra = countNotIn (own, look.sounds);
    juce::StringArray differences;
    if (missing > 0)
        differences.add (juce::String (missing) + " of the session library's " + sounds (static_cast<int> (look.sounds.size())) + (missing == 1 ? " is" : " are") + " not in it");
    if (extra > 0)
        differences.add ("it has " + sounds (extra) + " the session's library has not");
    verdict.kind = Verdict::Kind::other;
    verdict.message = head + "The libraries folder has a library of that name at " + quoted (local) + ", but it is another library (" + differences.joinIntoString ("; ") + ")" + keptSilent
                      + copyTheSessions + "; to play the one at " + quoted (local) + ", choose it from the library list.";
    return verdict;
}
} // namespace sonaplex::audio::LibraryIdentity
