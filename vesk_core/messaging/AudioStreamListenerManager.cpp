#include "AudioStreamListenerManager.h"

#include <algorithm>

namespace vesk
{
AudioStreamListenerManager::AudioStreamListenerManager (AudioStreamRegistry& registryToUse)
    : registry (registryToUse)
{
}

AudioStreamListenerManager::~AudioStreamListenerManager()
{
    stopTimer();
}

void AudioStreamListenerManager::addListener (const juce::String& streamName, StreamListener& listener)
{
    for (auto& entry : streams)
    {
        if (entry.name == streamName)
        {
            if (std::find (entry.listeners.begin(), entry.listeners.end(), &listener) == entry.listeners.end())
                entry.listeners.push_back (&listener);

            return;
        }
    }

    auto* const stream = registry[streamName].get();

    if (stream == nullptr)
        return;

    streams.push_back ({stream, {&listener}, streamName});
    startTimer (50);
}

void AudioStreamListenerManager::removeListener (StreamListener& listener)
{
    for (auto& entry : streams)
        entry.listeners.erase (std::remove (entry.listeners.begin(), entry.listeners.end(), &listener), entry.listeners.end());
}

void AudioStreamListenerManager::timerCallback()
{
    for (auto& entry : streams)
    {
        while (auto snapshot = entry.stream->readOldestBlock())
        {
            for (auto* listener : entry.listeners)
                listener->receiveSnapshot (entry.name, snapshot.get());

            entry.stream->releaseBlock();
        }
    }
}
} // namespace vesk
