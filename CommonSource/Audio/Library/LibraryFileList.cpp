#include "LibraryFileList.h"

#include "DatabaseQuery.h"
#include "FileHashCheck.h"
#include "RegularFiles.h"
#include "SoundPlace.h"
#include "SoundPoint.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>

namespace sonaplex::audio
{
namespace
{
    // The last frame of each sound decides its length, so only sounds with frames are listed
    // (FramedNames keeps the others out).
    constexpr const char* fileQuery =
        "SELECT c.hashcodeInt, c.hashcode, c.filename, c.fileURL FROM hashcodeTOfilename c"
        " WHERE c.hashcodeInt != ?1 ORDER BY LOWER(c.filename), c.rowid";

    /** The names of the sounds that have frames, equal as SQL's = sees a list's id and a frame's
        name. Gathered in one pass over the frame table: a DISTINCT subquery sorts the whole table
        into a temporary tree first, which made the file list the slowest step of a load. */
    class FramedNames
    {
    public:
        /** Reads them; false when the read failed (its error in error) or was interrupted. */
        bool read (ReadOnlyDatabase& database, juce::String& error)
        {
            DatabaseQuery query (database, "SELECT name FROM AllTablesSC;");
            if (!query.isPrepared())
            {
                error = query.getError();
                return false;
            }
            while (query.next())
            {
                const auto type = query.getType (0);
                if (type == SQLITE_INTEGER)
                    integers.insert (query.getInt64 (0));
                else if (type == SQLITE_FLOAT)
                    reals.insert (query.getDouble (0));
                else if (type == SQLITE_TEXT)
                    texts.insert (query.getText (0));
            }
            if (query.hasFailed())
                error = query.getError();
            return !query.hasFailed() && !database.wasInterrupted();
        }

        /** Whether the row's column names a sound with frames. */
        bool contains (const DatabaseQuery& query, int column) const
        {
            const auto type = query.getType (column);
            if (type == SQLITE_INTEGER)
            {
                const auto value = query.getInt64 (column);
                return integers.count (value) > 0 || reals.count (static_cast<double> (value)) > 0;
            }
            if (type == SQLITE_FLOAT)
            {
                const auto value = query.getDouble (column);
                const auto isWhole = std::trunc (value) == value && std::abs (value) < 9.0e18;
                return reals.count (value) > 0 || (isWhole && integers.count (static_cast<int64_t> (value)) > 0);
            }
            return type == SQLITE_TEXT && texts.count (query.getText (column)) > 0;
        }

    private:
        std::unordered_set<int64_t> integers;
        std::set<double> reals;
        std::set<juce::String> texts;
    };

    LibraryFileList::Outcome failed (const juce::String& error, bool onDatabase = true)
    {
        return {false, onDatabase, error};
    }

} // namespace

void LibraryFileList::clearIds() noexcept
{
    soundIds.clear();
    soundIndexById.clear();
}

void LibraryFileList::indexIds()
{
    for (size_t i = 0; i < soundIds.size(); ++i)
        soundIndexById.emplace_back (soundIds[i], static_cast<int> (i));
    std::stable_sort (soundIndexById.begin(), soundIndexById.end(), [] (const auto& a, const auto& b)
                      { return a.first < b.first; });
}

LibraryFileList::Outcome LibraryFileList::check (ReadOnlyDatabase& database, const juce::String& path, const juce::String& samplesFolder, std::map<int, juce::String>& idToPath, const std::function<bool()>& stopCheck, const std::function<void()>& beforeHashing)
{
    clearIds();
    // The list reads the whole frame table for the names that have frames: it is asked to stop
    // while it works, not only between rows.
    database.interruptWhen (stopCheck);

    missingFiles.clear();
    unusableFiles.clear();
    changedFiles.clear();
    bool hashesOk = true;
    bool allFound = true;
    const auto stopped = [&path]
    { return failed ("the file check of \"" + path + "\" was stopped", false); };

    FramedNames framed;
    if (juce::String error; !framed.read (database, error))
    {
        if (database.wasInterrupted())
            return stopped();
        return failed ("cannot read the file list of \"" + path + "\": " + error);
    }
    DatabaseQuery files (database, fileQuery);
    if (!files.isPrepared())
        return failed ("cannot read the file list of \"" + path + "\": " + files.getError());
    files.bindInt64 (1, kSilenceId);

    // The list is read once; the files to be hashed are then read side by side, and the check
    // below finds their digests.
    struct Row
    {
        bool hasId = false;
        int32_t id = 0;
        FileHashCheck::StoredHash stored;
        juce::String fileName, storedLocation;
        std::optional<juce::File> file; // where it is read from (SoundPlace)
    };
    std::vector<Row> rows;
    // A sound is told by its file's name as the library lists it (else its stored place's last name).
    const auto nameOf = [] (const Row& row)
    { return row.fileName.isNotEmpty() ? row.fileName : row.storedLocation.fromLastOccurrenceOf ("/", false, false); };
    {
        juce::StringArray toHash;
        while (files.next())
        {
            if (stopCheck && stopCheck())
                return stopped();
            if (!framed.contains (files, 0))
                continue;
            Row row;
            row.hasId = files.readInt32 (0, row.id);
            if (row.hasId)
                row.stored = FileHashCheck::StoredHash::fromColumn (files, 1);
            row.fileName = files.getText (2);
            row.storedLocation = files.getText (3);
            // The place each sound is most likely read from: its first place, else Find's copy.
            if (juce::File::isAbsolutePath (row.storedLocation) && RegularFiles::isRegularFile (juce::File (row.storedLocation)))
                toHash.add (row.storedLocation);
            else if (const auto found = SoundPlace::inFolder (samplesFolder, row.fileName); found.has_value() && RegularFiles::isRegularFile (*found))
                toHash.add (found->getFullPathName());
            rows.push_back (std::move (row));
        }
        if (database.wasInterrupted())
            return stopped();
        if (files.hasFailed())
            return failed ("cannot read the file list of \"" + path + "\": " + files.getError());
        if (beforeHashing)
            beforeHashing();
        FileHashCheck::rememberAll (toHash, stopCheck);
    }

    FileHashCheck hashCheck (database);
    hashCheck.setStopCheck (stopCheck);
    for (auto& row : rows)
    {
        if (stopCheck && stopCheck())
            return stopped();
        row.file = SoundPlace::fileToRead (row.fileName, row.storedLocation, samplesFolder, [&hashCheck, &row, &stopCheck] (const juce::File& file)
                                           {
                                               const auto digest = FileHashCheck::rememberedMd5Of (file, stopCheck);
                                               return digest.has_value() && hashCheck.digestMatches (row.stored, *digest); });
    }
    for (const auto& row : rows)
    {
        if (stopCheck && stopCheck())
            return stopped();
        if (!row.hasId)
            continue;
        const auto id = row.id;
        soundIds.push_back (id);

        // Its first place gone counts as missing, wherever it is read from now.
        const auto& storedLocation = row.storedLocation;
        if (!juce::File::isAbsolutePath (storedLocation) || !RegularFiles::isRegularFile (juce::File (storedLocation)))
            missingFiles.add (storedLocation);
        if (!row.file.has_value())
        {
            allFound = false;
            unusableFiles.add (nameOf (row));
            continue;
        }

        // Not the bytes the library was built from, yet read whole by the rule Corpusmaker reads
        // by: another sound at its first place (trimmed, normalised, re-encoded, its tags
        // rewritten), changed, which building the library again mends. One the rule cannot read
        // (cut short, emptied, no sound file at all) is damaged, and a whole copy found mends it.
        idToPath[id] = row.file->getFullPathName();
        const auto digest = FileHashCheck::rememberedMd5Of (*row.file, stopCheck);
        if (!digest.has_value() || !hashCheck.digestMatches (row.stored, *digest))
        {
            hashesOk = false;
            unusableFiles.add (nameOf (row));
            if (digest.has_value() && corpusmaker::LibrarySoundFile::holdsWholeSound (*row.file))
                changedFiles.add (nameOf (row));
        }
    }
    if (files.hasFailed())
        return failed ("cannot read the file list of \"" + path + "\": " + files.getError());

    indexIds();
    if (!hashesOk)
        return failed ("an audio file of \"" + path + "\" does not match its stored hash", false);
    if (!allFound)
        return failed ("audio files of \"" + path + "\" are missing", false);
    return {true, false, {}};
}

LibraryFileList::Outcome LibraryFileList::readStoredFiles (ReadOnlyDatabase& database, const juce::String& path, const juce::String& samplesFolder, std::map<int, juce::String>& storedFiles, const std::function<bool()>& stopCheck)
{
    clearIds();
    database.interruptWhen (stopCheck);
    const auto stopped = [&path]
    { return failed ("the file list of \"" + path + "\" was stopped"); };
    FramedNames framed;
    if (juce::String error; !framed.read (database, error))
        return database.wasInterrupted() ? stopped() : failed ("cannot read the file list of \"" + path + "\": " + error);
    DatabaseQuery files (database, fileQuery);
    if (!files.isPrepared())
        return failed ("cannot read the file list of \"" + path + "\": " + files.getError());
    files.bindInt64 (1, kSilenceId);
    FileHashCheck hashCheck (database);
    hashCheck.setStopCheck (stopCheck);
    while (files.next())
    {
        if (stopCheck && stopCheck())
            return stopped();
        int32_t id = 0;
        if (!framed.contains (files, 0) || !files.readInt32 (0, id))
            continue;
        soundIds.push_back (id);
        const auto stored = FileHashCheck::StoredHash::fromColumn (files, 1);
        const auto holdsTheSound = [&hashCheck, &stored, &stopCheck] (const juce::File& file)
        {
            const auto digest = FileHashCheck::rememberedMd5Of (file, stopCheck);
            return digest.has_value() && hashCheck.digestMatches (stored, *digest);
        };
        if (const auto file = SoundPlace::fileToRead (files.getText (2), files.getText (3), samplesFolder, holdsTheSound); file.has_value())
            storedFiles[id] = file->getFullPathName();
    }
    if (database.wasInterrupted())
        return stopped();
    if (files.hasFailed())
        return failed ("cannot read the file list of \"" + path + "\": " + files.getError());
    indexIds();
    return {true, false, {}};
}

void LibraryFileList::takeFrom (LibraryFileList& other)
{
    missingFiles = std::move (other.missingFiles);
    unusableFiles = std::move (other.unusableFiles);
    changedFiles = std::move (other.changedFiles);
    soundIds = std::move (other.soundIds);
    soundIndexById = std::move (other.soundIndexById);
    other.soundIds.clear();
    other.soundIndexById.clear();
    other.missingFiles.clear();
    other.unusableFiles.clear();
    other.changedFiles.clear();
}

int LibraryFileList::getSoundIndex (int32_t soundId) const noexcept
{
    const auto found = std::lower_bound (soundIndexById.begin(), soundIndexById.end(), soundId, [] (const auto& entry, int32_t id)
                                         { return entry.first < id; });
    return found != soundIndexById.end() && found->first == soundId ? found->second : -1;
}
} // namespace sonaplex::audio
