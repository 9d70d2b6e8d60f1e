#include "SoundFolderCheck.h"

#include "LibraryDatabases.h"
#include "LibrarySoundList.h"
#include "RegularFiles.h"
#include "SoundPlace.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace sonaplex::audio
{
namespace
{
    constexpr size_t maxSamplesPathBytes = 1 << 16;

    // The folder the library's reads look in for moved sounds: the first line of its samples path file.
    juce::String currentSamplesFolder (const juce::File& libraryFolder)
    {
        const auto head = RegularFiles::readHead (libraryFolder.getChildFile ("NewSamplesPath.txt"), maxSamplesPathBytes);
        if (!head.has_value())
            return {};
        const auto line = juce::StringArray::fromLines (juce::String::fromUTF8 (reinterpret_cast<const char*> (head->bytes.data()), static_cast<int> (head->bytes.size())))[0];
        return juce::File::isAbsolutePath (line) ? line : juce::String();
    }

    // The very sound the library was built from: its digest is the stored one (and so it reads
    // whole, as when Corpusmaker analysed it).
    bool holdsSound (const std::optional<juce::File>& file, const juce::String& digest, const std::function<bool()>& shouldStop)
    {
        return file.has_value() && SoundPlace::holdsDigest (digest, shouldStop) (*file);
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }

    juce::String soundsText (int count)
    {
        return juce::String (count) + (count == 1 ? " sound" : " sounds");
    }
} // namespace

SoundFolderCheck::Result SoundFolderCheck::check (const juce::File& libraryFolder, const juce::File& chosen, const std::function<bool()>& shouldStop)
{
    Result result;
    const auto name = libraryFolder.getFileName();
    const auto stopped = [&result, &shouldStop]
    {
        result.wasStopped = shouldStop && shouldStop();
        return result.wasStopped;
    };
    const auto chosenPath = chosen.getFullPathName();
    if (!chosen.isDirectory())
    {
        const auto what = RegularFiles::whatIsAt (chosenPath);
        result.why = quoted (chosenPath) + (what == "nothing" ? juce::String (" does not exist.") : " is " + what + ", not a folder.");
        return result;
    }

    // Each sound once, by its file name, whichever of the library's databases lists it.
    struct Stored
    {
        juce::String location, digest; // the place it was built from, the digest of its bytes then
    };
    std::map<juce::String, Stored> stored; // by file name
    bool anyListRead = false;
    const auto found = LibraryDatabases::findDatabases (libraryFolder, shouldStop);
    if (found.wasStopped || stopped())
    {
        result.wasStopped = true;
        return result;
    }
    for (const auto& database : found.databases)
    {
        if (stopped())
            return result;
        if (LibraryDatabases::rateOfDatabaseName (database.getFileName()) <= 0)
            continue;
        const auto list = LibrarySoundList::of (database.getFullPathName());
        anyListRead = anyListRead || list.isRead();
        for (const auto& sound : list.getSounds())
            if (sound.fileName.isNotEmpty())
                stored.emplace (sound.fileName, Stored{sound.storedLocation, sound.hash});
    }
    result.listed = static_cast<int> (stored.size());
    if (!anyListRead || stored.empty())
    {
        result.why = "The sounds of " + quoted (name) + " could not be listed (its analysis data cannot be read), so no folder can be checked for them.";
        return result;
    }

    // Where each sound is read from now (SoundPlace), and whether it is the very sound there: the
    // sounds missing, damaged or changed are looked for, all of them when none is.
    result.currentFolder = currentSamplesFolder (libraryFolder);
    std::set<juce::String> broken;
    std::map<juce::String, std::optional<juce::File>> readNow;
    for (const auto& [fileName, sound] : stored)
    {
        if (stopped())
            return result;
        const auto file = SoundPlace::fileToRead (fileName, sound.location, result.currentFolder, SoundPlace::holdsDigest (sound.digest, shouldStop));
        readNow[fileName] = file;
        if (!holdsSound (file, sound.digest, shouldStop))
            broken.insert (fileName);
    }
    std::vector<juce::String> lookedFor;
    for (const auto& entry : stored)
        if (broken.empty() || broken.count (entry.first) > 0)
            lookedFor.push_back (entry.first);
    result.looked = static_cast<int> (lookedFor.size());
    for (const auto& fileName : lookedFor)
    {
        if (stopped())
            return result;
        if (holdsSound (SoundPlace::inFolder (chosenPath, fileName), stored.at (fileName).digest, shouldStop))
            ++result.inChosen;
        else if (result.examples.size() < namedExamples)
            result.examples.add (fileName);
        if (broken.count (fileName) == 0)
            ++result.inCurrent;
    }

    // The sounds found now that would not be once the chosen folder is where they are read from:
    // a place that worked is never swapped for a worse one.
    juce::StringArray lost;
    int lostCount = 0;
    if (juce::File (result.currentFolder) != chosen)
    {
        for (const auto& [fileName, sound] : stored)
        {
            if (stopped())
                return result;
            if (broken.count (fileName) > 0)
                continue;
            const auto after = SoundPlace::fileToRead (fileName, sound.location, chosenPath, SoundPlace::holdsDigest (sound.digest, shouldStop));
            if (after == readNow[fileName] || holdsSound (after, sound.digest, shouldStop))
                continue;
            if (lost.size() < namedExamples)
                lost.add (fileName);
            ++lostCount;
        }
    }

    const auto examples = result.examples.joinIntoString (", ") + (result.looked - result.inChosen > result.examples.size() ? ", ..." : "");
    if (result.inChosen == 0)
    {
        result.why = quoted (chosenPath) + (result.looked == 1 ? " does not hold the sound " : " holds none of the " + soundsText (result.looked) + " ") + quoted (name)
                     + " looks for (" + examples + ").";
        // The library's own folder holds its analysis data, not its sounds.
        if (chosen == libraryFolder || chosen.isAChildOf (libraryFolder))
            result.why << " It is the library's own folder, which holds its analysis data: choose the folder that holds its sound files.";
        return result;
    }
    if (lostCount > 0)
    {
        result.why = quoted (chosenPath) + " holds " + juce::String (result.inChosen) + " of the " + soundsText (result.looked) + " " + quoted (name) + " looks for but not "
                     + lost.joinIntoString (", ") + (lostCount > lost.size() ? ", ..." : "") + ", which it finds now"
                     + ": choose the folder that holds them all.";
        return result;
    }
    result.isTaken = true;
    return result;
}
} // namespace sonaplex::audio
