#pragma once

#include <vantric/ui/AreaSelectionComp.h>
#include <vantric/ui/WaveformViewer.h>

#include <memory>
#include <vector>

namespace vantric
{
/** A waveform viewer under a selection strip: shows one sound file (also one dropped from the
    desktop), keeps the selection at least one second of the sound wide when asked to, and passes
    every released selection on to its listeners. Of the sound it keeps only its length and rate
    (the viewer keeps its overview). Message thread only. */
class WaveformViewerAndEditor : public juce::Component,
                                public juce::FileDragAndDropTarget,
                                public AreaSelectionComp::Listener
{
public:
    /** Told of every selection the user releases. */
    class Listener
    {
    public:
        virtual void selectionChanged (WaveformViewerAndEditor* source, float start, float end) = 0;

    protected:
        ~Listener() = default;
    };

    /** An editor drawing in waveformColour; limitToOneSecond makes one second of the sound the
        smallest selection. */
    WaveformViewerAndEditor (juce::Colour waveformColour, bool limitToOneSecond);
    ~WaveformViewerAndEditor() override;

    /** Adds a listener once; listeners are not owned. */
    void addListener (Listener* listener);

    /** Shows the file (its overview is made off the message thread) and reads its header. */
    void loadFile (juce::File file);
    /** Reads the file's length and rate from its header and sets the minimum width; a refused
        file leaves length, rate and minimum width as they were and is reported once (severity 0).
        The header is read off the message thread (openSoundFileBounded): a disk that stalls has it
        taken in once it answers, unless another file was read or the editor cleared meanwhile. */
    void readAudioData (const juce::File& file);
    /** Shows no sound: the viewer is cleared and the name, length and rate forgotten. */
    void clear();
    /** Places the selection by fractions; neither clamps nor tells the listeners. */
    void setSelection (float start, float end);

    /** The name (no folder) of the last file given to readAudioData. */
    const juce::String& getFileName() const noexcept { return fileName; }
    /** The length in samples of the last sound read. */
    int getNumSamples() const noexcept { return numSamples; }
    /** The sample rate of the last sound read. */
    float getSampleRate() const noexcept { return sampleRate; }
    /** Opens the files shown and read with opener instead of openSoundFile (WaveformViewer::setFileOpener). */
    void setFileOpener (WaveformViewer::FileOpener opener);
    /** The viewer beneath the strip. */
    WaveformViewer& getViewer() noexcept { return *viewer; }
    /** The selection strip on top. */
    AreaSelectionComp& getAreaSelection() noexcept { return *areaSelection; }

    void resized() override;
    /** True only for exactly one path ending in .wav, .aif, .aiff, .flac or .ogg (any case). */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    /** Shows and reads the one dropped file; the selection and the listeners are left alone. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void selectionChanged (AreaSelectionComp* source, float start, float end) override;

private:
    void takeAudioData (const juce::File& file, SoundFileOpening opening);

    std::vector<Listener*> listeners;
    WaveformViewer::FileOpener fileOpener;
    std::unique_ptr<AreaSelectionComp> areaSelection;
    juce::String fileName;
    int numSamples = 0;
    float sampleRate = 0.0f;
    std::unique_ptr<WaveformViewer> viewer;
    const bool limitToOneSecond;
    juce::uint64 readGeneration = 0;

    JUCE_DECLARE_NON_COPYABLE (WaveformViewerAndEditor)
};
} // namespace vantric
