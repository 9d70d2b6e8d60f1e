// Cost of the audio road's effects at 48 kHz stereo: items are stereo frames, so the
// reported rate divided into 48,000 gives the share of one core a stream takes.

#include <vantric/Compressor.h>
#include <vantric/LevelDetector.h>
#include <vantric/Limiter.h>
#include <vantric/Sampler.h>
#include <vantric/TransientShaper2.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

namespace
{

constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> makeProgramme (int numSamples)
{
    std::mt19937 generator (7);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            // Bursts of noise under a slow swell: the detectors see attacks and releases.
            const float envelope = 0.5f + 0.5f * std::sin (static_cast<float> (i) * 0.0005f);
            buffer.setSample (c, i, distribution (generator) * envelope * ((i / 4800) % 2 == 0 ? 1.0f : 0.1f));
        }
    return buffer;
}

void runEffect (benchmark::State& state, vantric::VantricAudioEffect& effect)
{
    const int blockSize = static_cast<int> (state.range (0));
    effect.prepare (sampleRate, blockSize);
    const auto programme = makeProgramme (48000);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > programme.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, programme, c, position, blockSize);
        position += blockSize;

        effect.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void compressorRoad (benchmark::State& state)
{
    // As the plug-in sets it: knee 6.5 dB, limiter off.
    vantric::Compressor compressor;
    compressor.setParameter (0, -18.0f);
    compressor.setParameter (1, 4.0f);
    compressor.setParameter (4, 6.5f);
    runEffect (state, compressor);
}

void compressorEverything (benchmark::State& state)
{
    vantric::Compressor compressor;
    compressor.setParameter (0, -18.0f);
    compressor.setParameter (1, 4.0f);
    compressor.setParameter (4, 6.5f);
    compressor.setParameter (6, 60.0f);
    compressor.setParameter ("AUTO_GAIN", true);
    compressor.setParameter ("LIMITER", true);
    runEffect (state, compressor);
}

void limiter (benchmark::State& state)
{
    vantric::Limiter effect;
    effect.setThreshold (0.0f);
    effect.setAttack (0.00001f);
    effect.setRelease (0.0001f);
    runEffect (state, effect);
}

void transientShaper (benchmark::State& state)
{
    vantric::TransientShaper2 effect (48000.0f);
    effect.setParameter (0, 60.0f);
    effect.setParameter (1, -30.0f);
    runEffect (state, effect);
}

void transientShaperOddBlocks (benchmark::State& state)
{
    // Block sizes that are not a multiple of four take the per-sample path.
    vantric::TransientShaper2 effect (48000.0f);
    effect.setParameter (0, 60.0f);
    effect.setParameter (1, -30.0f);
    runEffect (state, effect);
}

void rmsDetector (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    vantric::LevelDetector detectors[2];
    for (auto& detector : detectors)
    {
        detector.setMode (1);
        detector.prepare (static_cast<float> (sampleRate));
    }
    const auto programme = makeProgramme (blockSize);
    std::vector<float> levels (static_cast<size_t> (blockSize));

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            detectors[c].process (programme.getReadPointer (c), levels.data(), blockSize);
        benchmark::DoNotOptimize (levels.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

juce::File writePreviewFile()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vantric-benchmark-preview.wav");
    const auto programme = makeProgramme (48000 * 20);
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {};
    stream.release();
    writer->writeFromAudioSampleBuffer (programme, 0, programme.getNumSamples());
    return file;
}

void samplerPreview (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    const float rate = static_cast<float> (state.range (1)) / 100.0f;
    static const juce::File file = writePreviewFile();

    vantric::Sampler sampler;
    sampler.prepareToPlay (blockSize, sampleRate);
    sampler.setStartFraction (0.0f);
    sampler.setEndFraction (1.0f);
    sampler.loadFile (file.getFullPathName(), false);
    sampler.restart (0);

    std::vector<float> left (static_cast<size_t> (blockSize)), right (static_cast<size_t> (blockSize));
    float* outputs[2] = {left.data(), right.data()};
    std::vector<float> rates (static_cast<size_t> (blockSize), rate);
    float* rateChannels[1] = {rates.data()};
    float** rateSource = rateChannels;
    std::int64_t waits = 0;

    // Only blocks that render count: a block that waits for the read-ahead costs almost nothing
    // and would flatter the figure, so it is retried after giving the reader a moment.
    for (auto _ : state)
    {
        if (sampler.getProgress() >= sampler.getSpan())
            sampler.restart (0);

        for (;;)
        {
            const auto started = std::chrono::steady_clock::now();
            sampler.getNextAudioBlock (outputs, 0, 0, blockSize, 2, &rateSource);
            const auto finished = std::chrono::steady_clock::now();

            if (!sampler.isWaitingForData())
            {
                state.SetIterationTime (std::chrono::duration<double> (finished - started).count());
                break;
            }

            ++waits;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        benchmark::DoNotOptimize (left.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["waitingBlocks"] = static_cast<double> (waits);
}

} // namespace

BENCHMARK (compressorRoad)->Arg (256)->Arg (512);
BENCHMARK (compressorEverything)->Arg (256)->Arg (512);
BENCHMARK (limiter)->Arg (256)->Arg (512);
BENCHMARK (transientShaper)->Arg (256)->Arg (512);
BENCHMARK (transientShaperOddBlocks)->Arg (255);
BENCHMARK (rmsDetector)->Arg (256);
BENCHMARK (samplerPreview)->Args ({256, 100})->Args ({256, 50})->Args ({256, 200})->UseManualTime();
