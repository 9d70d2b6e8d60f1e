#include <vantric/Sampler.h>

#include <algorithm>
#include <cmath>

namespace vantric
{

namespace
{
    // A slice needs at most three fetches of up to four slices each, plus a slice of slack per
    // fetch: waiting for this much read-ahead keeps every block from running dry half-way.
    constexpr int readyFactor = 16;
} // namespace

Sampler::Sampler (int newFirstOption, int newSecondOption)
    : firstOption (newFirstOption)
    , secondOption (newSecondOption)
{
    transportBuffer.clear();
    chunkBuffer.clear();

    for (auto& fifo : fifos)
        fifo = std::make_unique<AudioSampleFifo> (8192);

    readAhead = std::make_unique<SamplerReadAhead> (readAheadSamples);
}

Sampler::~Sampler()
{
    // The reader must be stopped before the stream it may be filling goes.
    readAhead.reset();
    delete current;
}

int Sampler::loadFile (const juce::String& path, bool shouldSkipReadAhead) noexcept
{
    if (path.isEmpty())
        return 1;

    const auto id = lastRequest + 1;
    if (!readAhead->requestLoad (path, id))
        return 1;

    lastRequest = id;
    awaitingFile = true;
    noReadAhead = shouldSkipReadAhead;
    return 0;
}

void Sampler::takeOpenedStream() noexcept
{
    // Read before claiming: a finished request's stream is published before its number.
    const auto finished = readAhead->getFinishedRequest();

    if (!readAhead->canRelease())
        return;

    if (auto* stream = readAhead->takeOpened())
    {
        if (stream->getRequestId() <= discardedUpTo)
        {
            readAhead->release (stream);
        }
        else
        {
            auto* previous = current;
            current = stream;
            readAhead->setPlaying (current);
            readAhead->release (previous);

            fileChannels = current->getNumChannels();
            fileRate = static_cast<float> (current->getFileRate());
            lengthInSamples = static_cast<float> (current->getLengthInSamples());

            for (auto& fifo : fifos)
                fifo->reset();

            readPosition = 0.0f;
            seekTo (startFraction);
            updateProgressSteps();
        }
    }

    if (awaitingFile && finished >= lastRequest)
        awaitingFile = false;
}

void Sampler::seekTo (float fraction) noexcept
{
    if (current == nullptr || hostRate <= 0.0f || fileRate <= 0.0f)
        return;

    const double position = static_cast<double> (hostRate) / fileRate * std::max (0.0f, fraction) * lengthInSamples;
    current->requestSeek (static_cast<juce::int64> (position), hostRate);
}

void Sampler::updateProgressSteps() noexcept
{
    const bool isValid = hostRate > 0.0f && fileRate > 0.0f && lengthInSamples > 0.0f;
    progressPerSample = isValid ? static_cast<double> (fileRate) / hostRate / lengthInSamples : 1.0;
    progressPerBlock = blockSize * progressPerSample;
}

void Sampler::restart (int mode) noexcept
{
    takeOpenedStream();
    previousSample = {};
    seekTo (startFraction);

    for (auto& fifo : fifos)
        fifo->reset();

    readPosition = 0.0f;

    if (mode == 0)
    {
        progress = 0.0;

        if (rateVariation > 0.0f)
        {
            const float v = rateVariation * lastBaseRate;
            randomRateOffset = (random.nextFloat() * 2.0f - 1.0f) * v;
        }
    }
    else if (mode == 1)
    {
        progress = 1.0;
    }
}

void Sampler::setStartFraction (float fraction) noexcept
{
    if (fraction == startFraction)
        return;

    takeOpenedStream();
    span = std::abs (endFraction - fraction);
    startFraction = fraction;
    seekTo (fraction);

    if (span > progress)
        progress = 0.0;
}

void Sampler::setEndFraction (float fraction) noexcept
{
    if (fraction == endFraction)
        return;

    endFraction = fraction;
    span = std::abs (fraction - startFraction);
}

void Sampler::prepareToPlay (int newBlockSize, double sampleRate) noexcept
{
    takeOpenedStream();
    preparedBlockSize = newBlockSize;
    const bool rateChanged = static_cast<float> (sampleRate) != hostRate;
    hostRate = static_cast<float> (sampleRate);
    updateProgressSteps();

    // The read-ahead holds audio at the old rate: decode again from where playback stands.
    if (rateChanged)
        seekTo (startFraction + static_cast<float> (std::min (progress, static_cast<double> (span))));
}

void Sampler::unloadFile() noexcept
{
    takeOpenedStream();
    discardedUpTo = lastRequest;
    awaitingFile = false;

    if (current != nullptr && readAhead->canRelease())
    {
        readAhead->setPlaying (nullptr);
        readAhead->release (current);
        current = nullptr;
    }
}

void Sampler::setRateEnvelope (const std::array<float, 5>& xs, const std::array<float, 5>& ys) noexcept
{
    rateXs = xs;
    rateYs = ys;
}

void Sampler::setGainEnvelope (const std::array<float, 5>& xs, const std::array<float, 5>& ys, bool isOn) noexcept
{
    gainXs = xs;
    gainYs = ys;
    useGainEnvelope = isOn;
}

Sampler::LoadState Sampler::getLoadState() noexcept
{
    takeOpenedStream();

    if (awaitingFile)
        return LoadState::loading;

    if (lastRequest != 0 && readAhead->getFailedRequest() == lastRequest)
        return LoadState::failed;

    return current != nullptr ? LoadState::loaded : LoadState::empty;
}

float Sampler::envelopeAt (const std::array<float, 5>& xs, const std::array<float, 5>& ys, float x) const noexcept
{
    for (int i = 0; i + 1 < breakpointCount; ++i)
    {
        const auto k = static_cast<size_t> (i);
        if (xs[k] <= x && x < xs[k + 1])
            return ys[k] + (x - xs[k]) * (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);
    }

    return 1.0f;
}

void Sampler::clearOutputs (float** outputs, int offset, int n, int numChannels) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (outputs[c] != nullptr)
            std::fill (outputs[c] + offset, outputs[c] + offset + n, 0.0f);
}

void Sampler::getNextAudioBlock (float** outputs, int, int, int numSamples, int numChannels, float*** rateSource) noexcept
{
    waitingForData = false;
    takeOpenedStream();

    if (outputs == nullptr || numSamples <= 0 || numChannels <= 0)
        return;

    // Equal slices keep the block size steady, so the reading carries over between them.
    const int slices = (numSamples + maxRenderBlock - 1) / maxRenderBlock;
    const int sliceSize = (numSamples + slices - 1) / slices;

    // A block plays whole or waits whole where the ring can cover it: otherwise a stream that
    // is still filling would play part of a block and then fall silent in the middle of it.
    if (current != nullptr && ! awaitingFile && progress < span)
    {
        const auto needed = (juce::int64) readyFactor * sliceSize + (juce::int64) (maximumRate * (float) (numSamples - sliceSize));

        if (needed <= current->getCapacity() && current->getNumReady() < needed)
        {
            waitingForData = true;
            clearOutputs (outputs, 0, numSamples, numChannels);
            return;
        }
    }

    for (int offset = 0; offset < numSamples; offset += sliceSize)
    {
        // Once a slice has had to wait, the rest of the block stays silent too, so no audio is skipped.
        if (!renderSlice (outputs, offset, std::min (sliceSize, numSamples - offset), numChannels, rateSource))
        {
            clearOutputs (outputs, offset, numSamples - offset, numChannels);
            return;
        }
    }
}

bool Sampler::renderSlice (float** outputs, int offset, int n, int numChannels, float*** rateSource) noexcept
{
    if (progress >= span)
    {
        clearOutputs (outputs, offset, n, numChannels);
        readPosition = 0.0f;
        return true;
    }

    if (awaitingFile)
    {
        waitingForData = true;
        return false;
    }

    if (current == nullptr)
        return true;

    // Silence without using up the span until the read-ahead can cover the whole slice.
    if (current->getNumReady() < readyFactor * n)
    {
        waitingForData = true;
        return false;
    }

    if (n != blockSize)
    {
        blockSize = n;
        progressPerBlock = blockSize * progressPerSample;
        transportBuffer.clear();
        chunkBuffer.clear();
        readPosition = 0.0f;
    }

    float r = 1.0f;

    if (rateMode == 0)
    {
        float base = 1.0f;
        if (rateSource != nullptr && *rateSource != nullptr && (*rateSource)[0] != nullptr)
            base = (*rateSource)[0][0];

        if (!std::isfinite (base))
            base = 1.0f;

        lastBaseRate = base;
        if (rateVariation > 0.0f)
            base += randomRateOffset;

        r = std::max (minimumRate, std::abs (base));
    }
    else if (rateMode == 1)
    {
        r = lastBaseRate = envelopeAt (rateXs, rateYs, static_cast<float> (progress / span));
    }
    else
    {
        lastBaseRate = 1.0f;
    }

    // Bounded so that one slice never asks for more than four slices of source.
    if (!std::isfinite (r))
        r = 1.0f;
    r = std::clamp (r, minimumRate, maximumRate);

    gain = useGainEnvelope ? envelopeAt (gainXs, gainYs, static_cast<float> (progress / span)) : 1.0f;

    if (readPosition == 0.0f)
        currentRate = r;

    const int outputChannels = std::min (numChannels, 2);

    if (currentRate <= 1.0f)
    {
        int need = static_cast<int> (std::ceil (static_cast<float> (n) * currentRate));
        if (readPosition == 0.0f)
            fetch (need);

        for (int i = 0; i < n; ++i)
        {
            if (readPosition >= static_cast<float> (need))
            {
                readPosition -= static_cast<float> (need);
                currentRate = r;
                need = static_cast<int> (std::ceil (static_cast<float> (n) * r));
                fetch (need);
            }

            for (int c = 0; c < 2; ++c)
            {
                const float value = interpolate (readPosition, c) * gain;
                if (c < outputChannels && outputs[c] != nullptr)
                    outputs[c][offset + i] = i < validSamples ? value : 0.0f;
            }

            readPosition += currentRate;
        }
    }
    else
    {
        currentRate = r;
        fetch (static_cast<int> (std::ceil (static_cast<float> (n) * r)));

        for (int c = 0; c < outputChannels; ++c)
        {
            if (outputs[c] == nullptr)
                continue;

            for (int i = 0; i < n; ++i)
                outputs[c][offset + i] = i < validSamples ? interpolate (static_cast<float> (i) * currentRate, c) * gain : 0.0f;
        }
    }

    // Channels beyond the stereo pair get silence rather than stale data.
    for (int c = 2; c < numChannels; ++c)
        if (outputs[c] != nullptr)
            std::fill (outputs[c] + offset, outputs[c] + offset + n, 0.0f);

    return true;
}

void Sampler::fetch (int count) noexcept
{
    const int chunkCapacity = chunkBuffer.getNumSamples();
    samplesNeeded = std::clamp (count, 0, 4 * blockSize);
    chunkBuffer.clear (0, std::min (chunkCapacity, 4 * blockSize + 2));

    float* left = transportBuffer.getWritePointer (0);
    float* right = transportBuffer.getWritePointer (1);

    // Each pass adds a whole block, so this many passes always suffice; the bound guards the audio thread.
    int passesLeft = samplesNeeded / std::max (1, blockSize) + 2;

    while (fifos[0]->getNumReady() < samplesNeeded && passesLeft-- > 0)
    {
        const int got = current != nullptr ? current->read (left, right, blockSize) : 0;
        std::fill (left + got, left + blockSize, 0.0f);
        std::fill (right + got, right + blockSize, 0.0f);

        fifos[0]->write (left, blockSize);
        fifos[1]->write (right, blockSize);

        const double previousProgress = progress;

        if (progress + progressPerBlock > span)
        {
            progress = span;
            endReached = true;
            validSamples = static_cast<int> ((span - previousProgress) * lengthInSamples);
        }
        else
        {
            validSamples = blockSize;
            progress += progressPerBlock;
            endReached = false;
        }
    }

    fifos[0]->read (chunkBuffer.getWritePointer (0), samplesNeeded);
    fifos[1]->read (chunkBuffer.getWritePointer (1), samplesNeeded);

    // A new chunk: an index equal to the last one of the old chunk is still a different sample.
    lastIndex = {-1, -1};
}

float Sampler::interpolate (float position, int channel) noexcept
{
    const auto ch = static_cast<size_t> (channel);
    const int k = std::clamp (static_cast<int> (std::floor (position)), 0, chunkBuffer.getNumSamples() - 2);
    const float t = position - static_cast<float> (k);
    const float* data = chunkBuffer.getReadPointer (channel);

    if (k != lastIndex[ch])
    {
        if (currentRate >= 1.0f)
        {
            previousSample[ch] = data[k];
            nextSample[ch] = data[k + 1];
        }
        else
        {
            previousSample[ch] = nextSample[ch] < -1000.0f ? 0.0f : nextSample[ch];
            nextSample[ch] = data[k];
        }

        lastIndex[ch] = k;
    }

    return (1.0f - t) * previousSample[ch] + t * nextSample[ch];
}

} // namespace vantric
