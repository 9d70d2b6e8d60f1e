// What the loader hands to the voice, offers it ahead, or takes back from it.
#include "LibraryLoader.h"

#include "LibraryLoaderChoice.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

#include <utility>

namespace sonaplex::audio
{
using namespace LoaderCommon;

//==============================================================================
// What the voice has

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

juce::String LibraryLoader::installedTargetPath() const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return installedTarget != nullptr ? installedTarget->path : juce::String();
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

//==============================================================================
// Offers ahead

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
        installedTarget = std::make_unique<LoadTarget> (LoadTarget{library->getPath(), library->getSampleRate(), databasePath, voice.clusteringSearch.getDatabaseIdentity(), library->getSoundsDigest()});
        installedReady = true;
        installedFailed = false;
        installedGeneration = 0; // the request it answers is the audio thread's, once it takes it
    }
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
        installedTarget = std::make_unique<LoadTarget> (LoadTarget{library.getPath(), library.getSampleRate(), databasePath, voice.clusteringSearch.getDatabaseIdentity(), library.getSoundsDigest()});
        installedReady = library.isReady();
        installedFailed = !library.isReady();
        installedGeneration = request.fullGeneration;
    }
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

} // namespace sonaplex::audio
