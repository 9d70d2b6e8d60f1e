#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <map>
#include <string>

namespace vantric
{

/** The one interface behind which every effect of the library processes audio in place. */
class VantricAudioEffect
{
public:
    /** Starts uninitialised with no kind; each derived constructor sets both. */
    VantricAudioEffect() = default;

    /** Virtual so that an effect held through this interface is destroyed completely. */
    virtual ~VantricAudioEffect() = default;

    VantricAudioEffect (const VantricAudioEffect&) = delete;
    VantricAudioEffect& operator= (const VantricAudioEffect&) = delete;

    /** Sizes the effect for a rate and the largest block it will be given; may allocate. Not for the audio thread. */
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;

    /** Restarts the effect's running state. Audio thread. */
    virtual void reset() noexcept = 0;

    /** Processes every channel of the buffer in place. Audio thread. */
    virtual void process (juce::AudioBuffer<float>& buffer) noexcept = 0;

    /** Returns the next value of a per-sample gain generator; 0 for effects that have none. Audio thread. */
    virtual float getNextGain() noexcept;

    /** Returns the linear gain the effect would apply to this sample and advances its state; 0 when it has none. Audio thread. */
    virtual float getSampleGain (float inputSample) noexcept;

    /** Kept for a future operation; every effect leaves it empty and nothing calls it. */
    virtual void reserved() noexcept = 0;

    /** Sets a numeric parameter by index in the effect's own units; unknown indices are ignored. Audio thread. */
    virtual void setParameter (int index, float value) noexcept = 0;

    /** Sets a switch by name ("contains" test); unknown names are ignored. Audio thread. */
    virtual void setParameter (juce::String name, juce::var value) noexcept = 0;

    /** Returns one read-out value as a var holding a double; 0.0 unless the effect measures something. */
    virtual juce::var getReadout() noexcept;

    /** Multiplies sample i of every channel by one getNextGain() value, for each i in order. Audio thread. */
    void applyNextGains (juce::AudioBuffer<float>& buffer) noexcept;

    /** True once the derived constructor has put its defaults in place. */
    bool initialised = false;

    /** Named values for an effect's own use; none of the library's effects fill or read it. */
    std::map<std::string, double> namedValues;

    /** The kind of effect, fixed by each class's constructor (2 compressor, 3 limiter, 7 transient shaper). */
    int effectKind = 0;
};

} // namespace vantric
