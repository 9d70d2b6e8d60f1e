#pragma once

#include <ExternalTools.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace corpusmaker::test
{
using sonaplex::test::ProcessResult;
using sonaplex::test::runProcess;
using sonaplex::test::sonicPiSample;

/** Writes interleaved-free channel data as a WAV file with JUCE's writer. */
bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bitsPerSample = 16);

/** Writes one channel as a WAV file. */
bool writeMonoWav (const juce::File& file, const std::vector<float>& samples, double rate, int bitsPerSample = 24);

/** Converts a sound with sox; extra effect arguments go after the output file. */
bool convertWithSox (const juce::File& source, const juce::File& target, const juce::StringArray& outputOptions = {}, const juce::StringArray& effects = {});

/** Runs sqlite3 on a database with one SQL text; the output is "|"-separated rows. */
juce::String querySqlite (const juce::File& database, const juce::String& sql);

/** The md5sum of a file, as 32 lower-case hex digits. */
juce::String md5sumOf (const juce::File& file);

/**
    Runs the command-line builder with arguments; prefix (for example prlimit or setpriv with its
    options) goes before it. A builder that hangs is killed after timeoutSeconds (exit code 137),
    so a regression fails the test instead of hanging it; the bound is wide enough for a loaded
    machine running the builder under a sanitizer, and costs nothing to a builder that ends.
*/
ProcessResult runCorpusBuild (const juce::StringArray& arguments, const juce::StringArray& prefix = {}, int timeoutSeconds = 300);

/**
    Writes a PCM WAV header declaring dataBytes of sound data, followed by that many zero bytes as a
    sparse file (no disk space, no time): a long recording of silence, or, with more channels than
    data, a damaged header.
*/
bool writeWavHeader (const juce::File& file, int channels, int rate, int bitsPerSample, juce::int64 dataBytes);

/** Samples of a sine of the given frequency, amplitude and rate. */
std::vector<float> sine (int length, double frequencyHz, double rate, float amplitude = 0.5f);

/** Uniform noise in [-amplitude, amplitude] from a fixed seed. */
std::vector<float> noise (int length, uint64_t seed, float amplitude = 0.5f);
} // namespace corpusmaker::test
