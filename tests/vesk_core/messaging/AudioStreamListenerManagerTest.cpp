#include <gtest/gtest.h>
#include <vesk_core/messaging/AudioStreamListenerManager.h>

#include <vector>

namespace
{
struct Listener : public vesk::AudioStreamListenerManager::StreamListener
{
    void receiveSnapshot (const juce::String& streamName, juce::AudioBuffer<float>* snapshot) override
    {
        names.add (streamName);
        snapshots.emplace_back (*snapshot);
    }

    juce::StringArray names;
    std::vector<juce::AudioBuffer<float>> snapshots;
};

juce::AudioBuffer<float> makeBlock (int channels, int samples, float offset)
{
    juce::AudioBuffer<float> block (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < samples; ++s)
            block.setSample (c, s, offset + (float) c * 100.0f + (float) s);

    return block;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int s = 0; s < a.getNumSamples(); ++s)
            if (a.getSample (c, s) != b.getSample (c, s))
                return false;

    return true;
}
} // namespace

TEST (AudioStreamListenerManagerTest, UnknownStreamRegistersNothing)
{
    vesk::AudioStreamRegistry registry;
    vesk::AudioStreamListenerManager manager (registry);
    Listener listener;

    manager.addListener ("meter/output", listener);

    EXPECT_TRUE (manager.getStreams().empty());
    EXPECT_FALSE (manager.isTimerRunning());
    ASSERT_EQ (registry.count ("meter/output"), 1u);
    EXPECT_EQ (registry.at ("meter/output"), nullptr);
    manager.timerCallback();
    EXPECT_TRUE (listener.snapshots.empty());
}

TEST (AudioStreamListenerManagerTest, ListenerAddedTwiceGetsEachSnapshotOnceInOrder)
{
    vesk::AudioStreamRegistry registry;
    registry["meter"] = std::make_unique<vesk::AudioSnapshotStream> (4096);
    auto& stream = *registry["meter"];
    vesk::AudioStreamListenerManager manager (registry);
    Listener first, second;

    manager.addListener ("meter", first);
    manager.addListener ("meter", first);
    manager.addListener ("meter", second);
    EXPECT_TRUE (manager.isTimerRunning());
    EXPECT_EQ (manager.getTimerInterval(), 50);
    ASSERT_EQ (manager.getStreams().size(), 1u);
    EXPECT_EQ (manager.getStreams()[0].listeners.size(), 2u);

    const std::vector<juce::AudioBuffer<float>> blocks{makeBlock (2, 64, 0.0f), makeBlock (1, 3, 0.5f), makeBlock (2, 200, 7.0f)};

    // Many rounds, so that blocks start near the end and run past it.
    for (int round = 0; round < 20; ++round)
    {
        for (const auto& block : blocks)
            ASSERT_TRUE (stream.pushBlock (block)) << round;

        first.snapshots.clear();
        manager.timerCallback();

        ASSERT_EQ (first.snapshots.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_TRUE (sameSamples (first.snapshots[i], blocks[i])) << "round " << round << " block " << i;
    }

    EXPECT_EQ (second.snapshots.size(), 60u);
    EXPECT_EQ (first.names[0], "meter");
    EXPECT_EQ (stream.getNumQueuedBytes(), 0);
}

TEST (AudioStreamListenerManagerTest, BlockThatDoesNotFitIsRefused)
{
    vesk::AudioSnapshotStream stream (256);
    EXPECT_FALSE (stream.pushBlock (makeBlock (2, 32, 0.0f))); // 264 bytes
    EXPECT_TRUE (stream.pushBlock (makeBlock (1, 32, 0.0f)));  // 136 bytes
    EXPECT_FALSE (stream.pushBlock (makeBlock (1, 32, 0.0f)));
    EXPECT_EQ (stream.getNumQueuedBytes(), 136);
}
