#include "TolvaneInstance.h"

#include <platform/ModuleKeeper.h>
#include <vesk_core/messaging/MessageThreadHold.h>
#include <vesk_core/messaging/ProcessEnd.h>
#include <vesk_core/objects/BuiltInObjectTypes.h>
#include <vesk_core/serialisation/ValueTreeSerialisation.h>
#include <vesk_plugin/presets/ConfigurationTarget.h>
#include <vesk_plugin/store/SettingsFile.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace vesk
{
namespace
{
    std::atomic<int> instancesAlive{0};

    // Where the instance is built (before it opens) counts as its message thread.
    [[maybe_unused]] bool isMessageThreadOrBuilder()
    {
        return juce::MessageManager::existsAndIsCurrentThread() || InstanceGate::ofInstanceBeingBuilt() != nullptr;
    }

    // Retired instances, their workers stopped, waiting for the message thread to destroy them.
    // On the heap and never destroyed: a host that ends its process with exit() may leave some.
    struct Retired
    {
        std::mutex lock;
        std::vector<std::shared_ptr<TolvaneInstance>> instances;
        juce::DeletedAtShutdown* drain = nullptr;
    };

    Retired& retired()
    {
        static auto* const list = new Retired();
        return *list;
    }

    // Instances whose workers a stalled disk held past the bound: kept until those workers have
    // ended, so that they find all they use whenever the disk answers; the retirement thread
    // looks at them now and then and hands on those whose workers are done.
    struct LeftBehind
    {
        std::mutex lock;
        std::vector<std::shared_ptr<TolvaneInstance>> instances;
    };

    LeftBehind& leftBehind()
    {
        static auto* const list = new LeftBehind();
        return *list;
    }

    // The deadline of a stop that begins now: stops that follow one another closely (a host
    // deleting a session's instances) share one bound, and once a worker has been left on a
    // stalled disk the next ones wait hardly at all, as theirs may be held on it too.
    double stopDeadline()
    {
        static std::mutex lock;
        static double shared = 0.0;
        const std::lock_guard<std::mutex> guard (lock);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now > shared)
            shared = now + (TolvaneInstance::getNumLeftBehind() > 0 ? 100.0 : (double) TolvaneInstance::stopWaitMs);

        return shared;
    }

    void destroyRetired()
    {
        std::vector<std::shared_ptr<TolvaneInstance>> taken;
        {
            auto& list = retired();
            const std::lock_guard<std::mutex> guard (list.lock);
            taken.swap (list.instances);
        }
        taken.clear();
    }

    // Every instance not yet destroyed: their workers are stopped when the process ends with them
    // loaded (a host's exit()). On the heap and never destroyed, as the end destroys the statics.
    struct LiveInstances final : ProcessEnd::Stopper
    {
        std::mutex lock;
        std::vector<TolvaneInstance*> instances;

        // The thread that ends the process waits here for the workers, which each step of theirs
        // lets go within a second: read on into the statics the end destroys, they would crash
        // the host on its way out.
        void stopAtEnd() override
        {
            const std::lock_guard<std::mutex> guard (lock);
            const auto deadline = stopDeadline();
            for (auto* instance : instances)
                instance->stopWorkers (deadline);
        }
    };

    LiveInstances& liveInstances()
    {
        static auto* const live = new LiveInstances();
        return *live;
    }
} // namespace

//==============================================================================
/** The plug-in's own thread that stops and joins the workers of instances whose deleting thread
    may not wait for them (JUCE's VST3 wrapper deletes its processor holding the message manager's
    lock), and then hands those instances to the message thread. It holds no reference on JUCE:
    when JUCE shuts down (the last wrapper gone), its drain waits until the thread has stopped the
    workers of every instance it was given and destroys them all on the shutting-down thread,
    before the message manager goes. One for the module, started with the first instance it is
    given; asked to end and waited for when the module's statics go, after the instances it was
    given. */
class TolvaneInstance::Retirement
{
public:
    /** The thread's name, as ps and gdb show it. */
    static constexpr const char* threadName = "Vesk Retirement";

    static Retirement& get()
    {
        static Retirement retirement;
        return retirement;
    }

    ~Retirement()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            isEnding = true;
        }
        wake.notify_all();
        // However long a starved or stalled worker takes: waited for, never abandoned.
        if (thread.joinable())
            thread.join();
    }

    /** A thread that holds the message manager's lock (so JUCE is up): instance is the thread's. */
    void take (std::shared_ptr<TolvaneInstance> instance)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            hasMessageManager = true;
            waiting.push_back (std::move (instance));
            startLocked();
        }
        makeDrain();
        wake.notify_all();
    }

    /** Keeps an instance whose workers the deleting thread waited for in vain, until they end;
        then it goes as any other (handed to the message thread while JUCE is up). */
    void keep (std::shared_ptr<TolvaneInstance> instance, bool juceIsUp)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (juceIsUp)
                hasMessageManager = true;
            leaveBehind (std::move (instance));
            startLocked();
        }
        if (juceIsUp)
            makeDrain();
        wake.notify_all();
    }

    /** Hands an instance whose workers are stopped to the message thread, or destroys it here when
        JUCE has no message manager left (nothing of the instance can run then). */
    static void handToMessageThread (std::shared_ptr<TolvaneInstance> instance)
    {
        addToRetired (std::move (instance));

        if (juce::MessageManager::callAsync ([]
                                             {
                                                 const ProcessEnd::Entry entry;
                                                 if (entry)
                                                     destroyRetired(); }))
            return;

        // No message could be posted. Without a message manager nothing else runs the instance's
        // work, and it goes here. With one, its thread is stopping (its quit is posted) and may
        // still be delivering the instance's last messages: JUCE's shutdown destroys the instance
        // (the drain) once that thread has stopped.
        auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || messageManager->isThisTheMessageThread())
            destroyRetired();
    }

    /** Keeps an instance whose workers are still held until they end (see the class comment). */
    static void leaveBehind (std::shared_ptr<TolvaneInstance> instance)
    {
        instance->stopTimers();
        sonaplex::platform::keepThisModuleLoaded();
        auto& list = leftBehind();
        const std::lock_guard<std::mutex> guard (list.lock);
        list.instances.push_back (std::move (instance));
    }

    static void addToRetired (std::shared_ptr<TolvaneInstance> instance)
    {
        auto& list = retired();
        const std::lock_guard<std::mutex> guard (list.lock);
        list.instances.push_back (std::move (instance));
    }

    /** A thread with JUCE up: makes sure JUCE's shutdown drains what is retired. */
    static void makeDrain()
    {
        auto& list = retired();
        const std::lock_guard<std::mutex> guard (list.lock);
        if (list.drain == nullptr)
            list.drain = new Drain();
    }

private:
    // JUCE deletes a message it never delivered when its message manager goes, after it has
    // deleted the process's DeletedAtShutdown objects, this among them: by then the plug-in's
    // message thread has stopped (JUCE's wrappers stop it before they shut JUCE down). The thread
    // that shuts JUCE down holds no lock of the message thread's, and no other instance is left.
    struct Drain final : juce::DeletedAtShutdown
    {
        ~Drain() override
        {
            get().noMessageManager();
            {
                auto& list = retired();
                const std::lock_guard<std::mutex> guard (list.lock);
                if (list.drain == this)
                    list.drain = nullptr;
            }
            destroyRetired();

            // The instances' last settings saves, all handed over by now, are waited for here
            // together, a bounded time: the module may be unloaded next.
            SettingsFile::finishWrites();
        }
    };

    Retirement() = default;

    // JUCE is shutting down: waits until every instance the thread was given has its workers
    // stopped and lies in the retired list, which the drain then destroys on its own thread. Two
    // threads destroying instances at once would race on what only the message thread touches,
    // and an instance left alive would keep its timers posting to a message manager being deleted.
    void noMessageManager()
    {
        std::unique_lock<std::mutex> guard (lock);
        hasMessageManager = false;
        idle.wait (guard, [this]
                   { return !isBusy && waiting.empty(); });
    }

    // With the lock held: the thread starts with the first instance it is given.
    void startLocked()
    {
        if (!thread.joinable())
            thread = std::thread ([this]
                                  { run(); });
    }

    // How often instances left behind are looked at: a worker a slow disk or a busy machine held
    // past the bound ends soon after, and its instance should not stay for good.
    static constexpr auto leftBehindLookPeriod = std::chrono::milliseconds (250);

    void run()
    {
        ::pthread_setname_np (::pthread_self(), threadName);
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            const auto hasWork = [this]
            { return isEnding || !waiting.empty(); };
            if (TolvaneInstance::getNumLeftBehind() > 0)
                wake.wait_for (guard, leftBehindLookPeriod, hasWork);
            else
                wake.wait (guard, [&hasWork]
                           { return hasWork() || TolvaneInstance::getNumLeftBehind() > 0; });

            if (waiting.empty())
            {
                if (isEnding)
                    return;
                isBusy = true;
                guard.unlock();
                auto done = takeLeftBehindWhoseWorkersEnded();
                guard.lock();
                for (auto& instance : done)
                    handOn (std::move (instance));
                isBusy = false;
                idle.notify_all();
                continue;
            }

            auto next = std::move (waiting.front());
            waiting.pop_front();
            isBusy = true;
            guard.unlock();
            const auto haveEnded = next->stopWorkers (stopDeadline());
            guard.lock();

            if (haveEnded)
                handOn (std::move (next));
            else
                leaveBehind (std::move (next));

            isBusy = false;
            idle.notify_all();
        }
    }

    // With the lock held, an instance whose workers have ended. Posted with the lock held: JUCE's
    // shutdown (the drain) waits, so the message manager cannot go meanwhile. Without one (JUCE is
    // shutting down) the drain destroys the instance once it has waited for this thread.
    void handOn (std::shared_ptr<TolvaneInstance> instance)
    {
        if (hasMessageManager)
            handToMessageThread (std::move (instance));
        else
            addToRetired (std::move (instance));
    }

    // Asks without waiting: their workers were asked to stop when they were left behind.
    static std::vector<std::shared_ptr<TolvaneInstance>> takeLeftBehindWhoseWorkersEnded()
    {
        auto& list = leftBehind();
        std::vector<std::shared_ptr<TolvaneInstance>> kept;
        {
            const std::lock_guard<std::mutex> guard (list.lock);
            kept = list.instances;
        }

        std::vector<std::shared_ptr<TolvaneInstance>> done;
        const auto now = juce::Time::getMillisecondCounterHiRes();
        for (auto& instance : kept)
            if (instance->stopWorkers (now))
                done.push_back (instance);

        const std::lock_guard<std::mutex> guard (list.lock);
        for (const auto& instance : done)
            list.instances.erase (std::remove (list.instances.begin(), list.instances.end(), instance), list.instances.end());
        return done;
    }

    std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::shared_ptr<TolvaneInstance>> waiting;
    bool hasMessageManager = false;
    bool isBusy = false; // an instance taken from waiting is not yet handed on
    bool isEnding = false;
    std::thread thread;
};

//==============================================================================
// Marks the state snapshot stale on any change inside the live "current" tree (the store's
// root is watched, so swaps of "current" are seen too).
class TolvaneInstance::CurrentStateListener : private juce::ValueTree::Listener
{
public:
    CurrentStateListener (juce::ValueTree storeRoot, std::atomic<bool>& dirtyFlag)
        : root (std::move (storeRoot))
        , dirty (dirtyFlag)
    {
        root.addListener (this);
    }

    ~CurrentStateListener() override { root.removeListener (this); }

private:
    void touch (const juce::ValueTree& tree)
    {
        auto node = tree;

        while (node.isValid() && node.getParent().isValid() && node.getParent() != root)
            node = node.getParent();

        if (!node.isValid() || node == root || node.hasType (currentType))
            dirty = true;
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override { touch (tree); }
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override { touch (parent); }
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override { touch (parent); }
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override { touch (parent); }

    juce::ValueTree root;
    std::atomic<bool>& dirty;
    const juce::Identifier currentType{"current"};
};

//==============================================================================
TolvaneInstance::TolvaneInstance (juce::AudioProcessor& hostProcessor, std::shared_ptr<InstanceGate> instanceGate, std::unique_ptr<StoreDefinitionInitalizer> definition)
    : gate (std::move (instanceGate))
    , processor (hostProcessor)
    , wrapperType (hostProcessor.wrapperType)
// Members up to the parameter gesture flags come up in declaration order: the router, the
// service requests, the job queues with their 50 ms timer, the critical-thread router and the
// empty target list. Their timers belong to the gate the building thread holds.
{
    jassert (InstanceGate::ofInstanceBeingBuilt() == gate);
    ++instancesAlive;
    ProcessEnd::watch();

    {
        auto& live = liveInstances();
        const std::lock_guard<std::mutex> guard (live.lock);
        live.instances.push_back (this);
    }

    // Presets and host state may carry samples, pictures and step sequences: their kinds must
    // be known before the store reads any.
    registerBuiltInObjectTypes();

    // The store runs the definition, which also describes the 50 parameters.
    store = std::make_unique<Store> (std::move (definition), jobQueues.audioThreadJobs);

    parameters = std::make_unique<PluginParameterDatabase> (parameterGestures, jobQueues, *store, processor);

    // All values, once, from the audio thread within the first block: a VST3 host then takes them
    // as the plug-in's own with that very block's output, over any state it restored before it.
    parameters->askToTell (PluginParameterDatabase::allSlots);

    midiTriggerId = router.getMessageId ("system/miditrigger");
    midiNoteId = router.getMessageId ("system/midi_note");
}

void TolvaneInstance::buildEngine (SubProcessorFactory factory, TolvaneProcessorInit init)
{
    jassert (isMessageThreadOrBuilder());
    subProcessorFactory = std::move (factory);

    // An empty factory is a mistake of the derived processor; it is left without an engine
    // (the audio passes through) rather than brought down.
    jassert (subProcessorFactory != nullptr);

    if (subProcessorFactory != nullptr)
    {
        init.parameterTable = parameters->getParameterTable();
        init.sampleRate = &sampleRate;
        init.instance = this;
        subProcessor = subProcessorFactory (init);
    }

    currentStateListener = std::make_unique<CurrentStateListener> (store->getRoot(), snapshotDirty);
    refreshStateSnapshot();

    // The user changes the saved state through an editor, which holds the processor alive on the
    // message thread; news that finds no editor (or host call) there has nobody to reach.
    stateChangeNews = std::make_unique<StateChangeNews> (*store, [this]
                                                         {
                                                             // A snapshot taken before this telling
                                                             // may hold the change without counting
                                                             // it: taken again, a save hears it.
                                                             snapshotDirty = true;
                                                             const ProcessEnd::Entry entry;
                                                             if (entry && gate->isOpen() && parameters->isProcessorHeld())
                                                                 processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true)); });
    // A VST3 host hears the news as it is told (the wrapper marks the host's project changed);
    // an LV2 plug-in can hand it over only from its next block.
    stateChangeNews->setHostHearsAtOnce (processor.wrapperType != juce::AudioProcessor::wrapperType_LV2);
}

void TolvaneInstance::hostHeardNews() noexcept
{
    if (stateChangeNews != nullptr)
        stateChangeNews->hostHeard();
}

void TolvaneInstance::hostHeardNewsUpTo (std::uint32_t told) noexcept
{
    if (stateChangeNews != nullptr)
        stateChangeNews->hostHeardUpTo (told);
}

bool TolvaneInstance::hasUnheardNews() const noexcept
{
    return stateChangeNews != nullptr && stateChangeNews->hasUnheardNews();
}

TolvaneInstance::~TolvaneInstance()
{
    {
        auto& live = liveInstances();
        const std::lock_guard<std::mutex> guard (live.lock);
        live.instances.erase (std::remove (live.instances.begin(), live.instances.end(), this), live.instances.end());
    }

    gate->close();
    stopTimers();
    stateChangeNews.reset();

    // What the derived processor kept goes first, as its own destructor went before the base's.
    while (!keptObjects.empty())
        keptObjects.pop_back();

    // No job can be queued from here on, and no message reaches a handler.
    jobQueues.disableAll();
    stateJobs.enabled = false;
    router.removeAllHandlers();

    // Jobs already queued run once more (reaching no handler), so their payloads are released;
    // the audio thread ended with the processor.
    parameters->applyPendingHostValues();
    jobQueues.parameterJobs.runPending();
    jobQueues.audioThreadJobs.runPending();
    jobQueues.messageThreadJobs.runPending();

    cancelPendingUpdate();
    currentStateListener.reset();
    subProcessorFactory = nullptr;
    subProcessor.reset();

    // The rest goes in reverse order of declaration: stateJobs (pending restores discarded),
    // the stream registry, the parameter database, the gesture flags, the store, the target
    // list, the critical-thread router, the job queues, the service requests and the router.
    overflowRestore = {};
    parameters.reset();
    store.reset();
    --instancesAlive;
}

void TolvaneInstance::open()
{
    ProcessEnd::watch();

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        openOnMessageThread();
        return;
    }

    // Held weakly: an instance deleted before its message thread comes to it is never opened.
    juce::MessageManager::callAsync ([weak = std::weak_ptr<TolvaneInstance> (shared_from_this())]
                                     {
                                         const ProcessEnd::Entry entry;
                                         if (!entry)
                                             return;
                                         if (const auto instance = weak.lock())
                                             instance->openOnMessageThread(); });
}

void TolvaneInstance::openOnMessageThread()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (gate->isOpen() || gate->isClosed())
        return;

    gate->open();

    if (subProcessor != nullptr)
        subProcessor->instanceOpened();

    // A restore the host made before the instance opened found it closed: it is applied now.
    applyPendingRestores();
}

void TolvaneInstance::close()
{
    gate->close();
    const juce::ScopedLock lock (restoreLock);
    stateJobs.enabled = false;

    // A retired instance may wait long for the message thread (or never go, left on a stalled
    // disk): its settings, which no longer follow the user's changes, must not stand for the
    // process's meanwhile.
    if (store != nullptr)
        store->unlistSettings();
}

bool TolvaneInstance::stopWorkers (double deadlineMs)
{
    // The retirement thread and the process's end may both come here.
    const std::lock_guard<std::mutex> guard (workersLock);

    if (subProcessor != nullptr && !workersStopped)
        workersStopped = subProcessor->stopWorkers (deadlineMs);
    else
        workersStopped = true;

    return workersStopped;
}

int TolvaneInstance::getNumLeftBehind() noexcept
{
    auto& list = leftBehind();
    const std::lock_guard<std::mutex> guard (list.lock);
    return (int) list.instances.size();
}

void TolvaneInstance::retire (std::shared_ptr<TolvaneInstance> instance)
{
    instance->close();

    // The message thread, and a thread holding the message manager's lock (JUCE's VST3 wrapper
    // deletes its processor so), would hold every editor of the process while a worker stalls.
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const auto mayWaitHere = !MessageThreadHold::isHeldHere();

    if (mayWaitHere)
    {
        if (!instance->stopWorkers (stopDeadline()))
        {
            Retirement::get().keep (std::move (instance), messageManager != nullptr);
            return;
        }

        if (messageManager != nullptr)
            Retirement::makeDrain();
        Retirement::handToMessageThread (std::move (instance));
        return;
    }

    Retirement::get().take (std::move (instance));
}

const char* TolvaneInstance::getRetirementThreadName() noexcept
{
    return Retirement::threadName;
}

int TolvaneInstance::getNumAlive() noexcept
{
    return instancesAlive.load();
}

TolvaneInstance::ProcessorInUse::ProcessorInUse (TolvaneInstance& instance)
    : hold (instance.getParameterDatabase())
{
}

TolvaneInstance::ProcessorInUse::~ProcessorInUse() = default;

//==============================================================================
void TolvaneInstance::startTimer()
{
    timer.startTimer (timerIntervalMs);
}

void TolvaneInstance::stopTimers()
{
    timer.stopTimer();

    if (subProcessor != nullptr)
        subProcessor->stopTimers();
}

void TolvaneInstance::timerCallback()
{
    // AAX and AudioUnit hosts take the plug-in's values on the message thread: only while the
    // processor is known alive there.
    if ((wrapperType == juce::AudioProcessor::wrapperType_AAX || wrapperType == juce::AudioProcessor::wrapperType_AudioUnit)
        && parameters->mayTellFromMessageThread())
    {
        if (wrapperType == juce::AudioProcessor::wrapperType_AAX)
        {
            // AAX takes the plug-in's values on the message thread, whose timer drains for it.
            parameters->applyPendingHostValues();
            jobQueues.parameterJobs.runPending();
            jobQueues.audioThreadJobs.runPending();
            parameters->tellAskedValues();
        }
        else if (auto* playHead = processor.getPlayHead())
        {
            // While the transport stands the audio thread may not drain; the callback lock keeps
            // this from running during a block.
            const auto position = playHead->getPosition();

            if (position.hasValue() && !position->getIsPlaying())
            {
                const juce::ScopedLock callbackLock (processor.getCallbackLock());
                parameters->applyPendingHostValues();
                jobQueues.parameterJobs.runPending();
                jobQueues.audioThreadJobs.runPending();
            }
        }
    }

    if (snapshotDirty.load())
        refreshStateSnapshot();
}

//==============================================================================
void TolvaneInstance::refreshStateSnapshot()
{
    jassert (isMessageThreadOrBuilder());

    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingRestores();

    takeStateSnapshot();
}

void TolvaneInstance::takeStateSnapshot()
{
    jassert (isMessageThreadOrBuilder());
    snapshotDirty = false;
    // Told before the copy: what it says of the state is in the copy.
    const auto told = stateChangeNews != nullptr ? stateChangeNews->getToldCount() : 0u;
    const auto current = store->getCurrent();
    auto snapshot = current.isValid() ? serializeValueTree (current) : juce::ValueTree();

    const juce::ScopedLock lock (snapshotLock);

    // A restore published by another thread meanwhile is newer than the store: its tree stays
    // the snapshot until the store holds it.
    if (restoresApplied.load() != restoresPublished.load())
    {
        snapshotDirty = true;
        return;
    }

    std::swap (stateSnapshot, snapshot);
    snapshotTold = told;
}

juce::ValueTree TolvaneInstance::copyStateSnapshot() const
{
    std::uint32_t told = 0;
    return copyStateSnapshot (told);
}

juce::ValueTree TolvaneInstance::copyStateSnapshot (std::uint32_t& toldInIt) const
{
    const juce::ScopedLock lock (snapshotLock);
    toldInIt = snapshotTold;
    return stateSnapshot.createCopy();
}

std::uint64_t TolvaneInstance::publishRestore (const juce::ValueTree& tree)
{
    const juce::ScopedLock lock (restoreLock);

    if (!stateJobs.enabled)
        return 0;

    // From here on the host sees the restored state, whatever thread this is: its values at
    // once, and a save returns its tree until the store holds it.
    const auto changedSlots = parameters->takeRestoredValues (tree);
    const auto generation = restoresPublished.load() + 1;

    {
        auto snapshot = tree.createCopy();
        const juce::ScopedLock snapshotGuard (snapshotLock);
        std::swap (stateSnapshot, snapshot);
        // The host's own state: what was told before it is no part of it.
        snapshotTold = stateChangeNews != nullptr ? stateChangeNews->getToldCount() : 0u;
        restoresPublished = generation;
    }

    if (overflowRestore.isValid() || !stateJobs.push ([this, restored = tree, generation]
                                                      { applyRestoredState (restored, generation); }))
    {
        overflowRestore = tree;
        overflowGeneration = generation;
    }

    return changedSlots;
}

void TolvaneInstance::applyRestoresSoon()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        applyPendingRestores();
    else
        triggerAsyncUpdate();
}

void TolvaneInstance::applyPendingRestores()
{
    JUCE_ASSERT_MESSAGE_THREAD

    cancelPendingUpdate();
    runRestores();
}

void TolvaneInstance::handleAsyncUpdate()
{
    if (!gate->isOpen())
        return;

    const ProcessEnd::Entry entry;

    if (entry)
        runRestores();
}

void TolvaneInstance::runRestores()
{
    stateJobs.runPending();

    juce::ValueTree latest;
    std::uint32_t generation = 0;

    {
        const juce::ScopedLock lock (restoreLock);
        std::swap (latest, overflowRestore);
        generation = overflowGeneration;
    }

    if (latest.isValid())
        applyRestoredState (latest, generation);
}

void TolvaneInstance::applyRestoredState (juce::ValueTree tree, std::uint32_t generation)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Objects are rebuilt here, not on the host's thread: the garbage collector sweeps new
    // objects on the message thread and must never see one half-handed over.
    deserializeValueTree (tree);

    // What the host set since the restore wins over the restored values.
    parameters->layHostValuesOver (tree);

    if (auto* target = targets.findByInstanceTag (stateTargetTag))
        parameters->applyRestoredStore ([&]
                                        { applyDataToTarget (*target, tree); });

    // The audio thread's copy follows now rather than at its next tick, so a block that starts
    // right after this (an offline render, say) already plays the restored state.
    store->getCriticalThreadValueTree().refreshNow();
    restoresApplied = generation;

    // A host's other thread that saves from now on gets the state as the restore made it (with
    // what it completed), not the tree the host gave, which the timer's next snapshot would mend.
    takeStateSnapshot();
}

void TolvaneInstance::waitForPendingRestores (double deadlineMs)
{
    const auto published = restoresPublished.load();

    if (restoresApplied.load() == published || published == offlineRestoreGivenUp)
        return;

    // Rendering on the message thread itself: nothing else would apply it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applyPendingRestores();
        return;
    }

    while (restoresApplied.load() != published)
    {
        // A message thread that stays away this long is waiting for this render; later blocks
        // do not wait for the same restore again.
        if (juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
        {
            offlineRestoreGivenUp = published;
            return;
        }

        juce::Thread::sleep (1);
    }
}
} // namespace vesk
