/*
 * Turns audio into the base-64 WAV text of a tree property and back. Reading goes through
 * decodeWav, which checks the text, the format and the claimed length before it allocates samples;
 * loadFromBase64Wav and fromValueTree take its result. Saving goes through serialize, which has
 * toBase64Wav encode the current samples. Properties of a node that did not decode wait in
 * keptProperties, and serialize writes them back until loadFromBase64Wav or setAudio supplies
 * audio.
 */
#include "AudioSampleFile.h"

#include "Base64Block.h"

#include <vesk_core/utils/ErrorReporter.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace vesk
{
namespace
{
    const juce::Identifier dataKey ("sample_data");
    const juce::Identifier fileNameKey ("sample_filename");
    const juce::Identifier rateKey ("sample_rate");
} // namespace

void AudioSampleFile::serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut)
{
    typeNameOut = typeName;
    version = 1;

    // After a failed decode encodedData is empty, so writing the members instead would replace the
    // stored sample with nothing.
    if (buffer == nullptr && writesKeptProperties)
    {
        for (const auto& property : keptProperties)
            tree.setProperty (property.name, property.value, nullptr);
        return;
    }

    // An object with neither audio nor kept properties skips this and writes its defaults: empty
    // text, empty name and rate 0.
    if (buffer != nullptr)
    {
        const auto text = toBase64Wav();

        if (text.isNotEmpty())
            encodedData = text;
        else
            reportError (2, juce::String (__LINE__), __FILE__, "The sample \"" + fileName + "\" could not be saved; its previous data is kept.");
    }

    tree.setProperty (dataKey, encodedData, nullptr);
    tree.setProperty (fileNameKey, fileName, nullptr);
    tree.setProperty (rateKey, sampleRate, nullptr);
}

juce::String AudioSampleFile::getDescription() const
{
    if (buffer == nullptr)
        return "AudioSampleFile (null buffer)";

    return "AudioSampleFile: fn=" + fileName + juce::String (buffer->getNumSamples());
}

juce::String AudioSampleFile::toBase64Wav() const
{
    if (buffer == nullptr)
        return {};

    // Channels past the second are left out: a six-channel buffer is written as its first two.
    const auto numChannels = juce::jmin (buffer->getNumChannels(), 2);

    // The finite test is needed beside the comparison, since NaN <= 0.0 is false and would pass.
    if (numChannels < 1 || !std::isfinite (sampleRate) || sampleRate <= 0.0)
        return {};

    const auto now = juce::Time::getCurrentTime();
    const auto metadata = juce::WavAudioFormat::createBWAVMetadata (fileName,
                                                                    juce::String ("Tolvane Audio ") + "Sonaplex Pro",
                                                                    "Originator Ref",
                                                                    now,
                                                                    0,
                                                                    "Coding History");

    // Declared before the stream and the writer, so that on an early return both are destroyed
    // while the block they write to still exists.
    juce::MemoryBlock wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
    juce::WavAudioFormat format;
    // The stream stays with its unique_ptr until a writer exists: when none is made, the early
    // return frees it, whereas releasing it sooner would leak it.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, 24, metadata, 0));

    if (writer == nullptr)
        return {};

    stream.release(); // the writer owns it now

    // Samples are rounded to the nearest 24-bit step here (JUCE's float path truncates), so that
    // audio decoded from a file encodes to exactly the same samples again.
    constexpr int blockSize = 4096;
    juce::HeapBlock<int> converted ((size_t) (numChannels * blockSize));
    const int* channelPointers[3] = {converted.get(), converted.get() + blockSize, nullptr};
    // The writer stops at the null pointer. For mono this replaces the second entry, which points
    // just past the 4096 ints allocated.
    channelPointers[numChannels] = nullptr;

    // 10000 samples go out as blocks of 4096, 4096 and 1808. An empty buffer skips the loop and
    // gives a WAV file without samples.
    for (int start = 0; start < buffer->getNumSamples(); start += blockSize)
    {
        const auto count = juce::jmin (blockSize, buffer->getNumSamples() - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = buffer->getReadPointer (ch, start);
            auto* dest = converted.get() + ch * blockSize;

            for (int i = 0; i < count; ++i)
            {
                // NaN and infinities become silence; NaN would pass through the limiter, and its
                // conversion to int is undefined.
                const auto v = std::isfinite (source[i]) ? (double) source[i] : 0.0;
                // 0.5 becomes 4194304 and -1.0 becomes -8388608, while 1.0 would be 8388608, one
                // step too many, and is held at 8388607. The limits also keep the product below
                // within an int, from -2147483648 to 2147483392.
                const auto step = (int) juce::jlimit (-8388608.0, 8388607.0, std::round (v * 8388608.0));
                dest[i] = step * 256; // left-justified, as JUCE's writers take integer samples
            }
        }

        if (!writer->write (channelPointers, count))
            return {};
    }

    writer.reset(); // completes the header and flushes into wav
    return Base64Block::encode (wav);
}

juce::Result AudioSampleFile::decodeWav (const juce::String& data, std::unique_ptr<juce::AudioBuffer<float>>& audio, double& rate)
{
    juce::MemoryBlock bytes;
    const auto decoded = Base64Block::decode (data, maxEncodedBytes, bytes);

    if (decoded.failed())
        return decoded;

    juce::WavAudioFormat format;
    // The input stream reads bytes in place without copying them, so bytes must outlive the
    // reader, as the order of declaration ensures.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (bytes, false), true));

    if (reader == nullptr)
        return juce::Result::fail ("not a WAV file");

    const auto channels = (juce::int64) reader->numChannels;
    const auto frameBytes = channels * (juce::int64) (reader->bitsPerSample / 8);
    // Checked below against the whole frames the bytes could hold: stereo 24-bit audio takes 6
    // bytes a frame, so 600 bytes allow a claim of at most 100 samples.
    const auto length = reader->lengthInSamples;

    // frameBytes divides the size below, so zero must be refused here: 4 bits per sample on one
    // channel gives 1 * (4 / 8) = 0.
    if (!std::isfinite (reader->sampleRate) || reader->sampleRate <= 0.0 || channels < 1 || frameBytes <= 0)
        return juce::Result::fail ("WAV file without a usable format");

    if (channels > maxChannels)
        return juce::Result::fail ("WAV file with " + juce::String (channels) + " channels");

    // The header's length must fit in the bytes actually present; a lying header would
    // otherwise make us allocate whatever it claims.
    if (length < 0 || length > std::numeric_limits<int>::max() || length > (juce::int64) bytes.getSize() / frameBytes)
        return juce::Result::fail ("WAV header claims more audio than the file holds");

    auto newAudio = std::make_unique<juce::AudioBuffer<float>> ((int) channels, (int) length);
    // A new AudioBuffer holds uninitialised samples; clearing it makes whatever the read does not
    // fill silent.
    newAudio->clear();
    reader->read (newAudio.get(), 0, (int) length, 0, true, true);

    // The outputs are set only after the last check, so a failure leaves the caller's values as
    // they were.
    audio = std::move (newAudio);
    rate = reader->sampleRate;
    return juce::Result::ok();
}

bool AudioSampleFile::loadFromBase64Wav (const juce::String& data, const juce::String& name)
{
    std::unique_ptr<juce::AudioBuffer<float>> audio;
    double rate = 0.0;

    if (decodeWav (data, audio, rate).failed())
        return false;

    buffer = std::move (audio);
    sampleRate = rate;
    fileName = name;
    encodedData = data;
    // The new audio takes the place of the undecoded node, so serialize must write from the
    // members again.
    keptProperties.clear();
    writesKeptProperties = false;
    return true;
}

// encodedData keeps the earlier text until serialize encodes the new samples.
void AudioSampleFile::setAudio (const juce::AudioBuffer<float>& newBuffer, double newSampleRate, const juce::String& name)
{
    buffer = std::make_unique<juce::AudioBuffer<float>> (newBuffer);
    sampleRate = newSampleRate;
    fileName = name;
    keptProperties.clear();
    writesKeptProperties = false;
}

juce::ReferenceCountedObject* AudioSampleFile::fromValueTree (const juce::ValueTree& node)
{
    auto* object = new AudioSampleFile(); // held by the garbage collector

    juce::String problem;

    if (!node.hasProperty (dataKey) || !node.hasProperty (fileNameKey) || !node.hasProperty (rateKey))
    {
        problem = "its data is incomplete";
    }
    else
    {
        // Lasts only if the audio does not decode; otherwise the rate in the WAV header replaces
        // it, even where the two differ.
        object->sampleRate = static_cast<double> (node.getProperty (rateKey));
        const auto data = node.getProperty (dataKey).toString();
        const auto name = node.getProperty (fileNameKey).toString();

        std::unique_ptr<juce::AudioBuffer<float>> audio;
        double rate = 0.0;
        const auto result = decodeWav (data, audio, rate);

        if (result.wasOk())
        {
            object->buffer = std::move (audio);
            object->sampleRate = rate;
            object->fileName = name;
            object->encodedData = data;
            return object;
        }

        problem = result.getErrorMessage();
    }

    // Kept as read, in their order, so that the next save writes the same data back.
    for (const auto* key : {&dataKey, &fileNameKey, &rateKey})
        if (node.hasProperty (*key))
            object->keptProperties.set (*key, node.getProperty (*key));

    // A flag, because keptProperties may be empty: a node with none of the three keys is then
    // saved without them too.
    object->writesKeptProperties = true;
    object->fileName = node.getProperty (fileNameKey).toString();
    reportError (2, juce::String (__LINE__), __FILE__, "A stored sample \"" + object->fileName + "\" could not be read (" + problem + "); it is kept unchanged.");
    return object;
}
} // namespace vesk
