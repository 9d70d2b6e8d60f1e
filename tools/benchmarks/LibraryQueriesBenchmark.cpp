// The library's SQLite reads as the voices make them side by side: the file list of one library
// read by one and by four voices at once, and the frame tables of one and of four libraries read
// at once. Each library has 1,000 sounds (links to one two-second sound) of 125 frames each,
// 125,000 frame rows, about what eleven minutes of sound make at 48 kHz. With
// $SONAPLEX_BENCH_DATA_HOME set, the libraries are made there once and reused. "waits" counts the
// times the threads waited for one another (or were joined) per iteration, which a busy machine
// scarcely changes, unlike the times.

#include <CommonSource/Audio/Library/ClusteringSearch.h>
#include <Source/Constants/LibraryFolders.h>

#include "BenchmarkLibrary.h"

#include <benchmark/benchmark.h>
#include <juce_cryptography/juce_cryptography.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using sonaplex::audio::ClusteringSearch;

constexpr int numLibraries = 4;
constexpr int numSounds = 1000;
constexpr int framesPerSound = 125;

/** The libraries' databases, made once. */
class Libraries
{
public:
    Libraries()
    {
        for (int i = 0; i < numLibraries; ++i)
            if (error.isEmpty())
                databases.push_back (make ("Queries " + juce::String (i + 1)));
    }

    std::vector<juce::String> databases;
    juce::String error;

private:
    juce::String make (const juce::String& name)
    {
        const auto folder = getLibrariesFolder().getChildFile (name);
        const auto database = folder.getChildFile ("Clustering/48000/Clustered_48000_256.db");
        if (home.isKept() && database.existsAsFile())
            return database.getFullPathName();
        folder.deleteRecursively();
        database.getParentDirectory().createDirectory();

        juce::String output;
        const auto sound = folder.getChildFile ("sound.wav");
        if (!sonaplex::bench::runTool ({"sox", "-n", "-r", "48000", "-c", "1", "-b", "16", sound.getFullPathName(), "synth", "2", "pinknoise", "vol", "0.3"}, output))
        {
            error = "sox failed: " + output;
            return {};
        }
        for (int i = 1; i < numSounds; ++i)
            ::link (sound.getFullPathName().toRawUTF8(), folder.getChildFile ((i % 3 == 0 ? "Sound" : "sound") + juce::String (i) + ".wav").getFullPathName().toRawUTF8());

        // Names in mixed case, so the list's ORDER BY LOWER(filename) sorts for real.
        const auto digest = juce::MD5 (sound).toHexString();
        const auto fileName = "CASE i WHEN 0 THEN 'sound.wav' ELSE CASE i % 3 WHEN 0 THEN 'Sound' ELSE 'sound' END || i || '.wav' END";
        const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT, filename TEXT, fileURL TEXT);"
                         "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);"
                         "BEGIN;"
                         "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                         + juce::String (numSounds - 1) + ") INSERT INTO hashcodeTOfilename SELECT 1000000 + i, '" + digest + "', " + fileName + ", '"
                         + folder.getFullPathName() + "/' || " + fileName + " FROM n;"
                         + "WITH RECURSIVE f(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM f WHERE j < "
                         + juce::String (framesPerSound - 1) + ") INSERT INTO AllTablesSC SELECT f.j * 256, h.hashcodeInt, 0.2 + (f.j % 7) * 0.1, 200 + (f.j * 37) % 9000, (f.j % 11) / 11.0, '', 0.1, -1, 0, 0 FROM hashcodeTOfilename h, f;"
                         + "INSERT INTO hashcodeTOfilename VALUES (1111111, '11111111111111111111111111111111', 'silence', '');"
                         + "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 0, '', 0, -1, 0, 0);"
                         + "COMMIT;";
        if (!sonaplex::bench::runTool ({"sqlite3", database.getFullPathName(), sql}, output))
            error = "sqlite3 failed: " + output;
        return database.getFullPathName();
    }

    sonaplex::bench::TemporaryDataHome home{"library-queries-bench"};
};

const Libraries& libraries()
{
    static const auto made = std::make_unique<Libraries>();
    return *made;
}

/** The times this process's threads have waited so far (voluntary context switches: a lock
    held by another thread, or a join). Unlike the wall time, scarcely moved by other processes. */
long waitsSoFar()
{
    rusage usage{};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

/** Runs step on count threads at once, each with its own search on database(i); the wall time
    until the last ends, and the waits meanwhile. False when any step failed. */
template <typename Step, typename Database>
bool runSideBySide (int count, Database database, Step step, double& seconds, long& waits)
{
    const auto waitsBefore = waitsSoFar();
    std::vector<std::unique_ptr<ClusteringSearch>> searches;
    for (int i = 0; i < count; ++i)
        searches.push_back (std::make_unique<ClusteringSearch>());
    std::vector<char> succeeded (static_cast<size_t> (count), 0);
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i]
                              { succeeded[static_cast<size_t> (i)] = step (*searches[static_cast<size_t> (i)], database (i)) ? 1 : 0; });
    for (auto& thread : threads)
        thread.join();
    seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    waits = waitsSoFar() - waitsBefore;
    return std::all_of (succeeded.begin(), succeeded.end(), [] (char ok)
                        { return ok != 0; });
}

/** Times runSideBySide with range(0) threads for each iteration, with the waits per iteration. */
template <typename Step, typename Database>
void timeSideBySide (benchmark::State& state, Database database, Step step, const char* failure)
{
    const auto& made = libraries();
    if (made.error.isNotEmpty())
    {
        state.SkipWithError (made.error.toRawUTF8());
        return;
    }
    const auto count = static_cast<int> (state.range (0));
    long totalWaits = 0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        long waits = 0;
        if (!runSideBySide (count, database, step, seconds, waits))
        {
            state.SkipWithError (failure);
            return;
        }
        state.SetIterationTime (seconds);
        totalWaits += waits;
    }
    state.counters["waits"] = benchmark::Counter (static_cast<double> (totalWaits), benchmark::Counter::kAvgIterations);
}

/** The file list of the first library, read by range(0) voices at once. */
void fileList (benchmark::State& state)
{
    timeSideBySide (
        state,
        [] (int)
        { return libraries().databases[0]; },
        [] (ClusteringSearch& search, const juce::String& database)
        {
            std::map<int, juce::String> stored;
            return search.open (database) && search.readFileList (database, stored) && stored.size() == static_cast<size_t> (numSounds);
        },
        "a file list failed");
}

/** The frame tables of range(0) libraries, one voice each, read at once. */
void frameTables (benchmark::State& state)
{
    timeSideBySide (
        state,
        [] (int i)
        { return libraries().databases[static_cast<size_t> (i)]; },
        [] (ClusteringSearch& search, const juce::String& database)
        {
            std::map<int, juce::String> stored;
            return search.open (database) && search.readFileList (database, stored) && search.loadDatabase (database);
        },
        "a frame table read failed");
}

double smallest (const std::vector<double>& values)
{
    return *std::min_element (values.begin(), values.end());
}

double largest (const std::vector<double>& values)
{
    return *std::max_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (fileList)->ArgName ("voices")->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (20)->Repetitions (5)->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest)->ReportAggregatesOnly (true);
BENCHMARK (frameTables)->ArgName ("libraries")->Arg (1)->Arg (4)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5)->Repetitions (5)->ComputeStatistics ("min", smallest)->ComputeStatistics ("max", largest)->ReportAggregatesOnly (true);
