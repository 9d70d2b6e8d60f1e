#pragma once

#include <ExternalTools.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sonaplex::audio::test
{
using sonaplex::test::ProcessResult;
using sonaplex::test::runProcess;
using sonaplex::test::sonicPiSample;

/** Converts a sound with sox to target (format from its extension), mono at 44100 Hz; repeatable (the same dither every run). */
bool convertWithSox (const juce::File& source, const juce::File& target);

/** A tenth of a second of a sonic-pi recording, written by sox to target as a sound file of a
    library is (format from its extension, mono, 44100 Hz). */
bool writeShortSound (const juce::File& target);

/** Runs SQL with the sqlite3 tool; the output is "|"-separated rows. */
ProcessResult runSqlite (const juce::File& database, const juce::String& sql);

/** The real library built once per run from sonic-pi sounds (loop_amen, ambi_choir, ambi_piano, drum_snare_hard) at 44100 Hz. */
struct RealLibrary
{
    juce::File mediaFolder;
    juce::File libraryFolder;
    juce::File database;
    juce::String name;
};

/** Builds (first call) and returns the shared real library below getLibrariesFolder(). */
const RealLibrary& getRealLibrary();

/** A media folder of two sonic-pi sounds the real library does not have (ambi_drone,
    ambi_glass_rub), made once per run: a library rebuilt from it lists other sounds. */
const juce::File& getOtherRealMedia();

/** Builds a library of the given media folder with the analysis engine; the database file, or none on failure. */
juce::File buildLibrary (const juce::File& mediaFolder, const juce::String& name, const juce::File& librariesRoot);

/** The real library's sounds built afresh as a library of that name at the given rates, below
    getLibrariesFolder(); its folder, or none on failure. */
juce::File realLibraryAtRates (const juce::String& name, const std::vector<int>& rates);

/** Creates a library database with sqlite3: the four-column file table and AllTablesSC with the given columns, then runs rowsSql. */
juce::File makeDatabase (const juce::File& folder, const juce::String& rowsSql, const juce::String& allTablesColumns = "ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT");

/** A copy of the real library under another name below getLibrariesFolder() (made afresh); its sounds stay where they are. */
juce::File copyOfRealLibrary (const juce::String& name);

/** A copy of the real library under another name grown to numSounds sounds: each further sound
    is a hard link (in a media folder of its own) to one of the real sounds (the one named
    growFrom, when given), listed with that sound's own rows. Made afresh; none on failure. */
juce::File grownCopyOfRealLibrary (const juce::String& name, int numSounds, const juce::String& growFrom = {});

/** The library's database at 44100 Hz. */
juce::File databaseOf (const juce::File& libraryFolder);

/** The library's sound ids at 44100 Hz in file-list order (lower-cased file names), read by sqlite3. */
std::vector<int32_t> soundIdsOf (const juce::File& libraryFolder);

/** Every record waiting in the process-wide error buffer (which keeps at most five), as text,
    taken out of it. */
juce::StringArray takeRecordTexts();

/** Two complete builds of the library "Swapped Kit" with different sounds under different ids
    (the real library's, then the other media's): one in its place below getLibrariesFolder(),
    the other parked beside the root. Made once per run; ok false when a build failed. */
struct SwappedLibrary
{
    juce::File live, parkedFirst, parkedSecond;
    bool ok = false;
};
const SwappedLibrary& getSwappedLibrary();

/** The sounds of each build of the grown swapped library. */
constexpr int grownSwappedSounds = 2000;

/** Two builds of the library "Grown Swapped Kit" of grownSwappedSounds sounds each (the real
    library grown from its choir, each build with sound files of its own), swapped like the
    swapped library. Made once per run; ok false when one could not be made. */
const SwappedLibrary& getGrownSwappedLibrary();

/** Replaces the swapped library's folder by its other build, as Corpusmaker replaces a library
    whole: the old folder renamed away, the complete other build renamed in. False when a rename
    failed. */
bool swapBuilds (const SwappedLibrary& library);

/** swapBuilds' first rename alone: the library's folder renamed away, so no library is in its
    place until bringInOtherBuild. The parked folder it went to; none when the rename failed. */
juce::File parkLiveBuild (const SwappedLibrary& library);

/** swapBuilds' second rename: the build other than parked renamed into the library's place. */
bool bringInOtherBuild (const SwappedLibrary& library, const juce::File& parked);

/** Swaps the swapped library's builds (swapBuilds) again and again on a thread of its own: the
    first swap after firstDelayMs, the others every intervalMs. Between a swap's two renames, with
    no library in its place, it runs whileAway when given (which waits for what should meet the
    library away). The library must outlive it. */
class LibraryFolderSwapper
{
public:
    LibraryFolderSwapper (const SwappedLibrary& library, int intervalMs, int firstDelayMs, std::function<void()> whileAway = {});

    /** Stops swapping. */
    ~LibraryFolderSwapper();

    /** Stops swapping (a swap under way completes, so one whole build is in place). */
    void stop();

    int getSwaps() const noexcept { return swaps.load(); }
    /** Whether a rename failed (swapping then stopped). */
    bool hasFailed() const noexcept { return failed.load(); }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::atomic<int> swaps{0};
    std::atomic<bool> failed{false};
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (LibraryFolderSwapper)
};

/** Reads a sound file's first channel. */
juce::AudioBuffer<float> readAudio (const juce::File& file, double& sampleRate);
} // namespace sonaplex::audio::test
