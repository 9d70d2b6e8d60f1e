#include "AudioTestLibraries.h"

#include <Source/Constants/LibraryFolders.h>
#include <corpusmaker/engine/LibraryBuilder.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <vesk_core/utils/SystemErrorBuffer.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace sonaplex::audio::test
{
bool convertWithSox (const juce::File& source, const juce::File& target)
{
    return runProcess ({"sox", "-R", source.getFullPathName(), "-c", "1", "-r", "44100", "-b", "16", target.getFullPathName()}).exitCode == 0 && target.existsAsFile();
}

bool writeShortSound (const juce::File& target)
{
    return runProcess ({"sox", "-R", sonicPiSample ("drum_snare_hard").getFullPathName(), "-c", "1", "-r", "44100", "-b", "16", target.getFullPathName(), "trim", "0", "0.1"}).exitCode == 0
           && target.existsAsFile();
}

ProcessResult runSqlite (const juce::File& database, const juce::String& sql)
{
    return runProcess ({"sqlite3", "-batch", database.getFullPathName(), sql});
}

juce::File buildLibrary (const juce::File& mediaFolder, const juce::String& name, const juce::File& librariesRoot)
{
    corpusmaker::DBManager manager (librariesRoot);
    const auto report = corpusmaker::LibraryBuilder (manager).build ({mediaFolder, name, {44100}, librariesRoot, 4242});
    if (report.outcome != corpusmaker::LibraryBuilder::Outcome::done)
        return {};
    return librariesRoot.getChildFile (name).getChildFile ("Clustering/44100/Clustered_44100_256.db");
}

const RealLibrary& getRealLibrary()
{
    static const RealLibrary library = []
    {
        RealLibrary made;
        made.name = "Real Drums";
        made.mediaFolder = getLibrariesFolder().getSiblingFile ("real media");
        made.mediaFolder.createDirectory();
        for (const auto* sound : {"loop_amen", "ambi_choir", "ambi_piano", "drum_snare_hard"})
            convertWithSox (sonicPiSample (sound), made.mediaFolder.getChildFile (juce::String (sound) + ".wav"));
        made.database = buildLibrary (made.mediaFolder, made.name, getLibrariesFolder());
        made.libraryFolder = getLibrariesFolder().getChildFile (made.name);
        return made;
    }();
    return library;
}

const juce::File& getOtherRealMedia()
{
    static const juce::File media = []
    {
        const auto folder = getLibrariesFolder().getSiblingFile ("other real media");
        folder.createDirectory();
        for (const auto* sound : {"ambi_drone", "ambi_glass_rub"})
            convertWithSox (sonicPiSample (sound), folder.getChildFile (juce::String (sound) + ".wav"));
        return folder;
    }();
    return media;
}

juce::File realLibraryAtRates (const juce::String& name, const std::vector<int>& rates)
{
    const auto& real = getRealLibrary();
    corpusmaker::DBManager manager (getLibrariesFolder());
    const auto report = corpusmaker::LibraryBuilder (manager).build ({real.mediaFolder, name, rates, getLibrariesFolder(), 4242});
    if (report.outcome != corpusmaker::LibraryBuilder::Outcome::done)
        return {};
    return getLibrariesFolder().getChildFile (name);
}

juce::File makeDatabase (const juce::File& folder, const juce::String& rowsSql, const juce::String& allTablesColumns)
{
    const auto database = folder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
    database.getParentDirectory().createDirectory();
    database.deleteFile();
    const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);"
                     "CREATE TABLE AllTablesSC ("
                     + allTablesColumns + ");" + rowsSql;
    const auto result = runSqlite (database, sql);
    if (result.exitCode != 0)
        return {};
    return database;
}

juce::File copyOfRealLibrary (const juce::String& name)
{
    const auto& real = getRealLibrary();
    const auto copy = getLibrariesFolder().getChildFile (name);
    copy.deleteRecursively();
    if (!real.libraryFolder.copyDirectoryTo (copy))
        return {};
    return copy;
}

juce::File grownCopyOfRealLibrary (const juce::String& name, int numSounds, const juce::String& growFrom)
{
    const auto& real = getRealLibrary();
    const auto folder = copyOfRealLibrary (name);
    if (folder == juce::File())
        return {};
    const auto database = databaseOf (folder);
    const auto names = juce::StringArray::fromLines (runSqlite (database, "SELECT filename FROM hashcodeTOfilename WHERE hashcodeInt != 1111111 ORDER BY rowid;").output.trim());
    if (names.isEmpty())
        return {};

    // Links, not copies: thousands of sounds take no room, and each still has a path of its own.
    const auto media = getLibrariesFolder().getSiblingFile ("grown media " + name);
    media.deleteRecursively();
    media.createDirectory();
    const auto grown = juce::String (numSounds - names.size());
    // Grown from one sound alone, the n-th further sound repeats that one (rows are numbered from 1).
    const auto only = growFrom.isEmpty() ? -1 : names.indexOf (growFrom);
    if (growFrom.isNotEmpty() && only < 0)
        return {};
    for (int i = 1; i <= numSounds - names.size(); ++i)
    {
        const auto& source = names[only >= 0 ? only : i % names.size()];
        const auto link = media.getChildFile ("grown" + juce::String (i) + "_" + source);
        if (::link (real.mediaFolder.getChildFile (source).getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
            return {};
    }

    // The n-th further sound repeats the sound of row 1 + n % (real sounds) with a new id.
    const auto sql = "CREATE TEMP TABLE n AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " + grown + ") SELECT i FROM c;"
                                                                                                                                  "CREATE TEMP TABLE m AS SELECT n.i AS i, h.hashcodeInt AS real FROM n JOIN hashcodeTOfilename h ON h.rowid = "
                     + (only >= 0 ? juce::String (only + 1) : "1 + n.i % " + juce::String (names.size())) + ";"
                                                                                                            "BEGIN;"
                                                                                                            "INSERT INTO hashcodeTOfilename SELECT 3000000 + m.i, h.hashcode, 'grown' || m.i || '_' || h.filename, '"
                     + media.getFullPathName().replace ("'", "''") + "/grown' || m.i || '_' || h.filename FROM m JOIN hashcodeTOfilename h ON h.hashcodeInt = m.real;"
                                                                     "INSERT INTO AllTablesSC SELECT a.ID, 3000000 + m.i, a.x, a.y, a.z, a.w, a.p, a.q, a.r, a.s FROM m JOIN AllTablesSC a ON a.name = m.real;"
                                                                     "COMMIT;";
    if (runSqlite (database, sql).exitCode != 0)
        return {};
    return folder;
}

juce::File databaseOf (const juce::File& libraryFolder)
{
    return libraryFolder.getChildFile ("Clustering/44100/Clustered_44100_256.db");
}

std::vector<int32_t> soundIdsOf (const juce::File& libraryFolder)
{
    std::vector<int32_t> ids;
    const auto rows = runSqlite (databaseOf (libraryFolder), "SELECT hashcodeInt FROM hashcodeTOfilename WHERE hashcodeInt != 1111111 ORDER BY LOWER(filename), rowid;");
    for (const auto& line : juce::StringArray::fromLines (rows.output.trim()))
        if (line.isNotEmpty())
            ids.push_back (line.getIntValue());
    return ids;
}

juce::StringArray takeRecordTexts()
{
    juce::StringArray texts;
    auto* buffer = vesk::SystemErrorBuffer::getInstance();
    while (buffer != nullptr && buffer->getNumRecords() > 0)
    {
        const auto record = buffer->getFirstRecord();
        texts.add (record.toReportText());
        buffer->removeRecord (record);
    }
    return texts;
}

const SwappedLibrary& getSwappedLibrary()
{
    static const SwappedLibrary library = []
    {
        SwappedLibrary made;
        const auto root = getLibrariesFolder();
        const auto parking = root.getSiblingFile ("swap parking");
        parking.deleteRecursively();
        parking.createDirectory();
        const juce::String name ("Swapped Kit");
        made.live = root.getChildFile (name);
        made.parkedFirst = parking.getChildFile ("first");
        made.parkedSecond = parking.getChildFile ("second");
        made.live.deleteRecursively();
        // Seeds of their own: no sound id of one build is one of the other's.
        const auto build = [&] (const juce::File& media, uint64_t seed)
        {
            corpusmaker::DBManager manager (root);
            return corpusmaker::LibraryBuilder (manager).build ({media, name, {44100}, root, seed}).outcome == corpusmaker::LibraryBuilder::Outcome::done;
        };
        made.ok = build (getOtherRealMedia(), 6161) && made.live.moveFileTo (made.parkedSecond) && build (getRealLibrary().mediaFolder, 6262);
        return made;
    }();
    return library;
}

juce::File parkLiveBuild (const SwappedLibrary& library)
{
    const auto away = library.parkedFirst.isDirectory() ? library.parkedSecond : library.parkedFirst;
    return std::rename (library.live.getFullPathName().toRawUTF8(), away.getFullPathName().toRawUTF8()) == 0 ? away : juce::File();
}

const SwappedLibrary& getGrownSwappedLibrary()
{
    static const SwappedLibrary library = []
    {
        SwappedLibrary made;
        const auto parking = getLibrariesFolder().getSiblingFile ("grown swap parking");
        parking.deleteRecursively();
        parking.createDirectory();
        made.parkedFirst = parking.getChildFile ("first");
        made.parkedSecond = parking.getChildFile ("second");
        // The shortest sound the library has repeated (the snare is too short to be in it): two
        // thousand sounds decode to about half a gigabyte.
        const auto other = grownCopyOfRealLibrary ("Grown Swapped Kit Other Build", grownSwappedSounds, "ambi_choir.wav");
        made.live = grownCopyOfRealLibrary ("Grown Swapped Kit", grownSwappedSounds, "ambi_choir.wav");
        made.ok = other.isDirectory() && made.live.isDirectory() && other.moveFileTo (made.parkedSecond);
        return made;
    }();
    return library;
}

bool bringInOtherBuild (const SwappedLibrary& library, const juce::File& parked)
{
    const auto& in = parked == library.parkedFirst ? library.parkedSecond : library.parkedFirst;
    return std::rename (in.getFullPathName().toRawUTF8(), library.live.getFullPathName().toRawUTF8()) == 0;
}

bool swapBuilds (const SwappedLibrary& library)
{
    const auto parked = parkLiveBuild (library);
    return parked != juce::File() && bringInOtherBuild (library, parked);
}

LibraryFolderSwapper::LibraryFolderSwapper (const SwappedLibrary& library, int intervalMs, int firstDelayMs, std::function<void()> whileAway)
{
    thread = std::thread ([this, &library, intervalMs, firstDelayMs, whileAway = std::move (whileAway)]
                          {
                              auto delay = firstDelayMs;
                              std::unique_lock<std::mutex> lock (mutex);
                              while (!changed.wait_for (lock, std::chrono::milliseconds (delay), [this]
                                                        { return stopping; }))
                              {
                                  const auto parked = parkLiveBuild (library);
                                  if (whileAway != nullptr)
                                  {
                                      lock.unlock();
                                      whileAway();
                                      lock.lock();
                                  }
                                  if (parked == juce::File() || !bringInOtherBuild (library, parked))
                                  {
                                      failed = true;
                                      return;
                                  }
                                  ++swaps;
                                  delay = intervalMs;
                              } });
}

LibraryFolderSwapper::~LibraryFolderSwapper()
{
    stop();
}

void LibraryFolderSwapper::stop()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return buffer;
}
} // namespace sonaplex::audio::test
