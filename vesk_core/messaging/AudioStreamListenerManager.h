#pragma once

#include <vesk_core/messaging/AudioSnapshotStream.h>
#include <vesk_core/messaging/MessageTimer.h>

#include <juce_events/juce_events.h>

#include <vector>

namespace vesk
{
/** Subscribes editor components to the processor's named audio streams and, every 50 ms once a
    subscription has found a stream, hands each listener the blocks that arrived. Message thread. */
class AudioStreamListenerManager : public vesk::MessageTimer
{
public:
    /** A receiver of snapshots of one or more streams. */
    class StreamListener
    {
    public:
        virtual ~StreamListener() = default;

        /** Message thread: a block of the stream; the manager frees it after the call. */
        virtual void receiveSnapshot (const juce::String& streamName, juce::AudioBuffer<float>* snapshot) = 0;
    };

    /** One subscribed stream and its listeners. */
    struct StreamEntry
    {
        AudioSnapshotStream* stream = nullptr;
        std::vector<StreamListener*> listeners;
        juce::String name;
    };

    /** A manager over the processor's registry (not owned); no streams, timer stopped. */
    explicit AudioStreamListenerManager (AudioStreamRegistry& registry);

    /** Stops the timer; calls no listener. */
    ~AudioStreamListenerManager() override;

    /** Subscribes the listener (once) to the named stream; a name the registry lacks registers
        nothing and leaves an empty registry entry under that name. */
    void addListener (const juce::String& streamName, StreamListener& listener);

    /** Unsubscribes the listener from every stream; a listener removes itself before it goes. */
    void removeListener (StreamListener& listener);

    /** Delivers every queued block of every subscribed stream. */
    void timerCallback() override;

    /** The subscribed streams, in order of first subscription. */
    const std::vector<StreamEntry>& getStreams() const noexcept { return streams; }

private:
    std::vector<StreamEntry> streams;
    AudioStreamRegistry& registry;

    JUCE_DECLARE_NON_COPYABLE (AudioStreamListenerManager)
};
} // namespace vesk
