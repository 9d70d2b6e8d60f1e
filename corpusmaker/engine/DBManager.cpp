#include "DBManager.h"

#include "AudioFileLoader.h"
#include "BuildHold.h"
#include "CheckedFileWrite.h"
#include "HeapRetention.h"
#include "LibraryFolders.h"
#include "MediaFolder.h"

#include <corpusmaker/soundfiles/LibrarySoundFile.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <thread>
#include <utility>

namespace corpusmaker
{
namespace
{
    juce::String blockTableName (int32_t id)
    {
        return "tessiv" + juce::String (id);
    }

    // The stored schema text keeps its column layout: each name padded with blanks to 22 characters.
    juce::String createBlockTableSql (const juce::String& table)
    {
        static const std::pair<const char*, const char*> columns[] = {
            {"ID", "INT PRIMARY KEY"},
            {"name", "INT"},
            {"x", "TEXT"},
            {"y", "REAL"},
            {"z", "REAL"},
            {"w", "TEXT"},
            {"p", "REAL"},
            {"q", "INT"},
            {"r", "REAL"},
            {"s", "INT"}};

        juce::StringArray parts;
        for (const auto& [name, type] : columns)
            parts.add (juce::String (name).paddedRight (' ', 22) + type);
        return "CREATE TABLE IF NOT EXISTS " + table + " (" + parts.joinIntoString (",") + ");";
    }

    int64_t bytesOf (const FileAnalyser::Rows& rows)
    {
        return static_cast<int64_t> (rows.text.capacity() + (rows.textEnds.capacity() + rows.blockStarts.capacity()) * 4 + rows.keys.capacity() * 8);
    }

    const SqliteStatus stoppedStatus{SQLITE_INTERRUPT, "interrupted"};
} // namespace

DBManager::DBManager()
    : DBManager (getLibrariesFolder())
{
}

DBManager::DBManager (juce::File root)
    : librariesRoot (std::move (root))
{
    usedIds.push_back (kSilenceId);
}

DBManager::~DBManager() = default;

void DBManager::setLibrariesRoot (const juce::File& root)
{
    const juce::ScopedLock guard (nameLock);
    librariesRoot = root;
}

juce::File DBManager::getLibrariesRoot() const
{
    const juce::ScopedLock guard (nameLock);
    return librariesRoot;
}

void DBManager::setLibraryName (const juce::String& name)
{
    const juce::ScopedLock guard (nameLock);
    libraryName = name;
}

juce::String DBManager::getLibraryName() const
{
    const juce::ScopedLock guard (nameLock);
    return libraryName;
}

LibraryLayout DBManager::getLayout() const
{
    const juce::ScopedLock guard (nameLock);
    return {librariesRoot, libraryName};
}

void DBManager::setIdSeed (std::optional<uint64_t> seed)
{
    if (seed)
        idEngine.emplace (*seed);
    else
        idEngine.reset();
}

void DBManager::setStopCheck (std::function<bool()> check)
{
    stopLatch.reset (std::move (check));
}

bool DBManager::stopRequested()
{
    return stopLatch.shouldStop();
}

int64_t DBManager::getFramesWritten (int rate) const
{
    const auto found = framesWritten.find (rate);
    return found != framesWritten.end() ? found->second : 0;
}

void DBManager::addListener (Listener* listener)
{
    const juce::ScopedLock guard (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void DBManager::removeListener (Listener* listener)
{
    const juce::ScopedLock guard (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void DBManager::sendProgress (float percent)
{
    const juce::ScopedLock guard (listenerLock);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->progressChanged (percent);
}

void DBManager::warn (const juce::String& line)
{
    std::cout << line << std::endl;
    const juce::ScopedLock guard (listenerLock);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->fileWarning (line);
}

bool DBManager::writeNewSamplesPath (const juce::String& mediaFolder)
{
    const auto file = getLayout().getNewSamplesPathFile();
    if (file.exists())
        return true;

    if (!getLayout().hasValidName())
    {
        lastError = "invalid library name";
        return false;
    }
    if (const auto created = CheckedFileWrite::createFolder (file.getParentDirectory()); !created.ok)
    {
        lastError = created.error;
        diskFull = created.diskFull;
        return false;
    }
    const auto written = CheckedFileWrite::replaceWithText (file, mediaFolder);
    diskFull = written.diskFull;
    lastError = written.error;
    return written.ok;
}

void DBManager::countUsableFiles (const juce::File& folder)
{
    usableCount = 0;
    skippedCount = 0;
    for (const auto& entry : MediaFolder::list (folder))
    {
        if (FileAnalyser::isUsableEntry (entry))
        {
            ++usableCount;
            continue;
        }

        // Every kind of entry a library does not take is skipped, named with the reason, and counted.
        ++skippedCount;
        if (entry.kind == MediaFolder::Entry::Kind::folder)
            warn ("Warning! Folder: " + entry.name + " skipped: sounds in folders inside the chosen folder are not read");
        else if (entry.kind == MediaFolder::Entry::Kind::special)
            warn ("Warning! File: " + entry.name + " skipped: not a regular file: " + entry.kindText);
        else if (entry.kind == MediaFolder::Entry::Kind::broken)
            warn ("Warning! File: " + entry.name + " skipped: " + entry.kindText);
        else
            warn ("Warning! File: " + entry.name + " skipped: only " + LibrarySoundFile::soundNamesText() + " files are read");
    }

    tooShortCount = 0;
    unreadableCount = 0;
    outOfMemoryCount = 0;
    oneSecondCount = 0;
    unreadableFiles.clear();
    unreadableReasons.clear();
    badNameFiles.clear();
    tooShortFiles.clear();
    oneSecondFiles.clear();
    outOfMemoryFiles.clear();
}

void DBManager::releaseHeldRows()
{
    heldRows.clear();
    heldBytes = 0;
}

bool DBManager::deleteExistingLibrary()
{
    releaseHeldRows();
    const auto layout = getLayout();
    return layout.hasValidName() && LibraryLayout::deleteChildRecursively (layout.getRoot(), layout.getLibraryFolder());
}

bool DBManager::createLibraryFolder()
{
    const auto layout = getLayout();
    if (!layout.hasValidName())
        return false;
    const auto folder = layout.getLibraryFolder();
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

bool DBManager::deletePath (const juce::File& path)
{
    releaseHeldRows();
    return LibraryLayout::deleteChildRecursively (getLibrariesRoot(), path);
}

bool DBManager::removeWorkingFolders (const juce::String& name)
{
    releaseHeldRows(); // they belong to the working databases
    const LibraryLayout layout (getLibrariesRoot(), name);
    if (!layout.hasValidName())
        return false;

    const auto folder = layout.getLibraryFolder();
    bool removedAll = true;
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false))
        if (child.getFileName() != "Clustering")
            removedAll = LibraryLayout::deleteChildRecursively (folder, child) && removedAll;
    return removedAll;
}

int32_t DBManager::newFileId()
{
    if (std::find (usedIds.begin(), usedIds.end(), kSilenceId) == usedIds.end())
        usedIds.push_back (kSilenceId);

    std::uniform_int_distribution<int32_t> digits (1000000, 9999999);
    const auto draw = [&]
    {
        if (idEngine)
            return digits (*idEngine);
        std::random_device source;
        std::mt19937_64 engine (source());
        return digits (engine);
    };

    auto id = draw();
    while (std::find (usedIds.begin(), usedIds.end(), id) != usedIds.end())
        id = draw();
    usedIds.push_back (id);
    return id;
}

DBManager::PassResult DBManager::analyseFolder (const juce::String& mediaFolder, double rate)
{
    return analyseFolder (mediaFolder, std::vector<int>{static_cast<int> (rate)});
}

DBManager::PassResult DBManager::analyseFolder (const juce::String& mediaFolder, const std::vector<int>& rates)
{
    const HeapRetention retention;
    lastError.clear();
    diskFull = false;
    passRate = rates.empty() ? 0.0 : rates.front();
    const auto layout = getLayout();

    if (!layout.hasValidName() || rates.empty() || std::any_of (rates.begin(), rates.end(), [] (int rate)
                                                                { return rate <= 0; }))
    {
        lastError = "invalid library name or rate";
        return PassResult::failed;
    }

    std::vector<std::unique_ptr<WorkingDatabase>> databases;
    const auto closeAll = [&]
    {
        for (auto& database : databases)
            database->connection.close();
    };
    for (const auto rate : rates)
    {
        auto working = std::make_unique<WorkingDatabase>();
        working->rate = rate;
        working->file = layout.getWorkingDatabase (juce::String (rate));
        if (const auto created = CheckedFileWrite::createFolder (working->file.getParentDirectory()); !created.ok)
        {
            lastError = created.error;
            diskFull = created.diskFull;
            closeAll();
            return PassResult::failed;
        }

        const auto path = working->file.getFullPathName();
        if (!working->file.existsAsFile())
            heldRows.erase (path); // their working database is gone
        auto status = working->connection.open (working->file, busyTimeoutMs);
        // The working database lives for one build only: a crash loses the build anyway, so it skips
        // the disk syncs, and a file's rows can still be rolled back from the in-memory journal.
        if (status.isOk())
            status = working->connection.execute ("PRAGMA journal_mode = MEMORY;");
        if (status.isOk())
            status = working->connection.execute ("PRAGMA synchronous = OFF;");
        if (!status.isOk())
        {
            failDatabase (working->file, status);
            working->connection.close();
            closeAll();
            return PassResult::failed;
        }
        if (status.isOk())
        {
            // Rows are kept in memory only for a working database with no block table of its own,
            // so that they are all its block rows and the rebuild takes them in the order written.
            SqliteStatement count (working->connection.getHandle(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name != 'hashcodeTOfilename';");
            const auto noBlockTables = count.getStatus().isOk() && count.step() && count.hasRow() && count.columnInt64 (0) == 0;
            status = count.getStatus();
            if (status.isOk() && rowsInMemoryBudget > 0 && noBlockTables)
                working->held = &heldRows[path];
            else if (status.isOk() && heldRows.count (path) != 0)
            {
                // Kept by an earlier pass: written out, where the block tables of this one go too.
                heldBytes = std::max<int64_t> (
                    0,
                    heldBytes - [&]
                        { int64_t bytes = 0; for (const auto& held : heldRows[path]) bytes += bytesOf (held.rows); return bytes; }());
                status = writeHeldRows (working->connection, heldRows[path]);
                heldRows.erase (path);
            }
        }
        if (!status.isOk())
        {
            failDatabase (working->file, status);
            working->connection.close();
            closeAll();
            return PassResult::failed;
        }
        framesWritten[rate] = 0;
        databases.push_back (std::move (working));
    }

    const auto files = MediaFolder::list (juce::File (mediaFolder));
    auto failure = PassResult::completed;
    FolderAnalysis analysis (rates, getThreadCount(), stopLatch);
    const auto outcome = analysis.run (files, [&] (size_t index, FileAnalyser::Result& result)
                                       {
                                           const auto goesOn = commitFile (files[index], result, index, files.size(), databases, failure);
                                           if (goesOn && index == 0 && files.size() > 1)
                                               BuildHold::reach (BuildHold::Moment::betweenFiles, stopLatch.asCheck());
                                           return goesOn; });
    closeAll();

    switch (outcome)
    {
        case FolderAnalysis::Outcome::completed:
            return PassResult::completed;
        case FolderAnalysis::Outcome::stopped:
            return PassResult::stopped;
        case FolderAnalysis::Outcome::ended:
            break;
    }
    return failure;
}

bool DBManager::commitFile (const MediaFolder::Entry& entry, FileAnalyser::Result& result, size_t index, size_t fileCount, std::vector<std::unique_ptr<WorkingDatabase>>& databases, PassResult& failure)
{
    // What went wrong with the file, at which rates: one warning line per file, naming the rates
    // only when they differ, however many rates the build has.
    std::vector<std::pair<juce::String, std::vector<int>>> problems;
    const auto note = [&] (const juce::String& text, int rate)
    {
        const auto found = std::find_if (problems.begin(), problems.end(), [&] (const auto& p)
                                         { return p.first == text; });
        if (found != problems.end())
            found->second.push_back (rate);
        else
            problems.push_back ({text, {rate}});
    };
    // Each file is named once in each list it belongs to, whatever the number of rates.
    const auto name = [&] (juce::StringArray& files)
    {
        if (files.isEmpty() || files[files.size() - 1] != entry.name)
            files.add (entry.name);
    };
    const auto notRecognised = [&] (const juce::String& reason, int rate)
    {
        ++unreadableCount;
        if (unreadableFiles.isEmpty() || unreadableFiles[unreadableFiles.size() - 1] != entry.name)
            unreadableReasons.add (reason.isNotEmpty() ? reason : juce::String ("it cannot be read"));
        name (unreadableFiles);
        if (!entry.hasUtf8Name)
            name (badNameFiles);
        note ("not recognised!" + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()), rate);
    };
    const auto outOfMemory = [&] (int rate)
    {
        ++outOfMemoryCount;
        name (outOfMemoryFiles);
        note ("skipped: not enough memory to analyse it", rate);
    };

    const auto rateCount = databases.size();
    auto ended = false;
    for (size_t r = 0; r < rateCount && !ended; ++r)
    {
        // Every file counts once per rate, so a pass over several rates moves as evenly as one per rate did.
        const auto done = static_cast<float> (index * rateCount + r) / static_cast<float> (fileCount * rateCount);
        progressPercent = (done + static_cast<float> (passIndex)) * 100.0f / static_cast<float> (std::max (1, passCount));
        sendProgress (progressPercent);

        auto& rate = result.rates[r];
        const auto rateHz = databases[r]->rate;
        switch (rate.kind)
        {
            case FileAnalyser::Kind::skipped:
                break; // named once, when the folder was counted
            case FileAnalyser::Kind::unreadable:
                notRecognised (rate.reason, rateHz);
                break;
            case FileAnalyser::Kind::tooShort:
                ++tooShortCount;
                name (tooShortFiles);
                note ("too short for analysis!", rateHz);
                break;
            case FileAnalyser::Kind::outOfMemory:
                outOfMemory (rateHz);
                break;
            case FileAnalyser::Kind::analysed:
            {
                auto& working = *databases[r];
                const auto blocks = rate.rows.size();
                auto written = FileResult::databaseFailed;
                try
                {
                    written = writeRows (working, entry.file, result.hash, rate.rows, databases);
                }
                catch (const std::bad_alloc&)
                {
                    working.connection.execute ("ROLLBACK;"); // harmless when no file was being written
                    rate.rows = {};
                    outOfMemory (rateHz);
                    continue;
                }

                switch (written)
                {
                    case FileResult::written:
                        if (blocks == 0)
                        {
                            // Stored as it always was, but nothing of it can ever sound.
                            ++oneSecondCount;
                            name (oneSecondFiles);
                            note ("gives no frame to play: it is exactly one second long, and a sample needs more than one second", rateHz);
                        }
                        break;
                    case FileResult::rowsFailed:
                        notRecognised ({}, rateHz);
                        break;
                    case FileResult::stopped:
                        failure = PassResult::stopped;
                        ended = true;
                        break;
                    case FileResult::databaseFailed:
                        failure = PassResult::failed;
                        ended = true;
                        break;
                }
                break;
            }
        }
        rate.rows = {}; // written: the memory goes back before the next rate's rows
    }

    for (const auto& [text, rates] : problems)
    {
        juce::String line ("Warning! File: " + entry.name + " " + text);
        if (rates.size() < rateCount)
        {
            juce::StringArray names;
            for (const auto rate : rates)
                names.add (juce::String (rate));
            line << " (at " << names.joinIntoString (" and ") << " Hz)";
        }
        warn (line);
    }
    return !ended;
}

void DBManager::failDatabase (const juce::File& database, const SqliteStatus& status)
{
    const auto failed = describeFailure (database, status);
    lastError = failed.error;
    diskFull = failed.diskFull;
}

DBManager::StepResult DBManager::describeFailure (const juce::File& database, const SqliteStatus& status)
{
    // A failed copy names its file already; SQLite's own messages do not.
    return {false, (status.message.startsWith ("cannot ") ? juce::String() : "cannot write " + database.getFullPathName() + ": ") + status.describe(), status.isDiskFull()};
}

DBManager::FileResult DBManager::failFile (WorkingDatabase& working, const SqliteStatus& status)
{
    const auto rolledBack = working.connection.execute ("ROLLBACK;").isOk();
    if (status.affectsWholeDatabase() || !rolledBack)
    {
        failDatabase (working.file, status);
        return FileResult::databaseFailed;
    }
    return FileResult::rowsFailed;
}

SqliteStatus DBManager::writeBlockTable (SqliteConnection& db, int32_t id, const FileAnalyser::Rows& rows)
{
    const auto table = blockTableName (id);
    auto status = db.execute (createBlockTableSql (table));
    if (!status.isOk())
        return status;

    const auto insertBlock = db.prepare ("INSERT INTO " + SqliteConnection::quoteIdentifier (table)
                                         + " (ID, name, x, y, z, w, p, q, r, s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
    if (!insertBlock->getStatus().isOk() || !insertBlock->bindText (2, juce::String (id)))
        return insertBlock->getStatus();

    for (size_t row = 0; row < rows.size(); ++row)
    {
        // Writing a long file's rows takes a while too: a stop is seen within it.
        if ((row & 4095) == 4095 && stopRequested())
            return stoppedStatus;

        auto ok = insertBlock->bindInt64 (1, rows.blockStarts[row]);
        for (int c = 0; c < FileAnalyser::Rows::textColumns && ok; ++c)
        {
            const auto [text, length] = rows.column (row, c);
            ok = insertBlock->bindStaticText (3 + c, text, length);
        }
        if (!(ok && insertBlock->step() && insertBlock->reset()))
            return insertBlock->getStatus();
    }
    return {};
}

SqliteStatus DBManager::writeHeldRows (SqliteConnection& db, HeldRows& held)
{
    // Each file's block table in a transaction of its own, in the order the files were written.
    for (auto& file : held)
    {
        auto status = db.execute ("BEGIN;");
        if (status.isOk())
            status = writeBlockTable (db, file.id, file.rows);
        if (status.isOk())
            status = db.execute ("END;");
        if (!status.isOk())
        {
            db.execute ("ROLLBACK;");
            return status;
        }
        file.rows = {};
    }
    held.clear();
    return {};
}

DBManager::FileResult DBManager::writeOutHeldRows (std::vector<std::unique_ptr<WorkingDatabase>>& databases)
{
    for (auto& working : databases)
    {
        if (working->held == nullptr)
            continue;
        const auto status = writeHeldRows (working->connection, *working->held);
        heldRows.erase (working->file.getFullPathName());
        working->held = nullptr;
        if (status.code == stoppedStatus.code && stopRequested())
            return FileResult::stopped;
        if (!status.isOk())
        {
            // Rows that fit no longer fit anywhere: the build cannot go on.
            failDatabase (working->file, status);
            return FileResult::databaseFailed;
        }
    }
    heldBytes = 0;
    for (const auto& [path, held] : heldRows)
        for (const auto& file : held)
            heldBytes += bytesOf (file.rows);
    return FileResult::written;
}

DBManager::FileResult DBManager::writeRows (WorkingDatabase& working, const juce::File& file, const juce::String& hash, FileAnalyser::Rows& rows, std::vector<std::unique_ptr<WorkingDatabase>>& databases)
{
    const auto id = newFileId();
    const auto idText = juce::String (id);
    auto& db = working.connection;

    // Rows kept for the rebuild: only the file's own row goes to the working database now. Its
    // place is taken first, so that memory running out leaves nothing written.
    const auto holds = working.held != nullptr && rows.size() > 0;
    if (holds)
        working.held->push_back ({id, {}});
    const auto failHere = [&] (const SqliteStatus& status)
    {
        if (holds)
            working.held->pop_back();
        return failFile (working, status);
    };

    auto status = db.execute ("BEGIN;");
    if (!status.isOk())
    {
        if (holds)
            working.held->pop_back();
        failDatabase (working.file, status);
        return FileResult::databaseFailed;
    }

    // The working database of a pass is new, so the table exists from the second file on.
    status = db.execute ("CREATE TABLE IF NOT EXISTS hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);");
    if (!status.isOk())
        return failHere (status);

    {
        // All four values go in as text, as they always have: the columns' affinity makes the
        // identifier an integer and leaves the hash text unless it is all digits.
        auto insert = db.prepare ("INSERT INTO hashcodeTOfilename (hashcodeInt, hashcode, filename, fileURL) VALUES (?, ?, ?, ?);");
        if (!(insert->getStatus().isOk() && insert->bindText (1, idText) && insert->bindText (2, hash)
              && insert->bindText (3, file.getFileName()) && insert->bindText (4, file.getFullPathName()) && insert->step()))
            return failHere (insert->getStatus());
    }

    // A file of exactly one second starts no block, and gets no block table.
    if (rows.size() > 0 && !holds)
    {
        status = writeBlockTable (db, id, rows);
        if (status.code == stoppedStatus.code && stopRequested())
        {
            db.execute ("ROLLBACK;");
            return FileResult::stopped;
        }
        if (!status.isOk())
            return failFile (working, status);
    }

    status = db.execute ("END;");
    if (!status.isOk())
        return failHere (status);
    framesWritten[working.rate] += static_cast<int64_t> (rows.size());

    if (holds)
    {
        heldBytes += bytesOf (rows);
        working.held->back().rows = std::move (rows);
        if (heldBytes > rowsInMemoryBudget)
            return writeOutHeldRows (databases);
    }
    return FileResult::written;
}

DBManager::StepResult DBManager::rebuild (const LibraryLayout& layout, const juce::String& rateText, HeldRows* held, int threads)
{
    const auto folder = layout.getClusteringFolder (rateText);
    if (const auto created = CheckedFileWrite::createFolder (folder); !created.ok)
        return {false, created.error, created.diskFull};

    SqliteConnection connection;
    connection.setStopCheck (stopLatch.asCheck());
    connection.setThreadCount (threads);
    const auto working = layout.getWorkingDatabase (rateText);
    const auto target = layout.getLibraryDatabase (rateText);
    auto status = SqliteStatus{SqliteConnection::kHeldRowsUnusable, {}};
    if (held != nullptr)
    {
        std::vector<SqliteConnection::HeldBlockRows> files;
        files.reserve (held->size());
        for (const auto& file : *held)
        {
            const auto& rows = file.rows;
            const auto checked = rows.plainNumbers && rows.keys.size() == rows.size() * 3;
            files.push_back ({file.id, rows.size(), rows.blockStarts.data(), rows.text.data(), rows.textEnds.data(), checked ? rows.keys.data() : nullptr});
        }
        status = connection.buildLibraryDatabase (working, target, files);
        if (status.code == SqliteConnection::kHeldRowsUnusable)
        {
            // Rows only SQLite can read faithfully go through the working database after all.
            SqliteConnection db;
            auto written = db.open (working, busyTimeoutMs);
            if (written.isOk())
                written = db.execute ("PRAGMA journal_mode = MEMORY;");
            if (written.isOk())
                written = db.execute ("PRAGMA synchronous = OFF;");
            if (written.isOk())
                written = writeHeldRows (db, *held);
            if (!written.isOk())
                return describeFailure (working, written);
        }
    }
    if (status.code == SqliteConnection::kHeldRowsUnusable)
        status = connection.buildLibraryDatabase (working, target);
    if (!status.isOk())
        return describeFailure (target, status);
    return {};
}

bool DBManager::buildClusteredDatabase (const juce::String& rateText)
{
    return buildClusteredDatabases ({rateText.getIntValue()});
}

bool DBManager::buildClusteredDatabases (const std::vector<int>& rates)
{
    const HeapRetention retention;
    lastError.clear();
    diskFull = false;
    const auto layout = getLayout();
    if (!layout.hasValidName())
    {
        lastError = "invalid library name";
        return false;
    }

    // The rows each rate's pass kept in memory, as long as their working database is there.
    std::vector<HeldRows*> held (rates.size(), nullptr);
    for (size_t i = 0; i < rates.size(); ++i)
    {
        const auto working = layout.getWorkingDatabase (juce::String (rates[i]));
        if (const auto found = heldRows.find (working.getFullPathName()); found != heldRows.end())
        {
            if (working.existsAsFile())
                held[i] = &found->second;
            else
                heldRows.erase (found);
        }
    }

    // Each rate has its own files: their rebuilds run side by side when threads allow.
    std::vector<StepResult> results (rates.size());
    const auto parallel = rates.size() > 1 && getThreadCount() > 1;
    const auto threadsPerRate = std::max (1, getThreadCount() / static_cast<int> (std::max<size_t> (1, rates.size())));
    {
        std::vector<std::thread> threads;
        try
        {
            for (size_t i = 0; i < rates.size(); ++i)
            {
                const auto rebuildRate = [&, i]
                {
                    try
                    {
                        results[i] = rebuild (layout, juce::String (rates[i]), held[i], threadsPerRate);
                    }
                    catch (const std::bad_alloc&)
                    {
                        results[i] = {false, "out of memory", false};
                    }
                };
                // The last rate is rebuilt on this thread while the others run.
                if (parallel && i + 1 < rates.size())
                    threads.emplace_back (rebuildRate);
                else
                    rebuildRate();
            }
        }
        catch (...)
        {
            for (auto& thread : threads)
                thread.join();
            throw;
        }
        for (auto& thread : threads)
            thread.join();
    }

    // Rows written out to their working database by a rebuild are no longer held.
    heldBytes = 0;
    for (auto entry = heldRows.begin(); entry != heldRows.end();)
    {
        if (entry->second.empty())
        {
            entry = heldRows.erase (entry);
            continue;
        }
        for (const auto& file : entry->second)
            heldBytes += bytesOf (file.rows);
        ++entry;
    }

    for (const auto& result : results)
    {
        if (!result.ok)
        {
            lastError = result.error;
            diskFull = result.diskFull;
            return false;
        }
    }
    return true;
}
} // namespace corpusmaker
