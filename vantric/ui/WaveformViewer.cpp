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
    thumbnail.reset();
    thumbnailCache.reset();
}

void WaveformViewer::loadFile (juce::File file)
{
    if (file.getFullPathName().isNotEmpty() && file.existsAsFile() && hasShownExtension (file))
    {
        auto opening = openSoundFile (file);
        reader = std::move (opening.reader);

        if (reader != nullptr)
        {
            const auto length = (int) reader->lengthInSamples;
            const auto channels = (int) reader->numChannels;

            // The whole file goes into the kept copy; the thumbnail takes each block while it is
            // still in the cache.
            resizeForSound (audioData, channels, length);
            thumbnail->reset (channels, reader->sampleRate, length);

            for (int start = 0; start < length; start += soundFileBlockFrames)
            {
                const auto count = juce::jmin (soundFileBlockFrames, length - start);
                reader->read (&audioData, start, count, start, true, true);
                thumbnail->addBlock (start, audioData, start, count);
            }
        }
        else if (reportsRefusedFiles)
        {
            reportRefusedSoundFile (file, opening.problem);
        }
    }

    repaint();
}

void WaveformViewer::clear()
{
    reader.reset();
    thumbnail->clear();
    audioData.setSize (0, 0);
    repaint();
}

void WaveformViewer::showBuffer (const juce::AudioBuffer<float>& buffer)
{
    if (reader == nullptr)
        return;

    thumbnail->reset ((int) reader->numChannels, reader->sampleRate, buffer.getNumSamples());
    thumbnail->addBlock (0, buffer, 0, buffer.getNumSamples());
    audioData.makeCopyOf (buffer);
}

void WaveformViewer::paint (juce::Graphics& g)
{
    g.setColour (withAlphaOf (waveformColour, isEnabled() ? 0.7f : 0.1f));
    thumbnail->drawChannels (g, getLocalBounds(), 0.0, thumbnail->getTotalLength(), 0.95f);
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
