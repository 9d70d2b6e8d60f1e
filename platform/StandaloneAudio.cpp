#include "StandaloneAudio.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace sonaplex::platform
{
namespace
{
    // Enough for any device's inputs: each points at the one silent buffer.
    constexpr size_t maxChannels = 256;

    // Stands between the devices and the player, so that the player can be cut off while a device
    // thread the disk holds still has its callbacks registered, and so that the input can be muted and
    // an oversized block sliced to the size the player was prepared for.
    class Relay final : public juce::AudioIODeviceCallback, public juce::MidiInputCallback
    {
    public:
        explicit Relay (juce::AudioProcessorPlayer& p)
            : player (&p)
        {
        }

        /** Never reaches the player again once this returns; waits for a callback in its middle. */
        void cutOff()
        {
            const std::lock_guard<std::mutex> holdAudio (audioLock);
            const std::lock_guard<std::mutex> holdMidi (midiLock);
            player = nullptr;
        }

        // Audio thread: a callback that meets the lock held (a start, a stop or the cut-off in its
        // middle) plays silence rather than wait.
        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext& context) override
        {
            const std::unique_lock<std::mutex> hold (audioLock, std::try_to_lock);
            if (!hold.owns_lock() || player == nullptr || numInputs > (int) maxChannels || numOutputs > (int) maxChannels)
            {
                for (int channel = 0; channel < numOutputs; ++channel)
                    if (outputs[channel] != nullptr)
                        juce::FloatVectorOperations::clear (outputs[channel], numSamples);
                return;
            }

            const auto muted = isMuted.load (std::memory_order_relaxed);
            std::array<const float*, maxChannels> in{};
            std::array<float*, maxChannels> out{};
            for (int done = 0; done < numSamples;)
            {
                const auto length = juce::jmin (numSamples - done, largestBlock);
                for (int channel = 0; channel < numInputs; ++channel)
                    in[(size_t) channel] = muted ? silence.data() : inputs[channel] + done;
                for (int channel = 0; channel < numOutputs; ++channel)
                    out[(size_t) channel] = outputs[channel] + done;
                player->audioDeviceIOCallbackWithContext (in.data(), numInputs, out.data(), numOutputs, length, context);
                done += length;
            }
        }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            const std::lock_guard<std::mutex> hold (audioLock);
            largestBlock = juce::jmax (1, device->getCurrentBufferSizeSamples());
            silence.assign ((size_t) largestBlock, 0.0f);
            if (player != nullptr)
                player->audioDeviceAboutToStart (device);
        }

        void audioDeviceStopped() override
        {
            const std::lock_guard<std::mutex> hold (audioLock);
            if (player != nullptr)
                player->audioDeviceStopped();
        }

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            const std::lock_guard<std::mutex> hold (midiLock);
            if (player != nullptr)
                player->handleIncomingMidiMessage (source, message);
        }

        std::atomic<bool> isMuted{true};

    private:
        std::mutex audioLock;
        std::mutex midiLock;
        juce::AudioProcessorPlayer* player;
        int largestBlock = 1;
        std::vector<float> silence = std::vector<float> (1, 0.0f);
    };
} // namespace

struct StandaloneAudio::Lane
{
    using Choices = StandaloneAudio::Choices;
    using Change = StandaloneAudio::Change;
    using Answer = StandaloneAudio::Answer;

    Lane (juce::AudioProcessorPlayer& player, int inputs, int outputs)
        : relay (player)
        , numInputs (inputs)
        , numOutputs (outputs)
    {
    }

    static void run (const std::shared_ptr<Lane>& lane)
    {
        for (;;)
        {
            std::function<void (Lane&)> job;
            {
                std::unique_lock<std::mutex> guard (lane->lock);
                lane->changed.wait (guard, [&]
                                    { return !lane->jobs.empty() || lane->isStopping; });
                if (lane->jobs.empty())
                    return;
                job = std::move (lane->jobs.front());
                lane->jobs.pop_front();
                lane->isBusy = true;
            }
            job (*lane);
            lane->keepState();
            {
                const std::lock_guard<std::mutex> guard (lane->lock);
                lane->isBusy = false;
            }
            lane->changed.notify_all();
        }
    }

    // What a save takes from now on, read here so that the message thread never touches the
    // manager. A manager opened without a state names none until a choice is made; an open still
    // queued has put the state it asks for.
    void keepState()
    {
        auto kept = manager.createStateXml();
        const std::lock_guard<std::mutex> guard (lock);
        if (kept != nullptr && opensQueued == 0)
            state = std::move (kept);
    }

    void post (std::function<void (Lane&)> job)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            jobs.push_back (std::move (job));
        }
        changed.notify_all();
    }

    bool isIdleLocked() const { return !isBusy && jobs.empty(); }

    // Runs answer on the message thread with what the devices offer now, unless the audio has
    // closed: the window that asked, and the message loop, may be gone by then.
    void tell (const Answer& answer, juce::String failure)
    {
        // Kept before the answer goes: a save made once the window shows what the devices took
        // saves that.
        keepState();
        auto choices = describeDevices();
        choices.failure = std::move (failure);
        const std::lock_guard<std::mutex> guard (lock);
        if (!isStopping && answer != nullptr)
            juce::MessageManager::callAsync ([answer, choices]
                                             { answer (choices); });
    }

    Choices describeDevices()
    {
        Choices choices;
        for (const auto* type : manager.getAvailableDeviceTypes())
            choices.types.add (type->getTypeName());
        if (auto* type = manager.getCurrentDeviceTypeObject())
        {
            // JUCE scans a type once; the first scan reads ALSA's configuration.
            type->scanForDevices();
            choices.type = type->getTypeName();
            choices.hasSeparateInputsAndOutputs = type->hasSeparateInputsAndOutputs();
            choices.outputs = type->getDeviceNames (false);
            choices.inputs = type->getDeviceNames (true);
        }
        if (auto* device = manager.getCurrentAudioDevice())
        {
            const auto setup = manager.getAudioDeviceSetup();
            choices.output = setup.outputDeviceName;
            choices.input = setup.inputDeviceName;
            choices.sampleRates = device->getAvailableSampleRates();
            choices.sampleRate = device->getCurrentSampleRate();
            choices.bufferSizes = device->getAvailableBufferSizes();
            choices.bufferSizeSamples = device->getCurrentBufferSizeSamples();
            choices.outputChannels = device->getOutputChannelNames();
            choices.inputChannels = device->getInputChannelNames();
            choices.activeOutputChannels = device->getActiveOutputChannels();
            choices.activeInputChannels = device->getActiveInputChannels();
        }
        choices.midiInputs = juce::MidiInput::getAvailableDevices();
        for (const auto& input : choices.midiInputs)
            if (manager.isMidiInputDeviceEnabled (input.identifier))
                choices.enabledMidiInputs.add (input.identifier);
        return choices;
    }

    juce::String apply (const Change& change)
    {
        if (change.type.has_value())
        {
            manager.setCurrentAudioDeviceType (*change.type, true);
            if (manager.getCurrentAudioDevice() == nullptr)
                return "No " + change.type->quoted() + " audio device could be opened; choose one below.";
        }
        auto setup = manager.getAudioDeviceSetup();
        const auto* type = manager.getCurrentDeviceTypeObject();
        const auto isOneDevice = type != nullptr && !type->hasSeparateInputsAndOutputs();
        auto isSetupChanged = false;
        if (change.output.has_value())
        {
            setup.outputDeviceName = *change.output;
            if (isOneDevice)
                setup.inputDeviceName = *change.output;
            setup.useDefaultOutputChannels = true;
            isSetupChanged = true;
        }
        if (change.input.has_value())
        {
            setup.inputDeviceName = *change.input;
            if (isOneDevice)
                setup.outputDeviceName = *change.input;
            setup.useDefaultInputChannels = true;
            isSetupChanged = true;
        }
        if (change.outputChannels.has_value())
        {
            setup.outputChannels = *change.outputChannels;
            setup.useDefaultOutputChannels = false;
            isSetupChanged = true;
        }
        if (change.inputChannels.has_value())
        {
            setup.inputChannels = *change.inputChannels;
            setup.useDefaultInputChannels = false;
            isSetupChanged = true;
        }
        if (change.sampleRate.has_value())
        {
            setup.sampleRate = *change.sampleRate;
            isSetupChanged = true;
        }
        if (change.bufferSizeSamples.has_value())
        {
            setup.bufferSize = *change.bufferSizeSamples;
            isSetupChanged = true;
        }
        juce::String failure;
        if (isSetupChanged)
        {
            const auto error = manager.setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                failure = "The audio device could not be opened as chosen: " + error;
            else if (auto* device = manager.getCurrentAudioDevice(); device != nullptr)
                failure = describeChannelsNotTaken (change, *device);
        }
        if (change.midiInput.has_value())
            manager.setMidiInputDeviceEnabled (change.midiInput->first, change.midiInput->second);
        return failure;
    }

    // A device may open with other channels than those asked (fewer than it names, say) without
    // an error: the user is told which it took.
    static juce::String describeChannelsNotTaken (const Change& change, juce::AudioIODevice& device)
    {
        const auto isTaken = [] (const juce::BigInteger& asked, const juce::BigInteger& active, int numChannels)
        {
            auto within = asked;
            within.setRange (numChannels, (int) maxChannels, false);
            return within == active;
        };
        juce::StringArray notTaken;
        if (change.outputChannels.has_value() && !isTaken (*change.outputChannels, device.getActiveOutputChannels(), device.getOutputChannelNames().size()))
            notTaken.add ("output");
        if (change.inputChannels.has_value() && !isTaken (*change.inputChannels, device.getActiveInputChannels(), device.getInputChannelNames().size()))
            notTaken.add ("input");
        if (notTaken.isEmpty())
            return {};
        return "The audio device did not take the " + notTaken.joinIntoString (" and ") + " channels chosen; the boxes ticked are those it uses.";
    }

    // Only the lane touches the manager while a job is queued or runs; the message thread only
    // while none is (each post and each job's end pass through the lock).
    juce::AudioDeviceManager manager;
    Relay relay;
    const int numInputs;
    const int numOutputs;
    bool areCallbacksAdded = false;

    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void (Lane&)>> jobs;
    bool isBusy = false;
    bool isStopping = false;
    // The manager's state after the last job, or the one the last open asked for until the
    // manager has one: a save while the devices do not answer keeps what the user chose.
    std::unique_ptr<juce::XmlElement> state;
    int opensQueued = 0;
};

StandaloneAudio::StandaloneAudio (juce::AudioProcessorPlayer& player, int numInputChannels, int numOutputChannels)
    : lane (std::make_shared<Lane> (player, numInputChannels, numOutputChannels))
{
    thread = std::thread ([kept = lane]
                          {
                              juce::Thread::setCurrentThreadName ("Audio devices");
                              Lane::run (kept); });
}

StandaloneAudio::~StandaloneAudio()
{
    close (1000);
}

void StandaloneAudio::open (std::unique_ptr<juce::XmlElement> state)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const std::lock_guard<std::mutex> guard (lane->lock);
        lane->state = state != nullptr ? std::make_unique<juce::XmlElement> (*state) : nullptr;
        ++lane->opensQueued;
    }
    lane->post ([held = std::shared_ptr<juce::XmlElement> (std::move (state))] (Lane& l)
                {
                    {
                        const std::lock_guard<std::mutex> guard (l.lock);
                        --l.opensQueued;
                    }
                    if (!l.areCallbacksAdded)
                    {
                        l.manager.addAudioCallback (&l.relay);
                        l.manager.addMidiInputDeviceCallback ({}, &l.relay);
                        l.areCallbacksAdded = true;
                    }
                    // A device that will not open is no error here: the settings offer the others.
                    l.manager.initialise (l.numInputs, l.numOutputs, held.get(), true); });
}

void StandaloneAudio::setInputMuted (bool shouldMute) noexcept
{
    lane->relay.isMuted.store (shouldMute);
}

bool StandaloneAudio::isInputMuted() const noexcept
{
    return lane->relay.isMuted.load();
}

void StandaloneAudio::describe (Answer answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isClosed)
        return;
    lane->post ([answer = std::move (answer)] (Lane& l)
                { l.tell (answer, {}); });
}

void StandaloneAudio::change (const Change& changeToApply, Answer answer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (isClosed)
        return;
    lane->post ([changeToApply, answer = std::move (answer)] (Lane& l)
                { l.tell (answer, l.apply (changeToApply)); });
}

bool StandaloneAudio::isIdle() const
{
    const std::lock_guard<std::mutex> guard (lane->lock);
    return !isClosed && lane->isIdleLocked();
}

std::unique_ptr<juce::XmlElement> StandaloneAudio::createStateXml() const
{
    const std::lock_guard<std::mutex> guard (lane->lock);
    return lane->state != nullptr ? std::make_unique<juce::XmlElement> (*lane->state) : nullptr;
}

bool StandaloneAudio::close (int waitMs)
{
    if (isClosed)
        return true;
    isClosed = true;

    lane->post ([] (Lane& l)
                {
                    l.manager.removeMidiInputDeviceCallback ({}, &l.relay);
                    l.manager.removeAudioCallback (&l.relay);
                    l.manager.closeAudioDevice(); });
    bool isStopped = false;
    {
        std::unique_lock<std::mutex> guard (lane->lock);
        lane->isStopping = true;
        lane->changed.notify_all();
        isStopped = lane->changed.wait_for (guard, std::chrono::milliseconds (waitMs), [this]
                                            { return lane->isIdleLocked(); });
    }
    if (isStopped)
    {
        thread.join();
        return true;
    }
    // A thread the disk holds cannot be ended: it closes the devices once answered, then ends,
    // or ends with the process; the player is out of its reach from now on.
    lane->relay.cutOff();
    thread.detach();
    return false;
}
} // namespace sonaplex::platform
