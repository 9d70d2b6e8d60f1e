#include "WaveformViewer.h"

#include "ColourAlpha.h"
#include "SoundFileReading.h"

#include <algorithm>

namespace vantric
{
namespace
{
    // What the header look answers for a file the viewer does not show: nothing is told of it.
    const juce::String notShown ("\x01not shown");

    bool hasShownExtension (const juce::File& file)
    {
        return file.hasFileExtension (".wav;.aif;.aiff;.ogg");
    }

    /** Whether the thread still lists the client. It drops a client and forgets calling it under
        one lock, so once the client is not listed the thread is done with it. Only the thread
        takes clients out while this looks, and looking from the end misses none of those left. */
    bool isStillWith (const juce::TimeSliceThread& thread, const juce::TimeSliceClient* client)
    {
        for (int i = thread.getNumClients(); --i >= 0;)
            if (thread.getClient (i) == client)
                return true;

        return false;
    }

    /** The lanes AudioThumbnail::drawChannels gives the channels of an area. */
    juce::Rectangle<int> laneOf (juce::Rectangle<int> area, int channel, int channels)
    {
        const auto y1 = juce::roundToInt ((channel * area.getHeight()) / channels);
        const auto y2 = juce::roundToInt (((channel + 1) * area.getHeight()) / channels);
        return {area.getX(), area.getY() + y1, area.getWidth(), y2 - y1};
    }
} // namespace

WaveformViewer::WaveformViewer (juce::Colour waveformColourToUse)
    : waveformColour (waveformColourToUse)
{
    formatManager.registerBasicFormats();
    thumbnailCache = std::make_unique<juce::AudioThumbnailCache> (2);
    thumbnail = std::make_unique<juce::AudioThumbnail> (32, formatManager, *thumbnailCache);

    label.setFont (juce::Font (12.0f, juce::Font::plain));
    label.setJustificationType (juce::Justification::centredTop);
    addAndMakeVisible (label);
}

WaveformViewer::~WaveformViewer()
{
    cancelOverview();

    // The cache's own destructor gives its thread 2 s and then kills it, which aborts the
    // process; a preempted thread on a busy machine can take longer. It is stopped here and
    // waited for (a cancelled read ends at its next block), so the cache finds it stopped.
    thumbnailCache->getTimeSliceThread().stopThread (-1);

    endedReads.clear();
    thumbnail.reset();
    thumbnailCache.reset();
}

void WaveformViewer::loadFile (juce::File file)
{
    const auto generation = ++loadGeneration;

    if (file.getFullPathName().isEmpty())
    {
        repaint();
        return;
    }

    // Only the header is read, on the disk looks' thread (the sound on the cache's thread): the
    // file may be on a disk that stalls, and this is the message thread.
    auto opener = [custom = fileOpener] (const juce::File& f) -> SoundFileOpening
    {
        if (!f.existsAsFile() || (custom == nullptr && !hasShownExtension (f)))
            return {nullptr, notShown};

        return custom != nullptr ? custom (f) : openSoundFile (f);
    };

    auto opening = openSoundFileBounded (file, std::move (opener), [safeThis = juce::Component::SafePointer<WaveformViewer> (this), generation, file] (SoundFileOpening late)
                                         {
                                             // Overtaken by a later file, or cleared meanwhile: not shown.
                                             if (safeThis != nullptr && safeThis->loadGeneration == generation)
                                                 safeThis->takeOpening (file, std::move (late)); });

    if (opening.has_value())
        takeOpening (file, std::move (*opening));
    else
        repaint();
}

void WaveformViewer::takeOpening (const juce::File& file, SoundFileOpening opening)
{
    if (opening.problem == notShown)
    {
        repaint();
        return;
    }

    lastFileOpened = opening.reader != nullptr;

    if (opening.reader != nullptr)
    {
        cancelOverview();
        openedChannels = (int) opening.reader->numChannels;
        openedSampleRate = opening.reader->sampleRate;
        thumbnail->clear();

        builder = std::make_unique<WaveformOverviewBuilder> (std::move (opening.reader), formatManager, *thumbnailCache, [this]
                                                             { triggerAsyncUpdate(); });
        builder->setBlockObserver (blockObserver);
        thumbnailCache->getTimeSliceThread().addTimeSliceClient (builder.get());
    }
    else if (reportsRefusedFiles)
    {
        reportRefusedSoundFile (file, opening.problem);
    }

    repaint();
}

void WaveformViewer::clear()
{
    ++loadGeneration;
    cancelOverview();
    thumbnail->clear();
    lastFileOpened = false;
    openedChannels = 0;
    openedSampleRate = 0.0;
    repaint();
}

void WaveformViewer::showBuffer (const juce::AudioBuffer<float>& buffer)
{
    if (!lastFileOpened)
        return;

    cancelOverview();
    thumbnail->reset (openedChannels, openedSampleRate, buffer.getNumSamples());
    thumbnail->addBlock (0, buffer, 0, buffer.getNumSamples());
    repaint();
}

void WaveformViewer::cancelOverview()
{
    if (builder == nullptr)
        return;

    // The read notices at its next block (or when its turn comes); nothing here waits for it.
    builder->cancel();
    endedReads.push_back (std::move (builder));
    releaseEndedReads();
}

void WaveformViewer::releaseEndedReads()
{
    // Deleted once the thread has let go of them: removing a client it is still calling would
    // wait for it, and a preempted thread can keep that going for a long time.
    const auto& thread = thumbnailCache->getTimeSliceThread();
    endedReads.erase (std::remove_if (endedReads.begin(), endedReads.end(), [&thread] (const auto& read)
                                      { return !isStillWith (thread, read.get()); }),
                      endedReads.end());

    if (endedReads.empty())
        stopTimer();
    else if (!isTimerRunning())
        startTimer (10);
}

void WaveformViewer::timerCallback()
{
    releaseEndedReads();
}

void WaveformViewer::handleAsyncUpdate()
{
    releaseEndedReads();

    if (builder == nullptr || !builder->isFinished())
        return;

    // The thread is done with the overview once the read has finished; the read itself may still
    // be returning from its slice.
    thumbnail = builder->takeOverview();
    endedReads.push_back (std::move (builder));
    releaseEndedReads();
    repaint();

    if (onOverviewReady)
        onOverviewReady();
}

void WaveformViewer::paint (juce::Graphics& g)
{
    const auto alpha = isEnabled() ? 0.7f : 0.1f;

    if (builder != nullptr)
    {
        g.setColour (withAlphaOf (waveformColour, alpha * 0.5f));
        paintPending (g, builder->getNumChannels());
        return;
    }

    g.setColour (withAlphaOf (waveformColour, alpha));
    thumbnail->drawChannels (g, getLocalBounds(), 0.0, thumbnail->getTotalLength(), 0.95f);
}

void WaveformViewer::paintPending (juce::Graphics& g, int channels)
{
    // A dashed line where each channel's waveform will be: the sound is there, not yet known.
    const float dashes[] = {4.0f, 4.0f};

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto lane = laneOf (getLocalBounds(), channel, channels).toFloat();
        const auto y = lane.getCentreY();
        g.drawDashedLine ({lane.getX(), y, lane.getRight(), y}, dashes, 2, 1.0f);
    }
}

void WaveformViewer::resized()
{
    label.setBounds (0, 5, getWidth(), 20);
}

void WaveformViewer::enablementChanged()
{
    repaint();
}
} // namespace vantric
