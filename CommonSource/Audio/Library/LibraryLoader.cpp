#include "LibraryLoader.h"

#include "NoLibraryTexts.h"
#include "PathSpelling.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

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

    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
} // namespace

//==============================================================================
struct LibraryLoader::Choice
{
    LoadTarget target;        // what to read (no path: nothing)
    bool confirmOnly = false; // the voice may have it already: read only if it changed on disk
    bool isAgain = false;     // the user chose it again
    juce::var playStates, positions;
    uint32_t sequence = 0;
};

//==============================================================================
LibraryLoader::LibraryLoader (VoiceHandOver& voiceToServe, std::shared_ptr<DecodedAudioBudget> budgetToUse)
    : juce::Thread ("SampleLoaderThread")
    , voice (voiceToServe)
    , budget (budgetToUse != nullptr ? std::move (budgetToUse) : std::make_shared<DecodedAudioBudget>())
    , voiceId ([]
               {
                   static std::atomic<int> voicesMade{0};
                   return ++voicesMade; }())
    , aside (
          *budget, [this]
          { return hostRate(); },
          [this] (LoadReport report)
          { carry (std::move (report)); })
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
    record().voiceMovedOn (voiceId, {}, nowMs());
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
    return makeChoice (path, playStates, positions, false);
}

bool LibraryLoader::chooseAgain (const juce::String& path, const juce::var& playStates, const juce::var& positions)
{
    if (!isNoLibrary (path))
        LoadTeller::askedAnew (path, record());
    return makeChoice (path, playStates, positions, true);
}

bool LibraryLoader::makeChoice (const juce::String& path, const juce::var& playStates, const juce::var& positions, bool isAgain)
{
    const LoadTarget target{isNoLibrary (path) ? juce::String() : PathSpelling::normalisedPath (path), hostRate()};
    const std::lock_guard<std::mutex> locked (choiceLock);
    if (awaiting && pendingChoice != nullptr && pendingChoice->target == target && !pendingChoice->confirmOnly)
        return true;
    if (awaiting && workingTarget != nullptr && *workingTarget == target && pendingChoice == nullptr)
        return true;

    // Kept only when the store named this library last time too: after another choice the voice
    // is on its way to that one, and what it still has says nothing of what it will play.
    // Whether what the voice has is still the library on disk is the loader's to look at, on its
    // own thread: it confirms the choice as kept, or reads the library again.
    const auto mayBeKept = target.path.isNotEmpty() && target.path == chosenPath
                           && ((installedReady && installedTarget != nullptr && installedTarget->serves (target)) || aside.mayHaveReadyFor (target));

    // Given another library, the voice no longer stands by what it met in the ones before: their
    // failures are news again once no voice meets them. The same library named again (a session
    // restored twice, say) is not news.
    record().voiceMovedOn (voiceId, target.path, nowMs());

    // Each choice replaces the one before: what the loader reads for another library stops.
    awaitedChoice = ++nextChoice;
    chosenPath = target.path;
    auto choice = std::make_unique<Choice>();
    choice->sequence = awaitedChoice;
    choice->target = target;
    choice->playStates = playStates;
    choice->positions = positions;
    choice->confirmOnly = mayBeKept;
    choice->isAgain = isAgain;
    // A library named is answered: read, or confirmed as kept.
    awaiting.store (target.path.isNotEmpty(), std::memory_order_release);
    pendingChoice = std::move (choice);
    latestChoice.store (awaitedChoice, std::memory_order_release);
    notify();
    return target.path.isNotEmpty() && !mayBeKept;
}

std::deque<LibraryLoader::Report> LibraryLoader::takeReports()
{
    std::deque<Report> taken;
    const juce::ScopedLock lock (reportLock);
    taken.swap (reports);
    return taken;
}

LoadTeller::Choices LibraryLoader::getChoices() const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return {nextChoice > 0, awaiting.load (std::memory_order_acquire), awaitedChoice, chosenPath};
}

void LibraryLoader::outcomeHeard (uint32_t choice)
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    if (awaitedChoice == choice)
        awaiting.store (false, std::memory_order_release);
}

void LibraryLoader::queue (Report report)
{
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void LibraryLoader::postError (const juce::String& line, const juce::String& message)
{
    carry (LoadReport::error (line, message));
}

void LibraryLoader::postOutcome (uint32_t choice, const juce::String& path, bool loaded, const juce::String& message, bool isKept)
{
    Report report;
    report.kind = Report::Kind::outcome;
    report.flag = loaded;
    report.isKept = isKept;
    report.message = message;
    report.libraryPath = path;
    report.choice = choice;
    queue (std::move (report));
}

void LibraryLoader::carry (Report report)
{
    // Whoever met it, it goes as it is to the voice's delivery, where its teller decides what is told.
    report.voice = voiceId;
    queue (std::move (report));
}

void LibraryLoader::carryFailure (const juce::String& path, Report report)
{
    report.libraryPath = path;
    LoadFailureRecord::markOnDisk (path, report);
    carry (std::move (report));
}

//==============================================================================
// The thread

void LibraryLoader::run()
{
    while (!threadShouldExit())
    {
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
                // Only memory runs out here (a read catches its own failures): a failed choice.
                {
                    const std::lock_guard<std::mutex> locked (choiceLock);
                    workingTarget.reset();
                }
                postOutcome (choice->sequence, choice->target.path, false, LibraryReader::notLoadedText (LibraryReader::libraryNameOf (choice->target.path), "there was not enough memory"));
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

void LibraryLoader::checkPlayedLibrary (const juce::String& path, bool readForChoice)
{
    // Rebuilt in its place since the voice read it, or read through for a choice after the voice's
    // own load of it failed: the audio thread asks for it again, and takes what the choice has
    // read aside meanwhile. The disk is looked at outside the lock (see installed()).
    const auto handed = installed();
    if (!handed.has_value() || (path.isNotEmpty() && handed->target.path != path))
        return;
    const auto rebuilt = handed->ready && !handed->target.isUnchangedOnDisk();
    const auto readSinceFailure = readForChoice && !handed->ready && handed->failed;
    if (rebuilt || readSinceFailure)
        voice.outdatedFullGeneration.store (handed->generation, std::memory_order_release);
}

std::optional<LibraryLoader::Installed> LibraryLoader::installed() const
{
    // Only this thread hands a library to the voice, so the copy stays true while it looks at
    // the disk; the lock is held only for the copy, as the message thread takes it to choose.
    const std::lock_guard<std::mutex> locked (choiceLock);
    if (installedTarget == nullptr)
        return std::nullopt;
    return Installed{*installedTarget, installedReady, installedFailed, installedGeneration};
}

bool LibraryLoader::hasUnchanged (const LoadTarget& target) const
{
    const auto handed = installed();
    return (handed.has_value() && handed->ready && handed->target.servesUnchanged (target)) || aside.hasReadyFor (target);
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

void LibraryLoader::serveChoice (const Choice& choice)
{
    // Read at the host's rate as it is now: a choice made before the host gave one, or before it
    // changed its rate, is read at the one it plays at.
    auto target = choice.target;
    target.rate = hostRate();
    // Whatever was offered ahead answered the choice before this one.
    settleOffer();
    // A choice of no library stopped what was read before it, and what was read aside gives its
    // memory back now: nothing will take it.
    if (target.path.isEmpty())
        return aside.dropUnlessOf ({});
    if (choice.confirmOnly)
    {
        // Kept when what the voice has is still the library on disk: what was read aside of
        // another library gives its memory back, and nothing is read.
        if (hasUnchanged (target))
        {
            aside.dropUnlessOf (target.path);
            offerAhead (target, choice);
            return postOutcome (choice.sequence, target.path, true, {}, true);
        }
        // Rebuilt in its place since it was read: read again, the user told so when it was a click.
        if (choice.isAgain)
        {
            Report readAgain;
            readAgain.kind = Report::Kind::readingAgain;
            readAgain.libraryPath = target.path;
            readAgain.choice = choice.sequence;
            carry (std::move (readAgain));
        }
    }
    // The audio thread asked for it meanwhile and the voice took it: that was its outcome.
    const auto isThere = hasUnchanged (target);
    if (!isThere)
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        workingTarget = std::make_unique<LoadTarget> (target);
    }
    if (isThere)
    {
        // What was read aside of another library gives its memory back: nothing will take it.
        aside.dropUnlessOf (target.path);
        offerAhead (target, choice);
        return postOutcome (choice.sequence, target.path, true, {});
    }

    // Another library read aside gives its memory back before this one is weighed. The same
    // library read aside before (without a rate, or at another) lends its decoded audio to this
    // read, which takes it rather than decode it again; its table goes first.
    aside.dropUnlessOf (target.path);
    const auto keptAudio = aside.takeAudioOf (target.path);
    auto library = makeReader (target.path, target.rate, RegionEntry::buildList (textOf (choice.playStates), textOf (choice.positions)));
    const auto sequence = choice.sequence;
    const auto superseded = [this, sequence, path = target.path]
    {
        if (threadShouldExit())
            return true;
        if (latestChoice.load (std::memory_order_acquire) == sequence)
            return false;
        // A newer choice of the same library lets this read go on.
        const std::lock_guard<std::mutex> locked (choiceLock);
        return pendingChoice != nullptr && pendingChoice->target.path != path;
    };
    // A host that gives another rate than the read took stops it; its look ahead goes on decoding
    // for the read at the host's rate, which takes the audio from it.
    std::atomic<double> readRate{0.0};
    const auto overtaken = [this, &readRate]
    { return aside.isOvertaken (readRate.load (std::memory_order_acquire)); };
    library->setLookAheadStop (superseded);
    // A voice that has let go of what it played (its fade is over) gives the memory back before
    // the new library is weighed, as a load the audio thread asked for does.
    const auto complete = library->read ([&superseded, &overtaken]
                                         { return superseded() || overtaken(); },
                                         watchRate (*library, readRate, true),
                                         [this]
                                         {
                                             if (voice.getState() == VoiceHandOver::stopped)
                                                 letGoOfPlayedLibrary(); });
    readReturned (true);
    // Stopped, and not for a newer choice: the host gave another rate than the read took, whether
    // or not it has gone back to that rate since (the choice is read again at the rate it plays at
    // now, and answered then).
    const auto stoppedByRate = !complete && !superseded();
    aside.keepLookAheadOf (*library, stoppedByRate || (complete && target.rate <= 0.0));
    // Read without a host rate: at the library's other rates too (their tables looked ahead at
    // already), so whichever the host gives finds its frames read; the audio is decoded once.
    auto others = complete && library->isReady() && target.rate <= 0.0 ? aside.readOtherRates (*library, library->getRegions(), superseded, stepWatcher (true)) : std::vector<std::unique_ptr<LibraryReader>>();
    if (complete)
        aside.letGoOfLookAhead();
    // The host gave a rate, or another, while this was read at one it no longer plays at: what the
    // read did that the rate has no part in (the checked files, the decoded audio) is kept aside
    // and the choice is read again at the host's rate, taking it.
    const auto rateOvertaken = stoppedByRate
                               || (complete && !library->failedBeforeRate() && aside.isOvertaken (library->getSampleRate())
                                   && std::none_of (others.begin(), others.end(), [this] (const auto& other)
                                                    { return other->getSampleRate() == hostRate(); }));
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        workingTarget.reset();
        if (rateOvertaken && !threadShouldExit() && pendingChoice == nullptr && latestChoice.load (std::memory_order_acquire) == sequence)
            pendingChoice = std::make_unique<Choice> (choice);
    }
    if (!complete)
        return;
    const auto loaded = library->isReady();
    const auto failure = library->getFailure();
    aside.put (std::move (library), std::move (others));
    if (loaded)
        record().forgetLibrary (target.path);
    if (rateOvertaken)
        return;

    // An audio request already waiting for this very library takes it before the outcome is
    // told, so the window that waits for it closes on a voice that is about to play.
    auto* waiting = takeRequest();
    const auto takesIt = waiting != nullptr && waiting->sampleRate > 0.0 && aside.hasReadyFor (LoadTarget{juce::String::fromUTF8 (waiting->path.data()), waiting->sampleRate});
    if (takesIt)
        serveRequest (*waiting);
    else
    {
        checkPlayedLibrary (target.path, loaded);
        // Offered before the outcome is told: a host that renders once it heard of it finds the
        // voice ready from the first block.
        if (waiting == nullptr && loaded)
            offerAhead (target, choice);
    }
    postOutcome (sequence, target.path, loaded, failure);
    if (waiting != nullptr && !takesIt)
        serveRequest (*waiting);
}

void LibraryLoader::offerAhead (const LoadTarget& target, const Choice& choice)
{
    // Only a library read at the host's rate, to a voice that stands stopped with no request
    // waiting and nothing ready in place: it neither fades nor plays, so nothing reads what is
    // put in place, and no offer stands (see VoiceHandOver::offer).
    if (target.rate <= 0.0 || target.rate != hostRate() || voice.getState() != VoiceHandOver::stopped || voice.mailbox.hasPending()
        || voice.offer.load (std::memory_order_acquire) != 0)
        return;
    const auto regionsKey = voice.regionsKeyOf (choice.playStates, choice.positions);
    if (const auto handed = installed(); handed.has_value() && handed->ready)
    {
        // Offered before and chosen again (a session restored twice): offered again as it stands.
        if (offeredAhead && handed->target.serves (target) && offeredRegions == RegionEntry::buildList (textOf (choice.playStates), textOf (choice.positions)))
            publishOffer (target, regionsKey);
        return;
    }
    if (!aside.hasReadyFor (target))
        return;
    auto library = aside.takeFor (target);
    if (library == nullptr || !library->isReady())
        return;

    stepWatcher (false) (Step::install);
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    voice.clusteringSearch.takeLoadFrom (library->getSearch());
    idToPath = std::move (library->getFiles());
    databasePath = library->getDatabasePath();
    voice.transientsAvailable.store (library->hasTransientColumns(), std::memory_order_release);
    playedAudio = BudgetedAudio (*budget, library->takeAudio());
    if (playedAudio)
    {
        voice.decodedBytes.store (playedAudio->bytes, std::memory_order_release);
        voice.playingSounds.store (&playedAudio->sounds, std::memory_order_release);
    }
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        installedTarget = std::make_unique<LoadTarget> (LoadTarget{library->getPath(), library->getSampleRate(), databasePath, voice.clusteringSearch.getDatabaseIdentity()});
        installedReady = true;
        installedFailed = false;
        installedGeneration = 0; // the request it answers is the audio thread's, once it takes it
    }
    record().forgetLibrary (library->getPath());
    hasLoadedFull = true;
    offeredAhead = true;
    offeredRegions = library->getRegions();
    voice.numTransientsLoaded.store (library->hasTransientColumns() ? static_cast<int> (voice.clusteringSearch.getTransients().size()) : 0, std::memory_order_release);
    voice.slotsNeedReset.store (true, std::memory_order_release);
    voice.isReady.store (true, std::memory_order_release);

    publishOffer (target, regionsKey);
}

void LibraryLoader::publishOffer (const LoadTarget& target, uint64_t regionsKey)
{
    // The fields first, then the ticket that makes them an offer.
    const auto path = target.path.toStdString();
    voice.offeredPathDigest.store (VoiceHandOver::pathDigest (path.c_str(), path.size() + 1), std::memory_order_release);
    voice.offeredRegionsKey.store (regionsKey, std::memory_order_release);
    voice.offeredRate.store (target.rate, std::memory_order_release);
    voice.offer.store (++offerTickets & ~VoiceHandOver::offerTaken, std::memory_order_release);
}

void LibraryLoader::settleOffer()
{
    // Withdrawn unless the voice took it first: the library stays in place for a request of it.
    auto ticket = voice.offer.load (std::memory_order_acquire);
    if (ticket == 0)
        return;
    if ((ticket & VoiceHandOver::offerTaken) == 0 && voice.offer.compare_exchange_strong (ticket, 0, std::memory_order_acq_rel))
        return;
    absorbTakenOffer();
}

void LibraryLoader::absorbTakenOffer()
{
    const auto ticket = voice.offer.load (std::memory_order_acquire);
    if ((ticket & VoiceHandOver::offerTaken) == 0)
        return;
    // The voice took what was offered: the request it stood for is answered, the library played.
    loadedFullGeneration = loadingFullGeneration = voice.takenFullGeneration.load (std::memory_order_acquire);
    loadedRegionGeneration = voice.takenRegionGeneration.load (std::memory_order_acquire);
    loadingLibraryGeneration = voice.latestLibraryGeneration.load (std::memory_order_acquire);
    hasLoadedFull = true;
    offeredAhead = false;
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        installedGeneration = loadedFullGeneration;
    }
    voice.offer.store (0, std::memory_order_release);
}

//==============================================================================
// Requests of the audio thread

void LibraryLoader::serveRequest (LoadRequest& taken)
{
    settleOffer();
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
            // A failed load like any other: nothing plays, and chosen again it is read afresh.
            letGoOfPlayedLibrary();
            const auto path = juce::String::fromUTF8 (request.path.data());
            markFailed (path, request.sampleRate, request.fullGeneration);
            loadedFullGeneration = request.fullGeneration;
            loadedRegionGeneration = request.regionGeneration;
            const auto message = LibraryReader::notLoadedText (LibraryReader::libraryNameOf (path), failure);
            carryFailure (path, LoadReport::error ("280", message));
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
    loadingLibraryGeneration = request.libraryGeneration;
    const LoadTarget target{juce::String::fromUTF8 (request.path.data()), request.sampleRate};
    record().voiceMovedOn (voiceId, target.path, nowMs());

    // A library rebuilt in its place since it was read aside is read again: the voice plays what
    // is there now.
    aside.dropIfRebuilt();

    // Put in place for the voice to take, and asked for instead: handed over as it stands.
    if (std::exchange (offeredAhead, false) && target.rate > 0.0)
    {
        if (const auto handed = installed(); handed.has_value() && handed->ready && handed->target.servesUnchanged (target))
        {
            {
                const std::lock_guard<std::mutex> locked (choiceLock);
                installedGeneration = request.fullGeneration;
            }
            hasLoadedFull = true;
            loadedFullGeneration = request.fullGeneration;
            loadedRegionGeneration = request.regionGeneration;
            if (regions != offeredRegions)
                return requery (request, regions);
            voice.slotsNeedReset.store (true, std::memory_order_release);
            return finishLoad (request.sequence, true);
        }
    }

    // Nothing sounds before the host gives a rate: what is asked for then is read aside, as a
    // choice is, and handed over to the request that brings the host's rate.
    if (target.rate <= 0.0 && !isNoLibrary (target.path))
        return readAsideWithoutRate (request, regions);

    // Read already for the choice that named it: handed over as it stands (a failure that had
    // nothing to do with the rate stands for any rate, and is not told twice).
    if (const auto library = aside.takeFor (target))
    {
        // Read whole already: a stopped read's look ahead has nothing left to give it.
        aside.letGoOfLookAhead();
        return install (*library, request, regions);
    }

    // Another library read aside gives its memory back before this one is weighed. The same
    // library read aside, or played, at another rate: its decoded audio is kept through this read,
    // which takes it rather than decode it again.
    aside.dropUnlessOf (target.path);
    auto keptAudio = aside.takeAudioOf (target.path);
    if (!keptAudio && installedTargetPath() == target.path)
        keptAudio = std::move (playedAudio);
    // Nothing plays the old library any more: its memory goes back before the new one is weighed.
    letGoOfPlayedLibrary();
    const auto library = makeReader (target.path, target.rate, regions);
    // Stopped: the newer request takes over, and this one counts as not yet answered. A new host
    // rate alone leaves the look ahead decoding for the read at that rate.
    const auto sameLibrary = isSameLibraryAsked();
    library->setLookAheadStop ([this, sameLibrary]
                               { return threadShouldExit() || !sameLibrary(); });
    const auto complete = library->read ([this]
                                         { return isRequestStale(); },
                                         stepWatcher (false));
    readReturned (false);
    aside.keepLookAheadOf (*library, !complete && !threadShouldExit() && sameLibrary());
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
    if (!aside.isOf (path))
    {
        aside.dropUnlessOf (path);
        // The host's first prepare asks for the same library again, at its rate: at the rate this
        // read took, it goes on and is handed over; at another, it stops and its look ahead goes on
        // decoding for the read at the host's rate. Another library stops it all.
        const auto sameLibrary = isSameLibraryAsked();
        auto library = makeReader (path, 0.0, regions);
        std::atomic<double> readRate{0.0};
        const auto stale = [this, &sameLibrary, &readRate]
        { return threadShouldExit() || !sameLibrary() || aside.isOvertaken (readRate.load (std::memory_order_acquire)); };
        library->setLookAheadStop ([this, sameLibrary]
                                   { return threadShouldExit() || !sameLibrary(); });
        const auto complete = library->read (stale, watchRate (*library, readRate, false));
        readReturned (false);
        aside.keepLookAheadOf (*library, !threadShouldExit() && sameLibrary());
        if (!complete)
            return;
        const auto asked = [this, &sameLibrary]
        { return threadShouldExit() || !sameLibrary(); };
        auto others = library->isReady() ? aside.readOtherRates (*library, regions, asked, stepWatcher (false)) : std::vector<std::unique_ptr<LibraryReader>>();
        aside.letGoOfLookAhead();
        const auto loaded = library->isReady();
        const auto failure = library->getFailure();
        aside.put (std::move (library), std::move (others));
        if (loaded)
            record().forgetLibrary (path);
        postOutcome (0, path, loaded, failure);
    }
    // Answered, with nothing to play until the host's rate asks for it again.
    loadedFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    finishLoad (request.sequence, false);
}

void LibraryLoader::requery (const LoadRequest& request, const juce::String& regions)
{
    auto& search = voice.clusteringSearch;
    // A library rebuilt in its place since the voice read it (Corpusmaker replaces it whole): its
    // frames would name sounds the voice does not have, so it is read whole again.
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
        // The database went or broke since the full load: not a choice of sounds that leaves none
        // to play. It is read whole again, which looks at what is there and tells it as it stands
        // (a library away for a moment is read, not called gone).
        if (!search.getIsLoaded())
            return readAgain();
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
    offeredAhead = false;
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
        playedAudio = BudgetedAudio (*budget, library.takeAudio());
        if (playedAudio)
        {
            voice.decodedBytes.store (playedAudio->bytes, std::memory_order_release);
            voice.playingSounds.store (&playedAudio->sounds, std::memory_order_release);
        }
    }
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        installedTarget = std::make_unique<LoadTarget> (LoadTarget{library.getPath(), library.getSampleRate(), databasePath, voice.clusteringSearch.getDatabaseIdentity()});
        installedReady = library.isReady();
        installedFailed = !library.isReady();
        installedGeneration = request.fullGeneration;
    }
    if (library.isReady())
        record().forgetLibrary (library.getPath());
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

void LibraryLoader::markFailed (const juce::String& path, double rate, uint32_t generation)
{
    hasLoadedFull = false;
    offeredAhead = false;
    const std::lock_guard<std::mutex> locked (choiceLock);
    installedTarget = std::make_unique<LoadTarget> (LoadTarget{path, rate});
    installedReady = false;
    installedFailed = true;
    installedGeneration = generation;
}

void LibraryLoader::letGoOfPlayedLibrary()
{
    offeredAhead = false;
    voice.isReady.store (false, std::memory_order_release);
    voice.numTransientsLoaded.store (0, std::memory_order_release);
    freeAudio();
    hasLoadedFull = false;
    const std::lock_guard<std::mutex> locked (choiceLock);
    installedReady = false;
}

void LibraryLoader::freeAudio()
{
    voice.playingSounds.store (&VoiceHandOver::silentSounds(), std::memory_order_release);
    voice.decodedBytes.store (0, std::memory_order_release);
    // The last voice to let go of a copy frees it here, on the loader or the destroying thread.
    playedAudio.reset();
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

juce::String LibraryLoader::installedTargetPath() const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return installedTarget != nullptr ? installedTarget->path : juce::String();
}

void LibraryLoader::readReturned (bool forChoice) const
{
    if (auto* observer = stepObserver.load (std::memory_order_acquire))
        observer->readReturned (forChoice);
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
    auto reader = std::make_unique<LibraryReader> (path, rate, regions, *budget, [this] (LoadReport report)
                                                   { carry (std::move (report)); });
    if (rate <= 0.0)
        reader->setHostRate ([this]
                             { return hostRate(); });
    return reader;
}

} // namespace sonaplex::audio
