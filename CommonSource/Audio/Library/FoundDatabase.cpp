#include "FoundDatabase.h"

#include "ReadOnlyDatabase.h"

#include <utility>

namespace sonaplex::audio
{
void FoundDatabase::find (const juce::String& databasePath)
{
    path = databasePath;
    folders = FileIdentity::foldersOf (path, getLibraryFolder());
    identity = FileIdentity::identityOf (path);
    replacedWhileRead = false;
}

void FoundDatabase::forget() noexcept
{
    identity.clear();
    folders = {};
    replacedWhileRead = false;
}

void FoundDatabase::takeFrom (FoundDatabase& other) noexcept
{
    path = std::move (other.path);
    identity = std::exchange (other.identity, {});
    folders = std::exchange (other.folders, {});
    replacedWhileRead = std::exchange (other.replacedWhileRead, false);
}

bool FoundDatabase::isAsFound (const juce::String& databasePath, const std::string& fileIdentity) const
{
    if (fileIdentity.empty())
        return true;
    if (FileIdentity::identityOf (databasePath) != fileIdentity)
        return false;
    // Reached another way only matters for the file find() saw.
    if (fileIdentity != identity || !folders.isKnown())
        return true;
    return folders.isSameWayAs (FileIdentity::foldersOf (databasePath, getLibraryFolder()));
}

FoundDatabase::Opened FoundDatabase::open (ReadOnlyDatabase& database, const juce::String& databasePath, const std::string& fileIdentity, juce::String& error)
{
    // A library replaced between two operations, even one put back by the time the load ends,
    // would give one load the file list of one build and the frames of another: the frames then
    // name sounds the voice does not hold. The file is the same on both sides of the open, so the
    // connection reads it (replacing a library takes far longer than this).
    // The folders too: a library swapped away and back between the two looks leaves the same file
    // at the path, yet the connection may have opened the other build meanwhile; the folder
    // renamed away and back has another change time.
    const auto replaced = [this]
    {
        replacedWhileRead = true;
        return Opened::replaced;
    };
    if (!isAsFound (databasePath, fileIdentity))
        return replaced();
    if (!database.open (databasePath))
    {
        if (!isAsFound (databasePath, fileIdentity))
            return replaced();
        error = database.getLastError();
        return Opened::failed;
    }
    if (isAsFound (databasePath, fileIdentity))
        return Opened::asFound;
    database.close();
    return replaced();
}

bool FoundDatabase::hasChanged() const
{
    if (replacedWhileRead)
        return true;
    if (identity.empty())
        return false;
    return FileIdentity::identityOf (path) != identity || (folders.isKnown() && !folders.isSameWayAs (FileIdentity::foldersOf (path, getLibraryFolder())));
}
} // namespace sonaplex::audio
