#pragma once

#include <vantric/LevelDetector.h>
#include <vantric/Limiter.h>
#include <vantric/VantricAudioEffect.h>

#include <memory>
#include <vector>

namespace vantric
{

/** A feed-forward RMS compressor with a quadratic soft knee, optional automatic make-up gain, inner limiter and dry/wet mix. */
class Compressor : public VantricAudioEffect
{
public:
    /** The number of channels compressed; further channels of a buffer pass unchanged. */
    static constexpr int numChannels = 2;

    /** The largest slice processed at once; longer blocks are processed in slices of this size. */
    static constexpr int maxBlockSize = 4096;

    /** Ratio 2, threshold 0 dB, knee 0, attack 0.1 ms, release 1 ms, mix 1, auto gain and inner limiter off, on. */
    Compressor();

    /** Stores the rate, prepares the detectors, ramps and inner limiter, and clears the gain state (as new). */
    void prepare (double newSampleRate, int maximumBlockSize) override;

    /** Does nothing. Audio thread. */
    void reset() noexcept override {}

    /** Compresses channels 0 and 1 in place (a non-finite sample becomes silence); does nothing while switched off. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer) noexcept override;

    /** Does nothing. */
    void reserved() noexcept override {}

    /** 0 threshold dB, 1 ratio, 2 attack ms, 3 release ms, 4 knee dB, 5 post gain dB, 6 mix percent; others ignored. Audio thread. */
    void setParameter (int index, float value) noexcept override;

    /** Switches by a case-sensitive "contains": AUTO_GAIN/auto_gain, else LIMITER/limiter, else ON_OFF/On_Off. Audio thread. */
    void setParameter (juce::String name, juce::var value) noexcept override;

    /** Returns the gain reduction of the last processed sample in dB (0 or negative), as a double. */
    juce::var getReadout() noexcept override;

    /** Sets the threshold in dB (the make-up gain's threshold glides there). Audio thread. */
    void setThreshold (float dB) noexcept;

    /** Sets the attack time in seconds. Audio thread. */
    void setAttack (float seconds) noexcept;

    /** Sets the release time in seconds. Audio thread. */
    void setRelease (float seconds) noexcept;

    /** Sets the dry/wet mix, 0 dry to 1 wet. Audio thread. */
    void setMix (float newMix) noexcept { mix = newMix; }

    /** Sets the knee width in dB. Audio thread. */
    void setKnee (float dB) noexcept { kneeDb = dB; }

    /** Sets the ratio (x:1). Audio thread. */
    void setRatio (float newRatio) noexcept { ratio = newRatio; }

    /** Switches the automatic make-up gain. Audio thread. */
    void setAutoGain (bool shouldBeOn) noexcept { autoGain = shouldBeOn; }

    /** Switches the inner limiter. Audio thread. */
    void setLimiterOn (bool shouldBeOn) noexcept { limiterOn = shouldBeOn; }

    /** Switches the whole compressor; off leaves buffers untouched. Audio thread. */
    void setOn (bool shouldBeOn) noexcept { on = shouldBeOn; }

    /** Switches averaging in every detector. Audio thread. */
    void setDetectorAveraging (bool shouldAverage) noexcept;

    /** Sets every detector's mode (1 RMS). Audio thread. */
    void setDetectorMode (int newMode) noexcept;

    /** Sets every detector's history window. Audio thread. */
    void setDetectorWindow (int numSamples) noexcept;

    /** Returns the ratio. */
    float getRatio() const noexcept { return ratio; }
    /** Returns the threshold in dB. */
    float getThresholdDb() const noexcept { return thresholdDb; }
    /** Returns the knee width in dB. */
    float getKneeDb() const noexcept { return kneeDb; }
    /** Returns the attack time in seconds. */
    float getAttackSeconds() const noexcept { return attackSeconds; }
    /** Returns the release time in seconds. */
    float getReleaseSeconds() const noexcept { return releaseSeconds; }
    /** Returns the mix, 0 dry to 1 wet. */
    float getMix() const noexcept { return mix; }
    /** Returns the linear post gain. */
    float getPostGain() const noexcept { return postGain; }
    /** Returns whether automatic make-up gain is on. */
    bool isAutoGainOn() const noexcept { return autoGain; }
    /** Returns whether the inner limiter is on. */
    bool isLimiterOn() const noexcept { return limiterOn; }
    /** Returns whether the compressor is on. */
    bool isOn() const noexcept { return on; }
    /** Returns the linear make-up gain of the last sample. */
    float getMakeUpGain() const noexcept { return makeUpGain; }
    /** Returns the inner limiter. */
    Limiter& getLimiter() noexcept { return *limiter; }

private:
    void computeGain (float levelDb, float lower, float upper) noexcept;
    void updateMakeUpGain() noexcept;
    float unityGainLevel (float lower) const noexcept;
    float makeUpCoefficientFor (float seconds) const noexcept;

    double sampleRate = 48000.0;
    float makeUpCoefficient = 0.0f;
    float attackSeconds = 0.0001f;
    float releaseSeconds = 0.001f;
    float ratio = 2.0f;
    float thresholdDb = 0.0f;
    float kneeDb = 0.0f;
    float gain = 1.0f;
    float postGain = 1.0f;
    float postGainDb = 0.0f;
    float makeUpGain = 1.0f;
    float mix = 1.0f;
    float smoothedGain = 0.0f;
    std::vector<float> levelBuffer;
    std::vector<float> outputBuffer;
    int detectorMode = 1;
    std::vector<std::unique_ptr<LevelDetector>> detectors;
    juce::LinearSmoothedValue<float> thresholdRamp;
    juce::LinearSmoothedValue<float> attackRamp;
    std::unique_ptr<Limiter> limiter;
    float limiterAttackSeconds = 0.00001f;
    float limiterReleaseSeconds = 0.1f;
    float limiterThresholdDb = -0.3f;
    int detectorWindow = 128;
    bool detectorAveraging = false;
    bool autoGain = false;
    bool limiterOn = false;
    bool on = true;
};

} // namespace vantric
