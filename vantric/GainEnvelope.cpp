/*
 * Computes a gain from a running sample position: stageAt picks the stage, and that stage's
 * formula gives the value before the position advances. The ramps are straight lines over the
 * position since reset, not since the start of their stage. Since reset zeroes the ramp lengths
 * but keeps slopes and stage ends, the ramps must be set again after it.
 */
#include <vantric/GainEnvelope.h>

namespace vantric
{

GainEnvelope::GainEnvelope()
{
    reset();
    initialised = true;
}

void GainEnvelope::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
}

void GainEnvelope::reset() noexcept
{
    position = 0;
    riseValue = 0.0f;
    peakLevel = 1.0f;
    riseLength = 0;
    fallLength = 0;
    holdValue = 1.0f;
    holdLevel = 0.6f;
    holdSamples = static_cast<int> (sampleRate * 0.6);
    releaseLength = 0;
}

int GainEnvelope::stageAt (int p) const noexcept
{
    // Ends are inclusive and should not decrease: with 99, 199, 499 and 999, position 99 is still
    // the rise, 100 the fall and 1000 the end. A stage whose end equals the one before is skipped.
    for (int stage = 0; stage < 4; ++stage)
        if (p <= stageEnds[(size_t) stage])
            return stage;
    return 4;
}

float GainEnvelope::getRiseValue() const noexcept
{
    return riseLength >= 2 ? static_cast<float> (position) * riseSlope : riseValue;
}

float GainEnvelope::getFallValue() const noexcept
{
    return fallLength >= 2 ? static_cast<float> (position) * fallSlope + fallOffset : holdValue;
}

float GainEnvelope::getReleaseValue() const noexcept
{
    return releaseLength >= 2 ? static_cast<float> (position) * releaseSlope + releaseOffset : 0.0f;
}

float GainEnvelope::getNextGain() noexcept
{
    float value = 0.0f;
    switch (stageAt (position))
    {
        case 0:
            value = getRiseValue();
            break;
        case 1:
            value = getFallValue();
            break;
        case 2:
            value = holdValue;
            break;
        case 3:
            value = getReleaseValue();
            break;
        default:
            break;
    }
    ++position;
    return value;
}

void GainEnvelope::setStageEnds (int riseEnd, int fallEnd, int holdEnd, int releaseEnd) noexcept
{
    stageEnds = {riseEnd, fallEnd, holdEnd, releaseEnd};
}

void GainEnvelope::setRise (float slope, int length) noexcept
{
    riseSlope = slope;
    riseLength = length;
}

void GainEnvelope::setFall (float slope, float offset, int length) noexcept
{
    fallSlope = slope;
    fallOffset = offset;
    fallLength = length;
}

// The offset allows for the position counting from reset: a release from 1 at 500 to 0 at 1000
// takes slope -0.002 and offset 2, giving 0.5 at 750.
void GainEnvelope::setRelease (float slope, float offset, int length) noexcept
{
    releaseSlope = slope;
    releaseOffset = offset;
    releaseLength = length;
}

} // namespace vantric
