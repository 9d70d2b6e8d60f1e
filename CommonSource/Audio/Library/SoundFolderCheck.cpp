#include "SoundFolderCheck.h"

#include "LibraryDatabases.h"
#include "LibrarySoundList.h"
#include "RegularFiles.h"

#include <set>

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

    // A name from a database only ever names a file directly inside the folder.
    bool holds (const juce::String& folder, const juce::String& fileName)
    {
        if (folder.isEmpty() || fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/'))
            return false;
        return RegularFiles::isRegularFile (juce::File (folder).getChildFile (fileName));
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
    std::set<juce::String> names, missingNames;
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
        {
            if (sound.fileName.isEmpty() || !names.insert (sound.fileName).second)
                continue;
            if (!juce::File::isAbsolutePath (sound.storedLocation) || !RegularFiles::isRegularFile (juce::File (sound.storedLocation)))
                missingNames.insert (sound.fileName);
        }
    }
    result.listed = static_cast<int> (names.size());
    if (!anyListRead || names.empty())
    {
        result.why = "The sounds of " + quoted (name) + " could not be listed (its analysis data cannot be read), so no folder can be checked for them.";
        return result;
    }

    const auto& lookedFor = missingNames.empty() ? names : missingNames;
    result.looked = static_cast<int> (lookedFor.size());
    result.currentFolder = currentSamplesFolder (libraryFolder);
    const auto current = result.currentFolder.isNotEmpty() && juce::File (result.currentFolder) != chosen ? result.currentFolder : juce::String();
    for (const auto& fileName : lookedFor)
    {
        if (stopped())
            return result;
        if (holds (chosenPath, fileName))
            ++result.inChosen;
        else if (result.examples.size() < namedExamples)
            result.examples.add (fileName);
        if (holds (current, fileName))
            ++result.inCurrent;
    }
    if (current.isEmpty())
        result.inCurrent = result.currentFolder.isNotEmpty() ? result.inChosen : 0;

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
    if (result.inChosen < result.inCurrent)
    {
        result.why = quoted (chosenPath) + " holds " + juce::String (result.inChosen) + " of the " + soundsText (result.looked) + " " + quoted (name) + " looks for, fewer than "
                     + quoted (result.currentFolder) + " (" + juce::String (result.inCurrent) + "), where it finds them now.";
        return result;
    }
    result.isTaken = true;
    return result;
}
} // namespace sonaplex::audio
