// The loader's thread: its life, its loop and the queues it takes choices and requests from.
#include "LibraryLoader.h"

#include "LibraryIdentity.h"
#include "LibraryLoaderChoice.h"
#include "PathSpelling.h"
#include "VoiceHandOver.h"

#include <mutex>
#include <utility>

namespace sonaplex::audio
{
using namespace LoaderCommon;

namespace
{
    // The module's loader threads asked to stop that have not ended: those of deleted instances
    // that a stalled disk holds. Never destroyed: such a thread ends after the statics go.
    struct Stopping
    {
        std::mutex lock;
        int count = 0;
    };

    Stopping& stopping()
    {
        static auto* const shared = new Stopping();
        return *shared;
    }
} // namespace

// Linux refuses a longer name, and the thread then shows as its process.
static_assert (std::char_traits<char>::length (LibraryLoader::threadName) <= 15);

//==============================================================================

LibraryLoader::LibraryLoader (VoiceHandOver& voiceToServe, std::shared_ptr<DecodedAudioBudget> budgetToUse, int voiceAmongAll)
    : juce::Thread (threadName)
    , voice (voiceToServe)
    , budget (budgetToUse != nullptr ? std::move (budgetToUse) : std::make_shared<DecodedAudioBudget>())
    , voiceId (voiceAmongAll)
    , aside (
          *budget, [this]
          { return hostRate(); },
          [this] (LoadReport report)
          { carryRead (std::move (report)); })
{
    voice.clusteringSearch.setStopCheck ([this]
                                         { return isRequestStale(); });
}

LibraryLoader::~LibraryLoader()
{
    stop();
    voice.clusteringSearch.setStopCheck ({});
    aside.letGoOfLookAhead();
    aside.clear();
    freeAudio();
}

void LibraryLoader::start()
{
    startThread (juce::Thread::Priority::high);
}

void LibraryLoader::stop()
{
    // Every step asks for exit between files and inside reads, hashes and queries, and only
    // regular files are opened: the thread ends as soon as the disk answers, waited for, never
    // killed.
    askToStop();
    waitForThreadToExit (-1);
    // The look ahead a stopped read kept asks the same stop: its helper ends with the thread, and
    // is waited for here rather than by whoever destroys the loader.
    aside.letGoOfLookAhead();
}

void LibraryLoader::askToStop()
{
    signalThreadShouldExit();
    notify();
    auto& shared = stopping();
    const std::lock_guard<std::mutex> locked (shared.lock);
    if (!isCountedStopping && !hasRunEnded && isThreadRunning())
    {
        isCountedStopping = true;
        ++shared.count;
    }
}

int LibraryLoader::getNumStopping()
{
    auto& shared = stopping();
    const std::lock_guard<std::mutex> locked (shared.lock);
    return shared.count;
}

bool LibraryLoader::mayLookAtTheDisk()
{
    auto& shared = stopping();
    const std::lock_guard<std::mutex> locked (shared.lock);
    return shared.count < maxLeftBehind;
}

void LibraryLoader::runEnded()
{
    auto& shared = stopping();
    const std::lock_guard<std::mutex> locked (shared.lock);
    hasRunEnded = true;
    if (isCountedStopping)
        --shared.count;
    isCountedStopping = false;
}

bool LibraryLoader::waitUntilStopped (double deadlineMs)
{
    const auto leftMs = juce::jmax (0, (int) (deadlineMs - juce::Time::getMillisecondCounterHiRes()));

    if (!waitForThreadToExit (leftMs))
        return false;

    aside.letGoOfLookAhead();
    return true;
}

//==============================================================================
// The thread

void LibraryLoader::run()
{
    serveUntilAskedToStop();
    runEnded();
}

void LibraryLoader::serveUntilAskedToStop()
{
    while (!threadShouldExit())
    {
        // As many loaders as the bound are held by a disk that stalls, their instances gone: one
        // more reading now would most likely be held there too, and a new one for every instance
        // a host makes and deletes. It waits here, where a stop ends it at once.
        if (!mayLookAtTheDisk())
        {
            wait (stoppingPollMs);
            continue;
        }
        absorbTakenOffer();
        // What the store names now comes first: the audio thread's request follows it.
        if (auto choice = takeChoice())
        {
            try
            {
                serveChoice (*choice);
            }
            catch (...)
            {
                // A read catches its own failures: what reaches here (memory running out as a read
                // is set aside or handed on, most likely) fails the choice all the same.
                {
                    const std::lock_guard<std::mutex> locked (choiceLock);
                    workingTarget.reset();
                }
                postOutcome (choice->sequence, choice->target.path, false, LibraryReader::notLoadedText (LibraryReader::libraryNameOf (choice->target.path), describeFailure (std::current_exception())));
            }
            continue;
        }
        if (auto* taken = takeRequest())
        {
            serveRequest (*taken);
            continue;
        }
        if (voice.playedLibraryNamedAgain.exchange (false, std::memory_order_acq_rel))
        {
            checkPlayedLibrary ({}, false);
            continue;
        }
        wait (5);
    }
}

LoadRequest* LibraryLoader::takeRequest() noexcept
{
    auto* taken = voice.mailbox.take();
    if (taken != nullptr)
        PathSpelling::normalisePath (taken->path.data());
    return taken;
}

std::optional<LibraryLoader::Choice> LibraryLoader::takeChoice()
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    if (pendingChoice == nullptr)
        return std::nullopt;
    std::optional<Choice> choice (std::move (*pendingChoice));
    pendingChoice.reset();
    return choice;
}

//==============================================================================

double LibraryLoader::hostRate() const noexcept
{
    return voice.requestedSampleRate.load (std::memory_order_acquire);
}

std::function<bool()> LibraryLoader::isSameLibraryAsked() const
{
    return [this, generation = loadingLibraryGeneration]
    { return voice.latestLibraryGeneration.load (std::memory_order_acquire) == generation; };
}

std::function<void (LibraryLoader::Step)> LibraryLoader::watchRate (const LibraryReader& library, std::atomic<double>& readRate, bool forChoice) const
{
    // The rate is the reader's own until its database is found, and read on this thread only; the
    // stop checks (on the look ahead's thread too) read the copy.
    return [&library, &readRate, watch = stepWatcher (forChoice)] (Step step)
    {
        if (step >= Step::openDatabase)
            readRate.store (library.getSampleRate(), std::memory_order_release);
        watch (step);
    };
}

std::function<void (LibraryLoader::Step)> LibraryLoader::stepWatcher (bool forChoice) const
{
    return [this, forChoice] (Step step)
    {
        if (auto* observer = stepObserver.load (std::memory_order_acquire))
            observer->stepStarted (step, forChoice);
    };
}

void LibraryLoader::readReturned (bool forChoice) const
{
    if (auto* observer = stepObserver.load (std::memory_order_acquire))
        observer->readReturned (forChoice);
}

bool LibraryLoader::isRequestStale() const noexcept
{
    return threadShouldExit() || voice.latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration;
}

std::unique_ptr<LibraryReader> LibraryLoader::makeReader (const juce::String& path, double rate, const juce::String& regions)
{
    auto reader = std::make_unique<LibraryReader> (path, rate, regions, *budget, [this] (LoadReport report)
                                                   { carryRead (std::move (report)); });
    // Every read of the library the latest choice names, whichever thread asked for it: the
    // audio thread asks for what the store names too.
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        reader->setSavedDigest (LibraryIdentity::digestKeptFor (chosenIdentity, path));
    }
    if (rate <= 0.0)
        reader->setHostRate ([this]
                             { return hostRate(); });
    return reader;
}

} // namespace sonaplex::audio
