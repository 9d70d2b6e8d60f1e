/*
 * Mixes up to ten swept delay voices per channel with the dry input; voices 0 to 9 serve the first
 * channel and 10 to 19 the second. Gain, depth, feedback and delay are only stored when set, and
 * pushParametersToVoices hands them on after a channel's samples are done, while rate and wave
 * shape reach the voices at once. When the sample rate changes, prepare must run before process,
 * as the voices' delay lengths are counted in samples.
 */
#include <vantric/Flanger.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

Flanger::Flanger()
{
    // The voices of a channel start evenly spread over the LFO period, so that
    // they do not sweep in unison.
    for (int v = 0; v < 2 * voicesPerChannel; ++v)
    {
        const int k = v % voicesPerChannel;
        auto& voice = voices[(size_t) v];
        voice.setDepth (depth);
        voice.setFeedback (feedback);
        voice.setOutputGain (voiceGain);
        voice.setRate (rate);
        voice.setDelayMs (delayMs);
        // Voice 3 starts three tenths into the table, and so does voice 13, which has the same k:
        // both channels begin with the same set of phases.
        voice.setPhase (static_cast<float> (k * voice.getLfo().getTableLength() / voicesPerChannel));
    }
    initialised = true;
}

void Flanger::prepare (double sampleRate, int)
{
    for (auto& voice : voices)
    {
        voice.prepare (sampleRate);
        // The voice holds its centre delay in samples, and its prepare leaves that count as it
        // was: 10 ms is 441 samples at 44,100 Hz but 480 at 48,000 Hz.
        voice.setDelayMs (voice.getDelayMs());
    }
}

void Flanger::setParameter (int index, float value) noexcept
{
    switch (index)
    {
        case 0:
            depth = value;
            break;
        case 1:
            setRate (value);
            break;
        case 2:
            voiceGain = value;
            break;
        case 3:
            feedback = value * 0.01f;
            break;
        case 4:
            delayMs = value;
            break;
        case 5:
            setVoiceCount (static_cast<int> (value));
            break;
        default:
            break;
    }
}

void Flanger::setParameter (juce::String name, juce::var value) noexcept
{
    if (name.contains ("WAVE") || name.contains ("wave"))
        setWave (static_cast<int> (value));
}

void Flanger::setWave (int wave) noexcept
{
    int shape = WavetableLfo::sine;
    switch (wave)
    {
        case 2:
            shape = WavetableLfo::triangle;
            break;
        case 3:
            shape = WavetableLfo::square;
            break;
        case 4:
            shape = WavetableLfo::sawUp;
            break;
        case 5:
            shape = WavetableLfo::sawDown;
            break;
        default:
            break;
    }
    for (auto& voice : voices)
        voice.setShape (shape);
}

void Flanger::setRate (float hz) noexcept
{
    rate = hz;
    for (auto& voice : voices)
        voice.setRate (hz);
}

void Flanger::setVoiceCount (int count) noexcept
{
    // Beyond ten a channel would run into the other channel's voices, or past the last one.
    voiceCount = std::clamp (count, 0, voicesPerChannel);
}

void Flanger::checkRateThreshold() noexcept
{
    // The flag limits this to one reset per slowdown; without it, every push at a rate such as
    // 0.01 Hz would restart the LFOs.
    if (rate <= 0.02f && wasModulating)
    {
        for (auto& voice : voices)
            voice.resetPhase();
        wasModulating = false;
    }
    if (rate > 0.02f)
        wasModulating = true;
}

void Flanger::pushParametersToVoices() noexcept
{
    checkRateThreshold();

    // Voice 0 takes the values; the others move gain, depth and feedback by the
    // same amounts, keeping their spread, and take delay and rate as they are.
    const auto& first = voices[0];
    // The changes are taken before the loop because first refers to voices[0], which the first
    // pass alters. With a target gain of 0.8 and voice 0 at 1.0 the change is -0.2, so a voice at
    // 0.5 goes to 0.3.
    const float gainChange = voiceGain - first.getOutputGain();
    const float depthChange = depth - first.getDepth();
    const float feedbackChange = feedback - first.getFeedback();

    for (auto& voice : voices)
    {
        voice.setOutputGain (voice.getOutputGain() + gainChange);
        voice.setDepth (voice.getDepth() + depthChange);
        voice.setFeedback (voice.getFeedback() + feedbackChange);
        if (voice.getDelayMs() != delayMs)
            voice.setDelayMs (delayMs);
        if (voice.getRate() != rate)
            voice.setRate (rate);
    }
}

void Flanger::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        const int firstVoice = c * voicesPerChannel;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            if (!multiVoice)
            {
                samples[i] = voices[(size_t) firstVoice].processUnmodulated (x);
                continue;
            }
            if (voiceCount == 0)
                continue;

            float sum = 0.0f, gains = 0.0f;
            for (int v = firstVoice; v < firstVoice + voiceCount; ++v)
            {
                sum += voices[(size_t) v].processModulated (x);
                gains += std::abs (voices[(size_t) v].getOutputGain());
            }
            // The divisor is 1 for the dry input plus the voice gains, so ten voices at gain 1
            // divide by 11. Absolute values keep it from falling below 1; a single voice at gain
            // -1 would otherwise make it zero.
            samples[i] = (sum + x) / (gains + 1.0f);
        }

        pushParametersToVoices();
    }
}

} // namespace vantric
