// The audio thread's requests, served on the loader thread.
#include "LibraryLoader.h"

#include "LibraryLoaderChoice.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

#include <exception>
#include <utility>

namespace sonaplex::audio
{
using namespace LoaderCommon;

//==============================================================================
// Requests of the audio thread

void LibraryLoader::serveRequest (LoadRequest& taken)
{
    settleOffer();
    servingAsks = currentAsks();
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
    catch (...)
    {
        failure = describeFailure (std::current_exception());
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
    // The voice's teller hears what the voice asks for now: it stands by no failure of another
    // library (of any, asked for none).
    {
        Report requested;
        requested.kind = Report::Kind::requested;
        requested.libraryPath = isNoLibrary (target.path) ? juce::String() : target.path;
        carry (std::move (requested));
    }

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
    const auto readBeganMs = juce::Time::getMillisecondCounterHiRes();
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
    const auto digest = library->getSoundsDigest();
    install (*library, request, regions);
    // A request for no library has nothing to tell: the voice just stays silent.
    if (!isNoLibrary (target.path))
        postOutcome (0, target.path, library->isReady(), library->getFailure(), false, digest, readBeganMs);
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
        const auto readBeganMs = juce::Time::getMillisecondCounterHiRes();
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
        const auto digest = library->getSoundsDigest();
        aside.put (std::move (library), std::move (others));
        postOutcome (0, path, loaded, failure, false, digest, readBeganMs);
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

} // namespace sonaplex::audio
