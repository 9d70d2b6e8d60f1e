#include "LibraryLookAhead.h"

#include "ClusteringSearch.h"
#include "FileHashCheck.h"
#include "LibraryAudioDecoder.h"

#include <chrono>
#include <map>
#include <mutex>

namespace sonaplex::audio
{
namespace
{
    constexpr const char* tableThreadName = "Frame Tables";

    // Never destroyed: a loader left to end by itself may finish its look ahead while the
    // process's end destroys the statics, and erasing from a map already destroyed frees twice.
    std::mutex& lookAheadLock()
    {
        static auto* lock = new std::mutex();
        return *lock;
    }

    // Each database looked ahead at, with the plan of the look ahead that owns it.
    std::map<juce::String, std::shared_ptr<LibraryLookAhead::Plan>>& databasesLookedAhead()
    {
        static auto* databases = new std::map<juce::String, std::shared_ptr<LibraryLookAhead::Plan>>();
        return *databases;
    }
} // namespace

LibraryLookAhead::LibraryLookAhead (const juce::String& database, const juce::String& regions, DecodedAudioBudget& budgetToUse, std::function<bool()> stop, juce::StringArray others, std::function<juce::String()> hostsDatabaseSource)
    : databasePath (database)
    , budget (budgetToUse)
    , shouldStop (std::move (stop))
    , otherDatabases (std::move (others))
    , hostsDatabase (std::move (hostsDatabaseSource))
{
    {
        const std::lock_guard<std::mutex> held (lookAheadLock());
        auto& owned = databasesLookedAhead()[databasePath];
        ownsDatabase = owned == nullptr;
        if (ownsDatabase)
            owned = std::make_shared<Plan>();
        plan = owned;
    }
    if (!ownsDatabase)
        return;
    try
    {
        scratch = std::make_unique<ClusteringSearch>();
        helper = std::make_unique<std::thread> ([this, regions]
                                                {
                                                    juce::Thread::setCurrentThreadName ("Library Ahead");
                                                    lookAhead (regions); });
    }
    catch (...)
    {
        // Without a helper the load runs as one thread, and nothing is promised.
        markPlanned();
    }
}

LibraryLookAhead::~LibraryLookAhead()
{
    finish();
}

void LibraryLookAhead::finish()
{
    done = true;
    if (helper != nullptr && helper->joinable())
        helper->join();
    if (ownsDatabase)
    {
        const std::lock_guard<std::mutex> held (lookAheadLock());
        databasesLookedAhead().erase (databasePath);
        ownsDatabase = false;
    }
}

bool LibraryLookAhead::isTableWanted (const juce::String& database) const
{
    // Asked as the tables are read, so a host that prepares during the read stops the table of a
    // rate it does not play at then, not when the read ends.
    const auto wanted = hostsDatabase ? hostsDatabase() : juce::String();
    return wanted.isEmpty() || wanted == database;
}

void LibraryLookAhead::waitUntilPlanned()
{
    // The look ahead of another voice reading the same database plans for this one too: without
    // waiting for its promise, this voice's check would read and hash the files beside the decode,
    // and slow the listing the decode waits for.
    std::unique_lock<std::mutex> held (plan->lock);
    while (!plan->isPlanned && !shouldStop())
        plan->changed.wait_for (held, std::chrono::milliseconds (5));
}

void LibraryLookAhead::markPlanned()
{
    {
        const std::lock_guard<std::mutex> held (plan->lock);
        plan->isPlanned = true;
    }
    plan->changed.notify_all();
}

void LibraryLookAhead::lookAhead (const juce::String& regions)
{
    const auto stop = [this]
    { return done.load() || shouldStop(); };
    // However the helper ends, a check waiting for its plan goes on.
    struct Planned
    {
        LibraryLookAhead& owner;
        ~Planned() { owner.markPlanned(); }
    } planned{*this};
    // Joined however the helper ends.
    struct TableReader
    {
        std::thread thread;
        ~TableReader()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    // The host's rate, once it comes, finds its table read (or being read) here: whichever rate
    // it is, the read at it takes the table rather than read it then. Read beside this database's
    // (one after the other among themselves), and only the host's once it gives a rate.
    const auto readOtherTables = [&regions, &stop, this]
    {
        try
        {
            for (const auto& other : otherDatabases)
            {
                if (stop())
                    return;
                if (!isTableWanted (other))
                    continue;
                auto otherSearch = std::make_unique<ClusteringSearch>();
                otherSearch->setStopCheck ([&stop, other, this]
                                           { return stop() || !isTableWanted (other); });
                std::map<int, juce::String> files;
                if (otherSearch->open (other) && otherSearch->readFileList (other, files))
                {
                    otherSearch->setRegionString (regions);
                    otherSearch->loadDatabase (other);
                }
                otherScratch.push_back (std::move (otherSearch));
            }
        }
        catch (...)
        {
            // The read at that rate reads the table itself.
        }
    };
    try
    {
        auto& search = *scratch;
        search.setStopCheck (stop);
        std::map<int, juce::String> storedFiles;
        if (!search.open (databasePath) || !search.readFileList (databasePath, storedFiles) || stop())
            return;
        // The files are promised before anything else is read: the check of their hashes, which
        // runs meanwhile, then takes each digest from the decode's one read of the file. A
        // promise not kept (nothing decoded here) ends with it, and the check reads for itself.
        std::unique_ptr<FileHashCheck::ReadPromise> promise;
        {
            juce::StringArray paths;
            for (const auto& [id, file] : storedFiles)
                paths.add (file);
            promise = std::make_unique<FileHashCheck::ReadPromise> (paths);
        }
        markPlanned();
        // Remembered for the process: the voice's own read of the same table then takes it. It is
        // read on a thread of its own while this one decodes, as neither needs the other.
        search.setRegionString (regions);
        search.setStopCheck ([&stop, this]
                             { return stop() || !isTableWanted (databasePath); });
        TableReader tableReader, otherTablesReader;
        const auto readTable = [&search, this]
        {
            try
            {
                // Not worth reading once the host gave another rate.
                if (isTableWanted (databasePath))
                    search.loadDatabase (databasePath);
            }
            catch (...)
            {
                // The voice reads the table itself and reports what it finds.
            }
        };
        try
        {
            tableReader.thread = std::thread ([&readTable]
                                              {
                                                  juce::Thread::setCurrentThreadName (tableThreadName);
                                                  readTable(); });
        }
        catch (...)
        {
            readTable();
        }
        if (!otherDatabases.isEmpty())
        {
            try
            {
                otherTablesReader.thread = std::thread ([&readOtherTables]
                                                        {
                                                            juce::Thread::setCurrentThreadName (tableThreadName);
                                                            readOtherTables(); });
            }
            catch (...)
            {
                readOtherTables();
            }
        }
        if (stop())
            return;

        auto& shared = SharedLibraryAudio::getInstance();
        const auto key = SharedLibraryAudio::keyOf (storedFiles);
        auto claim = shared.acquire (key, stop);
        if (claim.copy != nullptr || !claim.mustDecode)
        {
            promise.reset();
            decoded = std::move (claim.copy);
            return;
        }
        // Claimed: from here on the claim is published or abandoned, whatever happens.
        std::shared_ptr<DecodedLibrary> copy;
        auto outcome = LibraryAudioDecoder::Result::stopped;
        try
        {
            copy = std::make_shared<DecodedLibrary>();
            outcome = LibraryAudioDecoder::decode (*copy, storedFiles, budget, stop, {}, promise.get());
        }
        catch (...)
        {
            outcome = LibraryAudioDecoder::Result::someFilesFailed;
        }
        // Counted against the budget by the voice that takes it, not by the look ahead.
        if (copy != nullptr && copy->bytes > 0)
            budget.release (copy->bytes);
        if (outcome != LibraryAudioDecoder::Result::loaded)
        {
            shared.abandon (key);
            return;
        }
        decoded = copy;
        shared.publish (key, decoded);
    }
    catch (...)
    {
        // A look ahead that fails leaves the load to do everything itself.
    }
}
} // namespace sonaplex::audio
