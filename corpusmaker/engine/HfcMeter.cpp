#include "HfcMeter.h"

namespace corpusmaker
{
HfcMeter::HfcMeter()
    : analyser (frameSize, frameSize, 48000)
{
}

float HfcMeter::frameHfc (const float* frame) noexcept
{
    analyser.pushSamples (frame);
    return analyser.highFrequencyContent();
}
} // namespace corpusmaker
