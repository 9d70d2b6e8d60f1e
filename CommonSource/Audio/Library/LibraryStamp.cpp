#include "LibraryStamp.h"

#include "FileIdentity.h"
#include "LibraryDatabases.h"
#include "LibrarySoundList.h"
#include "RegularFiles.h"

#include <set>
#include <vector>

namespace sonaplex::audio::LibraryStamp
{
namespace
{
    // A library lists each sound once per rate's database; a stamp looks at a bounded number.
    constexpr size_t maxStampedSounds = 1 << 16;
} // namespace

std::string stampOf (const juce::File& libraryFolder)
{
    using FileIdentity::stateOf;
    const auto folder = libraryFolder.getFullPathName();
    if (folder.isEmpty())
        return {};
    // The databases as a read finds them, and the special files it passes over in their place.
    const auto found = LibraryDatabases::findDatabases (libraryFolder, {});
    std::string stamp;
    for (const auto& entry : found.skipped)
        stamp += "skipped " + entry.toStdString() + '\n';
    stamp += "skipped " + std::to_string (found.skippedCount) + '\n';
    std::vector<juce::String> databases;
    for (const auto& database : found.databases)
        if (LibraryDatabases::rateOfDatabaseName (database.getFileName()) > 0)
        {
            databases.push_back (database.getFullPathName());
            stamp += database.getFullPathName().substring (folder.length()).toStdString() + ' ' + stateOf (database.getFullPathName()) + '\n';
        }
    const auto samplesPathFile = libraryFolder.getChildFile ("NewSamplesPath.txt");
    stamp += "samples path " + stateOf (samplesPathFile.getFullPathName()) + '\n';

    // The sounds, where a read looks for them: at their stored places, then in the samples folder.
    juce::String samplesFolder;
    if (const auto head = RegularFiles::readHead (samplesPathFile, 1 << 16); head.has_value())
    {
        samplesFolder = juce::StringArray::fromLines (juce::String::fromUTF8 (reinterpret_cast<const char*> (head->bytes.data()), static_cast<int> (head->bytes.size())))[0];
        if (!juce::File::isAbsolutePath (samplesFolder))
            samplesFolder.clear();
    }
    std::set<juce::String> places;
    for (const auto& database : databases)
    {
        // Kept by name: the loop below reads the list's own storage.
        const auto list = LibrarySoundList::of (database);
        for (const auto& sound : list.getSounds())
        {
            if (places.size() >= maxStampedSounds)
                break;
            if (juce::File::isAbsolutePath (sound.storedLocation))
                places.insert (sound.storedLocation);
            if (samplesFolder.isNotEmpty() && sound.fileName.isNotEmpty() && !sound.fileName.containsChar ('/'))
                places.insert (samplesFolder + "/" + sound.fileName);
        }
    }
    for (const auto& place : places)
        stamp += place.toStdString() + ' ' + stateOf (place) + '\n';
    return stamp;
}
} // namespace sonaplex::audio::LibraryStamp
