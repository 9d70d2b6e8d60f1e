#pragma once

#include <vesk_plugin/common/TolvaneProcessor.h>
#include <vesk_plugin/presets/PluginPresetConfigurationTarget.h>
#include <vesk_plugin/ui/UiDefinition.h>

#include <MessagePump.h>
#include <TestEnvironment.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <pthread.h>

namespace vesk::test
{
/** Every slot but 7 described; the ranges cover linear, skewed and negative slots. */
class HostTestDefinition : public StoreDefinitionInitalizer
{
public:
    static constexpr int undefinedSlot = 7;

    void initialise (Store& store) override
    {
        UiDefinition main (store.getDefinition(), "main", "panel");

        for (int n = 0; n < numHostParameters; ++n)
        {
            if (n == undefinedSlot)
                continue;

            const auto name = "Slot " + juce::String (n);

            switch (n)
            {
                case 0:
                    main.bindToParameter (n, "gain", "Gain", -60.0f, 0.0f, -20.0f, 1.0f);
                    break;
                case 1:
                    main.bindToParameter (n, "depth", "Depth", 0.0f, 1.0f, 0.5f, 0.5f);
                    break;
                case 2:
                    main.bindToParameter (n, "threshold", "Threshold", -35.0f, 0.0f, -5.8f, 5.0f);
                    break;
                case 3:
                    main.bindToParameter (n, "mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f);
                    break;
                default:
                    main.bindToParameter (n, "p" + juce::String (n), name, 0.0f, 1.0f, 0.25f, 1.0f);
                    break;
            }
        }
    }
};

/** What the test engine saw; filled by the engine, read by the tests. An instance's engine goes
    on the message thread after its processor: a log outlives the processor it is given to, and
    runs the message thread until the engine has gone. */
struct EngineLog
{
    EngineLog() = default;
    ~EngineLog()
    {
        sonaplex::test::pumpUntil ([this]
                                   { return !engineAlive.load(); },
                                   sonaplex::test::waitLimitMs);
    }

    struct Prepare
    {
        double sampleRate;
        int blockSize;
        bool nonRealtime;
    };

    std::vector<Prepare> prepares;
    int blocks = 0;
    std::vector<int> blockSizes; // each block's length, as the engine got it
    bool addsOne = false;        // the engine adds 1 to every sample it gets
    std::function<void (TolvaneProcessor&)> onConstruct;
    std::function<void (TolvaneInstance&)> onDestroy;
    std::atomic<bool> engineAlive{false};
    std::atomic<bool> destroyed{false};
    std::atomic<int> engineTicks{0}; // the engine's own timer, every 5 ms
    // Where the engine's workers were stopped and the engine destroyed (the thread's name).
    std::function<void()> onStopWorkers; // runs as the workers stop (a read that takes long)
    std::atomic<bool> workersHeld{false}; // the workers do not end, as on a disk that stalls
    std::string stoppedWorkersOn, destroyedOn;
};

/** The calling thread's name, as ps and gdb show it. */
inline std::string currentThreadName()
{
    char name[32] = {};
    ::pthread_getname_np (::pthread_self(), name, sizeof (name));
    return name;
}

/** An engine that passes audio through and records its calls. */
class LoggingSubProcessor : public TolvaneSubProcessor
{
public:
    LoggingSubProcessor (const TolvaneProcessorInit& initRecord, EngineLog& engineLog)
        : TolvaneSubProcessor (initRecord)
        , log (engineLog)
    {
        log.engineAlive = true;
        ticker.startTimer (5);

        if (log.onConstruct)
            log.onConstruct (*init.processor);
    }

    ~LoggingSubProcessor() override
    {
        log.destroyedOn = currentThreadName();
        ticker.stopTimer();

        if (log.onDestroy)
            log.onDestroy (*init.instance);

        log.destroyed = true;
        log.engineAlive = false;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++log.blocks;
        log.blockSizes.push_back (buffer.getNumSamples());

        if (log.addsOne)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::add (buffer.getWritePointer (c), 1.0f, buffer.getNumSamples());
    }
    void prepareToPlay (double rate, int blockSize, bool nonRealtime) override { log.prepares.push_back ({rate, blockSize, nonRealtime}); }
    void stateRestored (const juce::String&) override {}
    bool stopWorkers (double deadlineMs) override
    {
        // The first stop's thread: an instance left behind is asked again later.
        if (log.stoppedWorkersOn.empty())
            log.stoppedWorkersOn = currentThreadName();
        if (log.onStopWorkers)
            log.onStopWorkers();
        if (!log.workersHeld)
            return true;
        while (juce::Time::getMillisecondCounterHiRes() < deadlineMs)
            juce::Thread::sleep (1);
        return false;
    }

    const TolvaneProcessorInit& getInit() const noexcept { return init; }

private:
    // A timer of the engine's own, as a real engine has: it ticks only while its instance is open.
    struct Ticker : MessageTimer
    {
        explicit Ticker (EngineLog& l)
            : log (l)
        {
        }
        void timerCallback() override { ++log.engineTicks; }
        EngineLog& log;
    };

    EngineLog& log;
    Ticker ticker{log};
};

/** A processor on the framework's base with the test definition and the whole-plug-in target. */
class TestProcessor : public TolvaneProcessor
{
public:
    explicit TestProcessor (EngineLog& log)
        : TolvaneProcessor (
            std::make_unique<HostTestDefinition>(), [&log] (const TolvaneProcessorInit& init)
            { return std::make_unique<LoggingSubProcessor> (init, log); },
            BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo()).withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        target = &keepWithInstance (std::make_unique<PluginPresetConfigurationTarget> (getRouter(), &getStore(), &getTargets()));
    }

    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    /** Runs the message thread's part of a block cycle: the store gets the host's values. */
    void flushHostValues() { getParameterDatabase().flushHostValuesToStore(); }

    /** The store value of slot n. */
    double storeValue (int n) { return (double) getStore().getParamsNode().getChildWithName (juce::String (n)).getChildWithName ("value").getProperty ("value"); }

    /** Writes the store value of slot n as a control would. */
    void setStoreValue (int n, double v) { getStore().getParamsNode().getChildWithName (juce::String (n)).getChildWithName ("value").setProperty ("value", v, nullptr); }

    PluginPresetConfigurationTarget* target = nullptr;
};

/** Records what a host hears of one processor's parameters. */
class HostListener : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum class Kind
        {
            value,
            begin,
            end
        };

        Kind kind;
        int index;
        float value;
        juce::Thread::ThreadID thread = juce::Thread::getCurrentThreadId();
    };

    explicit HostListener (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }

    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        const juce::ScopedLock lock (eventLock);
        events.push_back ({Event::Kind::value, index, newValue});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (eventLock);
        events.push_back ({Event::Kind::begin, index, 0.0f});
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock lock (eventLock);
        events.push_back ({Event::Kind::end, index, 0.0f});
    }

    std::vector<Event> take()
    {
        const juce::ScopedLock lock (eventLock);
        return std::exchange (events, {});
    }

    /** Makes room for that many events, so that hearing them allocates nothing (until take()). */
    void reserve (size_t count)
    {
        const juce::ScopedLock lock (eventLock);
        events.reserve (count);
    }

private:
    juce::AudioProcessor& processor;
    juce::CriticalSection eventLock;
    std::vector<Event> events;
};

/** Processes one block of silence. */
inline void processSilence (juce::AudioProcessor& processor, int numSamples = 64)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace vesk::test
