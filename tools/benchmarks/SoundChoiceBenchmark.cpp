// One pick and one nearest search per iteration on synthetic libraries of 10^4 to 10^6 frames:
// a typical target (3 kHz) and the worst case (a target inside the silent cluster at 0 Hz, where a
// tenth of all frames share y = 0). "allocs" counts heap allocations per iteration (must be 0).

#include <CommonSource/Audio/NearestSoundChooser.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

namespace
{
std::atomic<long> allocations{0};
} // namespace

void* operator new (std::size_t size)
{
    allocations.fetch_add (1, std::memory_order_relaxed);
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    std::abort();
}

// The counting operator new hands out malloc'd memory, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete (void* p) noexcept
{
    std::free (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
#pragma GCC diagnostic pop

namespace
{
using sonaplex::audio::ClusteringSearch;
using sonaplex::audio::NearestSoundChooser;

// 1000 sounds; every tenth frame silent (x 0, y 0, z 1); the rest spread over 50 .. 16000 Hz.
std::unique_ptr<ClusteringSearch> makeLibrary (int frames)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sonaplex-choice-" + juce::String (frames) + ".db");
    file.deleteFile();
    sqlite3* db = nullptr;
    sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    const auto sql = "CREATE TABLE hashcodeTOfilename (hashcodeInt INT, hashcode INT,filename TEXT, fileURL TEXT);"
                     "CREATE TABLE AllTablesSC (ID INT, name INT, x REAL, y REAL, z REAL, w TEXT, p REAL, q INT, r REAL, s INT);"
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     + juce::String (frames - 2)
                     + ") INSERT INTO AllTablesSC SELECT (i / 1000) * 256, 1000000 + i % 1000,"
                       " CASE WHEN i % 10 = 0 THEN 0 ELSE ((i * 37) % 1000) / 1000.0 END,"
                       " CASE WHEN i % 10 = 0 THEN 0 ELSE (i * 7919) % 15950 + 50 END,"
                       " CASE WHEN i % 10 = 0 THEN 1 ELSE ((i * 101) % 1000) / 1000.0 END,"
                       " '', 0, CASE WHEN i % 7 = 0 THEN (i / 1000) * 256 ELSE -1 END, 1, 4096 FROM n ORDER BY 4;"
                       "INSERT INTO AllTablesSC VALUES (0, 1111111, 0, 0, 1, '', 0, -1, 0, 0);";
    sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr);
    sqlite3_close (db);

    auto search = std::make_unique<ClusteringSearch>();
    search->loadDatabase (file.getFullPathName());
    file.deleteFile();
    return search;
}

const ClusteringSearch& library (int frames)
{
    static std::map<int, std::unique_ptr<ClusteringSearch>> libraries;
    auto& entry = libraries[frames];
    if (entry == nullptr)
        entry = makeLibrary (frames);
    return *entry;
}

void pick (benchmark::State& state, float targetY, float targetX, float targetZ)
{
    const auto& search = library (static_cast<int> (state.range (0)));
    NearestSoundChooser chooser (search);
    chooser.setHalfPool (100);
    NearestSoundChooser::Pick result;
    const auto before = allocations.load();
    for (auto _ : state)
    {
        chooser.pickSound ({targetX, targetY, targetZ}, result, 50.0f, true, ClusteringSearch::Set::points, 0.5f);
        benchmark::DoNotOptimize (result);
    }
    state.counters["allocs"] = benchmark::Counter (static_cast<double> (allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.counters["frames"] = static_cast<double> (search.getPoints().size());
}

void nearest (benchmark::State& state, float targetY, float targetX, float targetZ)
{
    const auto& search = library (static_cast<int> (state.range (0)));
    const auto before = allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize (search.findNearestIndex (targetX, targetY, targetZ, 50.0f));
    state.counters["allocs"] = benchmark::Counter (static_cast<double> (allocations.load() - before), benchmark::Counter::kAvgIterations);
    const auto window = search.candidatesNear (targetY, 50.0f);
    state.counters["window"] = static_cast<double> (window.second - window.first + 1);
}

void pickTypical (benchmark::State& state)
{
    pick (state, 3000.0f, 0.5f, 0.5f);
}
void pickWorst (benchmark::State& state)
{
    pick (state, 0.0f, 0.3f, 0.4f);
}
void nearestTypical (benchmark::State& state)
{
    nearest (state, 3000.0f, 0.5f, 0.5f);
}
void nearestWorst (benchmark::State& state)
{
    nearest (state, 0.0f, 0.3f, 0.4f);
}
} // namespace

BENCHMARK (pickTypical)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMicrosecond);
BENCHMARK (pickWorst)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMicrosecond);
BENCHMARK (nearestTypical)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMicrosecond);
BENCHMARK (nearestWorst)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMicrosecond);
