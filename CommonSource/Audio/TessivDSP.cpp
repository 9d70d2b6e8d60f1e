#include "TessivDSP.h"

#include <Analytics/UsageAnalytics.h>
#include <Source/Constants/ParameterIds.h>
#include <Source/Constants/SharedIdentifiers.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <platform/ProductFolders.h>
#include <vesk_core/messaging/JobFifo.h>
#include <vesk_core/utils/ErrorReporter.h>

#include <algorithm>
#include <cstring>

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
    const juce::String regionsTooLong ("The sound regions of a library were too long to hand to the loader; they were cut short.");
    const juce::String offlineLoadTooSlow ("A library took too long to load while the host rendered offline; the render went on without it.");

    constexpr int audioEventRegionsTruncated = 1;
    constexpr int audioEventPathTooLong = 2;
    constexpr int audioEventOfflineLoadTooSlow = 3;
    constexpr int readChunkSamples = 1 << 16;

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

TessivDSP::TessivDSP (const vesk::ValueTreePath& libraryNodePath, const vesk::ValueTreePath& controlNodePath, int index)
    : juce::Thread ("SampleLoaderThread")
    , voiceIndex (index)
    , idLibraryPath (kLibraryPropertyIds[0])
    , idPlayState (kLibraryPropertyIds[2])
    , idRegions (kLibraryPropertyIds[3])
    , idIsLoading (kLibraryPropertyIds[6])
    , idResponseTime (kVoiceControlPropertyIds[0])
{
    desiredPath.assign (4096, 0);
    desiredRegions.assign (1 << 16, 0);
    publishedPath.assign (desiredPath.size(), 0);
    publishedRegions.assign (desiredRegions.size(), 0);
    audioEvents = std::make_unique<vesk::JobFifo> (1024);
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
    // The loader checks for exit inside hashing and reading, so this returns promptly.
    stopThread (5000);
    clusteringSearch.setStopCheck ({});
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
    desiredRegions[0] = 0;
    allMuted.store (false, std::memory_order_release);
    const auto playState = node.getProperty (idPlayState).toString();
    if (playState.isNotEmpty() && playState != kNoFileLoadedText)
        buildRegionString (node);
    const auto path = node.getProperty (idLibraryPath).toString();

    // The store hands its watchers a fresh tree whenever a property first appears anywhere in it
    // (a switch set for the first time, say). A voice already playing this very library keeps it:
    // a full reload would silence all four voices for the seconds it takes.
    if (isPlayingLibrary (path))
    {
        if (std::strcmp (desiredRegions.data(), publishedRegions.data()) != 0)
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
    buildRegionString (node);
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

void TessivDSP::buildRegionString (const juce::ValueTree& node) noexcept
{
    const auto playState = node.getProperty (idPlayState).toString();
    if (playState.isEmpty() || playState == kNoFileLoadedText)
        return;
    const auto positions = node.getProperty (idRegions).toString();
    const char* states = playState.toRawUTF8();
    const char* places = positions.toRawUTF8();

    auto* out = desiredRegions.data();
    const auto capacity = desiredRegions.size() - 1;
    size_t used = 0;
    bool truncated = false;
    bool muted = true;
    const auto append = [&] (const char* from, const char* to) noexcept
    {
        const auto length = static_cast<size_t> (to - from);
        if (used + length > capacity)
        {
            truncated = true;
            return;
        }
        std::memcpy (out + used, from, length);
        used += length;
    };
    static const char excluded[] = "0-0";
    static const char comma[] = ",";

    const char *stateStart = nullptr, *stateEnd = nullptr;
    while (nextToken (states, stateStart, stateEnd))
    {
        const char *placeStart = nullptr, *placeEnd = nullptr;
        const auto hasPlace = nextToken (places, placeStart, placeEnd);
        const auto token = std::string_view (stateStart, static_cast<size_t> (stateEnd - stateStart));
        if (token == "1")
        {
            const auto hasDash = hasPlace && std::find (placeStart, placeEnd, '-') != placeEnd;
            if (hasDash)
                append (placeStart, placeEnd);
            else
                append (excluded, excluded + 3);
            append (comma, comma + 1);
            muted = false;
        }
        else if (token == "0")
        {
            append (excluded, excluded + 3);
            append (comma, comma + 1);
        }
    }
    if (used > 0 && out[used - 1] == ',')
        --used;
    out[used] = 0;
    allMuted.store (muted, std::memory_order_release);
    if (truncated)
        queueAudioEvent (audioEventRegionsTruncated);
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
    request.sequence = sequence;
    request.fullGeneration = fullGeneration;
    request.regionGeneration = regionGeneration;
    request.sampleRate = requestedSampleRate.load (std::memory_order_acquire);
    std::memcpy (request.path.data(), desiredPath.data(), std::min (request.path.size(), desiredPath.size()));
    std::memcpy (request.regions.data(), desiredRegions.data(), std::min (request.regions.size(), desiredRegions.size()));
    // Both texts end in a NUL within their buffers; only that much is kept.
    std::memcpy (publishedPath.data(), desiredPath.data(), strnlen (desiredPath.data(), desiredPath.size() - 1) + 1);
    std::memcpy (publishedRegions.data(), desiredRegions.data(), strnlen (desiredRegions.data(), desiredRegions.size() - 1) + 1);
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
                           if (code == audioEventRegionsTruncated)
                               postError ("0", regionsTooLong);
                           else if (code == audioEventPathTooLong)
                               postError ("521", libraryDeleted);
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
        const auto* taken = mailbox.take();
        if (taken == nullptr)
        {
            wait (5);
            continue;
        }
        isBusy.store (true, std::memory_order_release);
        const auto& request = *taken;
        if (!hasLoadedFull || request.fullGeneration != loadedFullGeneration)
            fullLoad (request);
        else if (request.regionGeneration != loadedRegionGeneration)
            requery (request);
        else
            finishLoad (request.sequence, isReady.load (std::memory_order_acquire));
        answeredSequence.store (request.sequence, std::memory_order_release);
        isBusy.store (false, std::memory_order_release);
    }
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
    const juce::ScopedLock lock (reportLock);
    reports.push_back (std::move (report));
}

void TessivDSP::postError (const juce::String& line, const juce::String& message)
{
    postReport ({Report::Kind::error, false, line, message, {}});
}

void TessivDSP::requery (const LoadRequest& request)
{
    loadingFullGeneration = request.fullGeneration;
    loadedRegionGeneration = request.regionGeneration;
    clusteringSearch.setRegionString (juce::String::fromUTF8 (request.regions.data()));
    if (!clusteringSearch.loadDatabase (databasePath))
    {
        // The database went or broke since the full load: that is a failed load, not a choice of
        // sounds that leaves none to play, and it must not come back as a playing voice. The next
        // request then loads in full, so a library put back is read, checked and played afresh.
        if (!clusteringSearch.getIsLoaded())
        {
            hasLoadedFull = false;
            isReady.store (false, std::memory_order_release);
            if (juce::File (databasePath).existsAsFile())
                postError ("302", unreadableDatabase);
            else
                postError ("521", libraryDeleted);
            return finishLoad (request.sequence, false);
        }
        allMuted.store (true, std::memory_order_release);
    }
    slotsNeedReset.store (true, std::memory_order_release);
    finishLoad (request.sequence, true);
}

void TessivDSP::fullLoad (const LoadRequest& request)
{
    loadingFullGeneration = request.fullGeneration;
    isReady.store (false, std::memory_order_release);
    const auto path = juce::String::fromUTF8 (request.path.data());
    const auto regions = juce::String::fromUTF8 (request.regions.data());
    const auto rate = request.sampleRate;

    // Only a library that loaded counts as loaded: after a failure, the next request of any kind
    // loads in full again rather than re-reading what never arrived.
    const auto done = [this, &request] (bool success)
    {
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
        postError ("521", libraryDeleted);
        postReport ({Report::Kind::loading, false, {}, {}, {}});
        return done (false);
    }

    auto found = folder.findChildFiles (juce::File::findFiles, true, "*.db");
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    if (found.isEmpty())
    {
        postError ("162", noAnalysisData);
        return done (false);
    }

    const auto wanted = rateText (rate);
    juce::File database;
    for (const auto& file : found)
    {
        if (shouldStopLoad())
            return;
        const auto name = file.getFileName();
        if (name.contains ("Clustered_") && name.contains (wanted) && name.contains ("256"))
        {
            database = file;
            break;
        }
    }
    if (database == juce::File())
    {
        postError ("325", noDatabaseForRate);
        return done (false);
    }

    databasePath = database.getFullPathName();
    postReport ({Report::Kind::loading, true, {}, {}, {}});
    const auto endLoading = [this]
    { postReport ({Report::Kind::loading, false, {}, {}, {}}); };

    if (!clusteringSearch.open (databasePath))
    {
        postError ("302", unreadableDatabase);
        endLoading();
        return done (false);
    }
    idToPath.clear();
    if (!clusteringSearch.checkAudioFiles (databasePath, idToPath))
    {
        if (shouldStopLoad())
            return endLoading();
        postReport ({Report::Kind::filesMissing, true, {}, {}, clusteringSearch.getLibraryName()});
        endLoading();
        return done (false);
    }
    clusteringSearch.setRegionString (regions);
    if (!clusteringSearch.loadDatabase (databasePath))
    {
        endLoading();
        postError ("255", "You are using a wrong version of the library. Please re-install " + clusteringSearch.getLibraryName() + " Library.");
        return done (false);
    }
    const auto allLoaded = loadAllAudio();
    if (shouldStopLoad())
        return endLoading();
    if (!allLoaded)
    {
        postError ("280", audioNotLoaded);
        endLoading();
        return done (false);
    }
    slotsNeedReset.store (true, std::memory_order_release);
    isReady.store (true, std::memory_order_release);
    endLoading();
    done (true);
}

bool TessivDSP::loadAllAudio()
{
    soundStore.clear();
    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);

    bool allLoaded = true;
    for (const auto& [id, file] : idToPath)
    {
        if (shouldStopLoad())
            return false;
        if (file == "silence")
            continue;
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (file)));
        if (reader == nullptr || reader->lengthInSamples > std::numeric_limits<int>::max())
        {
            postError ("426", oneFileNotLoaded);
            allLoaded = false;
            continue;
        }
        const auto length = static_cast<int> (reader->lengthInSamples);
        auto& buffer = soundStore.add (length, id, reader->sampleRate);
        // Chunked, so a newer request or shutdown never waits for a long file.
        for (int start = 0; start < length; start += readChunkSamples)
        {
            if (shouldStopLoad())
                return false;
            const auto count = std::min (readChunkSamples, length - start);
            reader->read (&buffer, start, count, start, true, false);
        }
    }
    return allLoaded;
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
                vesk::reportError (2, report.line, sourceFile, report.message);
                UsageAnalytics::getInstance()->sendException (report.message);
                for (int i = listeners.size(); --i >= 0;)
                    listeners[i]->loadErrorReported (report.line, report.message);
                break;
        }
    }
}
} // namespace sonaplex::audio
