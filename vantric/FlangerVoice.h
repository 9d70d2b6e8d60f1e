#pragma once

#include <vantric/DelayLine.h>
#include <vantric/WavetableLfo.h>

#include <memory>

namespace vantric
{

/** One flanger voice: a short delay line read at a position swept by its own LFO, with feedback. */
class FlangerVoice
{
public:
    /** A voice at 44,100 Hz: depth 0.5, rate 0.2 Hz, feedback 0.1, delay 10 ms, bipolar sine LFO. */
    FlangerVoice();

    /** Re-sizes the delay line for a new rate and clears it. Not for the audio thread. */
    void prepare (double newSampleRate);

    /** The swept path: writes x, reads at the LFO's delay and feeds part of it back. Audio thread. */
    float processModulated (float x) noexcept;

    /** The fixed path: reads at the set delay, mixes it into x and writes the sum. Audio thread. */
    float processUnmodulated (float x) noexcept;

    /** Adds x times the feedback one position behind the write index. Audio thread. */
    void feedBack (float x) noexcept;

    /** Sets the LFO's phase back to the start. Audio thread. */
    void resetPhase() noexcept { lfo.setPhase (0.0f); }

    /** Sets the LFO's table position. Audio thread. */
    void setPhase (float position) noexcept { lfo.setPhase (position); }

    /** Silences the delay line. Audio thread. */
    void clear() noexcept { delay->clear(); }

    void setOutputGain (float gain) noexcept { outputGain = gain; }
    void setDepth (float newDepth) noexcept { depth = newDepth; }
    /** Sets the sweep rate in Hz and gives it to the LFO at once. Audio thread. */
    void setRate (float hz) noexcept;
    /** Sets the delay in ms and the sweep's centre that follows from it. Audio thread. */
    void setDelayMs (float ms) noexcept;
    void setFeedback (float amount) noexcept { feedback = amount; }
    void setModulationValue (float value) noexcept { modulationValue = value; }
    /** Selects the LFO shape (WavetableLfo::Shape). Audio thread. */
    void setShape (int shape) noexcept { lfo.setShape (shape); }

    float getOutputGain() const noexcept { return outputGain; }
    float getDepth() const noexcept { return depth; }
    float getRate() const noexcept { return rate; }
    float getDelayMs() const noexcept { return delayMs; }
    float getFeedback() const noexcept { return feedback; }
    float getCentreDelaySamples() const noexcept { return centreDelaySamples; }
    const WavetableLfo& getLfo() const noexcept { return lfo; }
    const DelayLine& getDelayLine() const noexcept { return *delay; }

private:
    float sampleRate = 44100.0f;
    float outputGain = 1.0f;
    float depth = 0.5f;
    float minDelayMs = 1.0f;
    float maxDelayMs = 60.0f;
    float centreDelaySamples = ((maxDelayMs - minDelayMs) * 0.5f + minDelayMs) * sampleRate / 1000.0f;
    float rate = 0.2f;
    float feedback = 0.1f;
    int maxDelaySamples = static_cast<int> (sampleRate / 1000.0f * 2.0f * maxDelayMs);
    float delayMs = 10.0f;
    float minDelaySamples = minDelayMs * sampleRate / 1000.0f;
    float modulationValue = 0.0f;
    std::unique_ptr<DelayLine> delay;
    WavetableLfo lfo;
};

} // namespace vantric
