#include "WaveformViewer.h"

#include "ColourAlpha.h"
#include "SoundFileReading.h"

namespace vantric
{
namespace
{
    bool hasShownExtension (const juce::File& file)
    {
        return file.hasFileExtension (".wav;.aif;.aiff;.ogg");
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

    for (auto& read : cancelledReads)
        thumbnailCache->getTimeSliceThread().removeTimeSliceClient (read.get());

    cancelledReads.clear();
    thumbnail.reset();
    thumbnailCache.reset();
}

void WaveformViewer::loadFile (juce::File file)
{
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && hasShownExtension (file))
    {
        // Only the header is read here; the sound is read on the cache's thread.
        auto opening = openSoundFile (file);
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
    }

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

    // The read notices at its next block; it is let go once it has stopped (its callback says
    // so), so that nothing here waits for a block being decoded.
    builder->cancel();
    cancelledReads.push_back (std::move (builder));
    releaseStoppedReads();
}

void WaveformViewer::releaseStoppedReads()
{
    // A stopped read is only returning from its slice: removing it waits no longer than that.
    for (auto read = cancelledReads.begin(); read != cancelledReads.end();)
    {
        if ((*read)->hasStopped())
        {
            thumbnailCache->getTimeSliceThread().removeTimeSliceClient (read->get());
            read = cancelledReads.erase (read);
        }
        else
        {
            ++read;
        }
    }
}

void WaveformViewer::handleAsyncUpdate()
{
    releaseStoppedReads();

    if (builder == nullptr || !builder->isFinished())
        return;

    thumbnailCache->getTimeSliceThread().removeTimeSliceClient (builder.get());
    thumbnail = builder->takeOverview();
    builder.reset();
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
