/*
 * Makes the signals and sound files that the corpus tests feed in, and starts the outside tools
 * that convert or inspect files. Signals are plain float vectors, one per channel, which a JUCE
 * writer stores as WAV; a second path writes the header bytes by hand, so that the declared size
 * can be huge. The tool wrappers build an argument list and hand it to runProcess.
 */
#include "TestAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace corpusmaker::test
{
bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, double rate, int bitsPerSample)
{
    // FileOutputStream appends to an existing file, so an old one must go first or its bytes would
    // stay in front of the new header.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;

    juce::WavAudioFormat format;
    const std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels.size()), bitsPerSample, {}, 0));
    // On null the stream still belongs to the unique_ptr, which closes it, so the release has to
    // wait until after this check.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    std::vector<const float*> pointers;
    for (const auto& channel : channels)
        pointers.push_back (channel.data());
    // The frame count is the first channel's length, so there must be at least one channel and
    // none may be shorter than the first.
    return writer->writeFromFloatArrays (pointers.data(), static_cast<int> (pointers.size()), static_cast<int> (channels.front().size()));
}

bool writeMonoWav (const juce::File& file, const std::vector<float>& samples, double rate, int bitsPerSample)
{
    return writeWav (file, {samples}, rate, bitsPerSample);
}

bool convertWithSox (const juce::File& source, const juce::File& target, const juce::StringArray& outputOptions, const juce::StringArray& effects)
{
    juce::StringArray arguments{"sox", "-q", source.getFullPathName()};
    arguments.addArray (outputOptions);
    arguments.add (target.getFullPathName());
    arguments.addArray (effects);
    return runProcess (arguments).exitCode == 0 && target.existsAsFile();
}

ProcessResult runCorpusBuild (const juce::StringArray& arguments, const juce::StringArray& prefix, int timeoutSeconds)
{
    // The timeout command stands outermost so that its limit also covers the prefix. The limit
    // given to runProcess is 10 s longer, 310000 ms for the default 300 s, so the kill comes
    // first.
    juce::StringArray command{"timeout", "-s", "KILL", juce::String (timeoutSeconds)};
    command.addArray (prefix);
    command.add (CORPUS_BUILD_PATH);
    command.addArray (arguments);
    return runProcess (command, (timeoutSeconds + 10) * 1000);
}

bool writeWavHeader (const juce::File& file, int channels, int rate, int bitsPerSample, juce::int64 dataBytes)
{
    juce::MemoryOutputStream header;
    const auto blockAlign = channels * bitsPerSample / 8;
    header.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data. The cap holds
    // the 32-bit field at its maximum where a larger sum would wrap.
    header.writeInt (static_cast<int> (std::min<juce::int64> (0xffffffffLL, 36 + dataBytes)));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1); // PCM
    header.writeShort (static_cast<short> (channels));
    header.writeInt (rate);
    header.writeInt (static_cast<int> (static_cast<juce::int64> (rate) * blockAlign));
    header.writeShort (static_cast<short> (blockAlign));
    header.writeShort (static_cast<short> (bitsPerSample));
    header.write ("data", 4);
    header.writeInt (static_cast<int> (dataBytes));
    if (!file.replaceWithData (header.getData(), header.getDataSize()))
        return false;

    std::error_code error;
    // 44 is the size of the header written above; growing the file beyond it fills the rest with
    // zeros.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), static_cast<std::uintmax_t> (44 + dataBytes), error);
    return !error;
}

juce::String querySqlite (const juce::File& database, const juce::String& sql)
{
    return runProcess ({"sqlite3", "-readonly", database.getFullPathName(), sql}).output.trimEnd();
}

juce::String md5sumOf (const juce::File& file)
{
    return runProcess ({"md5sum", "-b", file.getFullPathName()}).output.upToFirstOccurrenceOf (" ", false, false);
}

std::vector<float> sine (int length, double frequencyHz, double rate, float amplitude)
{
    std::vector<float> samples (static_cast<size_t> (length));
    for (int i = 0; i < length; ++i)
        samples[static_cast<size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / rate));
    return samples;
}

std::vector<float> noise (int length, uint64_t seed, float amplitude)
{
    // The standard fixes the engine's sequence but not how the distribution maps it to floats, so
    // a seed repeats its samples within one standard library.
    std::mt19937_64 engine (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& x : samples)
        x = uniform (engine);
    return samples;
}
} // namespace corpusmaker::test
