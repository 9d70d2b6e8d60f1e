#include "PluginParameterDatabase.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>
#include <vesk_core/messaging/MessageThreadHold.h>
#include <vesk_core/messaging/PluginJobQueues.h>
#include <vesk_core/utils/ErrorReporter.h>
#include <vesk_plugin/store/Store.h>

#include <cmath>

namespace vesk
{
namespace
{
    double clampToRange (const ParameterRepresentation& r, double value) noexcept
    {
        return value < (double) r.minimum ? (double) r.minimum : std::min (value, (double) r.maximum);
    }

    // The host only ever sees [0, 1]; the normalisation itself may leave it (a store value
    // above the maximum, a skew on an empty range).
    float clampUnit (float x) noexcept
    {
        return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
    }

    std::uint64_t slotBit (int index) noexcept
    {
        return std::uint64_t{1} << (unsigned) index;
    }
} // namespace

PluginParameterDatabase::PluginParameterDatabase (ParameterGestureState& gestureState, PluginJobQueues& queues, Store& instanceStore, juce::AudioProcessor& owner)
    : gestures (gestureState)
    , tellsOnlyFromAudioThread (owner.wrapperType == juce::AudioProcessor::wrapperType_LV2)
    , store (instanceStore)
    , paramsWatcher (ValueTreePath (instanceStore.getRoot(), "/current/params"))
    , processor (owner)
{
    // Host values travel in atomics with a dirty mask rather than as parameter jobs, so a full
    // FIFO can never lose one; the FIFO stays for other audio-thread parameter work.
    juce::ignoreUnused (queues);

    paramsWatcher.getCallbacks().onChildAdded.add ([this] (juce::ValueTree, juce::ValueTree)
                                                   { sendAllValuesToHost(); });
    paramsWatcher.getCallbacks().onPropertyChanged.add ([this] (juce::ValueTree tree, juce::Identifier property)
                                                        { pushParameterToHost (*this, tree, property); });
    paramsWatcher.getCallbacks().onParentChanged.add ([this]
                                                      { sendAllValuesToHost(); });

    for (int n = 0; n < numHostParameters; ++n)
    {
        auto representation = findParameterRepresentation (store.getRoot(), n);

        if (representation == nullptr)
        {
            reportError (0, "65", "vesk_plugin\\interthread/parameters", "Parameter " + juce::String (n) + " has no definition");
            representation = new ParameterRepresentation (n, "Unused Parameter");
        }
        else
        {
            describedSlots |= slotBit (n);
        }

        representations.add (representation);

        auto v = readStoreValue (n);
        v = std::isfinite (v) ? clampToRange (*representation, v) : (double) representation->defaultValue;

        const auto slot = (size_t) n;
        audioValues[slot].store ((float) v);
        hostValues[slot].store (v);
        pendingValues[slot].store (v);
        preparedNormalised[slot].store (clampUnit (representation->toNormalised (v)));
        records[slot].representation = representation.get();
        records[slot].audioValue = &audioValues[slot];
        records[slot].smoothed = (float) v;
        records[slot].current = (float) v;
    }

    startTimer (timerIntervalMs);
}

PluginParameterDatabase::~PluginParameterDatabase()
{
    stopTimer();
}

void PluginParameterDatabase::setParameter (int index, float normalised) noexcept
{
    if (!juce::isPositiveAndBelow (index, numHostParameters) || std::isnan (normalised))
        return;

    const auto x = juce::jlimit (0.0f, 1.0f, normalised);
    const auto real = representations.getObjectPointerUnchecked (index)->fromNormalisedPrecise ((double) x);
    const auto slot = (size_t) index;

    pendingValues[slot].store (real, std::memory_order_relaxed);
    hostValues[slot].store (real, std::memory_order_relaxed);
    preparedNormalised[slot].store (x, std::memory_order_relaxed);
    dirtySlots.fetch_or (slotBit (index), std::memory_order_release);
}

float PluginParameterDatabase::getParameter (int index) const noexcept
{
    // The latest host-side value, so that a host reads back what it set even while no audio
    // runs; the audio-side value catches up at the next block.
    if (!juce::isPositiveAndBelow (index, numHostParameters))
        return 0.0f;

    return clampUnit (representations.getObjectPointerUnchecked (index)->toNormalised (hostValues[(size_t) index].load (std::memory_order_relaxed)));
}

float PluginParameterDatabase::getParameterDefaultValue (int index) const noexcept
{
    if (!juce::isPositiveAndBelow (index, numHostParameters))
        return 0.0f;

    const auto* r = representations.getObjectPointerUnchecked (index);
    return clampUnit (r->toNormalised (r->defaultValue));
}

juce::String PluginParameterDatabase::getParameterName (int index) const
{
    if (!juce::isPositiveAndBelow (index, numHostParameters))
        return {};

    return representations.getObjectPointerUnchecked (index)->name;
}

juce::String PluginParameterDatabase::getParameterText (int index, float normalised) const
{
    if (!juce::isPositiveAndBelow (index, numHostParameters))
        return {};

    const auto* r = representations.getObjectPointerUnchecked (index);
    return r->getText (r->fromNormalised (std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised)));
}

double PluginParameterDatabase::getHostValue (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numHostParameters) ? hostValues[(size_t) index].load (std::memory_order_relaxed) : 0.0;
}

const ParameterRepresentation* PluginParameterDatabase::getRepresentation (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numHostParameters) ? representations.getObjectPointerUnchecked (index) : nullptr;
}

void PluginParameterDatabase::applyPendingHostValues() noexcept
{
    auto dirty = dirtySlots.exchange (0, std::memory_order_acquire);

    if (dirty == 0)
        return;

    for (int n = 0; dirty != 0; ++n, dirty >>= 1)
        if ((dirty & 1u) != 0)
            audioValues[(size_t) n].store ((float) pendingValues[(size_t) n].load (std::memory_order_relaxed), std::memory_order_relaxed);

    hostValueBatches.fetch_add (1, std::memory_order_relaxed);
}

void PluginParameterDatabase::askToTell (std::uint64_t slots) noexcept
{
    if ((slots & allSlots) != 0)
        slotsToTell.fetch_or (slots & allSlots, std::memory_order_release);
}

void PluginParameterDatabase::tellAskedValues() noexcept
{
    // A plain load first: in almost every block nothing was asked for.
    if (slotsToTell.load (std::memory_order_relaxed) != 0)
    {
        const AudioWorkRecord::Timed timed (AudioWorkRecord::Work::valuesTold);
        tellNow (slotsToTell.exchange (0, std::memory_order_acquire));
    }
}

PluginParameterDatabase::ProcessorHold::ProcessorHold (PluginParameterDatabase& database)
{
    // A host's thread that holds the message manager's lock (JUCE's VST3 wrapper makes and
    // deletes the editor so) keeps the message thread out meanwhile: its count is as good.
    if (vesk::MessageThreadHold::isHeldHere())
    {
        held = &database;
        ++held->processorHolds;
    }
}

PluginParameterDatabase::ProcessorHold::~ProcessorHold()
{
    if (held != nullptr)
        --held->processorHolds;
}

bool PluginParameterDatabase::isProcessorHeld() const noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread() && processorHolds > 0;
}

bool PluginParameterDatabase::mayTellFromMessageThread() const noexcept
{
    // The count is the message thread's own: asked only there.
    return !tellsOnlyFromAudioThread && juce::MessageManager::existsAndIsCurrentThread() && processorHolds > 0;
}

void PluginParameterDatabase::sendAllValuesToHost()
{
    if (applyingRestore)
        return;

    // Every node added anywhere under the params (a preset load adds one per slot and more) runs
    // this: only what the host does not have yet is told, or each load tells each slot dozens of
    // times.
    std::uint64_t changed = 0;

    for (int n = 0; n < numHostParameters; ++n)
    {
        const auto v = readStoreValue (n);

        if (!std::isfinite (v))
            continue;

        if (recordHostValue (n, clampToRange (*representations.getObjectPointerUnchecked (n), v)))
            changed |= slotBit (n);
    }

    tellStoreChanges (changed);
}

void PluginParameterDatabase::notifyHost (int index, double realValue)
{
    if (!juce::isPositiveAndBelow (index, numHostParameters) || !std::isfinite (realValue))
        return;

    // The store's own value is what is recorded: going through the normalised value and back
    // would round it, and the timer would then write the rounded value into the store.
    if (recordHostValue (index, clampToRange (*representations.getObjectPointerUnchecked (index), realValue)))
        tellStoreChanges (slotBit (index));
}

void PluginParameterDatabase::tellStoreChanges (std::uint64_t slots)
{
    if (slots == 0)
        return;

    // The host's thread that builds the instance is neither of the threads the wrappers take
    // news from; without a hold the processor may be going on a host's thread meanwhile.
    if (!mayTellFromMessageThread())
    {
        askToTell (slots);
        return;
    }

    for (int n = 0; n < numHostParameters; ++n)
    {
        if ((slots & slotBit (n)) == 0)
            continue;

        auto* parameter = findHostParameter (n);

        if (parameter == nullptr)
            continue;

        const auto x = preparedNormalised[(size_t) n].load (std::memory_order_relaxed);

        if (gestures.isOpen (n))
        {
            parameter->sendValueChangedMessageToListeners (x);
            continue;
        }

        parameter->beginChangeGesture();
        parameter->sendValueChangedMessageToListeners (x);
        parameter->endChangeGesture();
    }
}

void PluginParameterDatabase::flushHostValuesToStore()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The host's own values are no news to it: a user's move of a parameter is, and is written
    // into the store by the editor, not here.
    const Store::QuietChanges quiet (store);
    hostSyncEnabled = false;
    auto params = store.getParamsNode();

    for (int n = 0; n < numHostParameters; ++n)
    {
        const auto hostValue = hostValues[(size_t) n].load (std::memory_order_relaxed);

        // NaN compares unequal, so a broken store value is repaired here.
        if (readStoreValue (n) == hostValue)
            continue;

        // Only existing nodes are written: adding one would run the whole-table push mid-loop.
        auto valueNode = params.getChildWithName (juce::String (n)).getChildWithName (valueProperty);

        if (valueNode.isValid())
            valueNode.setProperty (valueProperty, hostValue, nullptr);
    }

    hostSyncEnabled = true;
}

std::uint64_t PluginParameterDatabase::takeRestoredValues (const juce::ValueTree& current)
{
    const auto params = current.getChildWithName ("params");
    std::uint64_t changed = 0;

    for (int n = 0; n < numHostParameters; ++n)
    {
        if ((describedSlots & slotBit (n)) == 0)
            continue;

        const auto& r = *representations.getObjectPointerUnchecked (n);
        const auto& value = params.getChildWithName (juce::String (n)).getChildWithName (valueProperty).getProperty (valueProperty);
        const auto real = value.isVoid() ? (double) r.defaultValue : value.isString() ? value.toString().getDoubleValue()
                                                                                      : (double) value;
        const auto clamped = std::isfinite (real) ? clampToRange (r, real) : (double) r.defaultValue;

        if (recordHostValue (n, clamped))
            changed |= slotBit (n);
    }

    return changed;
}

void PluginParameterDatabase::applyRestoredStore (const std::function<void()>& swapStore)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Recording the store's values here could undo what a host thread set a moment ago.
    applyingRestore = true;
    swapStore();
    applyingRestore = false;
    flushHostValuesToStore();
}

void PluginParameterDatabase::sendValuesToHost (std::uint64_t slots) noexcept
{
    // LV2 hosts learn a plug-in's values only from these notifications. JUCE's wrappers read
    // flags of their own unlocked while they pass a value on (the VST3 controller's restore flag,
    // the LV2 client's echo guard), which the host's restore and the audio thread write: any
    // thread but these would race them.
    if (mayTellFromMessageThread())
        tellNow (slots);
    else
        askToTell (slots);
}

void PluginParameterDatabase::layHostValuesOver (juce::ValueTree current) const
{
    if (!current.isValid())
        return;

    auto params = current.getOrCreateChildWithName ("params", nullptr);

    for (int n = 0; n < numHostParameters; ++n)
    {
        if ((describedSlots & slotBit (n)) == 0)
            continue;

        auto valueNode = params.getOrCreateChildWithName (juce::String (n), nullptr).getOrCreateChildWithName (valueProperty, nullptr);
        const auto latest = hostValues[(size_t) n].load (std::memory_order_relaxed);
        const auto& stored = valueNode.getProperty (valueProperty);

        // A value kept as text stays as it was written unless the number differs.
        if (stored.isVoid() || (stored.isString() ? stored.toString().getDoubleValue() : (double) stored) != latest)
            valueNode.setProperty (valueProperty, latest, nullptr);
    }
}

void PluginParameterDatabase::timerCallback()
{
    flushHostValuesToStore();
}

double PluginParameterDatabase::readStoreValue (int index)
{
    const auto value = store.getParamsNode().getChildWithName (juce::String (index)).getChildWithName (valueProperty).getProperty (valueProperty);
    return value.isVoid() ? 0.0 : (double) value;
}

bool PluginParameterDatabase::recordHostValue (int index, double realValue) noexcept
{
    const auto slot = (size_t) index;
    const auto normalised = clampUnit (representations.getObjectPointerUnchecked (index)->toNormalised (realValue));
    pendingValues[slot].store (realValue, std::memory_order_relaxed);
    hostValues[slot].store (realValue, std::memory_order_relaxed);
    const auto isChanged = preparedNormalised[slot].exchange (normalised, std::memory_order_relaxed) != normalised;
    dirtySlots.fetch_or (slotBit (index), std::memory_order_release);
    return isChanged;
}

void PluginParameterDatabase::tellNow (std::uint64_t slots) noexcept
{
    for (int n = 0; n < numHostParameters; ++n)
        if ((slots & slotBit (n)) != 0)
            if (auto* parameter = findHostParameter (n))
                parameter->sendValueChangedMessageToListeners (preparedNormalised[(size_t) n].load (std::memory_order_relaxed));
}

juce::AudioProcessorParameter* PluginParameterDatabase::findHostParameter (int index) const noexcept
{
    const auto& parameters = processor.getParameters();
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters.getUnchecked (index) : nullptr;
}

std::optional<int> parseParameterSlot (const juce::String& nodeName)
{
    if (nodeName.isEmpty() || nodeName.length() > 2 || !nodeName.containsOnly ("0123456789"))
        return std::nullopt;

    // "07" is not the name of slot 7: slot nodes are written without leading zeros.
    if (nodeName.length() == 2 && nodeName[0] == '0')
        return std::nullopt;

    const auto slot = nodeName.getIntValue();
    return slot < numHostParameters ? std::optional<int> (slot) : std::nullopt;
}

void pushParameterToHost (PluginParameterDatabase& database, const juce::ValueTree& changedNode, const juce::Identifier& property)
{
    if (property != database.valueProperty || !database.hostSyncEnabled || database.applyingRestore)
        return;

    const auto slot = parseParameterSlot (changedNode.getParent().getType().toString());

    if (!slot.has_value())
        return;

    const auto value = changedNode.getProperty (database.valueProperty);
    database.notifyHost (*slot, value.isVoid() ? 0.0 : (double) value);
}
} // namespace vesk
