// The store's choices: made on the message thread, read aside for the voice on the loader's.
#include "LibraryLoader.h"

#include "LibraryLoaderChoice.h"
#include "LibraryPlacement.h"
#include "PathSpelling.h"
#include "RegionEntry.h"
#include "VoiceHandOver.h"

#include <platform/ProductFolders.h>

#include <algorithm>
#include <utility>

namespace sonaplex::audio
{
using namespace LoaderCommon;

//==============================================================================
// Choices (message thread)

bool LibraryLoader::choose (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity)
{
    return makeChoice (path, playStates, positions, keptIdentity, false);
}

bool LibraryLoader::chooseAgain (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity)
{
    return makeChoice (path, playStates, positions, keptIdentity, true);
}

bool LibraryLoader::chooseLatestAgain()
{
    return remakeLatestChoice (true);
}

bool LibraryLoader::chooseLatest()
{
    return remakeLatestChoice (false);
}

bool LibraryLoader::remakeLatestChoice (bool isAgain)
{
    juce::String path, identity;
    juce::var playStates, positions;
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        if (nextChoice == 0)
            return false;
        path = chosenPath;
        playStates = chosenPlayStates;
        positions = chosenPositions;
        identity = chosenIdentity;
    }
    return makeChoice (path, playStates, positions, identity, isAgain);
}

bool LibraryLoader::makeChoice (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity, bool isAgain)
{
    const LoadTarget target{isNoLibrary (path) ? juce::String() : PathSpelling::normalisedPath (path), hostRate()};
    const std::lock_guard<std::mutex> locked (choiceLock);
    // The same library named again while its read waits or runs is answered by that read; asked
    // for anew, it is not (what the read finds may be what the user just mended).
    if (!isAgain && awaiting && pendingChoice != nullptr && pendingChoice->target == target && !pendingChoice->confirmOnly)
        return true;
    if (!isAgain && awaiting && workingTarget != nullptr && *workingTarget == target && pendingChoice == nullptr)
        return true;

    // Kept only when the store named this library last time too: after another choice the voice
    // is on its way to that one, and what it still has says nothing of what it will play.
    // Whether what the voice has is still the library on disk is the loader's to look at, on its
    // own thread: it confirms the choice as kept, or reads the library again.
    const auto mayBeKept = target.path.isNotEmpty() && target.path == chosenPath
                           && ((installedReady && installedTarget != nullptr && installedTarget->serves (target)) || aside.mayHaveReadyFor (target));

    // Asked for anew: what reads begun before this find of it is overtaken (the teller tells the
    // read made for this ask instead), and its failures are news again.
    if (isAgain && target.path.isNotEmpty())
    {
        ++asksMade;
        asks.erase (std::remove_if (asks.begin(), asks.end(), [&target] (const LoadTeller::Ask& ask)
                                    { return ask.libraryPath == target.path; }),
                    asks.end());
        asks.push_back ({target.path, asksMade, juce::Time::getMillisecondCounterHiRes()});
        // A few libraries asked for lately are enough: an older ask's reads have ended long since.
        constexpr size_t keptAsks = 8;
        if (asks.size() > keptAsks)
            asks.erase (asks.begin());
    }

    // Each choice replaces the one before: what the loader reads for another library stops, and
    // a read of this one under way stops for an ask anew.
    awaitedChoice = ++nextChoice;
    chosenPath = target.path;
    chosenPlayStates = playStates;
    chosenPositions = positions;
    chosenIdentity = keptIdentity;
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

LoadTeller::Choices LibraryLoader::getChoices() const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return {nextChoice > 0, awaiting.load (std::memory_order_acquire), awaitedChoice, chosenPath, asks};
}

bool LibraryLoader::namesLibrary (const juce::String& libraryKey) const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return libraryKey.isNotEmpty() && keyedPath.isNotEmpty() && keyedPath == chosenPath && chosenKey == libraryKey;
}

uint32_t LibraryLoader::currentAsks() const
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    return asksMade;
}

void LibraryLoader::keyChoice (const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> locked (choiceLock);
        if (path == keyedPath)
            return;
    }
    // Looked at outside the lock: the message thread takes it to choose.
    const auto key = path.isEmpty() ? juce::String() : LibraryPlacement::libraryKeyOf (path, platform::getLibrariesFolder());
    const std::lock_guard<std::mutex> locked (choiceLock);
    keyedPath = path;
    chosenKey = key;
}

void LibraryLoader::outcomeHeard (uint32_t choice)
{
    const std::lock_guard<std::mutex> locked (choiceLock);
    if (awaitedChoice == choice)
        awaiting.store (false, std::memory_order_release);
}

//==============================================================================
// Reading a choice (loader thread)

void LibraryLoader::serveChoice (const Choice& choice)
{
    servingAsks = currentAsks();
    keyChoice (choice.target.path);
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
            const auto digest = keptDigestFor (target);
            offerAhead (target, choice);
            return postOutcome (choice.sequence, target.path, true, {}, true, digest);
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
        const auto digest = keptDigestFor (target);
        offerAhead (target, choice);
        return postOutcome (choice.sequence, target.path, true, {}, false, digest);
    }

    // Another library read aside gives its memory back before this one is weighed. The same
    // library read aside before (without a rate, or at another) lends its decoded audio to this
    // read, which takes it rather than decode it again; its table goes first.
    aside.dropUnlessOf (target.path);
    const auto keptAudio = aside.takeAudioOf (target.path);
    const auto readBeganMs = juce::Time::getMillisecondCounterHiRes();
    auto library = makeReader (target.path, target.rate, RegionEntry::buildList (textOf (choice.playStates), textOf (choice.positions)));
    const auto sequence = choice.sequence;
    const auto superseded = [this, sequence, path = target.path]
    {
        if (threadShouldExit())
            return true;
        if (latestChoice.load (std::memory_order_acquire) == sequence)
            return false;
        // A newer choice of the same library lets this read go on, unless the user asked for the
        // library anew: the read for that ask follows.
        const std::lock_guard<std::mutex> locked (choiceLock);
        return pendingChoice != nullptr && (pendingChoice->target.path != path || pendingChoice->isAgain);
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
    const auto digest = library->getSoundsDigest();
    aside.put (std::move (library), std::move (others));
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
    postOutcome (sequence, target.path, loaded, failure, false, digest, readBeganMs);
    if (waiting != nullptr && !takesIt)
        serveRequest (*waiting);
}

} // namespace sonaplex::audio
