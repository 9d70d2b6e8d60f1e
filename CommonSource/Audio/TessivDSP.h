#pragma once

#include "Library/ClusteringSearch.h"
#include "Library/DecodedAudioBudget.h"
#include "Library/FindRegistry.h"
#include "Library/LibraryLoader.h"
#include "Library/LoadReport.h"
#include "Library/LoadTeller.h"
#include "Library/SharedLibraryAudio.h"
#include "Library/VoiceHandOver.h"
#include "LibraryPaths.h"
#include "LinearRamp.h"
#include "NearestSoundChooser.h"
#include "TessivOnsetDetector.h"
#include "VoiceAudioControlsPaths.h"

#include <corpusmaker/analysis/FrameAnalyser.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace vesk
{
class JobFifo;
}

namespace sonaplex::audio
{
/**
    One voice of the sound engine: watches its library and control nodes (on the audio copy of the
    store), has its LibraryLoader load the chosen library, takes it over when the loader hands it
    on, and per hop plays the grain engine and the transient engine.

    Threads: prepare on the host's preparing thread (audio stopped); processMainEngine,
    processTransientEngine, updateParameters, setTarget and the watcher callbacks on the audio thread
    (noexcept; they never wait, allocate, lock or touch files); the loader works on its own thread and
    carries its reports to the message thread, where the voice's LoadTeller decides what of them
    reaches the listeners and vesk::reportError. The store's choices (watchLibraryChoices,
    chooseLibrary, chooseLibraryAgain), Find's news (librarySoundsFound) and the editor's waiting
    loads come on the message thread; the getters of atomics (state, readiness, counts) on any
    thread. A voice of a plug-in instance is made on the thread that builds the instance, its
    loader stopped on the thread that deletes it, and it is deleted on the message thread.
*/
class TessivDSP : protected VoiceHandOver,
                  public VoiceAudioControlsPaths::AudioThreadListener,
                  public LibraryPaths::AudioThreadListener,
                  public ClusteringSearch::Listener,
                  private FindRegistry::Listener
{
public:
    /** Told about loads as the voice's LoadTeller decided; called on the message thread, last
        added first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A load started (true) or ended (false). */
        virtual void loadingStateChanged (bool isLoading, int voiceIndex) = 0;
        /** Audio files of the library were not found or do not match: which, how many, and of how
            many sounds. isNews when this is the failure's first meeting (its log line written
            now); a voice that meets it again still says so, for its window. */
        virtual void audioFilesMissing (int voiceIndex, const juce::String& libraryName, const LoadReport::MissingFiles& files, bool isNews) = 0;
        /** A load failed with this report, told now as a dialog (line and text as given to
            vesk::reportError): the failure's one dialog, which a plug-in counts as an exception. */
        virtual void loadErrorReported (const juce::String& /*line*/, const juce::String& /*message*/) {}
        /** A read found the library's sounds there but changed since it was built (its failure
            LibraryReader::changedSoundsLine, told or not): no other place of them mends that. */
        virtual void librarySoundsChanged (int /*voiceIndex*/, const juce::String& /*libraryPath*/) {}
        /** A library was read: loaded (outcome.flag), or failed with the failure's text
            (outcome.message); or, chosen again, kept as the voice has it (outcome.isKept).
            outcome.isCurrent when it answers what the store names now (not a superseded choice). */
        virtual void libraryOutcome (int /*voiceIndex*/, const LoadReport& /*outcome*/) {}
        /** What the editor hears of the voice's library (ready, failed with text, unchanged,
            read again), as the teller decided: what the store names now, and what a load the
            editor began waits for. */
        virtual void voiceStateTold (int /*voiceIndex*/, LoadTeller::VoiceState /*state*/, const juce::String& /*text*/) {}
    };

    /** The per-voice host parameters the engines read, already smoothed by the caller (the
        sub-processor is the one smoothing stage); the voice applies them as given each hop. */
    struct Parameters
    {
        float playbackSpeed = 0.5f;      // 0..1; 0.5 plays at the sound's own speed
        float variation = 0.0f;          // global, grain pick in dynamic mode
        float sensitivity = 0.5f;        // onset sensitivity 0..1
        float transientVariation = 0.5f; // the transient pick's variation
        float thresholdDb = -5.8f;       // onset level threshold
        float attack = 0.1f;             // 0..1 of 0.001 .. 0.5 s
        float decay = 1.0f;              // 0..1 of the remaining length, at most 1 s
        float transMainEngMix = 0.0f;    // 0 grains only .. 1 transients only
    };

    /** The dynamic-input target the sub-processor hands each voice per hop. */
    struct DynamicTarget
    {
        bool triggered = false;
        bool dynamicMode = false;
        bool keepActive = false;
        bool midiTriggering = false;
        float x = 0.0f; // amplitude
        float y = 0.0f; // frequency position 0..1
        float z = 0.0f; // bandwidth 0..1
        bool holdActive = false;
    };

    /** The load states: playing, fading out, loaded, starting, stopped. */
    using State = VoiceHandOver::State;
    using VoiceHandOver::fadingOut;
    using VoiceHandOver::loaded;
    using VoiceHandOver::playing;
    using VoiceHandOver::starting;
    using VoiceHandOver::stopped;

    /** The source the reports name, as vesk::reportError receives it. */
    static const juce::String sourceFile;

    /**
        A voice on its library and control nodes (paths into the tree it runs on) for voiceIndex,
        sharing budget with the other voices of its plug-in (null: a budget of its own at the
        default). Message thread, or the host's thread that builds a plug-in instance before it
        opens to the message thread; starts the loader thread idle.
    */
    TessivDSP (const vesk::ValueTreePath& libraryNodePath, const vesk::ValueTreePath& controlNodePath, int voiceIndex, std::shared_ptr<DecodedAudioBudget> budget = nullptr);

    /** Stops the loader (it checks for exit inside every long step, so it ends as soon as the disk
        answers; waited for, never by force) and frees the library. On the message thread; a voice
        of a plug-in instance has its loader stopped first (LibraryLoader::stop) by the host's
        thread that deletes the instance, so this waits for no disk. */
    ~TessivDSP() override;

    /** Message thread (or the thread that builds the instance): follows the voice's library node
        in the message thread's store (path), choosing each library it comes to name, so the loader
        reads it whether or not audio runs. */
    void watchLibraryChoices (const vesk::ValueTreePath& libraryNodePath);

    /** Message thread: the library the store now names, with the node's play states and positions
        and what it keeps of its library (LibraryIdentity::keptIdentity; empty: nothing). */
    void chooseLibrary (const juce::String& path, const juce::var& playStates, const juce::var& positions, const juce::String& keptIdentity = {});

    /** Message thread: the user chose again the library the store names (its tile, clicked
        again). It is read again, and the voice plays it once read, when its load failed or it
        changed on disk since it was read; true then, and the listeners hear that it is read
        again. A library the voice has as it is on disk is kept (false). */
    bool chooseLibraryAgain();

    /** Message thread: a load the editor began waits for this voice's library until deadlineMs
        (juce::Time's getMillisecondCounterHiRes), counted afresh. */
    void beginOutcomeRound (double deadlineMs) noexcept { teller.beginRound (deadlineMs); }

    /** Message thread: the editor waits for the voice no longer. */
    void endOutcomeRound() noexcept { teller.endRound(); }

    /** Message thread: whether a load the editor began still waits for this voice. */
    bool isOutcomeRoundOpen() const noexcept { return teller.isWaiting(); }

    /** Message thread: Find stored the place of the sounds of the library libraryKey names (a
        library as the libraries folder has it, LibraryPlacement::libraryKeyOf). A voice whose
        latest choice names that library, however spelled, reads it again as a click on its tile
        would have it (chooseLibraryAgain); any other voice does nothing. FindRegistry::shared()
        brings the news to every voice of the process. */
    void librarySoundsFound (const juce::String& libraryKey) override;

    /** Message thread: an editor saw the folder of the library libraryKey names in the libraries
        folder (a library put back). A voice that found its latest choice's library gone, and
        still names it, reads it again as the store names it (a voice that follows no store: as
        it was last given), not asked for anew (found gone again, that is not told again), and
        tells that a load begins: what its name box shows again is what it plays. Any other voice
        does nothing. FindRegistry::shared() brings the news to every
        voice of the process. */
    void libraryFolderSeen (const juce::String& libraryKey) override;

    /** Message thread: the library the voice found gone (its key; empty: none), until it loads,
        fails otherwise, or is read again once seen back. */
    const juce::String& getGoneLibraryKey() const noexcept { return goneLibraryKey; }

    /** Any thread: Find's news reaches the voice no more (the destructor does it too; a plug-in
        whose listeners go before its voices does it first). Waits while the news is being told. */
    void stopHearingFind() { FindRegistry::shared().remove (*this); }

    /** Any thread: Find's news reaches the voice from now on, while isOpen (when given) holds as
        it is told (FindRegistry::add). A voice hears none until this is called: its plug-in calls
        it once the instance is fully built and open to the message thread, which tells the news. */
    void startHearingFind (std::function<bool()> isOpen = {}) { FindRegistry::shared().add (*this, std::move (isOpen)); }

    /** Message thread: tells the listeners what a load that waits hears of the voice now, as the
        teller decides (unchanged; or failed, having given no answer within boundSeconds). */
    void tellOutcomeRound (double boundSeconds);

    /** Message thread: whether the latest choice still waits for its outcome (false: kept, or answered). */
    bool isAwaitingOutcome() const noexcept { return loader->isAwaitingOutcome(); }

    /** The host's preparing thread, audio stopped: the host's rate and largest hop size every
        buffer; the first rate, and each new one, reloads the library at it (no waiting). Until
        the first prepare the voice knows no rate and reads a library at one the library has. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The host's rate, 0 until the host prepared; any thread. */
    double getHostSampleRate() const noexcept { return requestedSampleRate.load (std::memory_order_acquire); }

    /**
        Offline rendering only, on the thread that renders (it may wait there): waits until the loader
        has answered the voice's latest request, at most until deadlineMs (juce::Time's
        getMillisecondCounterHiRes), so a library just chosen plays from the next hop as it would
        have in playback by now. A request that outlasts the deadline is reported once and not
        waited for again. False when the time ran out.
    */
    bool waitForPendingLoad (double deadlineMs) noexcept;

    /** Measures of the input shared with the plug-in's other voices (null: each voice measures its
        own). Set before audio runs, on the thread that made the voice; it must outlive the
        voice's processing. */
    void setSharedHopAnalysis (SharedHopAnalysis* share) noexcept
    {
        hopAnalysis = share;
        onsetDetector.setSharedHopAnalysis (share);
    }

    /** The grain engine: the buffer holds the hop's input and receives the voice's output. Audio thread. */
    void processMainEngine (juce::AudioBuffer<float>& buffer) noexcept;

    /** The transient engine, mixed into output (after processMainEngine). Audio thread. */
    void processTransientEngine (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input) noexcept;

    /** Both engines given the input's magnitude as magnitudeOf measures it over the whole buffer,
        so that voices fed the same hop need not each measure it again. Audio thread. */
    void processMainEngine (juce::AudioBuffer<float>& buffer, float inputMagnitude) noexcept;
    void processTransientEngine (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, float inputMagnitude) noexcept;

    /** The largest magnitude of the first numSamples samples over every channel; any thread. */
    static float magnitudeOf (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** New raw parameter values. Audio thread. */
    void updateParameters (const Parameters& newParameters) noexcept { parameters = newParameters; }

    /** The dynamic-input target for the next hop. Audio thread. */
    void setTarget (const DynamicTarget& newTarget) noexcept { target = newTarget; }

    /** The voice's teller remembers what was told in record, shared with the other voices
        (LoadFailureRecord::shared() for a plug-in's), so a failure they all meet is told once.
        Message thread, before loads; the record must outlive the voice. */
    void shareFailureRecord (LoadFailureRecord& record) noexcept { failureRecord = &record; }

    /** Adds a listener unless it is already there. Message thread. */
    void addListener (Listener* listener);

    /** Message thread: delivers the queued loader and audio-thread reports now (a timer does so
        every 20 ms), each told as the voice's LoadTeller decides. */
    void deliverReports();

    /** The current load state, and every state the voice entered (the last 64, oldest first); any thread. */
    using VoiceHandOver::getState;
    using VoiceHandOver::getStateHistory;

    /** True after a hop without any sounding slot (the sub-processor's idle flag). Audio thread. */
    bool isSilent() const noexcept { return wasSilent; }

    /** Whether the loaded library may be played; any thread. */
    bool isLibraryReady() const noexcept { return isReady.load (std::memory_order_acquire); }

    /** Whether the loader is working on a request; any thread. */
    bool isLoaderBusy() const noexcept { return isBusy.load (std::memory_order_acquire); }

    /** Whether every sound is muted by the play states; any thread. */
    bool isAllMuted() const noexcept { return allMuted.load (std::memory_order_acquire); }

    /** Transient voices sounding now. Audio thread. */
    int getNumTransientVoices() const noexcept { return numTransientVoices; }

    /** Onsets detected so far. Audio thread. */
    int getNumOnsets() const noexcept { return numOnsets; }

    /** The library search the voice plays (read it only while the voice is playing, or stopped
        with the loader idle). */
    const ClusteringSearch& getSearch() const noexcept { return clusteringSearch; }

    /** The window length of the current response mode in samples. Audio thread. */
    int getWindowLength() const noexcept { return windowLength; }

    /** Requests the loader made that reached a result (success or failure); any thread. */
    int getNumLoadsFinished() const noexcept { return loadsFinished.load (std::memory_order_acquire); }

    /** Bytes of the decoded copy this voice plays (a copy shared with other voices counts whole
        for each); any thread. */
    int64_t getDecodedBytes() const noexcept { return decodedBytes.load (std::memory_order_acquire); }

    /** The decoded copy this voice plays (shared with the voices playing the same files); read it
        only while the loader is idle. */
    const DecodedLibrary* getPlayedAudio() const noexcept { return loader->getPlayedAudio(); }

    /** The budget this voice loads against; any thread. */
    DecodedAudioBudget& getBudget() const noexcept { return loader->getBudget(); }

    /** Whether a library the voice kept playing when its node was replaced still waits for the
        loader to look at its database (tests); any thread. */
    bool isPlayedLibraryCheckPending() const noexcept { return playedLibraryNamedAgain.load (std::memory_order_acquire); }

    /** The voice's loader (tests watch its steps); see LibraryLoader for the thread of each call. */
    LibraryLoader& getLoader() noexcept { return *loader; }

    // Watcher callbacks: audio thread.
    void responseModeChanged (VoiceAudioControlsPaths& paths, int mode) override;
    void voiceTreeReplaced() override;
    void libraryTreeReplaced (LibraryPaths& paths) override;
    void libraryPathChanged (LibraryPaths& paths, const juce::String& path) override;
    void playStateChanged (LibraryPaths& paths, const juce::String& value) override;
    void regionsChanged (LibraryPaths& paths, const juce::String& value) override;
    void transientColumnsFound (bool found) override;

private:
    struct GrainSlot
    {
        int soundId = kSilenceId;
        int soundIndex = -1;
        double position = 0.0;
        double rateRatio = 0.0;
        bool active = false;
    };
    struct Ramp
    {
        float value = 0.0f, step = 0.0f;
        int stepsLeft = 0;
        void headTo (float targetValue, int steps) noexcept;
        float next() noexcept
        {
            if (stepsLeft > 0)
            {
                value += step;
                if (--stepsLeft == 0)
                    value = std::round (value); // lands exactly on 0 or 1
            }
            return value;
        }
    };
    struct TransientVoice
    {
        int transientIndex = 0;
        int soundIndex = -1;
        double remaining = 0.0, ratio = 1.0, position = 0.0;
        float gain = 0.0f;
        bool decaying = false;
        Ramp envelope;
    };
    class ReportTimer;
    class ChoiceWatcher;

    void sizeFor (double rate, int maxBlockSize);

    // Audio-thread side of requests.
    void onLibraryPathChanged (const juce::String& path) noexcept;
    void readPlayStates (const juce::ValueTree& node) noexcept;
    uint64_t regionsKeyOf (const juce::ValueTree& node) const noexcept;
    uint64_t regionsKeyOf (const juce::var& playStates, const juce::var& positions) const noexcept override;
    void requestLoad (bool isFull) noexcept;
    /** Takes the library the loader offered when it is the one about to be asked for (see
        VoiceHandOver::offer): the voice starts at once. */
    bool takeOffer() noexcept;
    bool isPlayingLibrary (const juce::String& path) const noexcept;
    void publishRequest() noexcept;
    void setState (int newState) noexcept;
    void queueAudioEvent (int code, int value = 0) noexcept;
    /** Message thread: does what the teller decided for report. */
    void deliver (const LoadReport& report, const LoadTeller::Telling& telling);
    /** Message thread: keeps goneLibraryKey as the voice's reports tell. */
    void followLibraryAbsence (const LoadReport& report, const LoadTeller::Telling& telling);
    void tellState (const LoadTeller::Telling& telling);

    // Grain and transient engines.
    void renderGrains (juce::AudioBuffer<float>& buffer, int numSamples, bool withFade, float inputMagnitude) noexcept;
    void restartSlot (int k, bool active) noexcept;
    /** Audio thread: a library just put in place starts afresh, no grain playing on and no sound
        counted as chosen before; the loader's ask for it (slotsNeedReset) is met. */
    void resetSlots() noexcept;
    float detectOnset (const juce::AudioBuffer<float>& input, float inputMagnitude) noexcept;
    void startVoice (int transientIndex, float gain) noexcept;
    void renderVoices (int numSamples) noexcept;
    void mixTransients (juce::AudioBuffer<float>& output, int numSamples) noexcept;
    void removeTransientVoice (int index) noexcept;

    const int voiceIndex;
    // Made here: interning a name on the audio thread would lock the string pool.
    const juce::Identifier idLibraryPath, idPlayState, idRegions, idIsLoading, idResponseTime;
    std::unique_ptr<LibraryPaths> libraryPaths;
    std::unique_ptr<VoiceAudioControlsPaths> voiceControlPaths;
    NearestSoundChooser chooser{clusteringSearch};
    uint32_t abandonedSequence = 0; // audio thread: an offline wait gave up on it

    // Audio thread's own request state.
    uint32_t sequence = 0, fullGeneration = 0, regionGeneration = 0, libraryGeneration = 0;
    std::vector<char> desiredPath;
    std::vector<char> publishedPath;  // the path the last request to the loader carried
    uint64_t publishedRegionsKey = 0; // and a digest of its play states and positions
    bool publishPending = false;

    // What is told, and the loader whose reports it decides on (the teller first: the loader
    // marks its reports with the teller's voice).
    LoadTeller teller; // message thread
    LoadFailureRecord ownRecord;
    LoadFailureRecord* failureRecord = &ownRecord; // message thread, but for the destructor
    std::unique_ptr<LibraryLoader> loader;
    std::unique_ptr<vesk::JobFifo> audioEvents;
    std::unique_ptr<ReportTimer> reportTimer;
    std::unique_ptr<ChoiceWatcher> choiceWatcher;
    juce::Array<Listener*> listeners;
    juce::String goneLibraryKey; // message thread

    // Audio-thread engine state.
    Parameters parameters;
    DynamicTarget target;
    double sampleRate = 44100.0;
    int maxBlock = 256;
    float fadeSeconds = 0.05f;
    juce::LinearSmoothedValue<float> fade;
    LinearRamp levelFollower;
    float levelTarget = -1.0f;
    HopFeatureMeter frameAnalyser;
    SharedHopAnalysis* hopAnalysis = nullptr;
    juce::AudioBuffer<float> grainBuffer, transientBuffer, voiceTemp;
    std::array<std::vector<float>, 3> baseWindows; // one half-sine per response mode
    std::array<int, 3> modeLengths{};
    double windowsRate = 0.0;
    int responseMode = 0, windowLength = 0, responseStep = 4, phase = 0, lastAdvance = 1;
    std::array<GrainSlot, 4> slots;
    const float outputGain = 2.818383f;
    bool wasSilent = true, isFastRelease = false;
    struct Features
    {
        float peak = 0.0f, centroid = 0.0f, flatness = 0.0f;
    } inputFeatures;
    float previousBlockPeak = 0.0f;
    TessivOnsetDetector onsetDetector;
    static constexpr int maxTransientVoices = 10;
    std::array<TransientVoice, maxTransientVoices> transientVoices;
    int numTransientVoices = 0, numOnsets = 0;

    JUCE_DECLARE_NON_COPYABLE (TessivDSP)
};
} // namespace sonaplex::audio
