#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace vantric
{
/** Draws the waveform of one sound file through a juce::AudioThumbnail fed from memory.
    A refused or unreadable file leaves the waveform as it was. Message thread only (the
    thumbnail cache keeps JUCE's "thumb cache" thread, which does no reading here). */
class WaveformViewer : public juce::Component
{
public:
    /** A viewer drawing in waveformColour (its alpha replaced by 0.7, or 0.1 while disabled). */
    explicit WaveformViewer (juce::Colour waveformColour);
    ~WaveformViewer() override;

    /** Shows a WAV, AIFF or Ogg file (".flac" is not shown): reads the whole file, feeds the
        thumbnail and keeps a copy of its audio. Always repaints. */
    virtual void loadFile (juce::File file);

    /** Shows nothing: the last file's reader, thumbnail and audio go. */
    void clear();

    /** Shows a buffer at the channel count and rate of the last file read; nothing without one. */
    void showBuffer (const juce::AudioBuffer<float>& buffer);

    /** Whether a damaged file of a shown extension is reported (severity 0); on by default. */
    void setReportsRefusedFiles (bool shouldReport) noexcept { reportsRefusedFiles = shouldReport; }

    /** The audio of the last file shown, all its channels. */
    const juce::AudioBuffer<float>& getAudioData() const noexcept { return audioData; }
    /** The thumbnail the viewer draws. */
    const juce::AudioThumbnail& getThumbnail() const noexcept { return *thumbnail; }
    /** Whether a reader of the last file given to loadFile is held. */
    bool hasReader() const noexcept { return reader != nullptr; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    const juce::Colour waveformColour;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> audioData;
    juce::Label label;
    bool reportsRefusedFiles = true;

    JUCE_DECLARE_NON_COPYABLE (WaveformViewer)
};
} // namespace vantric
