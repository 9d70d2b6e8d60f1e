#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vesk
{
/** A source of audio data that tools of the framework may read from a processor; the
    framework's processor gives neutral answers. */
class AudioDataSource
{
public:
    virtual ~AudioDataSource() = default;

    /** The number of channels the source offers. */
    virtual int getNumSourceChannels() const = 0;
    /** The number of samples the source holds. */
    virtual int getNumSourceSamples() const = 0;
    /** Copies the source's samples into the buffer. */
    virtual void readSource (juce::AudioBuffer<float>& destination) = 0;
    /** Whether the source holds data now. */
    virtual bool hasSourceData() const = 0;
};
} // namespace vesk
