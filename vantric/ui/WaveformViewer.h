#pragma once

#include <vantric/ui/SoundFileReading.h>
#include <vantric/ui/WaveformOverviewBuilder.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantric
{
/** Draws the waveform of one sound file through a juce::AudioThumbnail. The thumbnail (the
    sound's overview) is made on the thumbnail cache's "thumb cache" thread from a streamed read
    and drawn when complete; meanwhile the viewer draws a dashed line through each channel. A
    refused or unreadable file leaves the waveform as it was. Message thread only. */
class WaveformViewer : public juce::Component,
                       private juce::AsyncUpdater,
                       private juce::Timer
{
public:
    /** A viewer drawing in waveformColour (its alpha replaced by 0.7, or 0.1 while disabled). */
    explicit WaveformViewer (juce::Colour waveformColour);
    /** Stops a read in progress and the cache's thread, and waits for them (the read ends at its
        next block) however long that takes, before anything else goes: never a kill. */
    ~WaveformViewer() override;

    /** Shows a WAV, AIFF or Ogg file (".flac" is not shown): reads its header off the message
        thread (openSoundFileBounded: a disk that stalls has it shown once it answers, unless
        another file or clear() came meanwhile) and its sound on the "thumb cache" thread, which
        stops reading a file shown before. Nothing here waits for that thread. Always repaints. */
    virtual void loadFile (juce::File file);

    /** Shows nothing: a read in progress is stopped (not waited for) and the overview goes. */
    void clear();

    /** Shows a buffer at the channel count and rate of the last file opened; nothing without
        one. Summarises the buffer here, on the message thread; nothing of it is kept. */
    void showBuffer (const juce::AudioBuffer<float>& buffer);

    /** Opens a file to show: its reader, or why there is none. */
    using FileOpener = std::function<SoundFileOpening (const juce::File&)>;

    /** Opens the files shown with opener instead of openSoundFile (the owner's rule for its
        sound files, which then decides which files are sounds, whatever their extensions). */
    void setFileOpener (FileOpener opener) { fileOpener = std::move (opener); }

    /** Whether a damaged file of a shown extension is reported (severity 0); on by default. */
    void setReportsRefusedFiles (bool shouldReport) noexcept { reportsRefusedFiles = shouldReport; }

    /** Whether the overview of the last sound opened is still being made. */
    bool isOverviewPending() const noexcept { return builder != nullptr; }
    /** Called on the message thread when an overview is complete, just after it is taken in. */
    std::function<void()> onOverviewReady;
    /** Given to each overview's builder (tests hold the reading thread with it). */
    void setOverviewBlockObserver (WaveformOverviewBuilder::BlockObserver observer) { blockObserver = std::move (observer); }

    /** The overview drawn: empty while the next one is being made. */
    const juce::AudioThumbnail& getThumbnail() const noexcept { return *thumbnail; }
    /** Whether the last file accepted by loadFile opened as a sound. */
    bool hasSound() const noexcept { return lastFileOpened; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void enablementChanged() override;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void takeOpening (const juce::File& file, SoundFileOpening opening);
    void cancelOverview();
    void releaseEndedReads();
    void paintPending (juce::Graphics& g, int channels);

    const juce::Colour waveformColour;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioThumbnailCache> thumbnailCache;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;
    std::unique_ptr<WaveformOverviewBuilder> builder;
    std::vector<std::unique_ptr<WaveformOverviewBuilder>> endedReads;
    WaveformOverviewBuilder::BlockObserver blockObserver;
    int openedChannels = 0;
    double openedSampleRate = 0.0;
    bool lastFileOpened = false;
    juce::Label label;
    bool reportsRefusedFiles = true;
    FileOpener fileOpener;
    // Counts the files asked for: a header that answers after a later ask is not shown.
    juce::uint64 loadGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE (WaveformViewer)
};
} // namespace vantric
