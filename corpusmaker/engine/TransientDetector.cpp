/*
 * Locates onsets in a block of samples in two passes and then measures them. The energy pass
 * builds a normalised envelope, one value per frame, and records where it jumps; the loudness pass
 * inserts further onsets into that sorted list; the length measure reads both the envelope and the
 * final list. The steps therefore have to run in this order. Positions, values and lengths are
 * parallel vectors, and a stop request in either pass empties them all.
 */
#include "TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace corpusmaker
{
namespace
{
    // How often the long per-sample loops look at the stop request.
    constexpr int stopCheckInterval = 1 << 16;

    bool stopRequested (const std::function<bool()>& shouldStop)
    {
        return shouldStop != nullptr && shouldStop();
    }

    // The RMS of one whole frame, summed in the order and precision of FrameAnalyser::rms, without
    // the spectrum that an analyser would compute for every frame and nobody here reads.
    float frameRms (const float* frame) noexcept
    {
        float sum = 0.0f;
        for (int k = 0; k < TransientDetector::frameSize; ++k)
            sum += frame[k] * frame[k];
        return std::sqrt (sum / static_cast<float> (TransientDetector::frameSize));
    }
} // namespace

TransientDetector::TransientDetector() = default;

int TransientDetector::spacingSamples (int rate)
{
    return static_cast<int> (static_cast<float> (rate) * 0.05f);
}

int TransientDetector::historyFrames (int rate)
{
    // Rounded up to whole frames: 44100 Hz gives 21.53, so 22 frames.
    return static_cast<int> (std::ceil (static_cast<float> (rate) * 0.25f / static_cast<float> (frameSize)));
}

void TransientDetector::prepareForRate (int rate)
{
    hfcMeter.getAnalyser().setMelBands (0);
    hfcMeter.getAnalyser().setSampleRate (rate);
}

// The sorted envelope and the RMS history are left alone, since they are refilled before they are
// read.
void TransientDetector::clear()
{
    transientPositions.clear();
    transientValues.clear();
    transientLengths.clear();
    frameEnvelope.clear();
    normalisedFrames.clear();
    normalisedTail = 0.0f;
    envelopeLength = 0;
}

bool TransientDetector::detect (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop)
{
    // Whatever happens below, nothing of the previous file may survive into this one's rows.
    clear();

    if (!findEnergyTransients (samples, numSamples, rate, shouldStop)
        || !findLoudnessTransients (samples, numSamples, rate, shouldStop))
    {
        clear();
        return false;
    }

    measureTransientLengths();
    return true;
}

float TransientDetector::normalisedEnvelopeAt (int sample) const noexcept
{
    // Needs a sample of at least 0. Samples past the last whole frame get the tail's value.
    const auto frame = static_cast<size_t> (sample / frameSize);
    return frame < normalisedFrames.size() ? normalisedFrames[frame] : normalisedTail;
}

bool TransientDetector::findEnergyTransients (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop)
{
    envelopeLength = std::max (0, numSamples);
    if (envelopeLength < 1)
        return true;

    // For example, 1300 samples make 2 whole frames and a tail of 276 samples.
    const auto frames = envelopeLength / frameSize;
    const auto tailCount = envelopeLength - frames * frameSize;

    frameEnvelope.resize (static_cast<size_t> (frames));
    for (int n = 0; n < frames; ++n)
    {
        if ((n & 1023) == 0 && stopRequested (shouldStop))
            return false;
        frameEnvelope[static_cast<size_t> (n)] = hfcMeter.frameHfc (samples + static_cast<size_t> (n) * frameSize);
    }

    // Each frame counts 512 times and the tail adds nothing, yet the division is by the full
    // length, so this is the mean of the per-sample envelope.
    double sum = 0.0;
    for (const auto h : frameEnvelope)
        sum += static_cast<double> (h) * frameSize;
    const auto mean = static_cast<float> (sum / envelopeLength);

    // Median of the per-sample envelope: the tail's zeros sort first (the content is never negative),
    // then each frame's value 512 times.
    sortedFrameEnvelope = frameEnvelope;
    std::sort (sortedFrameEnvelope.begin(), sortedFrameEnvelope.end());
    // Looks up the sorted per-sample envelope without building it. With 1300 samples, indices 0 to
    // 275 are tail zeros, and the middle pair 649 and 650 both map to entry 0, the smaller of the
    // two frame values.
    const auto sortedAt = [&] (int index)
    {
        return index < tailCount ? 0.0f : sortedFrameEnvelope[static_cast<size_t> ((index - tailCount) / frameSize)];
    };
    const auto median = (envelopeLength % 2 == 1) ? sortedAt (envelopeLength / 2)
                                                  : (sortedAt (envelopeLength / 2 - 1) + sortedAt (envelopeLength / 2)) / 2.0f;
    auto largest = sortedFrameEnvelope.empty() ? 0.0f : sortedFrameEnvelope.back();
    if (tailCount > 0)
        largest = std::max (largest, 0.0f);
    const auto spread = largest - median;

    // Zeroed before the early return below, so that the length measure finds a flat envelope of
    // the right size.
    normalisedFrames.assign (static_cast<size_t> (frames), 0.0f);
    normalisedTail = 0.0f;

    // A constant envelope (digital silence, a steady tone) has no spread: no onset, and an envelope
    // that is nowhere above 0, so every length is 0.
    if (!(spread > 0.0f))
        return true;

    for (size_t n = 0; n < normalisedFrames.size(); ++n)
        normalisedFrames[n] = (frameEnvelope[n] - mean) / spread;
    // The tail's 0 goes through the same shift and scaling as the frames, which puts it at or
    // below 0.
    normalisedTail = (0.0f - mean) / spread;

    auto top = normalisedFrames.empty() ? normalisedTail : *std::max_element (normalisedFrames.begin(), normalisedFrames.end());
    if (tailCount > 0)
        top = std::max (top, normalisedTail);
    // A peak that is not positive and finite cannot be scaled to 1, so the envelope is flattened
    // and no onset is sought.
    if (!(top > 0.0f) || !std::isfinite (top))
    {
        std::fill (normalisedFrames.begin(), normalisedFrames.end(), 0.0f);
        normalisedTail = 0.0f;
        return true;
    }

    // The peak becomes 1, which makes the 0.5 threshold below relative to this input's strongest
    // frame.
    const auto scale = 1.0f / top;
    for (auto& value : normalisedFrames)
        value *= scale;
    normalisedTail *= scale;

    ButterworthLowPass lowPass;
    lowPass.design (0.2);

    const auto spacing = spacingSamples (rate);
    // Starting at the full spacing lets an onset count from the very first sample.
    int since = spacing;
    for (int k = 0; k < envelopeLength; ++k)
    {
        if ((k % stopCheckInterval) == 0 && stopRequested (shouldStop))
            return false;

        const auto e = normalisedEnvelopeAt (k);
        const auto y = lowPass.process (e);
        // What the low-pass has not yet followed is the jump: an envelope of 1 with a filter
        // output of 0.4 leaves 0.6, which passes the threshold.
        const auto highPassed = e - y;
        if (highPassed > 0.5f && since >= spacing)
        {
            // Positions are appended in rising order, which the loudness pass relies on when it
            // looks for neighbours.
            transientPositions.push_back (k);
            transientValues.push_back (highPassed);
            since = 0;
        }
        ++since;
    }
    return true;
}

bool TransientDetector::findLoudnessTransients (const float* samples, int numSamples, int rate, const std::function<bool()>& shouldStop)
{
    const auto frames = std::max (0, numSamples) / frameSize;
    const auto history = historyFrames (rate);
    // At least one slot, or the mean below would divide by zero when the rate gives no history.
    rmsHistory.assign (static_cast<size_t> (std::max (1, history)), 0.0f);
    historyIndex = 0;
    if (frames == 0)
        return true;

    const auto spacing = spacingSamples (rate);
    int since = spacing;

    for (int i = 0; i < frames; ++i)
    {
        if ((i & 1023) == 0 && stopRequested (shouldStop))
            return false;

        const auto* frame = samples + static_cast<size_t> (i) * frameSize;
        const auto v = frameRms (frame);

        float historySum = 0.0f;
        for (const auto h : rmsHistory)
            historySum += h;
        // Slots not filled yet count as zeros.
        const auto historyMean = historySum / static_cast<float> (rmsHistory.size());

        // The history must hold some sound, so the first frame can never qualify. With a mean of
        // 0.001, a frame needs an RMS of about 0.02.
        if (historyMean > 0.0f && v > 0.005f && v >= loudnessRatio * historyMean && since >= spacing)
        {
            // The onset is put at the frame's loudest sample, the earliest one if several are
            // equal.
            int loudest = 0;
            float loudestMagnitude = std::abs (frame[0]);
            for (int k = 1; k < frameSize; ++k)
            {
                if (std::abs (frame[k]) > loudestMagnitude)
                {
                    loudestMagnitude = std::abs (frame[k]);
                    loudest = k;
                }
            }
            const auto w = i * frameSize + loudest;

            // The candidate must lie at least the spacing after the transient before it, or, ahead
            // of all of them, at least the spacing before the first.
            const auto count = static_cast<int> (transientPositions.size());
            int place = -1;
            bool rejected = false;
            // With a spacing of 2205 and onsets at 1000 and 9000, a candidate at 5000 gets place
            // 1, while one at 1500 is rejected for being only 500 after the first.
            for (int k = 0; k < count; ++k)
            {
                const auto t = transientPositions[static_cast<size_t> (k)];
                if (w > t && w - t >= spacing && (k == count - 1 || transientPositions[static_cast<size_t> (k + 1)] > w))
                {
                    place = k + 1;
                    break;
                }
                if (std::abs (w - t) < spacing)
                    rejected = true;
            }
            // No onset lies before the candidate or too near it, so it goes to the front; this
            // also covers an empty list.
            if (place < 0 && !rejected)
                place = 0;

            if (place >= 0)
            {
                // Both vectors get the same place to stay parallel. The value stored here is an
                // RMS, whereas the energy pass stores a filter difference.
                transientPositions.insert (transientPositions.begin() + place, w);
                transientValues.insert (transientValues.begin() + place, v);
            }
            // A rejected candidate restarts the spacing too. At 44100 Hz the next one can come 5
            // frames later, as 4 frames make only 2048 of the 2205 samples.
            since = 0;
        }

        if (historyIndex >= static_cast<int> (rmsHistory.size()))
            historyIndex = 0;
        // Stored only after the test, so a frame is never compared with a mean that includes
        // itself; the oldest entry is overwritten.
        rmsHistory[static_cast<size_t> (historyIndex)] = v;
        ++historyIndex;
        since += frameSize;
    }
    return true;
}

void TransientDetector::measureTransientLengths()
{
    transientLengths.clear();
    const auto frames = static_cast<int> (normalisedFrames.size());
    const auto wholeFramesEnd = frames * frameSize;

    for (size_t i = 0; i < transientPositions.size(); ++i)
    {
        const auto t = transientPositions[i];
        // A loudness onset can lie where the envelope is not above 0; it still gets an entry,
        // keeping the vectors parallel.
        if (!(normalisedEnvelopeAt (t) > 0.0f))
        {
            transientLengths.push_back (0.0f);
            continue;
        }

        // A length never runs past the next onset or the end of the samples.
        auto bound = envelopeLength;
        if (i + 1 < transientPositions.size())
            bound = std::min (bound, transientPositions[i + 1]);

        // The envelope changes only at frame starts, so the first sample not above 0 is a frame start.
        auto end = bound;
        // An onset at 1100 lies in frame 2, so the search starts at 1536; if frame 3 is not above
        // 0, the length is 436.
        for (int start = (t / frameSize + 1) * frameSize; start < bound; start += frameSize)
        {
            const auto value = start < wholeFramesEnd ? normalisedFrames[static_cast<size_t> (start / frameSize)] : normalisedTail;
            if (!(value > 0.0f))
            {
                end = start;
                break;
            }
            // The tail has a single value, so one look at it settles the rest.
            if (start >= wholeFramesEnd)
                break;
        }
        transientLengths.push_back (static_cast<float> (end - t));
    }
}
} // namespace corpusmaker
