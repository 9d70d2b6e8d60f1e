#pragma once

#include <vesk_core/serialisation/GarbageCollectedObject.h>
#include <vesk_core/serialisation/Serializable.h>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace vesk
{
/** A piece of audio that travels inside a tree property as the base-64 text of a 24-bit WAV file
    with BWF metadata (type "audiosamplefile"). Data that did not decode is kept as it was and
    written back unchanged; a buffer that cannot be encoded keeps its previous text.
    Made and written on the thread that runs the encoding or decoding pass; no locks. */
class AudioSampleFile : public GarbageCollectedObject,
                        public Serializable
{
public:
    /** The registered type name. */
    static constexpr const char* typeName = "audiosamplefile";

    /** Limits on what stored audio may claim before anything is allocated for it. */
    static constexpr size_t maxEncodedBytes = 128 * 1024 * 1024;
    static constexpr int maxChannels = 64;

    /** An object without audio; always made with new (the garbage collector holds a reference). */
    AudioSampleFile() = default;

    void serialize (juce::ValueTree& tree, int& version, juce::String& typeNameOut) override;

    /** "AudioSampleFile (null buffer)", or "AudioSampleFile: fn=" + file name + number of samples. */
    juce::String getDescription() const override;

    /** The base-64 text of a 24-bit WAV file of at most two of the buffer's channels; empty when
        there is no buffer or the file cannot be made. */
    juce::String toBase64Wav() const;

    /** Replaces the audio with the WAV file in the base-64 text; false (object unchanged) when the
        text or the file is unusable, including headers that claim more than the bytes hold. */
    bool loadFromBase64Wav (const juce::String& data, const juce::String& name);

    /** Replaces the audio with a copy of the buffer, its rate and its file name. */
    void setAudio (const juce::AudioBuffer<float>& newBuffer, double newSampleRate, const juce::String& name);

    /** The creator: builds the object from its node; never null. A node that did not decode gives
        an object without audio that writes the node's data back unchanged. */
    static juce::ReferenceCountedObject* fromValueTree (const juce::ValueTree& node);

    /** The audio, or null when there is none. */
    const juce::AudioBuffer<float>* getBuffer() const noexcept { return buffer.get(); }

    /** The audio's sample rate. */
    double getSampleRate() const noexcept { return sampleRate; }

    /** The name of the file the audio came from. */
    const juce::String& getFileName() const noexcept { return fileName; }

    /** The last "sample_data" text read or written. */
    const juce::String& getEncodedData() const noexcept { return encodedData; }

private:
    static juce::Result decodeWav (const juce::String& data, std::unique_ptr<juce::AudioBuffer<float>>& audio, double& rate);

    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    double sampleRate = 0.0;
    juce::String fileName;
    juce::String encodedData;
    juce::NamedValueSet keptProperties; // the node's data when it did not decode
    bool writesKeptProperties = false;

    JUCE_DECLARE_NON_COPYABLE (AudioSampleFile)
};
} // namespace vesk
