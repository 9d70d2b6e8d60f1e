#pragma once

#include <vesk_core/messaging/MessageTimer.h>
#include <vesk_plugin/interthread/ParameterGestureState.h>
#include <vesk_plugin/interthread/ParameterRepresentation.h>
#include <vesk_plugin/store/ValueTreeFixation.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace vesk
{
class PluginJobQueues;
class Store;

/** One slot as the audio engine sees it: its description, its audio-side value (real units)
    and the engine's smoothing state, which a fresh record holds at 0.5. */
struct ParameterRecord
{
    ParameterRepresentation* representation = nullptr;
    const std::atomic<float>* audioValue = nullptr;
    float smoothed = 0.5f;
    float current = 0.5f;
};

/** Serves the 50 host parameter slots: converts between the host's normalised values and the
    real values of the store, hands host changes to the audio thread, writes them into the
    store every 50 ms, and tells the host about changes that start in the store.

    Host calls (setParameter, getParameter, names, defaults) may come from any thread and take
    no lock: the latest host value of each slot is kept in atomics with a dirty mask, so no
    change is ever lost, and the audio thread picks them up in applyPendingHostValues. Everything
    that touches the store runs on the message thread (or the thread that builds the instance,
    before it opens).

    Values are told to the host only from the threads JUCE's wrappers take a plug-in's own values
    from without racing flags of their own that they write unlocked (the LV2 client's echo guard,
    which the audio thread writes; the VST3 controller's restore flag, which the host's restore
    writes on the message thread): under LV2 the audio thread only (tellAskedValues, at the start
    of a block); under every other wrapper the audio thread, and the message thread while a
    ProcessorHold says the processor is alive there (an editor of it is open, or the host is
    calling it on that thread). The host deletes its processor on a thread of its own while the
    message thread runs: outside such a hold the message thread never reaches the processor, and
    what it has to tell waits for the audio thread's next block, as does what any other thread has
    to tell. */
class PluginParameterDatabase : private vesk::MessageTimer
{
public:
    /** Period of the host-to-store timer. */
    static constexpr int timerIntervalMs = 50;

    /** The mask of all 50 slots. */
    static constexpr std::uint64_t allSlots = (std::uint64_t{1} << numHostParameters) - 1;

    /** Reads the 50 representations and values from the store (reporting slots without a
        definition, served as "Unused Parameter"), watches "/current/params" and starts the timer.
        On the thread that builds the instance; processor is its host-facing processor, whose
        wrapper type decides where values are told from. */
    PluginParameterDatabase (ParameterGestureState& gestures, PluginJobQueues& jobQueues, Store& store, juce::AudioProcessor& processor);

    /** Stops the timer and the watcher. Message thread. */
    ~PluginParameterDatabase() override;

    /** Message thread, or a thread that holds the message manager's lock: while one lives the
        processor is known to be alive on the message thread (an editor of it is open, or the host
        is calling it), and a wrapper other than LV2 is told values at once; anywhere else it does
        nothing. */
    class ProcessorHold
    {
    public:
        explicit ProcessorHold (PluginParameterDatabase& database);
        ~ProcessorHold();

    private:
        PluginParameterDatabase* held = nullptr;

        ProcessorHold (const ProcessorHold&) = delete;
        ProcessorHold& operator= (const ProcessorHold&) = delete;
    };

    /** Message thread: whether values are told to the host at once here (a ProcessorHold lives,
        and the wrapper is not LV2's). */
    bool mayTellFromMessageThread() const noexcept;

    /** Message thread: whether a ProcessorHold lives, so the processor may be reached here. */
    bool isProcessorHeld() const noexcept;

    /** Any thread, noexcept: the host's new normalised value; clamped to [0, 1], NaN and slots
        outside 0..49 ignored. */
    void setParameter (int index, float normalised) noexcept;

    /** Any thread: the slot's latest value, normalised and clamped to [0, 1]; 0 outside 0..49. */
    float getParameter (int index) const noexcept;

    /** Any thread: the slot's default, normalised and clamped to [0, 1]. */
    float getParameterDefaultValue (int index) const noexcept;

    /** Any thread: the slot's name; empty outside 0..49. */
    juce::String getParameterName (int index) const;

    /** Any thread: the text of a normalised value in the slot's real units. */
    juce::String getParameterText (int index, float normalised) const;

    /** Any thread: the slot's latest host-side value in real units. */
    double getHostValue (int index) const noexcept;

    /** The slot's description (never null for 0..49). */
    const ParameterRepresentation* getRepresentation (int index) const noexcept;

    /** The 50 records the audio engine reads. */
    ParameterRecord* getParameterTable() noexcept { return records.data(); }

    /** The thread that drains the parameter FIFO (audio thread, or the message thread under AAX),
        noexcept: moves every host value set since the last call into its audio-side value. */
    void applyPendingHostValues() noexcept;

    /** Any thread, noexcept, lock-free: the slots in the mask (bit n for slot n) are told to the
        host, with their latest values, by the next call of tellAskedValues. */
    void askToTell (std::uint64_t slots) noexcept;

    /** The thread that drains the parameter FIFO (audio thread, or the message thread under AAX),
        noexcept: tells the host the latest value of every slot asked for since the last call.
        When none was asked for, one atomic load; otherwise JUCE's telling of each slot, which
        takes the parameter's listener lock (and in the VST3 wrapper the message manager's thread
        check) and allocates nothing. */
    void tellAskedValues() noexcept;

    /** Message thread, or the thread that builds the instance: reads all 50 store values, clamps
        and records them, and tells the host those whose normalised value changed, as notifyHost
        tells one. */
    void sendAllValuesToHost();

    /** Message thread: a change that began on the plug-in's side of slot index, as a store value
        in real units; recorded exactly (no round trip through the normalised value) and, when its
        normalised value changed, told: where mayTellFromMessageThread, sent to the host inside a
        change gesture unless a control already holds one open; else (or on the thread that builds
        the instance) told by the audio thread without a gesture. */
    void notifyHost (int index, double realValue);

    /** Message thread: writes host values that differ from the store into it without echoing
        them back to the host, and quietly (Store::QuietChanges: the host's values are no news of
        the state to it). What the timer does every 50 ms. */
    void flushHostValuesToStore();

    /** Any thread: makes the values of a restored "current" tree the slots' values at once (what
        getParameter answers, what the next audio block applies); returns the slots whose value
        changed (bit n for slot n). A described slot the tree holds no number for takes its
        default; values are clamped to their slot's range. */
    std::uint64_t takeRestoredValues (const juce::ValueTree& current);

    /** Message thread: runs the store swap of a restore that takeRestoredValues published. Its
        values are the host's already, so the swap records and tells nothing: a value the host
        sets meanwhile, from any thread, is never replaced, and reaches the store afterwards. */
    void applyRestoredStore (const std::function<void()>& swapStore);

    /** Any thread, noexcept: tells the host the latest values of the slots in the mask (bit n for
        slot n): at once where mayTellFromMessageThread, else asked of the audio thread
        (askToTell). What takeRestoredValues returns goes here, once the caller holds no lock of
        its own. */
    void sendValuesToHost (std::uint64_t slots) noexcept;

    /** Any thread, on a tree no other thread uses: writes each described slot's latest host value
        into params/<n>/value[value] of a "current" tree where it differs, creating missing nodes;
        so a tree applied or saved later carries what the host has set since. */
    void layHostValuesOver (juce::ValueTree current) const;

    /** Whether store changes are currently passed on to the host. */
    bool isHostSyncEnabled() const noexcept { return hostSyncEnabled; }

    /** The number of times the audio thread has picked up host values (for tests). */
    std::uint32_t getNumHostValueBatches() const noexcept { return hostValueBatches.load(); }

private:
    void timerCallback() override;
    double readStoreValue (int index);
    /** Whether the slot's normalised value changed. */
    bool recordHostValue (int index, double realValue) noexcept;
    void tellStoreChanges (std::uint64_t slots);
    void tellNow (std::uint64_t slots) noexcept;
    juce::AudioProcessorParameter* findHostParameter (int index) const noexcept;

    ParameterGestureState& gestures;
    const juce::Identifier valueProperty{"value"};
    const bool tellsOnlyFromAudioThread;
    int processorHolds = 0; // message thread
    bool hostSyncEnabled = true;
    bool applyingRestore = false;
    Store& store;
    ValueTreeFixation paramsWatcher;
    juce::AudioProcessor& processor;
    std::array<ParameterRecord, numHostParameters> records;
    juce::ReferenceCountedArray<ParameterRepresentation> representations;
    std::array<std::atomic<float>, numHostParameters> audioValues{};
    // Real values are kept in double precision on the host side: strong skews put distinct
    // host values closer to the minimum than a float can tell apart.
    std::array<std::atomic<double>, numHostParameters> hostValues{};
    std::array<std::atomic<double>, numHostParameters> pendingValues{};
    std::array<std::atomic<float>, numHostParameters> preparedNormalised{};
    std::atomic<std::uint64_t> dirtySlots{0};
    std::atomic<std::uint64_t> slotsToTell{0};
    std::uint64_t describedSlots = 0;
    std::atomic<std::uint32_t> hostValueBatches{0};

    friend void pushParameterToHost (PluginParameterDatabase&, const juce::ValueTree&, const juce::Identifier&);

    JUCE_DECLARE_NON_COPYABLE (PluginParameterDatabase)
};

/** The slot number a store node name stands for: only a plain decimal in 0..49. */
std::optional<int> parseParameterSlot (const juce::String& nodeName);

/** Where the store changes (the message thread, or the host's thread that builds an instance):
    the store-to-host synchronisation for a property change under
    "/current/params": a "value" change of slot n's "value" node reaches the host, clamped to the
    slot's range, unless the database is writing host values itself; anything else is ignored. */
void pushParameterToHost (PluginParameterDatabase& database, const juce::ValueTree& changedNode, const juce::Identifier& property);
} // namespace vesk
