// The grain and transient engines of TessivDSP: audio thread only, noexcept, allocation-free.
#include "TessivDSP.h"

#include "RoundedSteps.h"
#include "SoundRun.h"

#include <vesk_core/diagnostics/AudioWorkRecord.h>

#include <algorithm>
#include <cmath>

namespace sonaplex::audio
{
namespace
{
    using Work = vesk::AudioWorkRecord::Work;
    constexpr float floorLevel = 6.309573e-8f;   // -144 dB
    constexpr float activeLevel = 1.5848931e-5f; // -96 dB
    constexpr double windowSeconds[3] = {1.0, 0.5, 0.1};
    constexpr double maxTransientSeconds = 1.5;
    constexpr float minAttackSeconds = 0.001f, maxAttackSeconds = 0.5f, maxDecaySeconds = 1.0f;
    // Samples read between positions in one go (stack arrays of the audio thread).
    constexpr int runChunk = 64;

} // namespace

float TessivDSP::magnitudeOf (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, numSamples));
    return peak;
}

void TessivDSP::Ramp::headTo (float targetValue, int steps) noexcept
{
    if (steps <= 0)
    {
        value = targetValue;
        stepsLeft = 0;
        return;
    }
    step = (targetValue - value) / static_cast<float> (steps);
    stepsLeft = steps;
}

void TessivDSP::prepare (double newRate, int maxBlockSize)
{
    // The host's rate, the first one included: until now none was known, and a library asked for
    // before was read at a rate of its own choosing. The new rate travels with the request,
    // stored before the reload reads it.
    if (newRate > 0.0 && newRate != requestedSampleRate.load (std::memory_order_acquire))
    {
        requestedSampleRate.store (newRate, std::memory_order_release);
        if (fullGeneration > 0)
        {
            ++fullGeneration;
            publishRequest();
        }
    }
    sizeFor (newRate > 0.0 ? newRate : sampleRate, maxBlockSize);
}

void TessivDSP::sizeFor (double newRate, int maxBlockSize)
{
    sampleRate = newRate;
    maxBlock = std::max (1, maxBlockSize);

    fade.reset (sampleRate, fadeSeconds);
    fade.setCurrentAndTargetValue (1.0f);
    levelFollower.reset (sampleRate, 0.02);
    levelFollower.setCurrentAndTargetValue (0.0f);
    levelTarget = 0.0f;

    frameAnalyser.configure (static_cast<int> (sampleRate), maxBlock, 2 * maxBlock);
    grainBuffer.setSize (4, maxBlock);
    grainBuffer.clear();
    transientBuffer.setSize (1, maxBlock);
    voiceTemp.setSize (2, maxBlock);

    // The windows depend on the rate alone: a host's prepare at the same rate keeps them.
    for (size_t m = 0; m < 3 && windowsRate != sampleRate; ++m)
    {
        const auto n = std::max (4, static_cast<int> (windowSeconds[m] * sampleRate));
        modeLengths[m] = n;
        auto& window = baseWindows[m];
        window.assign (static_cast<size_t> (n), 0.0f);
        for (int i = 0; i < n - 1; ++i)
            window[static_cast<size_t> (i)] = 0.5f * static_cast<float> (std::sin (static_cast<float> (i) * 3.14159265359 / n));
    }
    windowsRate = sampleRate;
    windowLength = modeLengths[static_cast<size_t> (responseMode)];
    phase = 0;
    lastAdvance = 1;

    // Audio stopped while preparing: the voice starts as after a silence, as a new one would.
    wasSilent = true;
    for (auto& slot : slots)
        slot.active = false;

    onsetDetector.prepare (sampleRate, 256);
    numTransientVoices = 0;
}

void TessivDSP::processMainEngine (juce::AudioBuffer<float>& buffer) noexcept
{
    processMainEngine (buffer, magnitudeOf (buffer, std::min (buffer.getNumSamples(), maxBlock)));
}

void TessivDSP::processMainEngine (juce::AudioBuffer<float>& buffer, float inputMagnitude) noexcept
{
    const auto numSamples = std::min (buffer.getNumSamples(), maxBlock);

    // A buffer longer than the prepared block is measured over the part that is played.
    const auto magnitude = numSamples == buffer.getNumSamples() ? inputMagnitude : magnitudeOf (buffer, numSamples);
    if (magnitude <= floorLevel)
        buffer.clear();
    // What the grain engine finds in the buffer, measured once.
    const auto grainMagnitude = magnitude <= floorLevel ? 0.0f : magnitude;
    const auto level = target.dynamicMode ? target.x * target.x : magnitude;
    if (level != levelTarget)
    {
        levelTarget = level;
        levelFollower.setTargetValue (level);
    }

    // The library it plays was rebuilt in its place since it was read, or the one whose load failed
    // was read through for a choice since: asked for again, as a new choice would be (a request
    // since then asks for what is there now anyway).
    if (const auto outdated = outdatedFullGeneration.load (std::memory_order_acquire); outdated != 0 && outdated == fullGeneration)
    {
        const auto state = getState();
        const auto failedAndIdle = state == stopped && !publishPending && !isBusy.load (std::memory_order_acquire)
                                   && answeredSequence.load (std::memory_order_acquire) == sequence;
        if (state == playing || state == starting || state == loaded || failedAndIdle)
            requestLoad (true);
    }

    const auto muted = allMuted.load (std::memory_order_acquire);
    switch (getState())
    {
        case playing:
            if (muted)
                buffer.clear();
            else
                renderGrains (buffer, numSamples, false, grainMagnitude);
            break;
        case fadingOut:
            if (fade.getCurrentValue() <= 0.0f || !isReady.load (std::memory_order_acquire))
            {
                buffer.clear();
                if (publishPending)
                    publishRequest();
                else
                    setState (stopped);
            }
            else if (muted)
            {
                buffer.clear();
                fade.skip (numSamples);
            }
            else
            {
                renderGrains (buffer, numSamples, true, grainMagnitude);
            }
            break;
        case loaded:
            buffer.clear();
            if (!isBusy.load (std::memory_order_acquire) && isReady.load (std::memory_order_acquire))
            {
                vesk::AudioWorkRecord::note (Work::handOver);
                setState (starting);
            }
            break;
        case starting:
            fade.setCurrentAndTargetValue (1.0f);
            if (muted)
                buffer.clear();
            else
                renderGrains (buffer, numSamples, false, grainMagnitude);
            setState (playing);
            break;
        default:
            buffer.clear();
            // A request that had to wait (its slot's texts found the message queue full) goes now.
            if (publishPending)
                publishRequest();
            break;
    }

    if (slotsNeedReset.load (std::memory_order_acquire) && !isBusy.load (std::memory_order_acquire) && getState() != stopped)
    {
        vesk::AudioWorkRecord::note (Work::handOver);
        resetSlots();
    }
}

void TessivDSP::resetSlots() noexcept
{
    for (auto& slot : slots)
        slot = GrainSlot{};
    chooser.clearHistory();
    slotsNeedReset.store (false, std::memory_order_release);
}

void TessivDSP::restartSlot (int k, bool active) noexcept
{
    auto& slot = slots[static_cast<size_t> (k)];
    slot.active = active;
    if (!active)
        return;
    vesk::AudioWorkRecord::note (Work::slotRestart);

    int soundId = kSilenceId;
    double position = 0.0;
    if (target.dynamicMode)
    {
        NearestSoundChooser::Pick pick;
        chooser.pickSound ({target.x, target.y, target.z}, pick, 50.0f, false, ClusteringSearch::Set::points, parameters.variation);
        soundId = pick.name;
        position = pick.id;
    }
    else
    {
        const auto start = chooser.chooseByFeatures (frameAnalyser.getMeasures());
        soundId = start.soundId;
        position = start.position;
    }
    // Each slot keeps the rate ratio of its own sound: sounds of one library may differ in rate.
    const auto& soundStore = *playingSounds.load (std::memory_order_acquire);
    slot.soundId = soundId;
    slot.soundIndex = soundId == kSilenceId ? -1 : soundStore.indexOf (soundId);
    slot.rateRatio = slot.soundIndex >= 0 ? soundStore.getSampleRate (slot.soundIndex) / sampleRate : 0.0;
    slot.position = position * slot.rateRatio;
}

void TessivDSP::renderGrains (juce::AudioBuffer<float>& buffer, int numSamples, bool withFade, float inputMagnitude) noexcept
{
    const vesk::AudioWorkRecord::Timed timed (Work::grains);
    chooser.setHalfPool (std::min (static_cast<int> (clusteringSearch.getPoints().size()), 200) / 2);
    const auto& soundStore = *playingSounds.load (std::memory_order_acquire);
    const auto active = (!target.dynamicMode && inputMagnitude >= activeLevel)
                        || (target.dynamicMode && (target.holdActive || target.keepActive));

    if (active)
    {
        if (wasSilent)
        {
            wasSilent = false;
            frameAnalyser.clear();
            levelFollower.setCurrentAndTargetValue (0.0f);
            levelFollower.setTargetValue (levelTarget);
            for (auto& slot : slots)
                slot.active = false;
        }
        if (numSamples == frameAnalyser.getHop())
        {
            const vesk::AudioWorkRecord::Timed timedAnalysis (Work::inputAnalysis);
            frameAnalyser.push (buffer.getReadPointer (0), hopAnalysis);
            inputFeatures.centroid = frameAnalyser.getCentroid();
            inputFeatures.flatness = frameAnalyser.getFlatness();
            inputFeatures.peak = frameAnalyser.getPeak();
        }
    }

    const auto n = windowLength;
    const auto* window = baseWindows[static_cast<size_t> (responseMode)].data();
    const int rotation[4] = {0, 3 * n / 4, 2 * n / 4, n / 4};
    const int points[4] = {0, n / 4, 2 * n / 4, 3 * n / 4};
    const auto speed = static_cast<double> (std::max (parameters.playbackSpeed, 0.01f)) * 2.0;
    const auto step = ((target.dynamicMode && !target.holdActive && !target.keepActive) || isFastRelease) ? responseStep : 1;
    auto* sum = voiceTemp.getWritePointer (0);
    int count = 0;

    // The phase stays inside the window so that the per-sample work needs no division.
    if (phase < 0 || phase >= n)
        phase = (phase % n + n) % n;

    // Each slot's sound and position live in locals for the hop (written back at restarts and at
    // the end), so the per-sample loop neither looks sounds up nor reloads slot fields.
    const float* samples[4] = {};
    int lengths[4] = {};
    double positions[4] = {}, increments[4] = {};
    const auto lookUp = [&] (int k) noexcept
    {
        const auto& slot = slots[static_cast<size_t> (k)];
        const auto index = slot.soundIndex;
        const auto valid = slot.active && index >= 0 && index < soundStore.size();
        samples[k] = valid ? soundStore.getReadPointer (index) : nullptr;
        lengths[k] = valid ? soundStore.getLength (index) : 0;
        positions[k] = slot.position;
        increments[k] = speed * slot.rateRatio;
    };
    for (int k = 0; k < 4; ++k)
        lookUp (k);

    // One sample as the engine defines it: restarts, then each sounding slot in turn.
    const auto sample = [&] (int j) noexcept
    {
        count = 0;
        float total = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            // A restart is the phase crossing the slot's point, also when it steps past it.
            auto distance = phase - points[k];
            if (distance < 0)
                distance += n;
            if (distance < lastAdvance)
            {
                slots[static_cast<size_t> (k)].position = positions[k];
                restartSlot (k, active);
                lookUp (k);
            }

            if (samples[k] == nullptr || positions[k] >= lengths[k])
                continue;
            auto at = phase + rotation[k];
            if (at >= n)
                at -= n;
            total += SoundStore::interpolate (samples[k], lengths[k], positions[k]) * window[at];
            positions[k] += increments[k];
            ++count;
        }
        sum[j] = total;
        if (count > 0)
        {
            phase += step;
            if (phase >= n)
                phase %= n;
            lastAdvance = step;
        }
        else
        {
            lastAdvance = 1;
        }
    };

    // Between restarts, while the same slots sound, a run of samples is worked slot by slot: the
    // same products added in the same order as sample by sample, so the sum is bit for bit the same.
    constexpr int shortestRun = 8;
    for (int j = 0; j < numSamples;)
    {
        auto run = numSamples - j;
        int sounding = 0;
        for (int k = 0; k < 4 && run >= shortestRun; ++k)
        {
            auto distance = phase - points[k];
            if (distance < 0)
                distance += n;
            if (distance < lastAdvance)
                run = 0; // restarts now
            else
                run = std::min (run, (n - distance + step - 1) / step); // the sample whose step crosses the point
            if (samples[k] == nullptr || positions[k] >= lengths[k])
                continue;
            ++sounding;
            // Samples certain to stay inside the sound, one short for the rounding of the sum.
            const auto left = (static_cast<double> (lengths[k]) - positions[k]) / increments[k];
            run = increments[k] > 0.0 && left < static_cast<double> (numSamples) + 2.0 ? std::min (run, std::max (0, static_cast<int> (left) - 1)) : run;
        }
        if (run < shortestRun || sounding == 0)
        {
            sample (j++);
            continue;
        }

        std::fill (sum + j, sum + j + run, 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            if (samples[k] == nullptr || positions[k] >= lengths[k])
                continue;
            const auto* source = samples[k];
            const auto length = lengths[k];
            auto position = positions[k];
            const auto increment = increments[k];
            auto at = phase + rotation[k];
            if (at >= n)
                at -= n;
            auto* out = sum + j;
            if (increment == 1.0 && step == 1 && position >= 0.0 && position == std::floor (position))
            {
                // Whole positions read the samples themselves: a plain product per sample.
                auto first = static_cast<int> (position);
                for (int done = 0; done < run;)
                {
                    const auto piece = std::min (run - done, n - at);
                    const auto* w = window + at;
                    const auto* x = source + first;
                    for (int i = 0; i < piece; ++i)
                        out[done + i] += x[i] * w[i];
                    done += piece;
                    first += piece;
                    at = 0;
                }
                positions[k] = position + static_cast<double> (run);
            }
            else
            {
                // Between samples: the samples at the run's positions read several at a time
                // and weighed by the window, as one by one.
                if (step == 1)
                {
                    for (int done = 0; done < run;)
                    {
                        const auto piece = std::min (run - done, n - at);
                        position = SoundRun::addWeighted (source, length, position, increment, piece, window + at, out + done) + increment;
                        done += piece;
                        at = at + piece == n ? 0 : at + piece;
                    }
                }
                else
                {
                    float read[runChunk];
                    for (int done = 0; done < run;)
                    {
                        const auto count = std::min (runChunk, run - done);
                        position = SoundRun::read (source, length, position, increment, count, read) + increment;
                        for (int i = 0; i < count; ++i)
                        {
                            out[done + i] += read[i] * window[at];
                            at += step;
                            if (at >= n)
                                at -= n;
                        }
                        done += count;
                    }
                }
                positions[k] = position;
            }
        }
        count = sounding;
        phase = (phase + run * step) % n;
        lastAdvance = step;
        j += run;
    }

    for (int k = 0; k < 4; ++k)
    {
        slots[static_cast<size_t> (k)].position = positions[k];
        // The samples each slot reads next hop, asked for now: grains sit anywhere in a library of
        // hundreds of megabytes, so their first reads would otherwise wait on memory.
        if (samples[k] == nullptr || !(positions[k] >= 0.0) || positions[k] >= lengths[k])
            continue;
        const auto from = static_cast<int> (positions[k]);
        const auto to = std::min (lengths[k], from + static_cast<int> (static_cast<double> (numSamples) * std::abs (increments[k])) + 2);
        for (auto i = from; i < to; i += 16)
            __builtin_prefetch (samples[k] + i);
    }

    buffer.clear();
    if (count > 0)
    {
        auto* first = buffer.getWritePointer (0);
        if (!withFade && !levelFollower.isSmoothing())
        {
            const auto gain = levelFollower.getTargetValue();
            for (int j = 0; j < numSamples; ++j)
                first[j] = sum[j] * outputGain * gain;
        }
        else if (!withFade)
        {
            // The follower's ramp, the same for every voice whose follower is in the same state
            // (all of them, as a rule: they follow the same input), worked out once for them all.
            auto* gains = voiceTemp.getWritePointer (1);
            if (hopAnalysis == nullptr || !hopAnalysis->findRamp (levelFollower, numSamples, gains, levelFollower))
            {
                const auto before = levelFollower;
                levelFollower.fill (gains, numSamples);
                if (hopAnalysis != nullptr)
                    hopAnalysis->storeRamp (before, numSamples, gains, levelFollower);
            }
            for (int j = 0; j < numSamples; ++j)
                first[j] = sum[j] * outputGain * gains[j];
        }
        else
        {
            // Local copies: the members could alias the output, which would force a store per sample.
            auto follower = levelFollower;
            auto fader = fade;
            for (int j = 0; j < numSamples; ++j)
            {
                const auto gain = follower.getNextValue() * (withFade ? fader.getNextValue() : 1.0f);
                first[j] = sum[j] * outputGain * gain;
            }
            levelFollower = follower;
            fade = fader;
        }
        for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom (channel, 0, first, numSamples);
    }
    else
    {
        levelFollower.skip (numSamples);
        if (withFade)
            fade.skip (numSamples);
        if (!wasSilent)
        {
            wasSilent = true;
            phase = 0;
            lastAdvance = 1;
        }
    }
}

//==============================================================================
// Transient engine

float TessivDSP::detectOnset (const juce::AudioBuffer<float>& input, float inputMagnitude) noexcept
{
    const auto numSamples = std::min (input.getNumSamples(), maxBlock);
    const auto m = numSamples == input.getNumSamples() ? inputMagnitude : magnitudeOf (input, numSamples);
    const auto strength = std::max (previousBlockPeak, m);
    previousBlockPeak = m;
    const vesk::AudioWorkRecord::Timed timed (Work::onsetAnalysis);
    onsetDetector.setSensitivity (parameters.sensitivity);
    onsetDetector.setThreshold (parameters.thresholdDb);
    onsetDetector.process (input);
    return onsetDetector.isOnset() ? strength : 0.0f;
}

void TessivDSP::processTransientEngine (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input) noexcept
{
    processTransientEngine (output, input, magnitudeOf (input, std::min (input.getNumSamples(), maxBlock)));
}

void TessivDSP::processTransientEngine (juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, float inputMagnitude) noexcept
{
    // Without transients in the library the engine leaves the grains alone: no mix, no voices.
    if (!transientsAvailable.load (std::memory_order_acquire) || numTransientsLoaded.load (std::memory_order_acquire) <= 0)
    {
        numTransientVoices = 0;
        return;
    }

    const auto numSamples = std::min (output.getNumSamples(), maxBlock);
    // The pick reads the transient list, which the loader rewrites outside the playing state.
    const auto canPick = getState() == playing;

    if (target.dynamicMode && target.midiTriggering)
    {
        if (target.triggered)
        {
            target.triggered = false;
            if (canPick && target.x >= 1.0f - std::abs (parameters.thresholdDb) / 35.0f)
            {
                NearestSoundChooser::Pick pick;
                chooser.pickSound ({target.x, target.y, target.z}, pick, 50.0f, false, ClusteringSearch::Set::transients, parameters.variation);
                startVoice (pick.index, target.x * 0.5f);
            }
        }
    }
    else
    {
        const auto strength = detectOnset (input, inputMagnitude);
        if (strength > 0.0f)
        {
            ++numOnsets;
            if (canPick)
            {
                NearestSoundChooser::Pick pick;
                chooser.pickSound ({inputFeatures.peak, inputFeatures.centroid, inputFeatures.flatness}, pick, 50.0f, true, ClusteringSearch::Set::transients, parameters.transientVariation);
                const auto x = clusteringSearch.getTransientX (pick.index);
                startVoice (pick.index, strength / std::max (x, 1.0e-4f));
            }
        }
    }
    mixTransients (output, numSamples);
}

void TessivDSP::startVoice (int transientIndex, float gain) noexcept
{
    const auto& transients = clusteringSearch.getTransients();
    const auto& soundStore = *playingSounds.load (std::memory_order_acquire);
    if (transientIndex < 0 || transientIndex >= static_cast<int> (transients.size()) || soundStore.size() == 0)
        return;
    const auto& transient = transients[static_cast<size_t> (transientIndex)];
    auto soundIndex = soundStore.indexOf (transient.name);
    if (soundIndex < 0)
        soundIndex = 0; // an absent sound falls back to the first one
    const auto sourceRate = soundStore.getSampleRate (soundIndex);

    vesk::AudioWorkRecord::note (Work::transientStart);
    if (numTransientVoices == maxTransientVoices)
        removeTransientVoice (0); // the oldest goes at once, without a fade

    auto& voice = transientVoices[static_cast<size_t> (numTransientVoices++)];
    voice = TransientVoice{};
    voice.transientIndex = transientIndex;
    voice.soundIndex = soundIndex;
    voice.remaining = std::min (static_cast<double> (transient.s), std::floor (maxTransientSeconds * sourceRate));
    voice.ratio = sourceRate / sampleRate;
    voice.position = std::floor (transient.id * voice.ratio);
    voice.gain = gain;
    const auto attackSeconds = minAttackSeconds + (maxAttackSeconds - minAttackSeconds) * parameters.attack;
    voice.envelope.headTo (1.0f, static_cast<int> (std::floor (attackSeconds * sampleRate)));
}

void TessivDSP::removeTransientVoice (int index) noexcept
{
    for (int i = index; i + 1 < numTransientVoices; ++i)
        transientVoices[static_cast<size_t> (i)] = transientVoices[static_cast<size_t> (i + 1)];
    --numTransientVoices;
}

void TessivDSP::renderVoices (int numSamples) noexcept
{
    const vesk::AudioWorkRecord::Timed timed (Work::transientVoices, numTransientVoices);
    auto* out = transientBuffer.getWritePointer (0);
    float* temps[2] = {voiceTemp.getWritePointer (0), voiceTemp.getWritePointer (1)};
    const auto audible = getState() == playing;
    const auto& soundStore = *playingSounds.load (std::memory_order_acquire);
    const auto speed = static_cast<double> (std::max (parameters.playbackSpeed, 0.01f)) * 2.0;
    const auto decay = parameters.decay;

    // The voice's samples for the hop, before its envelope.
    const auto read = [&] (TransientVoice& voice, float* temp) noexcept
    {
        std::fill (temp, temp + numSamples, 0.0f);
        if (!audible || voice.soundIndex < 0 || voice.soundIndex >= soundStore.size())
            return;
        const auto length = soundStore.getLength (voice.soundIndex);
        const auto* samples = soundStore.getReadPointer (voice.soundIndex);
        const auto increment = speed * voice.ratio;
        if (increment == 1.0 && voice.position >= -1.0 && voice.position == std::floor (voice.position)
            && voice.position + numSamples < static_cast<double> (length - 1))
        {
            // Whole positions inside the sound read the samples themselves.
            const auto* x = samples + static_cast<int> (voice.position) + 1;
            const auto gain = voice.gain;
            for (int j = 0; j < numSamples; ++j)
                temp[j] = x[j] * gain;
            voice.position += static_cast<double> (numSamples);
        }
        else
        {
            // The samples at the positions (each advanced before its read), several at a time;
            // past length - 1 they read silence.
            float read[runChunk];
            for (int j = 0; j < numSamples;)
            {
                const auto count = std::min (runChunk, numSamples - j);
                const auto first = voice.position + increment;
                voice.position = SoundRun::read (samples, length, first, increment, count, read);
                if (voice.position < static_cast<double> (length - 1))
                {
                    for (int i = 0; i < count; ++i)
                        temp[j + i] = read[i] * voice.gain;
                }
                else
                {
                    double at[runChunk];
                    SoundRun::fillPositions (first, increment, count, at);
                    for (int i = 0; i < count; ++i)
                        temp[j + i] = at[i] >= length - 1 ? 0.0f : read[i] * voice.gain;
                }
                j += count;
            }
        }
        // Next hop's samples, asked for now (see renderGrains).
        if (voice.position >= -1.0 && voice.position < static_cast<double> (length))
        {
            const auto from = static_cast<int> (voice.position);
            const auto to = std::min (length, from + static_cast<int> (static_cast<double> (numSamples) * std::abs (increment)) + 3);
            for (auto i = std::max (0, from); i < to; i += 16)
                __builtin_prefetch (samples + i);
        }
    };

    // One sample of a voice's envelope; the decay starts where the attack ends.
    const auto envelopeStep = [&] (TransientVoice& voice) noexcept
    {
        const auto e = voice.envelope.next();
        if (e >= 1.0f && !voice.decaying)
        {
            voice.decaying = true;
            const auto decaySeconds = std::min (static_cast<double> (maxDecaySeconds), decay * voice.remaining / sampleRate);
            voice.envelope.headTo (0.0f, static_cast<int> (std::floor (decaySeconds * sampleRate)));
        }
        voice.remaining -= speed;
        return e;
    };

    // A voice's envelope over the hop into env, as envelopeStep gives it sample by sample: between
    // the envelope's events (the first sample, the end of a ramp with its rounding, the start of
    // the decay) its values come in closed form (RoundedSteps), and the count of samples left is
    // brought up to date only where the decay needs it and at the end.
    const auto envelopeOf = [&] (TransientVoice& voice, float* env) noexcept
    {
        auto& ramp = voice.envelope;
        int pending = 0;
        for (int j = 0; j < numSamples;)
        {
            int k = 0;
            float r = 0.0f;
            if (ramp.stepsLeft > 1)
            {
                k = RoundedSteps::exactRun (ramp.value, ramp.step, std::min (numSamples - j, ramp.stepsLeft - 1), r);
                // Before the decay no value of the run may reach 1, where the decay would start.
                if (k > 0 && !voice.decaying && !(ramp.value + r < 1.0f && ramp.value + static_cast<float> (k) * r < 1.0f))
                    k = 0;
                if (k > 0)
                {
                    const auto from = ramp.value;
                    for (int i = 0; i < k; ++i)
                        env[j + i] = from + static_cast<float> (i + 1) * r;
                    ramp.value = from + static_cast<float> (k) * r;
                    ramp.stepsLeft -= k;
                }
            }
            else if (ramp.stepsLeft <= 0 && (voice.decaying || ramp.value < 1.0f))
            {
                // Held: the same value to the end of the hop.
                k = numSamples - j;
                std::fill (env + j, env + numSamples, ramp.value);
            }
            if (k > 0)
            {
                pending += k;
                j += k;
                continue;
            }
            voice.remaining = RoundedSteps::advance (voice.remaining, -speed, pending);
            pending = 0;
            env[j++] = envelopeStep (voice);
        }
        voice.remaining = RoundedSteps::advance (voice.remaining, -speed, pending);
    };

    // Voice by voice, each output sample gets the voices' products in the voices' order. Worked
    // on in local copies: the members could alias the output buffers.
    for (int v = 0; v < numTransientVoices; ++v)
    {
        auto voice = transientVoices[static_cast<size_t> (v)];
        read (voice, temps[0]);
        envelopeOf (voice, temps[1]);
        const auto* a = temps[0];
        const auto* e = temps[1];
        for (int j = 0; j < numSamples; ++j)
            out[j] += e[j] * a[j];
        transientVoices[static_cast<size_t> (v)] = voice;
    }
    for (auto v = numTransientVoices; --v >= 0;)
        if (transientVoices[static_cast<size_t> (v)].remaining <= 0.0)
            removeTransientVoice (v);
}

void TessivDSP::mixTransients (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    transientBuffer.clear();
    renderVoices (numSamples);
    const auto a = std::sqrt (juce::jlimit (0.0f, 1.0f, parameters.transMainEngMix));
    const auto* transient = transientBuffer.getReadPointer (0);
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
    {
        auto* out = output.getWritePointer (channel);
        for (int j = 0; j < numSamples; ++j)
            out[j] = a * transient[j] + (1.0f - a) * out[j];
    }
}
} // namespace sonaplex::audio
