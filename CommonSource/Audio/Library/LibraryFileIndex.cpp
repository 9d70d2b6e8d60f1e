#include "LibraryFileIndex.h"

#include "DatabaseQuery.h"
#include "FileIdentity.h"
#include "SoundPoint.h"

#include <juce_events/juce_events.h>

#include <limits>

namespace sonaplex::audio
{
bool LibraryFileIndex::loadFileList (const juce::String& databasePath)
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastError.clear();

    // Exact, case-sensitive: two paths that differ in case are two libraries here. A list is
    // read once, unless another file has taken its place since (a library rebuilt in its place):
    // then it is read again, so the list names what the voices will load.
    const auto known = paths.indexOf (databasePath, false);
    const auto identity = FileIdentity::identityOf (databasePath);
    if (known >= 0 && (identity.empty() || identity == identities[static_cast<size_t> (known)]))
    {
        currentIndex = known;
        return true;
    }

    ReadOnlyDatabase database;
    if (!database.open (databasePath))
    {
        lastError = database.getLastError();
        return false;
    }

    // Same order as the voice's sound ids, so that per-sound lists line up with this one.
    // CROSS JOIN keeps the file table outside, so SQLite indexes the grouped frames for the
    // join; the other way round it scans them once per sound (seconds for 10,000 sounds).
    DatabaseQuery query (database,
                         "SELECT c.filename, d.ID, c.fileURL, c.hashcode FROM hashcodeTOfilename c"
                         " CROSS JOIN (SELECT name, MAX(ID) ID FROM AllTablesSC GROUP BY name) d ON c.hashcodeInt = d.name"
                         " WHERE c.hashcodeInt != ?1 ORDER BY LOWER(c.filename), c.rowid");
    if (!query.isPrepared())
    {
        lastError = "cannot read the file list of \"" + databasePath + "\": " + query.getError();
        return false;
    }
    query.bindInt64 (1, kSilenceId);

    FileList list;
    while (query.next())
    {
        const auto lastFrame = query.isNull (1) ? int64_t{0} : query.getInt64 (1);
        if (lastFrame < 0 || lastFrame > std::numeric_limits<int>::max() - blockSize)
            continue;
        list.names.add (query.getText (0));
        list.ends.push_back (static_cast<int> (lastFrame) + blockSize);
        list.storedLocations.add (query.getText (2));
        list.digests.add (query.getText (3));
    }
    if (query.hasFailed())
    {
        lastError = "cannot read the file list of \"" + databasePath + "\": " + query.getError();
        return false;
    }

    if (known >= 0)
    {
        lists[static_cast<size_t> (known)] = std::move (list);
        identities[static_cast<size_t> (known)] = identity;
        currentIndex = known;
        return true;
    }
    currentIndex = paths.size();
    paths.add (databasePath);
    lists.push_back (std::move (list));
    identities.push_back (identity);
    return true;
}

const LibraryFileIndex::FileList* LibraryFileIndex::getCurrentList() const noexcept
{
    return juce::isPositiveAndBelow (currentIndex, static_cast<int> (lists.size())) ? &lists[static_cast<size_t> (currentIndex)] : nullptr;
}
} // namespace sonaplex::audio
