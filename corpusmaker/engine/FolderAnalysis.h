#pragma once

#include "FileAnalyser.h"
#include "StopLatch.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corpusmaker
{
/**
    Analyses the entries of a media folder on several threads and hands each file's result to the
    calling thread in folder order, so that whatever the calling thread does with them (drawing
    identifiers, writing rows) happens exactly as if one thread had analysed file after file.

    What is in flight stays bounded: files are analysed at most a window ahead of the one handed
    over next, and the samples of the files analysed at once, with the rows of those waiting to be
    handed over, stay within a memory budget (a file larger than the budget is analysed alone, one
    rate at a time, as is any long file, see decodeOnceLimitBytes). A file that runs out of memory
    while others are analysed is analysed again with nothing else in memory, and the rest of the
    folder one file at a time, so no file is skipped that one thread would have analysed.
*/
class FolderAnalysis
{
public:
    /** Called on the calling thread with each file's result, in folder order; false ends the run. */
    using Consumer = std::function<bool (size_t index, FileAnalyser::Result& result)>;

    enum class Outcome
    {
        completed,
        stopped, // the stop latch said so
        ended    // the consumer returned false
    };

    /** Analysis at rates on threads threads (see resolveThreadCount); stop is asked throughout, from every thread. */
    FolderAnalysis (std::vector<int> rates, int threads, StopLatch& stop);
    ~FolderAnalysis();

    /**
        Analyses entries and hands them to consume. With one thread everything runs on the calling
        thread. Throws std::bad_alloc when memory ran out outside any one file's analysis.
    */
    Outcome run (const std::vector<MediaFolder::Entry>& entries, const Consumer& consume);

    /** The most files that were being analysed, or waited to be handed over, at once during the last run. */
    size_t getPeakFilesAhead() const noexcept { return peakFilesAhead; }

    /** How many files of the last run ran out of memory among others and were analysed again alone. */
    int getFilesAnalysedAgain() const noexcept { return filesAnalysedAgain; }

    /** The most files a run on threads threads analyses ahead of the one it hands over next. */
    static size_t windowFor (int threads) noexcept { return 8 * static_cast<size_t> (std::max (1, threads)); }

    /** Sets the memory budget for the samples of files analysed at once (default: half the machine's memory). */
    void setMemoryBudget (int64_t bytes) noexcept { memoryBudget = bytes; }

    /**
        The threads a build uses for a request: every core for 0 or less. Under a memory limit of the
        process (address space or data) one, as before there were threads: glibc reserves 64 MB of
        address space for each thread's heap and each thread has its stack, which such limits count,
        and libsoxr does not survive an allocation that fails inside it, so a limit tight enough to
        matter is met by the one file at a time that it was set for.
    */
    static int resolveThreadCount (int requested);

    /**
        The most samples, in bytes, a file's rates may hold together for it to be decoded once for
        all of them; a longer file is decoded once per rate and holds one rate's samples at a time.
    */
    static constexpr int64_t decodeOnceLimitBytes = int64_t{256} << 20;

    /** The stack of each analysis thread: the decoders' and the analysis' needs with room to spare. */
    static constexpr size_t threadStackBytes = size_t{4} << 20;

private:
    class Worker;
    struct Shared;

    Outcome runOnCallingThread (const std::vector<MediaFolder::Entry>& entries, const Consumer& consume);
    bool analysesTogether (const std::vector<int64_t>& bytesPerRate, int64_t& reservation) const;

    std::vector<int> rates;
    int threads;
    StopLatch& stopLatch;
    int64_t memoryBudget;
    size_t peakFilesAhead = 0;
    int filesAnalysedAgain = 0;

    FolderAnalysis (const FolderAnalysis&) = delete;
    FolderAnalysis& operator= (const FolderAnalysis&) = delete;
};
} // namespace corpusmaker
