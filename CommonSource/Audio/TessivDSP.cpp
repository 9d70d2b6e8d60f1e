#include "TessivDSP.h"

#include "Library/LibraryReader.h"
#include "Library/NoLibraryTexts.h"
#include "NodePropertyIds.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>
#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sonaplex::audio
{
namespace
{
    const juce::String offlineLoadTooSlow ("A library took too long to load while the host rendered offline; the render went on without it.");

    constexpr int audioEventPathTooLong = 2;
    constexpr int audioEventOfflineLoadTooSlow = 3;

    // FNV-1a over a stored text, so the audio thread can tell whether it changed without copying it.
    uint64_t digestOf (const juce::var& value, uint64_t hash) noexcept
    {
        const auto mix = [&hash] (unsigned char byte) noexcept
        {
            hash ^= byte;
            hash *= 1099511628211ull;
        };
        if (value.isString())
        {
            for (const auto* text = value.toString().toRawUTF8(); *text != 0; ++text)
                mix (static_cast<unsigned char> (*text));
        }
        else if (!value.isVoid())
        {
            const auto number = static_cast<double> (value);
            const auto* bytes = reinterpret_cast<const unsigned char*> (&number);
            for (size_t i = 0; i < sizeof (number); ++i)
                mix (bytes[i]);
        }
        mix (0xff); // ends each text, so ("ab", "c") differs from ("a", "bc")
        return hash;
    }

    // Hands texts the audio thread let go of to the message thread, which drops them there.
    struct RetiredTexts
    {
        juce::var first, second;
        void operator()() noexcept {}
    };

    bool isWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    // One comma-separated token of a NUL-terminated text, trimmed; advances text past its comma.
    bool nextToken (const char*& text, const char*& start, const char*& end) noexcept
    {
        if (text == nullptr || *text == 0)
            return false;
        start = text;
        while (*text != 0 && *text != ',')
            ++text;
        end = text;
        if (*text == ',')
            ++text;
        while (start < end && isWhitespace (*start))
            ++start;
        while (end > start && isWhitespace (end[-1]))
            --end;
        return true;
    }
} // namespace

const juce::String TessivDSP::sourceFile ("..\\..\\..\\CommonSource\\Audio\\TessivDSP");

class TessivDSP::ReportTimer : public vesk::MessageTimer
{
public:
    explicit ReportTimer (TessivDSP& voiceToPoll)
        : voice (voiceToPoll)
    {
        startTimer (20);
    }
    ~ReportTimer() override { stopTimer(); }
    void timerCallback() override { voice.deliverReports(); }

private:
    TessivDSP& voice;
};

/** Follows the voice's library node in the message thread's store and chooses what it names. */
class TessivDSP::ChoiceWatcher : private LibraryPaths::AudioThreadListener
{
public:
    ChoiceWatcher (TessivDSP& voiceToTell, const vesk::ValueTreePath& path)
        : voice (voiceToTell)
        , paths (path, voiceToTell.voiceIndex)
    {
        paths.addListener (static_cast<LibraryPaths::AudioThreadListener*> (this));
        // Present, if empty, from the start (a restore gives it too): what the plug-in keeps of a
        // library that loads then changes a value the audio thread's copy has, not the copy's
        // shape, which would have every playing voice look at its library on disk again.
        if (auto node = paths.getNode(); node.isValid() && !node.hasProperty (keptIdentityKey))
            node.setProperty (keptIdentityKey, juce::String(), nullptr);
        choose();
    }

    /** What the node names is chosen as it is; true when it is read. */
    bool chooseAsNamed()
    {
        const auto node = paths.getNode();
        return voice.loader->choose (node.getProperty (voice.idLibraryPath).toString(), node.getProperty (voice.idPlayState), node.getProperty (voice.idRegions), node.getProperty (keptIdentityKey).toString());
    }

    /** The user chose again what the node names; true when it is read again. */
    bool chooseAgain()
    {
        const auto node = paths.getNode();
        return voice.loader->chooseAgain (node.getProperty (voice.idLibraryPath).toString(), node.getProperty (voice.idPlayState), node.getProperty (voice.idRegions), node.getProperty (keptIdentityKey).toString());
    }

private:
    void choose()
    {
        const auto node = paths.getNode();
        voice.chooseLibrary (node.getProperty (voice.idLibraryPath).toString(), node.getProperty (voice.idPlayState), node.getProperty (voice.idRegions), node.getProperty (keptIdentityKey).toString());
    }

    // Called on the message thread, which changes this tree.
    void libraryTreeReplaced (LibraryPaths&) override { choose(); }
    void libraryPathChanged (LibraryPaths&, const juce::String&) override { choose(); }
    void playStateChanged (LibraryPaths&, const juce::String&) override {}
    void regionsChanged (LibraryPaths&, const juce::String&) override {}

    TessivDSP& voice;
    LibraryPaths paths;
    const juce::Identifier keptIdentityKey{kLibraryPropertyIds[7]};
};

TessivDSP::TessivDSP (const vesk::ValueTreePath& libraryNodePath, const vesk::ValueTreePath& controlNodePath, int index, std::shared_ptr<DecodedAudioBudget> sharedBudget)
    : voiceIndex (index)
    , idLibraryPath (kLibraryPropertyIds[0])
    , idPlayState (kLibraryPropertyIds[2])
    , idRegions (kLibraryPropertyIds[3])
    , idIsLoading (kLibraryPropertyIds[6])
    , idResponseTime (kVoiceControlPropertyIds[0])
{
    desiredPath.assign (4096, 0);
    publishedPath.assign (desiredPath.size(), 0);
    audioEvents = std::make_unique<vesk::JobFifo> (4096);
    libraryPaths = std::make_unique<LibraryPaths> (libraryNodePath, voiceIndex);
    voiceControlPaths = std::make_unique<VoiceAudioControlsPaths> (controlNodePath);
    libraryPaths->addListener (static_cast<LibraryPaths::AudioThreadListener*> (this));
    voiceControlPaths->addListener (static_cast<VoiceAudioControlsPaths::AudioThreadListener*> (this));
    clusteringSearch.addListener (this);
    loader = std::make_unique<LibraryLoader> (static_cast<VoiceHandOver&> (*this), std::move (sharedBudget), teller.getVoiceId());
    // Sized for a rate of its own, which it never takes for the host's (only prepare gives that).
    sizeFor (sampleRate, maxBlock);
    reportTimer = std::make_unique<ReportTimer> (*this);
    loader->start();
}

TessivDSP::~TessivDSP()
{
    // First, so no news of Find reaches a voice that is going.
    stopHearingFind();
    reportTimer.reset();
    choiceWatcher.reset();
    // The loader checks for exit between every step that could take long and opens only regular
    // files, so it ends as soon as the disk answers; it is waited for, never killed.
    loader.reset();
    teller.voiceGone (*failureRecord, juce::Time::getMillisecondCounterHiRes());
}

void TessivDSP::watchLibraryChoices (const vesk::ValueTreePath& libraryNodePath)
{
    choiceWatcher = std::make_unique<ChoiceWatcher> (*this, libraryNodePath);
}

void TessivDSP::chooseLibrary (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity)
{
    JUCE_ASSERT_MESSAGE_THREAD
    loader->choose (path, playStates, positions, keptIdentity);
}

bool TessivDSP::chooseLibraryAgain()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // What the store names now; a voice that follows no store, what it was last given.
    const auto readsAtOnce = choiceWatcher != nullptr ? choiceWatcher->chooseAgain() : loader->chooseLatestAgain();
    tellState (LoadTeller::choseAgain (readsAtOnce));
    return readsAtOnce;
}

void TessivDSP::librarySoundsFound (const juce::String& libraryKey)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The library as the loader found it when it took the voice's latest choice: one that has not
    // taken it yet reads the library as it is now anyway.
    if (loader->namesLibrary (libraryKey))
        chooseLibraryAgain();
}

void TessivDSP::libraryFolderSeen (const juce::String& libraryKey)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (goneLibraryKey.isEmpty() || goneLibraryKey != libraryKey || !loader->namesLibrary (libraryKey))
        return;
    // Read as the store names it (a voice that follows no store: as it was last given), not asked
    // for anew: found gone again, it is not told again (its name box says so); found otherwise
    // now, that is another failure, told.
    goneLibraryKey.clear();
    tellState (LoadTeller::choseAgain (choiceWatcher != nullptr ? choiceWatcher->chooseAsNamed() : loader->chooseLatest()));
}

void TessivDSP::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (listener);
}

void TessivDSP::setState (int newState) noexcept
{
    storeState (sequence, newState);
}

//==============================================================================
// Requests (audio thread)

void TessivDSP::libraryTreeReplaced (LibraryPaths& paths)
{
    if (&paths != libraryPaths.get())
        return;
    const auto node = paths.getNode();
    const auto wasMuted = allMuted.load (std::memory_order_acquire);
    allMuted.store (false, std::memory_order_release);
    readPlayStates (node);
    const auto path = node.getProperty (idLibraryPath).toString();

    // The store hands its watchers a fresh tree whenever a property first appears anywhere in it
    // (a switch set for the first time, say). A voice already playing this very library keeps it:
    // a full reload would silence all four voices for the seconds it takes.
    if (isPlayingLibrary (path))
    {
        if (regionsKeyOf (node) != publishedRegionsKey)
        {
            if (!static_cast<bool> (node.getProperty (idIsLoading)))
                requestLoad (false);
        }
        else
        {
            allMuted.store (wasMuted, std::memory_order_release);
            // Whether it was rebuilt in its place since it was read is the loader's question.
            playedLibraryNamedAgain.store (true, std::memory_order_release);
        }
        return;
    }
    onLibraryPathChanged (path);
}

bool TessivDSP::isPlayingLibrary (const juce::String& path) const noexcept
{
    const auto state = getState();
    if ((state != playing && state != starting && state != loaded) || !isReady.load (std::memory_order_acquire)
        || isBusy.load (std::memory_order_acquire) || path.isEmpty())
        return false;
    return static_cast<size_t> (path.getNumBytesAsUTF8()) < publishedPath.size() && std::strcmp (path.toRawUTF8(), publishedPath.data()) == 0;
}

void TessivDSP::libraryPathChanged (LibraryPaths& paths, const juce::String& path)
{
    if (&paths == libraryPaths.get())
        onLibraryPathChanged (path);
}

void TessivDSP::playStateChanged (LibraryPaths& paths, const juce::String&)
{
    if (&paths != libraryPaths.get())
        return;
    const auto node = paths.getNode();
    readPlayStates (node);
    if (!static_cast<bool> (node.getProperty (idIsLoading)))
        requestLoad (false);
}

void TessivDSP::regionsChanged (LibraryPaths& paths, const juce::String& value)
{
    playStateChanged (paths, value);
}

void TessivDSP::onLibraryPathChanged (const juce::String& path) noexcept
{
    // Whether the folder exists is the loader's question: the audio thread never touches files.
    if (path.isEmpty() || path == kNoDatabaseLoadedText)
        return;
    if (static_cast<size_t> (path.getNumBytesAsUTF8()) + 1 > desiredPath.size())
    {
        queueAudioEvent (audioEventPathTooLong, static_cast<int> (path.getNumBytesAsUTF8()));
        return;
    }
    path.copyToUTF8 (desiredPath.data(), desiredPath.size());
    requestLoad (true);
}

void TessivDSP::readPlayStates (const juce::ValueTree& node) noexcept
{
    // Only whether any sound plays is decided here; the loader builds the region list itself,
    // whatever its length, from the texts the request carries.
    const auto& value = node.getProperty (idPlayState);
    if (!value.isString())
    {
        if (!value.isVoid())
            allMuted.store (false, std::memory_order_release);
        return;
    }
    const auto text = value.toString();
    if (text.isEmpty() || text == kNoFileLoadedText)
        return;

    bool muted = true;
    const char* states = text.toRawUTF8();
    const char *start = nullptr, *end = nullptr;
    while (nextToken (states, start, end))
        if (std::string_view (start, static_cast<size_t> (end - start)) == "1")
            muted = false;
    allMuted.store (muted, std::memory_order_release);
}

uint64_t TessivDSP::regionsKeyOf (const juce::ValueTree& node) const noexcept
{
    return regionsKeyOf (node.getProperty (idPlayState), node.getProperty (idRegions));
}

uint64_t TessivDSP::regionsKeyOf (const juce::var& states, const juce::var& positions) const noexcept
{
    if (states.isVoid() || (states.isString() && (states.toString().isEmpty() || states.toString() == kNoFileLoadedText)))
        return 0;
    return digestOf (positions, digestOf (states, 14695981039346656037ull));
}

void TessivDSP::requestLoad (bool isFull) noexcept
{
    if (isFull)
    {
        ++fullGeneration;
        ++libraryGeneration;
    }
    else
        ++regionGeneration;

    // A playing voice fades out first; the request goes to the loader when the fade ends.
    const auto current = getState();
    if (current == playing || current == starting)
    {
        fade.setTargetValue (0.0f);
        setState (fadingOut);
        publishPending = true;
    }
    else if (current == fadingOut)
    {
        publishPending = true;
    }
    else
    {
        publishRequest();
    }
}

void TessivDSP::publishRequest() noexcept
{
    vesk::AudioWorkRecord::note (vesk::AudioWorkRecord::Work::handOver);
    publishPending = false;
    ++sequence;
    setState (stopped);
    if (takeOffer())
        return;
    auto& request = mailbox.getWriteSlot();

    // A slot the loader never took still has texts: they leave through the message thread. When
    // that queue is full the request waits for the next hop rather than free them here.
    if (!request.playStates.isVoid() || !request.positions.isVoid())
    {
        RetiredTexts retired{std::move (request.playStates), std::move (request.positions)};
        if (!audioEvents->push (std::move (retired)))
        {
            request.playStates = std::move (retired.first);
            request.positions = std::move (retired.second);
            publishPending = true;
            return;
        }
    }

    request.sequence = sequence;
    request.fullGeneration = fullGeneration;
    request.regionGeneration = regionGeneration;
    request.libraryGeneration = libraryGeneration;
    request.sampleRate = requestedSampleRate.load (std::memory_order_acquire);
    std::memcpy (request.path.data(), desiredPath.data(), std::min (request.path.size(), desiredPath.size()));
    // The path ends in a NUL within its buffer; only that much is kept.
    std::memcpy (publishedPath.data(), desiredPath.data(), strnlen (desiredPath.data(), desiredPath.size() - 1) + 1);

    // The node's own texts, shared rather than copied; without play states there is no region list.
    const auto node = libraryPaths->getNode();
    const auto key = regionsKeyOf (node);
    if (key != 0)
    {
        request.playStates = node.getProperty (idPlayState);
        request.positions = node.getProperty (idRegions);
    }
    publishedRegionsKey = key;
    latestFullGeneration.store (fullGeneration, std::memory_order_release);
    latestLibraryGeneration.store (libraryGeneration, std::memory_order_release);
    mailbox.publish();
}

bool TessivDSP::takeOffer() noexcept
{
    // Only a voice whose every request was answered takes what the loader offers; it asks otherwise.
    auto ticket = offer.load (std::memory_order_acquire);
    if (ticket == 0 || (ticket & offerTaken) != 0 || answeredSequence.load (std::memory_order_acquire) != sequence - 1)
        return false;
    const auto node = libraryPaths->getNode();
    const auto key = regionsKeyOf (node);
    if (offeredRate.load (std::memory_order_acquire) != requestedSampleRate.load (std::memory_order_acquire)
        || offeredRegionsKey.load (std::memory_order_acquire) != key
        || offeredPathDigest.load (std::memory_order_acquire) != pathDigest (desiredPath.data(), desiredPath.size()))
        return false;
    takenFullGeneration.store (fullGeneration, std::memory_order_release);
    takenRegionGeneration.store (regionGeneration, std::memory_order_release);
    if (!offer.compare_exchange_strong (ticket, ticket | offerTaken, std::memory_order_acq_rel))
        return false;

    // Taken: what a request for it would have led to, in this very hop. The loader put the
    // library in place while the voice stood stopped; it touches it no more.
    std::memcpy (publishedPath.data(), desiredPath.data(), strnlen (desiredPath.data(), desiredPath.size() - 1) + 1);
    publishedRegionsKey = key;
    latestFullGeneration.store (fullGeneration, std::memory_order_release);
    latestLibraryGeneration.store (libraryGeneration, std::memory_order_release);
    answeredSequence.store (sequence, std::memory_order_release);
    loadsFinished.fetch_add (1, std::memory_order_acq_rel);
    resetSlots();
    setState (starting);
    return true;
}

bool TessivDSP::waitForPendingLoad (double deadlineMs) noexcept
{
    // A fading voice hands its request on only when its fade ends, which takes audio: only
    // published requests are waited for.
    while (answeredSequence.load (std::memory_order_acquire) != sequence && sequence != abandonedSequence)
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
        {
            abandonedSequence = sequence;
            queueAudioEvent (audioEventOfflineLoadTooSlow);
            return false;
        }
        juce::Thread::sleep (1);
    }

    // Playback would be playing the library by now: the hop that follows sounds, rather than
    // spending one silent hop on the step from loaded to starting.
    if (getState() == loaded && isReady.load (std::memory_order_acquire) && !isBusy.load (std::memory_order_acquire))
    {
        if (slotsNeedReset.load (std::memory_order_acquire))
            resetSlots();
        setState (starting);
    }
    return true;
}

void TessivDSP::queueAudioEvent (int code, int value) noexcept
{
    audioEvents->push ([this, code, value]
                       {
                           if (code == audioEventPathTooLong)
                           {
                               auto report = LoadReport::error ("521", LibraryReader::tooLongPathText (value));
                               report.isAlsoChosen = true;
                               loader->carry (std::move (report));
                           }
                           else if (code == audioEventOfflineLoadTooSlow)
                           {
                               loader->postError ("0", offlineLoadTooSlow);
                           } });
}

void TessivDSP::responseModeChanged (VoiceAudioControlsPaths& paths, int mode)
{
    if (&paths != voiceControlPaths.get())
        return;
    responseMode = juce::jlimit (0, 2, mode);
    static constexpr int steps[3] = {4, 2, 1};
    responseStep = steps[responseMode];
    windowLength = modeLengths[static_cast<size_t> (responseMode)];
    phase = 0;
}

void TessivDSP::voiceTreeReplaced()
{
    // A fresh tree with the same mode (see libraryTreeReplaced) leaves the grains' phase alone.
    const auto& value = voiceControlPaths->getNode().getProperty (idResponseTime);
    if (!value.isVoid() && juce::jlimit (0, 2, static_cast<int> (value)) != responseMode)
        responseModeChanged (*voiceControlPaths, static_cast<int> (value));
}

void TessivDSP::transientColumnsFound (bool found)
{
    transientsAvailable.store (found, std::memory_order_release);
}

//==============================================================================
// Reports (message thread)

void TessivDSP::deliverReports()
{
    JUCE_ASSERT_MESSAGE_THREAD
    audioEvents->runPending();
    auto reports = loader->takeReports();
    // Which outcome answers what the store names is decided for the whole batch before anything
    // is told: a listener that chooses anew makes no later outcome of it current.
    auto choices = loader->getChoices();
    teller.follow (choices, *failureRecord, juce::Time::getMillisecondCounterHiRes());
    const auto wasAwaiting = choices.isAwaiting;
    LoadTeller::markCurrent (reports, choices);
    if (wasAwaiting && !choices.isAwaiting)
        loader->outcomeHeard (choices.awaited);
    for (auto& report : reports)
    {
        const auto telling = teller.decide (report, choices, getHostSampleRate(), *failureRecord, juce::Time::getMillisecondCounterHiRes());
        followLibraryAbsence (report, telling);
        deliver (report, telling);
    }
}

void TessivDSP::followLibraryAbsence (const LoadReport& report, const LoadTeller::Telling& telling)
{
    if (telling.isOvertaken)
        return;
    if (report.kind == LoadReport::Kind::outcome && report.isCurrent && report.flag)
        goneLibraryKey.clear();
    else if (report.kind == LoadReport::Kind::error && report.problemCode == LoadReport::problemLibraryDeleted)
        goneLibraryKey = report.libraryKey;
    // Found, but failing otherwise: reading it again once seen would tell nothing new.
    else if (report.isFailure() && report.severity >= 2 && report.libraryKey == goneLibraryKey)
        goneLibraryKey.clear();
}

void TessivDSP::tellOutcomeRound (double boundSeconds)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto telling = teller.pollRound (loader->getChoices(), boundSeconds, juce::Time::getMillisecondCounterHiRes());
    if (telling.notice)
        loader->carry (std::move (*telling.notice));
    tellState (telling);
}

void TessivDSP::tellState (const LoadTeller::Telling& telling)
{
    if (telling.state == LoadTeller::VoiceState::none)
        return;
    teller.told (telling.state, telling.text, loader->getChoices().chosenPath);
    for (int i = listeners.size(); --i >= 0;)
        listeners[i]->voiceStateTold (voiceIndex, telling.state, telling.text);
}

void TessivDSP::deliver (const LoadReport& report, const LoadTeller::Telling& telling)
{
    if (telling.logSeverity >= 0)
        vesk::reportError (telling.logSeverity, telling.line, sourceFile, telling.text);
    if (telling.isOvertaken)
        return;

    using Kind = LoadReport::Kind;
    switch (report.kind)
    {
        case Kind::loading:
            for (int i = listeners.size(); --i >= 0;)
                listeners[i]->loadingStateChanged (report.flag, voiceIndex);
            break;
        case Kind::filesMissing:
            for (int i = listeners.size(); --i >= 0;)
                listeners[i]->audioFilesMissing (voiceIndex, report.libraryName, report.missingFiles, report.isNews);
            break;
        case Kind::error:
            if (telling.isDialog())
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->loadErrorReported (telling.line, telling.text);
            // Whether told now or before: what a window says of the same sounds missing is no
            // longer true.
            if (report.line == LibraryReader::changedSoundsLine)
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->librarySoundsChanged (voiceIndex, report.libraryPath);
            break;
        case Kind::outcome:
            for (int i = listeners.size(); --i >= 0;)
                listeners[i]->libraryOutcome (voiceIndex, report);
            break;
        case Kind::readingAgain:
        case Kind::requested:
            break;
    }
    tellState (telling);
}
} // namespace sonaplex::audio
