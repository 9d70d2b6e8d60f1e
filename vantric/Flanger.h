#pragma once

#include <vantric/FlangerVoice.h>
#include <vantric/VantricAudioEffect.h>

#include <array>

namespace vantric
{

/** A multi-voice modulated delay: ten swept delay voices per channel, mixed with the input. */
class Flanger : public VantricAudioEffect
{
public:
    /** The number of voices that each of the two channels owns. */
    static constexpr int voicesPerChannel = 10;

    /** Multi-voice mode with ten voices per channel at 0.2 Hz and 10 ms, their LFOs spread over the period. */
    Flanger();

    /** Re-sizes and clears every voice's delay line for the rate. Not for the audio thread. */
    void prepare (double sampleRate, int maximumBlockSize) override;

    /** Does nothing: delay contents and LFO phases run on. Audio thread. */
    void reset() noexcept override {}

    /** Flanges channels 0 and 1 in place; further channels pass unchanged. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 depth, 1 rate Hz, 2 voice gain, 3 feedback percent, 4 delay ms, 5 voice count; others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** A name containing "WAVE" or "wave" selects the LFO shape: 2 triangle, 3 square, 4 saw up, 5 saw down, else sine. Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Selects every voice's LFO shape by the same numbers as the "WAVE" switch. Audio thread. */
    void setWave (int wave) noexcept;

    void setDepth (float newDepth) noexcept { depth = newDepth; }
    /** Sets the sweep rate in Hz; every voice and its LFO take it at once. Audio thread. */
    void setRate (float hz) noexcept;
    void setVoiceGain (float gain) noexcept { voiceGain = gain; }
    void setFeedback (float amount) noexcept { feedback = amount; }
    void setDelayMs (float ms) noexcept { delayMs = ms; }
    /** Sets how many voices of each channel sound, limited to 0..10. Audio thread. */
    void setVoiceCount (int count) noexcept;
    /** Chooses the swept voices (true) or the single fixed delay of the first voice (false). Audio thread. */
    void setMultiVoice (bool shouldUseVoices) noexcept { multiVoice = shouldUseVoices; }

    /** Resets every LFO phase once when the rate falls to 0.02 Hz or below after modulating. Audio thread. */
    void checkRateThreshold() noexcept;

    int getVoiceCount() const noexcept { return voiceCount; }
    const FlangerVoice& getVoice (int index) const noexcept { return voices[(size_t) index]; }

private:
    void pushParametersToVoices() noexcept;

    float voiceGain = 1.0f;
    float depth = 0.5f;
    float delayMs = 10.0f;
    float rate = 0.2f;
    float feedback = 0.1f;
    int voiceCount = voicesPerChannel;
    std::array<FlangerVoice, 2 * voicesPerChannel> voices;
    bool multiVoice = true;
    // Per instance: one flanger slowing down must not reset another one's voices.
    bool wasModulating = false;
};

} // namespace vantric
