#include "LibraryLoader.h"

#include "LibraryFileChecks.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

#include <Source/Constants/SharedIdentifiers.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace sonaplex::audio
{
namespace
{
    // The store's names for no library.
    bool isNoLibrary (const juce::String& path)
    {
        return path.isEmpty() || path == kNoFileLoadedText || path == kNoDatabaseLoadedText;
    }

    // A text of the store as the loader reads it: strings as they are, numbers as their text.
    juce::String textOf (const juce::var& value)
    {
        return value.isVoid() ? juce::String() : value.toString();
    }
} // namespace

//==============================================================================
struct LibraryLoader::Target
{
    juce::String path;
    double rate = 0.0;
    // The database a read took, as it found that file (both empty before a read).
    juce::String databasePath;
    std::string databaseIdentity;

    bool operator== (const Target& other) const { return path == other.path && rate == other.rate; }
    bool operator!= (const Target& other) const { return !(*this == other); }

    /** Whether a library read as this serves a wish for wanted: the same library, read at the rate
        wanted, or at any while the host has given none (rate 0). */
    bool serves (const Target& wanted) const { return path == wanted.path && (wanted.rate <= 0.0 || rate == wanted.rate); }

    /** Whether its database is still the file that was read: not rebuilt in its place, written or gone. */
    bool isUnchangedOnDisk() const { return databaseIdentity.empty() || LibraryFileChecks::identityOf (databasePath) == databaseIdentity; }

    /** Whether what was read as this is what reading wanted now would give. */
    bool holds (const Target& wanted) const { return serves (wanted) && isUnchangedOnDisk(); }
};

struct LibraryLoader::Choice
{
    Target target;
    juce::var playStates, positions;
    uint32_t sequence = 0;
};

//==============================================================================
LibraryLoader::LibraryLoader (VoiceHandOver& voiceToServe, std::shared_ptr<DecodedAudioBudget> budgetToUse)
    : juce::Thread ("SampleLoaderThread")
    , voice (voiceToServe)
    , budget (budgetToUse != nullptr ? std::move (budgetToUse) : std::make_shared<DecodedAudioBudget>())
{
    voice.clusteringSearch.setStopCheck ([this]
                                         { return isRequestStale(); });
}

LibraryLoader::~LibraryLoader()
{
    stop();
    voice.clusteringSearch.setStopCheck ({});
    aside.reset();
    freeAudio();
}

void LibraryLoader::start()
{
    startThread (juce::Thread::Priority::high);
}

void LibraryLoader::stop()
{
    // Every step asks for exit between files and inside reads, hashes and queries, and only
    // regular files are opened: the thread ends within a second, waited for, never killed.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

//==============================================================================
// Choices (message thread)

bool LibraryLoader::choose (const juce::String& path, const juce::var& playStates, const juce::var& positions)
{
    const Target target{isNoLibrary (path) ? juce::String() : path, voice.requestedSampleRate.load (std::memory_order_acquire)};
    const std::lock_guard<std::mutex> held (choiceLock);
    if (awaiting && pendingChoice != nullptr && pendingChoice->target == target)
        return true;
    if (awaiting && workingTarget != nullptr && *workingTarget == target && pendingChoice == nullptr)
        return true;

    // Kept only when the store named this library last time too: after another choice the voice
    // is on its way to that one, and what it still holds says nothing of what it will play. A
    // library rebuilt in its place since it was read is read again.
    const auto isHeld = target.path == chosenPath
                        && ((installedReady && installedTarget != nullptr && installedTarget->holds (target))
                            || asideHolds (target));

    // A choice of another library begins anew what is told: a later failure of the one chosen away
    // from is news again. The same library named again (a session restored twice, say) is not.
    forgetToldExcept (target.path);

    // Each choice replaces the one before: what the loader reads for another library stops.
    awaitedChoice = ++nextChoice;
    chosenPath = target.path;
    auto choice = std::make_unique<Choice>();
    choice->sequence = awaitedChoice;
    const auto mustRead = target.path.isNotEmpty() && !isHeld;
    if (mustRead)
    {
        choice->target = target;
        choice->playStates = playStates;
        choice->positions = positions;
    }
    awaiting.store (mustRead, std::memory_order_release);
    pendingChoice = std::move (choice);
    latestChoice.store (awaitedChoice, std::memory_order_release);
    notify();
    return mustRead;
}

bool LibraryLoader::chooseAgain (const juce::String& path, const juce::var& playStates, const juce::var& positions)
{
    {
        // The user asks anew: what is found is told, even what was told before.
        const std::lock_guard<std::mutex> held (choiceLock);
        told.clear();
    }
    return choose (path, playStates, positions);
}

std::deque<LibraryLoader::Report> LibraryLoader::takeReports()
{
    std::deque<Report> taken;
    {
        const juce::ScopedLock lock (reportLock);
        taken.swap (reports);
    }
    const std::lock_guard<std::mutex> held (choiceLock);
    for (auto& report : taken)
    {
        if (report.kind != Report::Kind::outcome)
            continue;
        // A load the audio thread asked for speaks for the store only while no choice waits, and
        // only of the library last chosen (when any was: a voice may run without choices).
        const auto isAwaiting = awaiting.load (std::memory_order_acquire);
        if (report.choice != 0)
            report.isCurrent = isAwaiting && report.choice == awaitedChoice;
        else
            report.isCurrent = !isAwaiting && (nextChoice == 0 || report.libraryPath == chosenPath);
        if (report.isCurrent)
            awaiting.store (false, std::memory_order_release);
    }
    return taken;
}

void LibraryLoader::postReport (Report report)
{
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void LibraryLoader::postError (const juce::String& line, const juce::String& message, int problemCode)
{
    postReport (LoadReport::error (line, message, problemCode));
}

void LibraryLoader::postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message)
{
    Report report;
    report.kind = Report::Kind::outcome;
    report.flag = loaded;
    report.message = message;
    report.libraryPath = path;
    report.choice = choice;
    postReport (std::move (report));
}

void LibraryLoader::tell (const juce::String& path, Report report)
{
    // One failure of a library is one report, however many reads meet it: the read before the host
    // gave a rate and the one at its rate, a read asked by a choice and the audio thread's of the
    // same library. Told again once the library loads, is chosen anew, or the host's rate changes.
    if (report.kind == Report::Kind::error || report.kind == Report::Kind::filesMissing)
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        auto& record = told[path];
        if (report.kind == Report::Kind::filesMissing || report.severity >= 2)
        {
            if (record.failureTold)
                return;
            record.failureTold = true;
        }
        else
        {
            const auto key = report.line + "\n" + report.message;
            if (record.notices.contains (key))
                return;
            record.notices.add (key);
        }
    }
    postReport (std::move (report));
}

void LibraryLoader::forgetToldExcept (const juce::String& path)
{
    for (auto it = told.begin(); it != told.end();)
        it = it->first != path ? told.erase (it) : std::next (it);
}

void LibraryLoader::forgetTold (const juce::String& path)
{
    const std::lock_guard<std::mutex> held (choiceLock);
    told.erase (path);
}

void LibraryLoader::noteHostRate (double rate)
{
    // Another rate than the host gave before: a library that failed at the old one is news again.
    if (rate > 0.0 && lastHostRate > 0.0 && rate != lastHostRate)
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        told.clear();
    }
    if (rate > 0.0)
        lastHostRate = rate;
}

//==============================================================================
// The thread

void LibraryLoader::run()
{
    while (!threadShouldExit())
    {
        // What the store names now comes first: the audio thread's request follows it.
        if (auto choice = takeChoice())
        {
            try
            {
                serveChoice (*choice);
            }
            catch (...)
            {
                // Only memory runs out here (a read catches its own failures): a failed choice.
                postOutcome (choice->sequence, choice->target.path, false, LibraryReader::notLoadedText (LibraryReader::libraryNameOf (choice->target.path), "there was not enough memory"));
            }
            continue;
        }
        if (auto* taken = voice.mailbox.take())
        {
            serveRequest (*taken);
            continue;
        }
        if (voice.heldLibraryNamedAgain.exchange (false, std::memory_order_acq_rel))
        {
            checkHeldLibrary ({}, false);
            continue;
        }
        wait (5);
    }
}

void LibraryLoader::checkHeldLibrary (const juce::String& path, bool readForChoice)
{
    // Rebuilt in its place since the voice read it, or read through for a choice after the voice's
    // own load of it failed: the audio thread asks for it again, and takes what the choice has
    // read aside meanwhile.
    const std::lock_guard<std::mutex> held (choiceLock);
    if (installedTarget == nullptr || (path.isNotEmpty() && installedTarget->path != path))
        return;
    const auto rebuilt = installedReady && !installedTarget->isUnchangedOnDisk();
    const auto readSinceFailure = readForChoice && !installedReady && installedFailed;
    if (rebuilt || readSinceFailure)
        voice.outdatedFullGeneration.store (installedGeneration, std::memory_order_release);
}

std::optional<LibraryLoader::Choice> LibraryLoader::takeChoice()
{
    const std::lock_guard<std::mutex> held (choiceLock);
    if (pendingChoice == nullptr)
        return std::nullopt;
    std::optional<Choice> choice (std::move (*pendingChoice));
    pendingChoice.reset();
    return choice;
}

void LibraryLoader::serveChoice (const Choice& choice)
{
    // A choice made before the host gave a rate is read at the host's rate once there is one.
    auto target = choice.target;
    if (target.rate <= 0.0)
        target.rate = voice.requestedSampleRate.load (std::memory_order_acquire);
    noteHostRate (target.rate);
    // A choice of no library, or of one already held, only stopped what was read before it.
    if (target.path.isEmpty())
        return;
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        // The audio thread asked for it meanwhile and the voice took it: that was its outcome.
        if (installedReady && installedTarget != nullptr && installedTarget->holds (target))
            return postOutcome (choice.sequence, target.path, true, {});
        if (asideHolds (target))
            return postOutcome (choice.sequence, target.path, true, {});
        workingTarget = std::make_unique<Target> (target);
    }

    // The same library read aside before (without a rate, or at another): its decoded audio is
    // held through this read, which takes it rather than decode it again; its table goes first.
    auto keptAudio = takeAsideAudioOf (target.path);
    auto library = makeReader (target.path, target.rate, RegionEntry::buildList (textOf (choice.playStates), textOf (choice.positions)));
    const auto sequence = choice.sequence;
    // Read without a host rate, at one the library has: once the host gives another, the read
    // serves nothing and the choice is read at the host's rate instead.
    const auto* reader = library.get();
    const auto rateOvertaken = [this, target, reader]
    {
        const auto hostRate = voice.requestedSampleRate.load (std::memory_order_acquire);
        return target.rate <= 0.0 && hostRate > 0.0 && reader->getSampleRate() != hostRate;
    };
    const auto superseded = [this, sequence, wished = choice.target, rateOvertaken]
    {
        if (threadShouldExit() || rateOvertaken())
            return true;
        if (latestChoice.load (std::memory_order_acquire) == sequence)
            return false;
        // A newer choice of the same library lets this read go on.
        const std::lock_guard<std::mutex> held (choiceLock);
        return pendingChoice != nullptr && pendingChoice->target != wished;
    };
    // A voice that has let go of what it played (its fade is over) gives the memory back before
    // the new library is weighed, as a load the audio thread asked for does.
    const auto complete = library->read (superseded, stepWatcher (true), [this]
                                         {
                                             if (voice.getState() == VoiceHandOver::stopped)
                                                 letGoOfPlayedLibrary(); });
    releaseKeptAudio (keptAudio);
    // Read without a host rate: at the library's other rates too, so whichever the host gives
    // finds its frames read; the audio is decoded once for them all.
    auto others = complete && library->isReady() && target.rate <= 0.0 ? readOtherRates (*library, library->getRegions(), superseded, true) : std::vector<std::unique_ptr<LibraryReader>>();
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        workingTarget.reset();
        if (!complete && rateOvertaken() && !threadShouldExit() && pendingChoice == nullptr && latestChoice.load (std::memory_order_acquire) == sequence)
            pendingChoice = std::make_unique<Choice> (choice);
    }
    if (!complete)
        return;
    const auto loaded = library->isReady();
    const auto failure = library->getFailure();
    putAside (std::move (library), std::move (others));
    if (loaded)
        forgetTold (target.path);

    // An audio request already waiting for this very library takes it before the outcome is
    // told, so the window that waits for it closes on a voice that is about to play.
    auto* waiting = voice.mailbox.take();
    const auto takesIt = waiting != nullptr && waiting->sampleRate > 0.0 && pickAsideFor (Target{juce::String::fromUTF8 (waiting->path.data()), waiting->sampleRate});
    if (takesIt)
        serveRequest (*waiting);
    else
        checkHeldLibrary (target.path, loaded);
    postOutcome (sequence, target.path, loaded, failure);
    if (waiting != nullptr && !takesIt)
        serveRequest (*waiting);
}

LibraryLoader::Target LibraryLoader::targetOf (LibraryReader& library)
{
    // What was read, at the rate it was read at (any, for a failure the rate has no part in).
    return Target{library.getPath(), library.failedBeforeRate() ? 0.0 : library.getSampleRate(), library.getDatabasePath(), library.getSearch().getDatabaseIdentity()};
}

std::vector<std::unique_ptr<LibraryReader>> LibraryLoader::readOtherRates (const LibraryReader& first, const juce::String& regions, const std::function<bool()>& shouldStop, bool forChoice)
{
    std::vector<std::unique_ptr<LibraryReader>> others;
    for (const auto rate : first.getRates())
    {
        if (rate == first.getSampleRate())
            continue;
        // What these reads meet is not told: the host may never ask for the rate, and a read at
        // the rate it does ask for tells it then.
        auto reader = std::make_unique<LibraryReader> (first.getPath(), rate, regions, *budget, [] (LoadReport) {});
        if (!reader->read (shouldStop, stepWatcher (forChoice)))
            break;
        if (reader->isReady())
            others.push_back (std::move (reader));
    }
    return others;
}

void LibraryLoader::putAside (std::unique_ptr<LibraryReader> library, std::vector<std::unique_ptr<LibraryReader>> others)
{
    std::vector<double> rates;
    for (const auto& other : others)
        rates.push_back (other->getSampleRate());
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        asideTarget = std::make_unique<Target> (targetOf (*library));
        asideReady = library->isReady();
        asideOtherRates = std::move (rates);
    }
    aside = std::move (library);
    asideAtOtherRates = std::move (others);
}

bool LibraryLoader::asideHolds (const Target& wanted) const
{
    if (!asideReady || asideTarget == nullptr || asideTarget->path != wanted.path || !asideTarget->isUnchangedOnDisk())
        return false;
    const auto rateRead = wanted.rate <= 0.0 || asideTarget->rate == wanted.rate;
    return rateRead || std::find (asideOtherRates.begin(), asideOtherRates.end(), wanted.rate) != asideOtherRates.end();
}

bool LibraryLoader::pickAsideFor (const Target& wanted)
{
    if (aside == nullptr)
        return false;
    // A failure the rate has no part in stands for any rate, and so does giving up on a library
    // that kept changing, until it is chosen again.
    const auto anyRate = aside->failedBeforeRate() || aside->gaveUpOnChanges();
    if (Target{aside->getPath(), anyRate ? wanted.rate : aside->getSampleRate()}.serves (wanted))
        return true;
    // Read at the wanted rate too, while no host rate was known: that read comes forward, and
    // what was read at the others goes.
    for (auto& other : asideAtOtherRates)
    {
        if (other->getPath() != wanted.path || other->getSampleRate() != wanted.rate)
            continue;
        auto chosen = std::move (other);
        takeAside();
        putAside (std::move (chosen), {});
        return true;
    }
    return false;
}

std::unique_ptr<LibraryReader> LibraryLoader::takeAside()
{
    auto taken = std::move (aside);
    asideAtOtherRates.clear();
    const std::lock_guard<std::mutex> held (choiceLock);
    asideTarget.reset();
    asideReady = false;
    asideOtherRates.clear();
    return taken;
}

std::shared_ptr<const DecodedLibrary> LibraryLoader::takeAsideAudioOf (const juce::String& path)
{
    if (aside == nullptr || aside->getPath() != path)
        return {};
    // The budget's holding goes with the copy; the rest of what was read is freed here.
    auto kept = aside->takeAudio();
    takeAside();
    return kept;
}

void LibraryLoader::releaseKeptAudio (std::shared_ptr<const DecodedLibrary>& kept)
{
    if (kept != nullptr)
        budget->releaseShared (kept->budgetKey());
    kept.reset();
}

void LibraryLoader::serveRequest (LoadRequest& taken)
{
    voice.isBusy.store (true, std::memory_order_release);
    requestFinished = false;
    // Taken out of the slot, so the texts are dropped here on the loader.
    const juce::var playStates (std::move (taken.playStates)), positions (std::move (taken.positions));
    const auto& request = taken;

    // Whatever a load meets (a library too large for memory, a broken file the decoder chokes
    // on), it is one failed load: reported, and the loader serves the next request.
    juce::String failure;
    try
    {
        serve (request, RegionEntry::buildList (textOf (playStates), textOf (positions)));
    }
    catch (const std::bad_alloc&)
    {
        failure = "there was not enough memory for its audio";
    }
    catch (const std::exception& e)
    {
        failure = juce::String (e.what()).isNotEmpty() ? juce::String (e.what()) : juce::String ("an unexpected error");
    }
    catch (...)
    {
        failure = "an unexpected error";
    }

    if (failure.isNotEmpty())
    {
        try
        {
            letGoOfPlayedLibrary();
            loadedFullGeneration = request.fullGeneration;
            loadedRegionGeneration = request.regionGeneration;
            const auto path = juce::String::fromUTF8 (request.path.data());
            const auto message = LibraryReader::notLoadedText (LibraryReader::libraryNameOf (path), failure);
            tell (path, LoadReport::error ("280", message));
            postOutcome (0, path, false, message);
        }
        catch (...)
        {
            // Reporting needs a little memory too; the failed load still ends below.
        }
        finishLoad (request.sequence, false);
    }
    // Free before answered: an offline block that sees the answer starts the library in the same
    // hop, as playback would have, and never finds the loader still busy with it. Counted last, so
    // whoever sees the count finds the load as the audio thread will: answered, the loader free.
    voice.isBusy.store (false, std::memory_order_release);
    voice.answeredSequence.store (request.sequence, std::memory_order_release);
    if (requestFinished)
        voice.loadsFinished.fetch_add (1, std::memory_order_acq_rel);
}

void LibraryLoader::serve (const LoadRequest& request, const juce::String& regions)
{
    if (!hasLoadedFull || request.fullGeneration != loadedFullGeneration)
        fullLoad (request, regions);
    else if (request.regionGeneration != loadedRegionGeneration)
        requery (request, regions);
    else
        finishLoad (request.sequence, voice.isReady.load (std::memory_order_acquire));
}

void LibraryLoader::finishLoad (uint32_t sequence, bool success)
{
    // Only when no newer request came meanwhile: that one owns the stopped state.
    if (success)
        voice.markLoaded (sequence);
    requestFinished = true;
}

void LibraryLoader::fullLoad (const LoadRequest& request, const juce::String& regions)
{
    loadingFullGeneration = request.fullGeneration;
    const Target target{juce::String::fromUTF8 (request.path.data()), request.sampleRate};
    noteHostRate (target.rate);

    // A library rebuilt in its place since it was read aside is read again: the voice plays what
    // is there now. A failed read stands as it is: its failure was told, and reading a library
    // that keeps changing again would tell it twice for one choice.
    if (aside != nullptr && aside->isReady() && aside->getSearch().hasDatabaseChanged())
        takeAside();

    // Nothing sounds before the host gives a rate: what is asked for then is read aside, as a
    // choice is, and handed over to the request that brings the host's rate.
    if (target.rate <= 0.0 && !isNoLibrary (target.path))
        return readAsideWithoutRate (request, regions);

    // Read already for the choice that named it: handed over as it stands (a failure that had
    // nothing to do with the rate stands for any rate, and is not told twice).
    if (pickAsideFor (target))
    {
        const auto library = takeAside();
        return install (*library, request, regions);
    }

    // The same library read aside, or played, at another rate: its decoded audio is held through
    // this read, which takes it rather than decode it again.
    auto keptAudio = takeAsideAudioOf (target.path);
    if (keptAudio == nullptr && heldAudio != nullptr && installedTargetPath() == target.path)
        keptAudio = std::move (heldAudio);
    // Nothing plays the old library any more: its memory goes back before the new one is weighed.
    letGoOfPlayedLibrary();
    const auto library = makeReader (target.path, target.rate, regions);
    // Stopped: the newer request takes over, and this one counts as not yet answered.
    const auto complete = library->read ([this]
                                         { return isRequestStale(); },
                                         stepWatcher (false));
    releaseKeptAudio (keptAudio);
    if (!complete)
        return;
    install (*library, request, regions);
    // A request for no library has nothing to tell: the voice just stays silent.
    if (!isNoLibrary (target.path))
        postOutcome (0, target.path, library->isReady(), library->getFailure());
}

void LibraryLoader::readAsideWithoutRate (const LoadRequest& request, const juce::String& regions)
{
    const auto path = juce::String::fromUTF8 (request.path.data());
    letGoOfPlayedLibrary();
    if (aside == nullptr || aside->getPath() != path)
    {
        auto library = makeReader (path, 0.0, regions);
        const auto stale = [this]
        { return isRequestStale(); };
        if (!library->read (stale, stepWatcher (false)))
            return;
        auto others = library->isReady() ? readOtherRates (*library, regions, stale, false) : std::vector<std::unique_ptr<LibraryReader>>();
        const auto loaded = library->isReady();
        const auto failure = library->getFailure();
        putAside (std::move (library), std::move (others));
        if (loaded)
            forgetTold (path);
        postOutcome (0, path, loaded, failure);
    }
    // Answered, with nothing to play until the host's rate asks for it again.
    loadedFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    finishLoad (request.sequence, false);
}

juce::String LibraryLoader::installedTargetPath() const
{
    const std::lock_guard<std::mutex> held (choiceLock);
    return installedTarget != nullptr ? installedTarget->path : juce::String();
}

std::function<void (LibraryLoader::Step)> LibraryLoader::stepWatcher (bool forChoice) const
{
    return [this, forChoice] (Step step)
    {
        if (auto* observer = stepObserver.load (std::memory_order_acquire))
            observer->stepStarted (step, forChoice);
    };
}

bool LibraryLoader::isRequestStale() const noexcept
{
    return threadShouldExit() || voice.latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration;
}

std::unique_ptr<LibraryReader> LibraryLoader::makeReader (const juce::String& path, double rate, const juce::String& regions)
{
    return std::make_unique<LibraryReader> (path, rate, regions, *budget, [this, path] (LoadReport report)
                                            { tell (path, std::move (report)); });
}

void LibraryLoader::requery (const LoadRequest& request, const juce::String& regions)
{
    auto& search = voice.clusteringSearch;
    // A library rebuilt in its place since the voice read it (Corpusmaker replaces it whole): its
    // frames would name sounds the voice does not hold, so it is read whole again.
    const auto readAgain = [&]
    {
        hasLoadedFull = false;
        fullLoad (request, regions);
    };
    if (search.hasDatabaseChanged())
        return readAgain();
    loadingFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    search.setRegionString (regions);
    const auto loaded = search.loadDatabase (databasePath);
    if (search.hasDatabaseChanged() && !isRequestStale())
        return readAgain();
    if (!loaded)
    {
        if (isRequestStale())
            return finishLoad (request.sequence, false);
        // The database went or broke since the full load: that is a failed load, not a choice of
        // sounds that leaves none to play, and it must not come back as a playing voice. The next
        // request then loads in full, so a library put back is read, checked and played afresh.
        if (!search.getIsLoaded())
        {
            hasLoadedFull = false;
            voice.isReady.store (false, std::memory_order_release);
            {
                const std::lock_guard<std::mutex> held (choiceLock);
                installedReady = false;
                installedFailed = true;
            }
            const auto name = LibraryReader::libraryNameOf (juce::String::fromUTF8 (request.path.data()));
            const auto path = installedTargetPath();
            if (LibraryFileChecks::isRegularFile (juce::File (databasePath)))
                tell (path, LoadReport::error ("302", LibraryReader::unreadableDatabaseText (name, search.getLastError()), LoadReport::problemUnreadableDatabase));
            else
                tell (path, LoadReport::error ("521", LibraryReader::deletedLibraryText (name), LoadReport::problemLibraryDeleted));
            return finishLoad (request.sequence, false);
        }
        voice.allMuted.store (true, std::memory_order_release);
    }
    voice.numTransientsLoaded.store (voice.transientsAvailable.load (std::memory_order_acquire) ? static_cast<int> (search.getTransients().size()) : 0,
                                     std::memory_order_release);
    voice.slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

//==============================================================================
// Handing over (the voice's state is stopped: nothing reads what is replaced)

void LibraryLoader::install (LibraryReader& library, const LoadRequest& request, const juce::String& regions)
{
    stepWatcher (false) (Step::install);
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    voice.clusteringSearch.takeLoadFrom (library.getSearch());
    idToPath = std::move (library.getFiles());
    databasePath = library.getDatabasePath();
    voice.transientsAvailable.store (library.hasTransientColumns(), std::memory_order_release);
    if (library.isReady())
    {
        // The budget's holding of the copy goes over with it.
        heldAudio = library.takeAudio();
        if (heldAudio != nullptr)
        {
            voice.heldBytes.store (heldAudio->bytes, std::memory_order_release);
            voice.playingSounds.store (&heldAudio->sounds, std::memory_order_release);
        }
    }
    {
        const std::lock_guard<std::mutex> held (choiceLock);
        installedTarget = std::make_unique<Target> (Target{library.getPath(), library.getSampleRate(), databasePath, voice.clusteringSearch.getDatabaseIdentity()});
        installedReady = library.isReady();
        installedFailed = !library.isReady();
        installedGeneration = request.fullGeneration;
    }
    if (library.isReady())
        forgetTold (library.getPath());
    hasLoadedFull = library.isReady();
    loadedFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    if (!library.isReady())
        return finishLoad (request.sequence, false);

    voice.isReady.store (true, std::memory_order_release);
    // Read with other play states than the voice has now (they changed while it was read aside).
    if (regions != library.getRegions())
        return requery (request, regions);
    voice.numTransientsLoaded.store (library.hasTransientColumns() ? static_cast<int> (voice.clusteringSearch.getTransients().size()) : 0, std::memory_order_release);
    voice.slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

void LibraryLoader::letGoOfPlayedLibrary()
{
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    hasLoadedFull = false;
    const std::lock_guard<std::mutex> held (choiceLock);
    installedReady = false;
}

void LibraryLoader::freeAudio()
{
    voice.playingSounds.store (&VoiceHandOver::silentSounds(), std::memory_order_release);
    if (heldAudio != nullptr)
        budget->releaseShared (heldAudio->budgetKey());
    voice.heldBytes.store (0, std::memory_order_release);
    // The last voice to let go of a copy frees it here, on the loader or the destroying thread.
    heldAudio.reset();
}

} // namespace sonaplex::audio
