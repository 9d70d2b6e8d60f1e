/*
 * Looks up embedded artwork by file name and decodes it into the images, drawables and icon faces
 * that the object holds for its lifetime. A file that is absent leaves a null image or drawable,
 * so users of these members must allow for that.
 */
#include "EmbeddedAssets.h"

#include <SonaplexArtwork.h>

namespace vesk
{
namespace
{
    juce::Image loadImage (const juce::String& fileName)
    {
        int size = 0;
        const auto* data = EmbeddedAssets::getArtwork (fileName, size);
        return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
    }

    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& fileName)
    {
        int size = 0;
        const auto* data = EmbeddedAssets::getArtwork (fileName, size);
        return data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;
    }
} // namespace

std::atomic<int> EmbeddedAssets::liveInstances{0};

EmbeddedAssets::EmbeddedAssets()
{
    ++liveInstances;

    wordmark = loadImage ("vesk_wordmark_650x70.png");
    twoLineWordmark = loadImage ("vesk_wordmark_two_line_513x150.png");
    alertWordmark = loadImage ("vesk_alert_wordmark_150x23.png");

    using Face = sonaplex::platform::EmbeddedFaces::Face;
    // Both icon slots take the same face, so a glyph code gives the same icon through either.
    flaticon = faces->get (Face::fontAwesome);
    entypo = faces->get (Face::fontAwesome);

    logo = loadDrawable ("vesk_logo_493x142.svg");
    wordmarkDrawable = loadDrawable ("vesk_wordmark_1613x186.svg");

    // Only black parts are recoloured; other colours in the drawing stay.
    if (wordmarkDrawable != nullptr)
        wordmarkDrawable->replaceColour (juce::Colours::black, juce::Colours::white);
}

EmbeddedAssets::~EmbeddedAssets()
{
    --liveInstances;
}

const char* EmbeddedAssets::getArtwork (const juce::String& fileName, int& size)
{
    size = 0;

    // The two generated arrays run in parallel: the index of the original file name also picks the
    // resource name that getNamedResource() expects.
    for (int i = 0; i < SonaplexArtwork::namedResourceListSize; ++i)
        if (fileName == SonaplexArtwork::originalFilenames[i])
            return SonaplexArtwork::getNamedResource (SonaplexArtwork::namedResourceList[i], size);

    return nullptr;
}
} // namespace vesk
