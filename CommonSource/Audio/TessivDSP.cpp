#include "TessivDSP.h"

#include "FileHashCheck.h"
#include "LibraryFileChecks.h"
#include "PlainWavReader.h"
#include "RegionEntry.h"

#include <Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <platform/ProductFolders.h>
#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

namespace sonaplex::audio
{
namespace
{
    const juce::String support (vesk::kSupportEmailAddress);
    const juce::String noDatabaseForRate ("You tried to load a database that doesn't exist. Please install the sample rate files for your current sample rate from your Sonaplex library installer, or contact " + support);
    const juce::String unreadableDatabase ("You tried to load a new library. We found the analysis data but couldn't read it, which is unusual. Please contact " + support);
    const juce::String libraryDeleted ("One of the libraries you tried to load has been deleted. Please re-install it, select a different one or contact " + support + ".");
    const juce::String noAnalysisData ("Something bad has happened to Sonaplex's analysis data. Please get in touch with " + support);
    const juce::String audioNotLoaded ("One of the audio files could not be loaded into RAM. Killing the audio...");
    const juce::String oneFileNotLoaded ("One of your audio files couldn't be loaded into RAM");
    const juce::String offlineLoadTooSlow ("A library took too long to load while the host rendered offline; the render went on without it.");

    constexpr int audioEventPathTooLong = 2;
    constexpr int audioEventOfflineLoadTooSlow = 3;
    constexpr int readChunkSamples = 1 << 16;
    constexpr double bytesPerGigabyte = 1024.0 * 1024.0 * 1024.0;

    juce::String gigabytes (int64_t bytes)
    {
        return juce::String (static_cast<double> (bytes) / bytesPerGigabyte, 2);
    }

    // A text of the store as the loader reads it: strings as they are, numbers as their text.
    juce::String textOf (const juce::var& value)
    {
        return value.isVoid() ? juce::String() : value.toString();
    }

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

    // The rate as the database names carry it: "44100", "48000".
    juce::String rateText (double rate)
    {
        return rate == std::floor (rate) ? juce::String (static_cast<juce::int64> (rate)) : juce::String (rate);
    }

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

namespace
{
    const SoundStore noSounds;
}

const juce::String TessivDSP::sourceFile ("..\\..\\..\\CommonSource\\Audio\\TessivDSP");

struct TessivDSP::Report
{
    enum class Kind
    {
        loading,
        filesMissing,
        error
    };

    Kind kind = Kind::error;
    bool flag = false;
    juce::String line, message, libraryName;
    int problemCode = 0;
    int severity = 2;
};

class TessivDSP::ReportTimer : public juce::Timer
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

TessivDSP::TessivDSP (const vesk::ValueTreePath& libraryNodePath, const vesk::ValueTreePath& controlNodePath, int index, std::shared_ptr<DecodedAudioBudget> sharedBudget)
    : juce::Thread ("SampleLoaderThread")
    , voiceIndex (index)
    , idLibraryPath (kLibraryPropertyIds[0])
    , idPlayState (kLibraryPropertyIds[2])
    , idRegions (kLibraryPropertyIds[3])
    , idIsLoading (kLibraryPropertyIds[6])
    , idResponseTime (kVoiceControlPropertyIds[0])
    , playingSounds (&noSounds)
    , budget (sharedBudget != nullptr ? std::move (sharedBudget) : std::make_shared<DecodedAudioBudget>())
{
    desiredPath.assign (4096, 0);
    publishedPath.assign (desiredPath.size(), 0);
    audioEvents = std::make_unique<vesk::JobFifo> (4096);
    libraryPaths = std::make_unique<LibraryPaths> (libraryNodePath, voiceIndex);
    voiceControlPaths = std::make_unique<VoiceAudioControlsPaths> (controlNodePath);
    libraryPaths->addListener (static_cast<LibraryPaths::AudioThreadListener*> (this));
    voiceControlPaths->addListener (static_cast<VoiceAudioControlsPaths::AudioThreadListener*> (this));
    clusteringSearch.addListener (this);
    clusteringSearch.setStopCheck ([this]
                                   { return shouldStopLoad(); });
    stateLog[0].store (stopped);
    stateLogCount.store (1);
    prepare (sampleRate, maxBlock);
    reportTimer = std::make_unique<ReportTimer> (*this);
    startThread (juce::Thread::Priority::high);
}

TessivDSP::~TessivDSP()
{
    reportTimer.reset();
    // The loader checks for exit between every step that could take long and opens only regular
    // files, so it ends within a second; it is waited for, never killed.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
    clusteringSearch.setStopCheck ({});
    freeAudio();
}

void TessivDSP::addListener (Listener* listener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    listeners.addIfNotAlreadyThere (listener);
}

int TessivDSP::getState() const noexcept
{
    return static_cast<int> (stateWord.load (std::memory_order_acquire) & 0xff);
}

std::vector<int> TessivDSP::getStateHistory() const
{
    const auto count = stateLogCount.load (std::memory_order_acquire);
    std::vector<int> history;
    for (int i = std::max (0, count - 64); i < count; ++i)
        history.push_back (stateLog[static_cast<size_t> (i % 64)].load (std::memory_order_relaxed));
    return history;
}

void TessivDSP::setState (int newState) noexcept
{
    stateWord.store ((static_cast<uint64_t> (sequence) << 8) | static_cast<uint64_t> (newState), std::memory_order_release);
    const auto slot = stateLogCount.fetch_add (1, std::memory_order_acq_rel);
    stateLog[static_cast<size_t> (slot % 64)].store (newState, std::memory_order_relaxed);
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
        queueAudioEvent (audioEventPathTooLong);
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
    const auto& states = node.getProperty (idPlayState);
    if (states.isVoid() || (states.isString() && (states.toString().isEmpty() || states.toString() == kNoFileLoadedText)))
        return 0;
    return digestOf (node.getProperty (idRegions), digestOf (states, 14695981039346656037ull));
}

void TessivDSP::requestLoad (bool isFull) noexcept
{
    if (isFull)
        ++fullGeneration;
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
    publishPending = false;
    ++sequence;
    setState (stopped);
    auto& request = mailbox.getWriteSlot();

    // A slot the loader never took still holds texts: they leave through the message thread. When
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
    mailbox.publish();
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
        {
            for (auto& slot : slots)
                slot = GrainSlot{};
            chooser.clearHistory();
            slotsNeedReset.store (false, std::memory_order_release);
        }
        setState (starting);
    }
    return true;
}

void TessivDSP::queueAudioEvent (int code) noexcept
{
    audioEvents->push ([this, code]
                       {
                           if (code == audioEventPathTooLong)
                               postError ("521", libraryDeleted, problemLibraryDeleted);
                           else if (code == audioEventOfflineLoadTooSlow)
                               postError ("0", offlineLoadTooSlow); });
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
// Loader thread

bool TessivDSP::shouldStopLoad() const noexcept
{
    return threadShouldExit() || latestFullGeneration.load (std::memory_order_acquire) != loadingFullGeneration;
}

void TessivDSP::run()
{
    while (!threadShouldExit())
    {
        auto* taken = mailbox.take();
        if (taken == nullptr)
        {
            wait (5);
            continue;
        }
        isBusy.store (true, std::memory_order_release);
        // Taken out of the slot, so the texts are dropped here on the loader.
        const juce::var playStates (std::move (taken->playStates)), positions (std::move (taken->positions));
        const auto& request = *taken;

        // Whatever a load meets (a library too large for memory, a broken file the decoder
        // chokes on), it is one failed load: reported, and the loader serves the next request.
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
                freeAudio();
                isReady.store (false, std::memory_order_release);
                numTransientsLoaded.store (0, std::memory_order_release);
                hasLoadedFull = false;
                loadedFullGeneration = request.fullGeneration;
                loadedRegionGeneration = request.regionGeneration;
                postError ("280", "The library could not be loaded: " + failure + ".");
                if (loadingReported)
                    postReport ({Report::Kind::loading, false, {}, {}, {}});
                loadingReported = false;
            }
            catch (...)
            {
                // Reporting needs a little memory too; the failed load still ends below.
            }
            finishLoad (request.sequence, false);
        }
        answeredSequence.store (request.sequence, std::memory_order_release);
        isBusy.store (false, std::memory_order_release);
    }
}

void TessivDSP::serve (const LoadRequest& request, const juce::String& regions)
{
    if (!hasLoadedFull || request.fullGeneration != loadedFullGeneration)
        fullLoad (request, regions);
    else if (request.regionGeneration != loadedRegionGeneration)
        requery (request, regions);
    else
        finishLoad (request.sequence, isReady.load (std::memory_order_acquire));
}

void TessivDSP::finishLoad (uint32_t requestSequence, bool success)
{
    if (success)
    {
        // Only when no newer request came meanwhile: that one owns the stopped state.
        auto expected = (static_cast<uint64_t> (requestSequence) << 8) | stopped;
        if (stateWord.compare_exchange_strong (expected, (static_cast<uint64_t> (requestSequence) << 8) | loaded, std::memory_order_acq_rel))
        {
            const auto slot = stateLogCount.fetch_add (1, std::memory_order_acq_rel);
            stateLog[static_cast<size_t> (slot % 64)].store (loaded, std::memory_order_relaxed);
        }
    }
    loadsFinished.fetch_add (1, std::memory_order_acq_rel);
}

void TessivDSP::postReport (Report report)
{
    if (report.kind == Report::Kind::loading)
        loadingReported = report.flag;
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void TessivDSP::postError (const juce::String& line, const juce::String& message, int problemCode)
{
    Report report{Report::Kind::error, false, line, message, {}};
    report.problemCode = problemCode;
    postReport (std::move (report));
}

void TessivDSP::postNotice (const juce::String& message)
{
    Report report{Report::Kind::error, false, "0", message, {}};
    report.severity = 1;
    postReport (std::move (report));
}

void TessivDSP::freeAudio()
{
    playingSounds.store (&noSounds, std::memory_order_release);
    if (heldAudio != nullptr)
        budget->releaseShared (heldAudio.get());
    heldBytes.store (0, std::memory_order_release);
    // The last voice to let go of a copy frees it here, on the loader or the destroying thread.
    heldAudio.reset();
}

bool TessivDSP::holdAudio (std::shared_ptr<const DecodedLibrary> copy, const juce::String& libraryName)
{
    if (copy == nullptr)
        return false;

    if (!budget->tryReserveShared (copy.get(), copy->bytes))
    {
        const auto limit = budget->getLimitBytes();
        postError ("281", "The library " + libraryName + " is too large to load: " + gigabytes (copy->bytes) + " GB of audio, more than the " + gigabytes (std::max<int64_t> (0, limit - budget->getUsedBytes())) + " GB the voices can still take of their " + gigabytes (limit) + " GB together (setting \"" + DecodedAudioBudget::settingKey + "\").");
        return false;
    }
    takeAudio (std::move (copy));
    return true;
}

void TessivDSP::takeAudio (std::shared_ptr<const DecodedLibrary> copy)
{
    heldAudio = std::move (copy);
    heldBytes.store (heldAudio->bytes, std::memory_order_release);
    playingSounds.store (&heldAudio->sounds, std::memory_order_release);
}

void TessivDSP::requery (const LoadRequest& request, const juce::String& regions)
{
    loadingFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    numTransientsLoaded.store (0, std::memory_order_release);
    clusteringSearch.setRegionString (regions);
    if (!clusteringSearch.loadDatabase (databasePath))
    {
        if (shouldStopLoad())
            return finishLoad (request.sequence, false);
        // The database went or broke since the full load: that is a failed load, not a choice of
        // sounds that leaves none to play, and it must not come back as a playing voice. The next
        // request then loads in full, so a library put back is read, checked and played afresh.
        if (!clusteringSearch.getIsLoaded())
        {
            hasLoadedFull = false;
            isReady.store (false, std::memory_order_release);
            if (LibraryFileChecks::isRegularFile (juce::File (databasePath)))
                postError ("302", unreadableDatabase + " (" + clusteringSearch.getLastError() + ")", problemUnreadableDatabase);
            else
                postError ("521", libraryDeleted, problemLibraryDeleted);
            return finishLoad (request.sequence, false);
        }
        allMuted.store (true, std::memory_order_release);
    }
    numTransientsLoaded.store (transientsAvailable.load (std::memory_order_acquire) ? static_cast<int> (clusteringSearch.getTransients().size()) : 0,
                               std::memory_order_release);
    slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

void TessivDSP::fullLoad (const LoadRequest& request, const juce::String& regions)
{
    loadingFullGeneration = request.fullGeneration;
    isReady.store (false, std::memory_order_release);
    numTransientsLoaded.store (0, std::memory_order_release);
    // Nothing plays the old library any more: its memory goes back before the new one is weighed.
    freeAudio();
    const auto path = juce::String::fromUTF8 (request.path.data());
    const auto rate = request.sampleRate;

    // Only a library that loaded counts as loaded: after a failure, the next request of any kind
    // loads in full again rather than re-reading what never arrived.
    // The look ahead (below) ends before the load is answered, so an answered load never waits.
    std::function<void()> endLookAhead;
    const auto done = [this, &request, &endLookAhead] (bool success)
    {
        if (endLookAhead)
            endLookAhead();
        hasLoadedFull = success;
        loadedFullGeneration = request.fullGeneration;
        loadedRegionGeneration = request.regionGeneration;
        finishLoad (request.sequence, success);
    };

    if (path.isEmpty() || path == kNoFileLoadedText)
        return done (false);

    // Only libraries below the library root are searched; any other path counts as deleted.
    const auto root = platform::getLibrariesFolder();
    const auto folder = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (folder == juce::File() || !folder.isAChildOf (root) || !folder.isDirectory())
    {
        postError ("521", libraryDeleted, problemLibraryDeleted);
        postReport ({Report::Kind::loading, false, {}, {}, {}});
        return done (false);
    }

    // The search stays inside the library: links that leave it or loop, and special files, are
    // passed over and named.
    const auto search = LibraryFileChecks::findDatabases (folder, [this]
                                                          { return shouldStopLoad(); });
    if (search.wasStopped)
        return;
    if (!search.skipped.isEmpty())
        postNotice ("While looking for the analysis data of " + folder.getFileName() + ", these were passed over: " + search.skipped.joinIntoString ("; "));
    const auto& found = search.databases;
    if (found.isEmpty())
    {
        postError ("162", noAnalysisData);
        return done (false);
    }

    const auto wanted = rateText (rate);
    juce::File database;
    for (const auto& file : found)
    {
        const auto name = file.getFileName();
        if (name.contains ("Clustered_") && name.contains (wanted) && name.contains ("256"))
        {
            database = file;
            break;
        }
    }
    if (database == juce::File())
    {
        postError ("325", noDatabaseForRate, problemNoDatabaseForRate);
        return done (false);
    }

    databasePath = database.getFullPathName();
    postReport ({Report::Kind::loading, true, {}, {}, {}});
    const auto endLoading = [this]
    { postReport ({Report::Kind::loading, false, {}, {}, {}}); };
    const auto unreadable = [this] (const juce::String& detail)
    { postError ("302", unreadableDatabase + " (" + detail + ")", problemUnreadableDatabase); };

    // While this thread checks every file's hash, a helper reads the frame table and decodes the
    // audio for what the check will most likely find: the check still decides, and what it
    // decides is then found ready (or read afresh when it differs).
    std::atomic<bool> lookAheadDone{false};
    std::shared_ptr<const DecodedLibrary> lookedAhead;
    std::unique_ptr<std::thread> helper;
    const auto stopLookAhead = [this, &lookAheadDone]
    { return lookAheadDone.load() || shouldStopLoad(); };
    // One look ahead per database at a time: voices loading it together share the first one's.
    static std::mutex lookAheadLock;
    static std::set<juce::String> lookingAhead;
    bool ownsLookAhead = false;
    {
        const std::lock_guard<std::mutex> held (lookAheadLock);
        ownsLookAhead = lookingAhead.insert (databasePath).second;
    }
    try
    {
        if (ownsLookAhead)
            helper = std::make_unique<std::thread> ([this, &regions, &stopLookAhead, &lookedAhead]
                                                    { lookAhead (databasePath, regions, stopLookAhead, lookedAhead); });
    }
    catch (...)
    {
        // Without a helper the load runs as one thread.
    }
    struct JoinAtEnd
    {
        std::atomic<bool>& done;
        std::unique_ptr<std::thread>& thread;
        const juce::String path;
        bool owned;
        void finish()
        {
            done = true;
            if (thread != nullptr && thread->joinable())
                thread->join();
            if (owned)
            {
                const std::lock_guard<std::mutex> held (lookAheadLock);
                lookingAhead.erase (path);
                owned = false;
            }
        }
        ~JoinAtEnd() { finish(); }
    } joinAtEnd{lookAheadDone, helper, databasePath, ownsLookAhead};
    endLookAhead = [&joinAtEnd]
    { joinAtEnd.finish(); };

    if (!clusteringSearch.open (databasePath))
    {
        unreadable (clusteringSearch.getLastError());
        endLoading();
        return done (false);
    }
    idToPath.clear();
    if (!clusteringSearch.checkAudioFiles (databasePath, idToPath))
    {
        if (shouldStopLoad())
            return endLoading();
        // A damaged database is no missing audio: the path changer could not mend it.
        if (clusteringSearch.didDatabaseFail())
            unreadable (clusteringSearch.getLastError());
        else
            postReport ({Report::Kind::filesMissing, true, {}, {}, clusteringSearch.getLibraryName()});
        endLoading();
        return done (false);
    }
    clusteringSearch.setRegionString (regions);
    if (!clusteringSearch.loadDatabase (databasePath))
    {
        if (shouldStopLoad())
            return endLoading();
        endLoading();
        if (clusteringSearch.didDatabaseFail())
            unreadable (clusteringSearch.getLastError());
        else
            postError ("255", "You are using a wrong version of the library. Please re-install " + clusteringSearch.getLibraryName() + " Library.");
        return done (false);
    }
    const auto outcome = loadAllAudio (clusteringSearch.getLibraryName());
    if (shouldStopLoad())
    {
        freeAudio();
        return endLoading();
    }
    if (outcome != AudioLoad::loaded)
    {
        freeAudio();
        if (outcome == AudioLoad::someFilesFailed)
            postError ("280", audioNotLoaded);
        endLoading();
        return done (false);
    }
    numTransientsLoaded.store (transientsAvailable.load (std::memory_order_acquire) ? static_cast<int> (clusteringSearch.getTransients().size()) : 0,
                               std::memory_order_release);
    slotsNeedReset.store (true, std::memory_order_release);
    isReady.store (true, std::memory_order_release);
    endLoading();
    done (true);
}

TessivDSP::AudioLoad TessivDSP::loadAllAudio (const juce::String& libraryName)
{
    freeAudio();
    // Another voice (of this plug-in or another instance) playing the same files lends its copy;
    // one decoding them now is waited for rather than raced.
    auto& shared = SharedLibraryAudio::getInstance();
    const auto key = SharedLibraryAudio::keyOf (idToPath);
    const auto stop = [this]
    { return shouldStopLoad(); };
    for (;;)
    {
        auto claim = shared.acquire (key, stop);
        if (claim.stopped)
            return AudioLoad::stopped;
        if (claim.copy != nullptr)
            return holdAudio (std::move (claim.copy), libraryName) ? AudioLoad::loaded : AudioLoad::tooLarge;

        AudioLoad outcome = AudioLoad::stopped;
        std::shared_ptr<DecodedLibrary> copy;
        try
        {
            copy = std::make_shared<DecodedLibrary>();
            outcome = decodeAllAudio (*copy, libraryName, idToPath, true, stop);
        }
        catch (...)
        {
            shared.abandon (key);
            if (copy != nullptr && copy->bytes > 0)
                budget->release (copy->bytes);
            throw;
        }
        if (outcome != AudioLoad::loaded)
        {
            // Only a whole library is lent to others; this copy goes with the failed load.
            shared.abandon (key);
            if (copy->bytes > 0 && outcome != AudioLoad::tooLarge)
                budget->release (copy->bytes);
            return outcome;
        }
        // The bytes reserved while decoding become this voice's share of the copy.
        const std::shared_ptr<const DecodedLibrary> published = copy;
        budget->adoptShared (published.get(), published->bytes);
        takeAudio (published);
        shared.publish (key, published);
        return AudioLoad::loaded;
    }
}

void TessivDSP::lookAhead (const juce::String& database, const juce::String& regions, const std::function<bool()>& stop, std::shared_ptr<const DecodedLibrary>& decoded)
{
    try
    {
        ClusteringSearch scratch;
        scratch.setStopCheck (stop);
        std::map<int, juce::String> storedFiles;
        if (!scratch.open (database) || !scratch.readFileList (database, storedFiles) || stop())
            return;
        // Remembered for the process: the voice's own read of the same table then takes it. It is
        // read on a thread of its own while this one decodes, as neither needs the other.
        scratch.setRegionString (regions);
        struct TableReader
        {
            std::thread thread;
            ~TableReader()
            {
                if (thread.joinable())
                    thread.join();
            }
        } tableReader;
        const auto readTable = [&scratch, &database]
        {
            try
            {
                scratch.loadDatabase (database);
            }
            catch (...)
            {
                // The voice reads the table itself and reports what it finds.
            }
        };
        try
        {
            tableReader.thread = std::thread (readTable);
        }
        catch (...)
        {
            readTable();
        }
        if (stop())
            return;

        auto& shared = SharedLibraryAudio::getInstance();
        const auto key = SharedLibraryAudio::keyOf (storedFiles);
        auto claim = shared.acquire (key, stop);
        if (claim.copy != nullptr || !claim.mustDecode)
        {
            decoded = std::move (claim.copy);
            return;
        }
        // Claimed: from here on the claim is published or abandoned, whatever happens.
        std::shared_ptr<DecodedLibrary> copy;
        AudioLoad outcome = AudioLoad::stopped;
        try
        {
            copy = std::make_shared<DecodedLibrary>();
            outcome = decodeAllAudio (*copy, {}, storedFiles, false, stop, true);
        }
        catch (...)
        {
            outcome = AudioLoad::someFilesFailed;
        }
        // Counted against the budget by the voice that takes it, not by the look ahead.
        if (copy != nullptr && copy->bytes > 0)
            budget->release (copy->bytes);
        if (outcome != AudioLoad::loaded)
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

TessivDSP::AudioLoad TessivDSP::decodeAllAudio (DecodedLibrary& copy, const juce::String& libraryName, const std::map<int, juce::String>& files, bool report, const std::function<bool()>& stop, bool promiseDigests)
{
    // Each file is read once: its digest is made from the same bytes the decoder takes, and a
    // file check running meanwhile waits for that digest rather than read the file again.
    std::unique_ptr<FileHashCheck::ReadPromise> promise;
    if (promiseDigests)
    {
        juce::StringArray paths;
        for (const auto& [id, file] : files)
            if (file != "silence")
                paths.add (file);
        promise = std::make_unique<FileHashCheck::ReadPromise> (paths);
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);

    // Only regular files are opened; an uncompressed file counts no more frames than its bytes hold.
    const auto openReader = [&formats] (const juce::String& path, juce::int64& frames) -> std::unique_ptr<juce::AudioFormatReader>
    {
        const juce::File file (path);
        const auto bytes = LibraryFileChecks::regularFileSize (file);
        if (bytes < 0)
            return nullptr;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader != nullptr)
            frames = LibraryFileChecks::framesPresent (*reader, bytes);
        return reader;
    };

    // First the whole library is weighed, a file at a time (a library may hold more files than a
    // process may keep open); only what fits the budget is then decoded. A plain WAV file is
    // weighed by its header alone; the others by JUCE's reader.
    std::map<int, int> lengths;
    std::map<int, double> rates;
    std::map<int, PlainWavReader::Layout> plainLayouts;
    int64_t totalBytes = 0;
    bool allOpened = true;
    for (const auto& [id, file] : files)
    {
        if (stop())
            return AudioLoad::stopped;
        if (file == "silence")
            continue;
        juce::int64 frames = 0;
        double rate = 0.0;
        std::optional<PlainWavReader::Layout> plain;
        if (PlainWavReader::hasWavName (juce::File (file)))
            if (const auto head = LibraryFileChecks::readHead (juce::File (file), PlainWavReader::headerBytes); head.has_value())
                plain = PlainWavReader::parse (head->bytes.data(), head->bytes.size(), head->fileBytes);
        if (plain.has_value())
        {
            frames = plain->frames;
            rate = plain->sampleRate;
            plainLayouts[id] = *plain;
        }
        else
        {
            const auto reader = openReader (file, frames);
            if (reader != nullptr)
                rate = reader->sampleRate;
            else
                frames = -1;
        }
        if (frames < 0 || frames > std::numeric_limits<int>::max())
        {
            if (report)
                postError ("426", oneFileNotLoaded);
            allOpened = false;
            continue;
        }
        lengths[id] = static_cast<int> (frames);
        rates[id] = rate;
        totalBytes += frames * static_cast<int64_t> (sizeof (float));
    }

    if (!budget->tryReserve (totalBytes))
    {
        const auto limit = budget->getLimitBytes();
        if (report)
            postError ("281", "The library " + libraryName + " is too large to load: " + gigabytes (totalBytes) + " GB of audio, more than the " + gigabytes (std::max<int64_t> (0, limit - budget->getUsedBytes())) + " GB the voices can still take of their " + gigabytes (limit) + " GB together (setting \"" + DecodedAudioBudget::settingKey + "\").");
        return AudioLoad::tooLarge;
    }
    copy.bytes = totalBytes;
    // Each decoding thread puts the pages of the sounds it writes in place itself: the first
    // touch of fresh memory is much of a first load, and it goes faster side by side.
    if (!copy.sounds.reserve (totalBytes / static_cast<int64_t> (sizeof (float)), SoundStore::Pages::byWriters))
        throw std::bad_alloc();

    // Every sound gets its place first; then the files are decoded side by side, a few at a time.
    struct Job
    {
        int id = 0;
        juce::String path;
        juce::AudioBuffer<float>* buffer = nullptr;
        std::optional<PlainWavReader::Layout> plain;
        bool failed = false;
    };
    std::vector<Job> jobs;
    for (const auto& [id, length] : lengths)
    {
        const auto plain = plainLayouts.find (id);
        jobs.push_back ({id, files.at (id), &copy.sounds.add (length, id, rates[id]), plain != plainLayouts.end() ? std::optional<PlainWavReader::Layout> (plain->second) : std::nullopt, false});
    }

    std::atomic<size_t> nextJob{0};
    std::atomic<bool> stopped{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    const auto decode = [&]
    {
        try
        {
            juce::AudioFormatManager ownFormats;
            ownFormats.registerFormat (new juce::WavAudioFormat(), true);
            ownFormats.registerFormat (new juce::AiffAudioFormat(), false);
            ownFormats.registerFormat (new juce::OggVorbisAudioFormat(), false);
            for (auto index = nextJob.fetch_add (1); index < jobs.size() && !stopped.load(); index = nextJob.fetch_add (1))
            {
                auto& job = jobs[index];
                const juce::File file (job.path);
                auto* samples = job.buffer->getWritePointer (0);
                const auto capacity = job.buffer->getNumSamples();
                SoundStore::prepareForWriting (samples, capacity);
                if (job.plain.has_value())
                {
                    // One read gives the digest and the samples; the header is read again from it,
                    // and a file no longer the one weighed goes to JUCE as below.
                    PlainWavReader::ChunkDecoder decoder (samples, capacity);
                    const auto whole = FileHashCheck::readRemembering (
                        file,
                        stop,
                        [&decoder] (const uint8_t* bytes, size_t count, juce::int64 offset, juce::int64 fileBytes)
                        { decoder.take (bytes, count, offset, fileBytes); },
                        promise.get());
                    if (stop())
                    {
                        stopped = true;
                        break;
                    }
                    if (whole && decoder.getLayout().has_value() && *decoder.getLayout() == *job.plain)
                    {
                        decoder.finish();
                        continue;
                    }
                    if (!whole)
                    {
                        job.failed = true;
                        continue;
                    }
                    std::fill (samples, samples + capacity, 0.0f);
                }
                else if (promise != nullptr)
                {
                    // Read with JUCE below; its digest is still made here, as promised.
                    FileHashCheck::readRemembering (file, stop, {}, promise.get());
                }
                const auto bytes = LibraryFileChecks::regularFileSize (file);
                std::unique_ptr<juce::AudioFormatReader> reader (bytes < 0 ? nullptr : ownFormats.createReaderFor (file));
                if (reader == nullptr)
                {
                    job.failed = true;
                    continue;
                }
                // A file that changed since it was weighed is read no further than it was weighed.
                const auto count = static_cast<int> (std::min<juce::int64> (LibraryFileChecks::framesPresent (*reader, bytes), capacity));
                // Chunked, so a newer request or shutdown never waits for a long file.
                for (int start = 0; start < count; start += readChunkSamples)
                {
                    if (stop())
                    {
                        stopped = true;
                        break;
                    }
                    reader->read (job.buffer, start, std::min (readChunkSamples, count - start), start, true, false);
                }
            }
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> held (failureLock);
            failure = std::current_exception();
            stopped = true;
        }
    };
    const auto helpers = static_cast<int> (std::min<size_t> (jobs.size(), static_cast<size_t> (juce::jlimit (1, 4, juce::SystemStats::getNumCpus() / 2)))) - 1;
    std::vector<std::thread> threads;
    try
    {
        for (int t = 0; t < helpers; ++t)
            threads.emplace_back (decode);
    }
    catch (...)
    {
        // Without helpers the loader decodes alone.
    }
    decode();
    for (auto& thread : threads)
        thread.join();
    if (failure != nullptr)
        std::rethrow_exception (failure);
    if (stopped.load() || stop())
        return AudioLoad::stopped;

    bool allLoaded = allOpened;
    for (const auto& job : jobs)
    {
        if (job.failed)
        {
            if (report)
                postError ("426", oneFileNotLoaded);
            allLoaded = false;
        }
    }
    return allLoaded ? AudioLoad::loaded : AudioLoad::someFilesFailed;
}

//==============================================================================
// Reports (message thread)

void TessivDSP::deliverReports()
{
    JUCE_ASSERT_MESSAGE_THREAD
    audioEvents->runPending();
    std::deque<Report> taken;
    {
        const juce::ScopedLock lock (reportLock);
        taken.swap (reports);
    }
    for (const auto& report : taken)
    {
        switch (report.kind)
        {
            case Report::Kind::loading:
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->loadingStateChanged (report.flag, voiceIndex);
                break;
            case Report::Kind::filesMissing:
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->audioFilesMissing (true, report.libraryName, voiceIndex);
                break;
            case Report::Kind::error:
                vesk::reportError (report.severity, report.line, sourceFile, report.message);
                if (report.severity < 2)
                    break;
                UsageAnalytics::getInstance()->sendException (report.message);
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->loadErrorReported (report.line, report.message);
                if (report.problemCode > 0)
                    for (int i = listeners.size(); --i >= 0;)
                        listeners[i]->databaseProblemFound (report.problemCode);
                break;
        }
    }
}
} // namespace sonaplex::audio
