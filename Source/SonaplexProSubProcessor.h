#pragma once

#include "MissingAudioFilesRecord.h"
#include "SignalPostRing.h"
#include <vesk_core/messaging/MessageTimer.h>

#include <CommonSource/Audio/NonAutomatableParamPaths.h>
#include <CommonSource/Audio/PresetChangedPaths.h>
#include <CommonSource/Audio/TessivDSP.h>
#include <CommonSource/Audio/VoiceAudioControlsPaths.h>
#include <Source/Constants/AppMessageId.h>
#include <vantric/AudioSampleFifo.h>
#include <vantric/Compressor.h>
#include <vantric/Limiter.h>
#include <vantric/Sampler.h>
#include <vesk_core/messaging/AutoMessageHandler.h>
#include <vesk_core/messaging/CriticalThreadMessageHandler.h>
#include <vesk_core/messaging/InstanceGate.h>
#include <vesk_plugin/common/TolvaneSubProcessor.h>
#include <vesk_plugin/store/ValueTreePath.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>

namespace vesk
{
class GlobalConfig;
}

/** The plug-in's audio engine: cuts the host's blocks into 256-sample hops, re-voices each hop
    with four voices weighted by volume, mute and the XY pad, compresses their sum, mixes it with
    the dry input, adds the preview player and limits the result. Every path through it is
    delayed by exactly one hop, whatever the host's block size, and that is the latency it reports.
    It is the one place the host parameters are smoothed; the voices and effects take its values
    as given. After a silence the voices' hops start at the first audible input sample. */
class SonaplexProSubProcessor final : public vesk::TolvaneSubProcessor,
                                      public sonaplex::audio::TessivDSP::Listener,
                                      public vesk::CriticalThreadMessageHandler,
                                      public sonaplex::audio::NonAutomatableParamPaths::AudioThreadListener,
                                      public sonaplex::audio::PresetChangedPaths::AudioThreadListener,
                                      public sonaplex::audio::VoiceAudioControlsPaths::AudioThreadListener,
                                      private vesk::MessageTimer,
                                      private juce::ValueTree::Listener
{
public:
    /** The editor commands this engine receives on the audio thread. */
    static constexpr int commandIds[] = {AppMessageId::previewFile, AppMessageId::stopPreview, AppMessageId::previewStart, AppMessageId::previewEnd, AppMessageId::previewVolume, AppMessageId::requestPrepareToPlayData};

    /** Samples per hop, and the latency of every path. */
    static constexpr int hopSize = 256;
    /** Voices. */
    static constexpr int numVoices = 4;
    /** Host parameter slots. */
    static constexpr int numSlots = 50;
    /** -96 dBFS: the input gate's level. */
    static constexpr float gateLevel = 1.5848931e-5f;
    /** Period of the timer that turns the audio thread's posts into messages. */
    static constexpr int postIntervalMs = 30;
    /** How long the loading window waits for a voice's outcome before it counts the voice as failed. */
    static constexpr int defaultOutcomeBoundMs = 30000;

    /** Builds the voices, effects, FIFOs and watchers and registers for the commands: on the
        thread that builds the instance, which stands in for the message thread until the instance
        opens. */
    explicit SonaplexProSubProcessor (const vesk::TolvaneProcessorInit& init);

    /** Message thread (its instance's work is destroyed there), its workers stopped. */
    ~SonaplexProSubProcessor() override;

    /** Audio thread, noexcept: one block of any length. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    /** Stores rate and block size, sizes the engine and reports the latency. Audio stopped. */
    void prepareToPlay (double sampleRate, int maximumBlockSize, bool nonRealtime) override;
    /** Nothing to do with the text. */
    void stateRestored (const juce::String& text) override;
    /** Empties the FIFOs and primes the output with one hop of silence. Audio stopped. */
    void allocateBuffers() override;
    /** Audio thread, noexcept: the input through the same hops as processBlock but untouched, so
        it leaves exactly one hop late in both states and a switch skips or repeats no sample. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    /** Offline rendering only: waits, until deadlineMs at most, for each voice's pending load. */
    void waitForPendingWork (double deadlineMs) override;
    /** Stops the timer that turns posts into messages. */
    void stopTimers() override { stopTimer(); }
    /** Stops the voices' loaders (with the helpers they keep) and the preview's reader, and waits
        for them: on the host's thread that deletes the instance. */
    bool stopWorkers (double deadlineMs) override;
    /** Message thread: the voices hear Find's news from now on. */
    void instanceOpened() override;
    /** Audio thread, noexcept: a command from the editor. */
    void handleCriticalThreadMessage (const vesk::Msg& message) noexcept override;

    // Voice reports, told as the voices' tellers decided: message thread.
    void loadingStateChanged (bool, int) override {}
    /** A failure told as a dialog: counted as an exception in the usage analytics. */
    void loadErrorReported (const juce::String& line, const juce::String& message) override;
    /** What the editor hears of a voice's library, carried to it: ready as 8023, failed as
        "voiceLibraryFailed" with its text, unchanged as 8024, read again as "voiceLibraryReadAgain",
        waiting for its library to hold still as "voiceLibraryWaiting" with its text. */
    void voiceStateTold (int voiceIndex, sonaplex::audio::LoadTeller::VoiceState state, const juce::String& text) override;
    /** A voice's library was read: see MissingAudioFilesRecord::outcome; one that loaded has what
        makes it the one it is kept in the voice's node beside its path (LibraryIdentity::keptIdentity),
        so a session moved to another home with it finds it there: news with the user's choice of
        it, quietly otherwise. */
    void libraryOutcome (int voiceIndex, const sonaplex::audio::LoadReport& outcome) override;
    /** A voice's library has sounds whose audio files are missing or damaged: see
        MissingAudioFilesRecord, which keeps it for the missing-files window. */
    void audioFilesMissing (int voiceIndex, const juce::String& libraryName, const sonaplex::audio::LoadReport::MissingFiles& files, bool isNews) override;
    /** A voice's read found its library's sounds changed: see MissingAudioFilesRecord::soundsChanged. */
    void librarySoundsChanged (int voiceIndex, const juce::String& libraryPath) override;

    // Store watchers: audio thread.
    void transientEngineSwitched (sonaplex::audio::VoiceAudioControlsPaths& paths, bool isOn) override;
    void mainEngineSwitched (sonaplex::audio::VoiceAudioControlsPaths& paths, bool isOn) override;
    void voiceTreeReplaced() override;
    void nonAutomatableParamsChanged (sonaplex::audio::NonAutomatableParamPaths& paths) override;
    void presetChanged() override;

    /** The latency every path has, in samples. */
    int getLatency() const noexcept { return hopSize; }
    /** The id of "processorInputKey". */
    int getInputKeyId() const noexcept { return inputKeyId; }
    /** The id of "processorBufferKey". */
    int getBufferKeyId() const noexcept { return bufferKeyId; }
    /** The id of "prepareToPlayData". */
    int getPrepareToPlayDataId() const noexcept { return prepareToPlayDataId; }
    /** The dynamic-input target handed to the voices. */
    const sonaplex::audio::TessivDSP::DynamicTarget& getTarget() const noexcept { return target; }
    /** A voice's XY-pad weight. */
    float getPadWeight (int voice) const noexcept { return padWeight[(size_t) voice]; }
    /** A slot's smoothed value as the voices read it. */
    float getSmoothedValue (int slot) const noexcept { return smoothed[(size_t) slot]; }
    /** Voice i. */
    sonaplex::audio::TessivDSP& getVoice (int i) noexcept { return *voices[(size_t) i]; }
    /** Message thread: turns queued posts into messages now (the timer does so every 30 ms). */
    void deliverPosts();
    /** The input measures the four voices share. */
    const sonaplex::audio::SharedHopAnalysis& getHopAnalysis() const noexcept { return hopAnalysis; }
    /** The decoded-audio budget the four voices share (its limit comes from the settings). */
    sonaplex::audio::DecodedAudioBudget& getAudioBudget() noexcept { return *audioBudget; }
    /** Reads the decoded-audio limit from the settings now (the timer does so too); the message
        thread, or the thread that builds the instance. */
    void readAudioBudgetSetting();
    /** The file preview's player; read it on the thread that runs processBlock. */
    const vantric::Sampler& getPreviewPlayer() const noexcept { return sampler; }

    /**
        Message thread: a library load began (8008 true). Every voice is then told once, as its
        teller decides: 8024 when it kept its library, 8023 when its library loaded,
        "voiceLibraryFailed" when it failed or gave no outcome within the bound. Those told
        without an outcome follow the timer, so the store's writes that go with the message come
        first.
    */
    void loadingStarted();

    /** Message thread: has each voice a load waits for tell what it has to tell now (kept, or
        overdue); the timer calls it. */
    void reportOutcomes();

    /** Message thread: whether a load begun with 8008 true still waits for a voice. */
    bool isWaitingForOutcomes() const noexcept;

    /** How long a voice may take to give an outcome (tests shorten it). */
    void setOutcomeBoundMs (int milliseconds) noexcept { outcomeBoundMs = milliseconds; }

    /** The voices' missing or damaged audio files kept for the missing-files window. */
    const MissingAudioFilesRecord& getMissingAudioFiles() const noexcept { return *missingAudioFiles; }

private:
    void timerCallback() override;
    void keepLibraryIdentity (int voiceIndex, const sonaplex::audio::LoadReport& outcome, bool isUsersChoice);
    /** On the thread that changes the store: a voice's library named anew is the user's choice
        when the store tells it as news (not quiet: no restore, no preset the host applied, no
        instance's default). */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void clearChoicesAwaitingIdentity() noexcept;
    void handleMidi (const juce::MidiBuffer& midi) noexcept;
    void updateTarget() noexcept;
    void writeInput (const juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void writeBoth (const float* left, const float* right, int n) noexcept;
    void processHop (int numSamples) noexcept;
    void passHopThrough (int numSamples) noexcept;
    void runHop (int numSamples) noexcept;
    void advanceSmoothing() noexcept;
    void updatePadWeights() noexcept;
    void renderPreview (float* left, float* right, int numSamples) noexcept;
    void send (int id, const juce::var& value);
    float slotTarget (int slot) const noexcept;

    int inputKeyId = -1;
    int bufferKeyId = -1;
    int prepareToPlayDataId = -1;
    const bool postsToMessageThread;
    // The instance's router (the processor may be gone while the message thread runs this engine)
    // and the gate that says whether the instance is open to the message thread.
    vesk::MessageRouter* messageRouter = nullptr;
    vesk::GlobalConfig* settings = nullptr; // the instance's settings, which outlive this engine
    const std::shared_ptr<vesk::InstanceGate> gate;

    double currentRate = 44100.0;
    int hostBlockSize = 0;
    std::atomic<double> postedRate{0.0}; // the host's rate; 0 (never posted) until it prepares
    std::atomic<bool> prepareDataPending{false};

    // Dynamic input.
    int lastNote = 0, heldNotes = 0;
    bool noteHeld = false, notePending = false;
    float velocity = 0.0f, lastAmplitude = 0.0f, holdRemaining = 0.0f;
    const float holdSeconds = 0.25f;
    sonaplex::audio::TessivDSP::DynamicTarget target;
    bool gateArmed = false;
    bool bypassed = false;

    // Smoothing of the 50 slots: owned here, read by everything else.
    std::array<float, numSlots> smoothed{};
    std::array<float, numSlots> defaults{};
    float smoothingKeep = 0.0f;
    bool smoothingFromPrepare = true; // the first hop after a prepare takes the values as they are

    // Hop buffers and FIFOs.
    juce::AudioBuffer<float> wetHop{1, hopSize}, dryHop{2, hopSize}, outHop{2, hopSize}, previewOut{2, hopSize};
    std::array<juce::AudioBuffer<float>, numVoices> voiceOut;
    std::vector<float> rateSource, silence;
    std::unique_ptr<vantric::AudioSampleFifo> inputFifo, wetOutFifo;
    std::array<std::unique_ptr<vantric::AudioSampleFifo>, 2> dryFifo, outFifo;
    std::vector<float> wetBlock;
    std::vector<float> postedInput; // the slice's first input channel, posted with its output

    // Voices. This instance holds the failure record the voices share until they have gone.
    sonaplex::audio::LoadFailureRecord::InstanceHold failureRecordHold{sonaplex::audio::LoadFailureRecord::shared()};
    std::shared_ptr<sonaplex::audio::DecodedAudioBudget> audioBudget;
    // Declared before the voices, which use it until they go.
    sonaplex::audio::SharedHopAnalysis hopAnalysis;
    std::array<std::unique_ptr<sonaplex::audio::TessivDSP>, numVoices> voices;
    std::array<std::unique_ptr<sonaplex::audio::VoiceAudioControlsPaths>, numVoices> voiceControls;
    std::array<bool, numVoices> transientEngineOn{true, true, true, true};
    std::array<bool, numVoices> mainEngineOn{true, true, true, true};
    std::unique_ptr<sonaplex::audio::PresetChangedPaths> presetChangedPaths;
    std::unique_ptr<sonaplex::audio::NonAutomatableParamPaths> nonAutomatableParamPaths;
    std::array<juce::Identifier, 5> switchKeys;
    juce::Identifier transientKey;

    // XY pad.
    const std::array<float, numVoices> cornerX{0.0f, 1.0f, 0.0f, 1.0f};
    const std::array<float, numVoices> cornerY{1.0f, 1.0f, 0.0f, 0.0f};
    std::array<float, numVoices> padWeight{0.25f, 0.25f, 0.25f, 0.25f};
    float lastPadX = 0.5f, lastPadY = 0.5f;

    // Effects.
    vantric::Compressor compressor;
    vantric::Limiter limiter;
    vantric::Sampler sampler{1, 1};
    int previewRead = hopSize; // read position in previewOut; hopSize when it is used up
    float previewGain = 1.0f, previewGainTarget = 1.0f, previewGainStep = 0.0f;
    int previewGainSteps = 0;
    const int previewGainLength = 2400;

    // How long a load begun with 8008 true waits for the voices (message thread).
    int outcomeBoundMs = defaultOutcomeBoundMs;
    std::unique_ptr<vesk::AutoMessageHandler<vesk::MessageRouter>> editorMessages;
    int voiceLibraryFailedId = -1;
    int voiceLibraryReadAgainId = -1;
    int voiceLibraryWaitingId = -1;
    std::array<vesk::ValueTreePath, numVoices> chosenLibraryNodes; // the voices' nodes in the live store
    // The user chose since the voice's last outcome. Set by the store's listeners, on whichever
    // thread changes the store (a host may restore on its own), read on the message thread.
    std::array<std::atomic<bool>, numVoices> choiceAwaitsIdentity{};
    juce::ValueTree liveStoreRoot; // heard for the user's choices (message thread)
    std::unique_ptr<MissingAudioFilesRecord> missingAudioFiles;

    // Posts from the audio thread.
    SignalPostRing signalPosts{1 << 16, 1024};

    JUCE_DECLARE_NON_COPYABLE (SonaplexProSubProcessor)
};
