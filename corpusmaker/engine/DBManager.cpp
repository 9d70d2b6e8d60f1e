#include "DBManager.h"

#include "AudioFileLoader.h"
#include "CheckedFileWrite.h"
#include "LibraryFolders.h"
#include "MediaFolder.h"
#include "RegularFileInputStream.h"
#include "RowText.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>

namespace corpusmaker
{
namespace
{
    // Lets the MD5 of a large file be interrupted: reads end early once a stop is requested.
    class StoppableInputStream final : public juce::InputStream
    {
    public:
        StoppableInputStream (juce::InputStream& sourceStream, const std::function<bool()>& stop)
            : source (sourceStream)
            , shouldStop (stop)
        {
        }

        juce::int64 getTotalLength() override { return source.getTotalLength(); }
        bool isExhausted() override { return stopped || source.isExhausted(); }
        juce::int64 getPosition() override { return source.getPosition(); }
        bool setPosition (juce::int64 position) override { return source.setPosition (position); }

        int read (void* destination, int maxBytes) override
        {
            // MD5 reads 512 bytes at a time; asking every 256 KB is often enough.
            if (stopped || ((++reads & 511) == 0 && shouldStop != nullptr && shouldStop()))
            {
                stopped = true;
                return 0;
            }
            return source.read (destination, maxBytes);
        }

        bool wasStopped() const noexcept { return stopped; }

    private:
        juce::InputStream& source;
        const std::function<bool()>& shouldStop;
        bool stopped = false;
        unsigned int reads = 0;
    };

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

    float finiteOrZero (float value) noexcept
    {
        return std::isfinite (value) ? value : 0.0f;
    }

    float floorSmall (float value, float threshold) noexcept
    {
        return value < threshold ? 0.0f : value;
    }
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
    stopCheck = std::move (check);
    connection.setStopCheck (stopCheck);
}

bool DBManager::stopRequested() const
{
    return stopCheck != nullptr && stopCheck();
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

bool DBManager::isUsableEntry (const MediaFolder::Entry& entry)
{
    return entry.kind != MediaFolder::Entry::Kind::folder && AudioFileLoader::hasUsableExtension (juce::File ("/" + entry.name));
}

void DBManager::countUsableFiles (const juce::File& folder)
{
    usableCount = 0;
    for (const auto& entry : MediaFolder::list (folder))
    {
        if (isUsableEntry (entry))
            ++usableCount;
        else if (entry.kind == MediaFolder::Entry::Kind::folder)
            warn ("Warning! Folder: " + entry.name + " skipped: sounds in folders inside the chosen folder are not read");
        else
            warn ("Warning! File: " + entry.name + " skipped: only " + AudioFileLoader::loadableExtensionsText() + " files are read");
    }

    tooShortCount = 0;
    unreadableCount = 0;
    outOfMemoryCount = 0;
}

bool DBManager::deleteExistingLibrary()
{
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
    return LibraryLayout::deleteChildRecursively (getLibrariesRoot(), path);
}

bool DBManager::removeWorkingFolders (const juce::String& name)
{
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
    lastError.clear();
    diskFull = false;
    passRate = rate;
    const auto rateInt = static_cast<int> (rate);
    const auto rateText = juce::String (rateInt);
    const auto layout = getLayout();

    if (!layout.hasValidName() || rateInt <= 0)
    {
        lastError = "invalid library name or rate";
        return PassResult::failed;
    }

    const auto database = layout.getWorkingDatabase (rateText);
    if (const auto created = CheckedFileWrite::createFolder (database.getParentDirectory()); !created.ok)
    {
        lastError = created.error;
        diskFull = created.diskFull;
        return PassResult::failed;
    }

    workingDatabase = database;
    auto status = working.open (database, busyTimeoutMs);
    // The working database lives for one build only: a crash loses the build anyway, so it skips
    // the disk syncs, and a file's rows can still be rolled back from the in-memory journal.
    if (status.isOk())
        status = working.execute ("PRAGMA journal_mode = MEMORY;");
    if (status.isOk())
        status = working.execute ("PRAGMA synchronous = OFF;");
    if (!status.isOk())
    {
        failDatabase (database, status);
        working.close();
        return PassResult::failed;
    }

    transients.prepareForRate (rateInt);
    blockAnalyser.setSampleRate (rateInt);

    const auto files = MediaFolder::list (juce::File (mediaFolder));
    framesWritten = 0;

    std::vector<float> samples;
    for (size_t index = 0; index < files.size(); ++index)
    {
        if (stopRequested())
        {
            working.close();
            return PassResult::stopped;
        }

        progressPercent = (static_cast<float> (index) / static_cast<float> (files.size()) + static_cast<float> (passIndex))
                          * 100.0f / static_cast<float> (std::max (1, passCount));
        sendProgress (progressPercent);

        const auto& entry = files[index];
        if (!isUsableEntry (entry))
            continue; // named once, when the folder was counted

        const auto notRecognised = [&] (const juce::String& reason)
        {
            ++unreadableCount;
            warn ("Warning! File: " + entry.name + " not recognised!" + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String()));
        };
        const auto outOfMemory = [&]
        {
            std::vector<float>().swap (samples);
            ++outOfMemoryCount;
            warn ("Warning! File: " + entry.name + " skipped: not enough memory to analyse it");
        };

        if (!entry.hasUtf8Name)
        {
            // The plug-in finds sounds by the UTF-8 path stored in the library.
            notRecognised ("its name is not valid UTF-8");
            continue;
        }
        if (entry.kind != MediaFolder::Entry::Kind::regular)
        {
            notRecognised (entry.kind == MediaFolder::Entry::Kind::special ? "not a regular file: " + entry.kindText : entry.kindText);
            continue;
        }

        juce::String reason;
        const auto outcome = AudioFileLoader::load (entry.file, rate, samples, stopCheck, &reason);
        if (outcome == AudioFileLoader::Outcome::stopped)
        {
            working.close();
            return PassResult::stopped;
        }
        if (outcome == AudioFileLoader::Outcome::outOfMemory)
        {
            outOfMemory();
            continue;
        }
        if (outcome == AudioFileLoader::Outcome::unreadable)
        {
            notRecognised (reason);
            continue;
        }

        if (static_cast<double> (samples.size()) < rate)
        {
            ++tooShortCount;
            warn ("Warning! File: " + entry.name + " too short for analysis!");
            continue;
        }

        auto result = FileResult::databaseFailed;
        try
        {
            result = analyseFile (entry.file, samples, rateInt);
        }
        catch (const std::bad_alloc&)
        {
            working.execute ("ROLLBACK;"); // harmless when no file was being written
            transients.clear();
            outOfMemory();
            continue;
        }

        switch (result)
        {
            case FileResult::written:
                break;
            case FileResult::rowsFailed:
                notRecognised ({});
                break;
            case FileResult::stopped:
                working.close();
                return PassResult::stopped;
            case FileResult::databaseFailed:
                working.close();
                return PassResult::failed;
        }
    }

    working.close();
    return PassResult::completed;
}

DBManager::FileResult DBManager::analyseFile (const juce::File& file, const std::vector<float>& samples, int rate)
{
    if (!transients.detect (samples.data(), static_cast<int> (samples.size()), rate, stopCheck))
        return FileResult::stopped;

    RegularFileInputStream fileStream (file);
    if (!fileStream.openedOk())
        return FileResult::rowsFailed;

    juce::BufferedInputStream buffered (fileStream, 1 << 18);
    StoppableInputStream stream (buffered, stopCheck);
    const juce::MD5 md5 (stream);
    if (stream.wasStopped())
        return FileResult::stopped;
    if (fileStream.hasReadError())
        return FileResult::rowsFailed;

    return writeRows (file, md5.toHexString(), samples, rate);
}

void DBManager::failDatabase (const juce::File& database, const SqliteStatus& status)
{
    // A failed copy names its file already; SQLite's own messages do not.
    lastError = (status.message.startsWith ("cannot ") ? juce::String() : "cannot write " + database.getFullPathName() + ": ") + status.describe();
    diskFull = status.isDiskFull();
}

DBManager::FileResult DBManager::failFile (const SqliteStatus& status)
{
    const auto rolledBack = working.execute ("ROLLBACK;").isOk();
    if (status.affectsWholeDatabase() || !rolledBack)
    {
        failDatabase (workingDatabase, status);
        return FileResult::databaseFailed;
    }
    return FileResult::rowsFailed;
}

DBManager::FileResult DBManager::writeRows (const juce::File& file, const juce::String& hash, const std::vector<float>& samples, int rate)
{
    const auto id = newFileId();
    const auto idText = juce::String (id);

    auto status = working.execute ("BEGIN;");
    if (!status.isOk())
    {
        failDatabase (workingDatabase, status);
        return FileResult::databaseFailed;
    }

    // The working database of a pass is new, so the table exists from the second file on.
    status = working.execute ("CREATE TABLE IF NOT EXISTS hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);");
    if (!status.isOk())
        return failFile (status);

    {
        // All four values go in as text, as they always have: the columns' affinity makes the
        // identifier an integer and leaves the hash text unless it is all digits.
        auto insert = working.prepare ("INSERT INTO hashcodeTOfilename (hashcodeInt, hashcode, filename, fileURL) VALUES (?, ?, ?, ?);");
        if (!(insert->getStatus().isOk() && insert->bindText (1, idText) && insert->bindText (2, hash)
              && insert->bindText (3, file.getFileName()) && insert->bindText (4, file.getFullPathName()) && insert->step()))
            return failFile (insert->getStatus());
    }

    const auto table = blockTableName (id);
    std::unique_ptr<SqliteStatement> insertBlock;

    const auto& positions = transients.getPositions();
    const auto& values = transients.getValues();
    const auto& lengths = transients.getLengths();
    size_t nextTransient = 0;

    blockAnalyser.clear();
    std::vector<float> mel;
    char xText[32], yText[32], zText[32], pText[32], qText[32], rText[32], sText[32];
    std::vector<char> wText (32 * 8 + 1);

    const auto length = static_cast<double> (samples.size());
    int row = 0;
    for (int block = 0; static_cast<double> (block) < length - static_cast<double> (rate); block += LibraryLayout::blockSize, ++row)
    {
        if ((row & 255) == 0 && stopRequested())
        {
            working.execute ("ROLLBACK;");
            return FileResult::stopped;
        }

        while (nextTransient < positions.size() && positions[nextTransient] < block)
            ++nextTransient;
        int q = -1, s = 0;
        float r = 0.0f;
        if (nextTransient < positions.size() && positions[nextTransient] < block + LibraryLayout::blockSize)
        {
            q = positions[nextTransient];
            r = values[nextTransient];
            s = static_cast<int> (lengths[nextTransient]);
        }

        blockAnalyser.pushSamples (samples.data() + block);
        const auto x = floorSmall (finiteOrZero (blockAnalyser.peak()), 0.00001f);
        const auto y = floorSmall (finiteOrZero (blockAnalyser.spectralCentroid()), 0.00001f);
        const auto z = floorSmall (finiteOrZero (blockAnalyser.spectralFlatness()), 0.00001f);
        blockAnalyser.melBandEnergiesInto (mel);
        const auto p = floorSmall (finiteOrZero (blockAnalyser.rms()), 0.0001f);

        if (insertBlock == nullptr)
        {
            status = working.execute (createBlockTableSql (table));
            if (!status.isOk())
                return failFile (status);

            insertBlock = working.prepare ("INSERT INTO " + SqliteConnection::quoteIdentifier (table)
                                           + " (ID, name, x, y, z, w, p, q, r, s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
            if (!insertBlock->getStatus().isOk() || !insertBlock->bindText (2, idText))
                return failFile (insertBlock->getStatus());
        }

        const auto ok = insertBlock->bindInt64 (1, block)
                        && insertBlock->bindStaticText (3, xText, formatShortFloat (x, xText))
                        && insertBlock->bindStaticText (4, yText, formatShortFloat (y, yText))
                        && insertBlock->bindStaticText (5, zText, formatShortFloat (z, zText))
                        && insertBlock->bindStaticText (6, wText.data(), formatMelBands (mel.data(), static_cast<int> (std::min<size_t> (mel.size(), 8)), wText.data()))
                        && insertBlock->bindStaticText (7, pText, formatShortFloat (p, pText))
                        && insertBlock->bindStaticText (8, qText, std::snprintf (qText, sizeof (qText), "%d", q))
                        && insertBlock->bindStaticText (9, rText, formatShortFloat (finiteOrZero (r), rText))
                        && insertBlock->bindStaticText (10, sText, std::snprintf (sText, sizeof (sText), "%d", s))
                        && insertBlock->step() && insertBlock->reset();
        if (!ok)
            return failFile (insertBlock->getStatus());
    }

    insertBlock.reset();
    status = working.execute ("END;");
    if (!status.isOk())
        return failFile (status);
    framesWritten += row;
    return FileResult::written;
}

bool DBManager::buildClusteredDatabase (const juce::String& rateText)
{
    lastError.clear();
    diskFull = false;
    const auto layout = getLayout();
    if (!layout.hasValidName())
    {
        lastError = "invalid library name";
        return false;
    }

    const auto folder = layout.getClusteringFolder (rateText);
    if (const auto created = CheckedFileWrite::createFolder (folder); !created.ok)
    {
        lastError = created.error;
        diskFull = created.diskFull;
        return false;
    }

    const auto status = connection.copyAndBuild (layout.getWorkingDatabase (rateText), layout.getLibraryDatabase (rateText));
    if (!status.isOk())
    {
        failDatabase (layout.getLibraryDatabase (rateText), status);
    }
    return status.isOk();
}
} // namespace corpusmaker
