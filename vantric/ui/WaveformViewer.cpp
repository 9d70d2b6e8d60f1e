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
            juce::AudioBuffer<float> buffer ((int) reader->numChannels, length);
            reader->read (&buffer, 0, length, 0, true, true);
            thumbnail->reset ((int) reader->numChannels, reader->sampleRate, length);
            thumbnail->addBlock (0, buffer, 0, length);
            // The kept copy is the buffer itself: a second copy of a long sound costs as much
            // as its reading.
            audioData = std::move (buffer);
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
