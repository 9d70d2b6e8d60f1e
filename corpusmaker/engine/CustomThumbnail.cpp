#include "CustomThumbnail.h"

#include <corpusmaker/soundfiles/RegularFileInputStream.h>

#include <vesk_core/objects/ImageDecoding.h>

namespace corpusmaker
{
std::optional<juce::String> CustomThumbnail::check (const juce::File& image)
{
    RegularFileInputStream stream (image);
    if (!stream.openedOk())
        return "cannot read " + image.getFullPathName() + ": " + stream.getError();
    if (stream.getTotalLength() > maxFileBytes)
        return image.getFullPathName() + " is too large for a thumbnail";

    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, maxFileBytes);
    if (stream.hasReadError())
        return "cannot read " + image.getFullPathName() + ": " + stream.getError();

    // Only PNG: the plug-in recognises thumbnails by the ".png" of their names and draws them as PNG.
    static const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.getSize() < sizeof (pngSignature) || std::memcmp (bytes.getData(), pngSignature, sizeof (pngSignature)) != 0)
        return image.getFullPathName() + " is not a PNG image";

    auto result = juce::Result::ok();
    const auto decoded = vesk::ImageDecoding::decode (bytes.getData(), bytes.getSize(), 4096, 4096 * 4096, result);
    if (result.failed() || !decoded.isValid())
        return image.getFullPathName() + ": " + result.getErrorMessage();
    if (decoded.getWidth() != sizePixels || decoded.getHeight() != sizePixels)
        return image.getFullPathName() + " is " + juce::String (decoded.getWidth()) + " x " + juce::String (decoded.getHeight()) + " pixels, not 56 x 56";
    return std::nullopt;
}
} // namespace corpusmaker
