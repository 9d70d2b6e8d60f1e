/*
 * Loads one sound file into a waveform view and, separately, reads its length and rate to bound
 * the selection strip lying over it. loadFile and filesDropped both hand the file to the viewer
 * and then to readAudioData, whose result reaches takeAudioData either at once or later through a
 * callback. readGeneration ties a late answer to the read that asked for it. Selections travel the
 * other way, from the strip through selectionChanged to the listeners.
 */
#include "WaveformViewerAndEditor.h"

#include "ListenerWalk.h"
#include "SoundFileReading.h"

namespace vantric
{
WaveformViewerAndEditor::WaveformViewerAndEditor (juce::Colour waveformColour, bool limitToOneSecondToUse)
    : limitToOneSecond (limitToOneSecondToUse)
{
    viewer = std::make_unique<WaveformViewer> (waveformColour);
    // This editor reports a refused file once, when it reads the samples.
    viewer->setReportsRefusedFiles (false);
    viewer->setBounds (0, 30, 400, 140);
    // The strip on top handles the mouse; the viewer only draws. It is added first so that the
    // strip lies above it.
    viewer->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*viewer);

    areaSelection = std::make_unique<AreaSelectionComp> (false);
    addAndMakeVisible (*areaSelection);
    areaSelection->addListener (this);
}

WaveformViewerAndEditor::~WaveformViewerAndEditor()
{
    viewer.reset();
    fileName.clear();
    areaSelection.reset();
}

void WaveformViewerAndEditor::addListener (Listener* listener)
{
    addListenerOnce (listeners, listener);
}

void WaveformViewerAndEditor::loadFile (juce::File file)
{
    viewer->loadFile (file);
    readAudioData (file);
}

void WaveformViewerAndEditor::clear()
{
    // Makes the answer of a read still under way stale; otherwise it would bring back a length and
    // rate after the clearing.
    ++readGeneration;
    viewer->clear();
    fileName.clear();
    numSamples = 0;
    sampleRate = 0.0f;
}

void WaveformViewerAndEditor::setFileOpener (WaveformViewer::FileOpener opener)
{
    // Copied before the move below, since both the viewer and readAudioData need the opener.
    fileOpener = opener;
    viewer->setFileOpener (std::move (opener));
}

void WaveformViewerAndEditor::readAudioData (const juce::File& file)
{
    fileName = file.getFileName();
    // Raised before the read starts, so an earlier read that answers from now on no longer
    // matches.
    const auto generation = ++readGeneration;

    // Read on the disk looks' thread: the file may be on a disk that stalls. A file that is not
    // there is its owner's to tell (a library names its missing sounds in one report), as the
    // viewer leaves it; one that is there and cannot be read is told here.
    auto opener = [custom = fileOpener] (const juce::File& f)
    {
        // The opener is captured by value, so this code never touches the component from the other
        // thread, and a later setFileOpener does not alter a read under way.
        auto opening = custom != nullptr ? custom (f) : openSoundFile (f);

        if (opening.reader == nullptr && !f.exists())
            opening.problem.clear();

        return opening;
    };

    auto opening = openSoundFileBounded (file, std::move (opener), [safeThis = juce::Component::SafePointer<WaveformViewerAndEditor> (this), generation, file] (SoundFileOpening late)
                                         {
                                             // The component may be deleted before the answer
                                             // comes, so the pointer is tested before the
                                             // generation is read through it.
                                             if (safeThis != nullptr && safeThis->readGeneration == generation)
                                                 safeThis->takeAudioData (file, std::move (late)); });

    // Without a value here, the callback above delivers the result instead.
    if (opening.has_value())
        takeAudioData (file, std::move (*opening));
}

void WaveformViewerAndEditor::takeAudioData (const juce::File& file, SoundFileOpening opening)
{
    if (opening.reader == nullptr)
    {
        // The problem is empty for a missing file, which therefore passes silently.
        if (opening.problem.isNotEmpty())
            reportRefusedSoundFile (file, opening.problem);
        return;
    }

    numSamples = (int) opening.reader->lengthInSamples;
    sampleRate = (float) opening.reader->sampleRate;

    if (limitToOneSecond)
    {
        // One second of the sound, but never more than the strip can hold.
        const auto usable = (float) juce::jmax (0, areaSelection->getWidth() - 2);
        // For example, a strip 400 wide showing 176400 samples at 44100 Hz gets a minimum of 400 *
        // 44100 / 176400 = 100. Half a second (22050 samples) would give 800 and is held to 398.
        areaSelection->setMinimumWidth (juce::jmin ((float) areaSelection->getWidth() * sampleRate / (float) numSamples, usable));
    }
}

void WaveformViewerAndEditor::setSelection (float start, float end)
{
    areaSelection->setSelectionStart (start);
    areaSelection->setSelectionEnd (end);
}

void WaveformViewerAndEditor::resized()
{
    viewer->setBounds (getLocalBounds());
    areaSelection->setBounds (getLocalBounds());
}

bool WaveformViewerAndEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() != 1)
        return false;

    for (const auto* extension : {".wav", ".aif", ".aiff", ".flac", ".ogg"})
        if (files[0].endsWithIgnoreCase (extension))
            return true;

    return false;
}

void WaveformViewerAndEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // Checked again at the drop; juce::File expects an absolute path, so a relative one is
    // ignored.
    if (!isInterestedInFileDrag (files) || !juce::File::isAbsolutePath (files[0]))
        return;

    const juce::File file (files[0]);
    viewer->loadFile (file);
    readAudioData (file);
}

void WaveformViewerAndEditor::selectionChanged (AreaSelectionComp* source, float start, float end)
{
    if (source != areaSelection.get())
        return;

    // Listeners receive this editor as the source, not the strip.
    callLastAddedFirst (listeners, [this, start, end] (Listener& l)
                        { l.selectionChanged (this, start, end); });
}
} // namespace vantric
